// Runs a program for a test and collects its standard output, standard error and exit status.
#pragma once
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace testsupport {

struct ProgramResult {
    int exitCode = -1;
    std::string out;
    std::string err;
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

// `command` is a shell command line made by the test itself.
inline ProgramResult runProgram(const std::string& command, const std::string& scratchPrefix) {
    const std::string outPath = scratchPrefix + ".out", errPath = scratchPrefix + ".err";
    const std::string full = command + " >" + outPath + " 2>" + errPath + " </dev/null";
    const int status = std::system(full.c_str());
    ProgramResult r;
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = slurp(outPath);
    r.err = slurp(errPath);
    std::remove(outPath.c_str());
    std::remove(errPath.c_str());
    return r;
}

}  // namespace testsupport
