// Runs a program for a test and collects its standard output, standard error and exit status.
#pragma once
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "tests/support/progress_watch.h"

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
        : outPath_(scratchPrefix + ".out"), errPath_(scratchPrefix + ".err") {
        const std::string full = "{ " + command + "\n} >" + outPath_ + " 2>" + errPath_ + " </dev/null";
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
        const char* argv[] = {"sh", "-c", full.c_str(), nullptr};
        if (posix_spawn(&pid_, "/bin/sh", nullptr, &attributes, const_cast<char**>(argv), environ) != 0) pid_ = -1;
        posix_spawnattr_destroy(&attributes);
        if (pid_ > 0) watch_.emplace(pid_, bound);
    }
    ~ProgramRun() {
        if (pid_ > 0 && !ended_) end();
    }
    ProgramRun(const ProgramRun&) = delete;
    ProgramRun& operator=(const ProgramRun&) = delete;

    std::string out() const { return slurp(outPath_); }
    void signal(int number) const {
        if (pid_ > 0 && !ended_) ::kill(pid_, number);
    }

    // Waits until `done` holds: true. False when the program ended first, or hung and was ended.
    bool waitUntil(const std::function<bool()>& done) {
        for (;;) {
            if (done()) return true;
            if (!running()) return done();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }

    // Waits for the program's end, reads its output and removes the scratch files.
    ProgramResult finish() {
        for (auto pause = std::chrono::milliseconds(1); running();
             pause = std::min(pause * 2, std::chrono::milliseconds(50)))
            std::this_thread::sleep_for(pause);
        ProgramResult r;
        r.exitCode = pid_ > 0 && WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
        r.out = slurp(outPath_);
        r.err = pid_ > 0 ? slurp(errPath_) : "/bin/sh could not be started\n";
        r.hung = hung_;
        if (!hung_.empty()) r.err += "\n[ended by the test: " + hung_ + "]\n";
        std::remove(outPath_.c_str());
        std::remove(errPath_.c_str());
        return r;
    }

private:
    // False once the program has ended, by itself or by its bound.
    bool running() {
        if (pid_ <= 0 || ended_) return false;
        siginfo_t info{};
        // Ended but not yet waited for, the program keeps its group's id taken.
        if (::waitid(P_PID, pid_, &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
            status_ = -1;  // not ours to wait for: nothing is known of it
            ended_ = true;
            return false;
        }
        if (info.si_pid != pid_) {
            hung_ = watch_->check();
            if (hung_.empty()) return true;
        }
        end();
        return false;
    }
    // Ends the program's group, with whatever it left running there, and waits for the program.
    void end() {
        ::kill(-pid_, SIGKILL);
        if (::waitpid(pid_, &status_, 0) != pid_) status_ = -1;
        ended_ = true;
    }

    std::string outPath_, errPath_;
    pid_t pid_ = -1;
    std::optional<ProgressWatch> watch_;
    int status_ = 0;
    bool ended_ = false;
    std::string hung_;
};

// `command` is a shell command line made by the test.
inline ProgramResult runProgram(const std::string& command, const std::string& scratchPrefix, WorkBound bound = {}) {
    return ProgramRun(command, scratchPrefix, bound).finish();
}

}  // namespace testsupport
