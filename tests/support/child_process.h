// Starts a program for a test without waiting for it, so the test can signal it by its id.
#pragma once
#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace testsupport {

// Starts `arguments` (the program file first) in `folder` (empty: this folder) with the
// `environment` entries ("NAME=value") added, in a process group of its own (for a
// ProgressWatch). Standard input goes to the null device, standard output to the file
// `outPath` and standard error to `errPath` (empty: the null device). The child's id.
inline pid_t startChild(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
                        const std::string& folder = {}, const std::string& outPath = {},
                        const std::string& errPath = {}) {
    const pid_t child = ::fork();
    if (child != 0) {
        if (child > 0) ::setpgid(child, child);  // whichever of the two comes first
        return child;
    }
    ::setpgid(0, 0);
    if (!folder.empty() && ::chdir(folder.c_str()) != 0) ::_exit(126);
    for (const std::string& e : environment) ::putenv(const_cast<char*>(e.c_str()));
    const int null = ::open("/dev/null", O_RDWR);
    const int out = outPath.empty() ? null : ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = errPath.empty() ? null : ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(null, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    std::vector<char*> argv;
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
}

}  // namespace testsupport
