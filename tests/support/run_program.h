// Runs a program for a test and collects its standard output, standard error and exit status.
#pragma once
#include <spawn.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "tests/support/child_process.h"

extern char** environ;

namespace testsupport {

struct ProgramResult {
    int exitCode = -1;
    std::string out;
    std::string err;
    std::string hung;  // why its WorkBound ended it, empty when it ended by itself
};

inline std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// How many times `part` occurs in `text`, overlapping occurrences included.
inline std::size_t countOf(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// A shell command line made by the test, run in a process group of its own with the standard
// output and error of all its commands in `scratchPrefix`.out and .err and standard input from
// the null device. No wall clock bounds it: its WorkBound ends the group when it hangs, and
// what it leaves running in its group ends with it.
class ProgramRun {
public:
    ProgramRun(const std::string& command, const std::string& scratchPrefix, WorkBound bound = {})
        : outPath_(scratchPrefix + ".out"), errPath_(scratchPrefix + ".err"), child_(spawn(command), bound) {}

    std::string out() const { return slurp(outPath_); }
    void signal(int number) const { child_.signal(number); }
    // Waits until `done` holds: true. False when the program ended first, or hung and was ended.
    bool waitUntil(const std::function<bool()>& done) { return child_.waitUntil(done); }

    // Waits for the program's end, reads its output and removes the scratch files.
    ProgramResult finish() {
        child_.waitForEnd();
        ProgramResult r;
        r.exitCode = child_.exitCode();
        r.out = slurp(outPath_);
        r.err = child_.started() ? slurp(errPath_) : "/bin/sh could not be started\n";
        r.hung = child_.hung();
        if (!r.hung.empty()) r.err += "\n[ended by the test: " + r.hung + "]\n";
        std::remove(outPath_.c_str());
        std::remove(errPath_.c_str());
        return r;
    }

private:
    // Starts the command line in a process group of its own; -1 when /bin/sh could not start.
    pid_t spawn(const std::string& command) const {
        const std::string full = "{ " + command + "\n} >" + outPath_ + " 2>" + errPath_ + " </dev/null";
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
        const char* argv[] = {"sh", "-c", full.c_str(), nullptr};
        pid_t pid = -1;
        if (posix_spawn(&pid, "/bin/sh", nullptr, &attributes, const_cast<char**>(argv), environ) != 0) pid = -1;
        posix_spawnattr_destroy(&attributes);
        return pid;
    }

    std::string outPath_, errPath_;
    WatchedChild child_;
};

// `command` is a shell command line made by the test.
inline ProgramResult runProgram(const std::string& command, const std::string& scratchPrefix, WorkBound bound = {}) {
    return ProgramRun(command, scratchPrefix, bound).finish();
}

}  // namespace testsupport
