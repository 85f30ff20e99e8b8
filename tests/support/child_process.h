// Starts a program for a test without waiting for it, so the test can signal it by its id, and
// holds it to a WorkBound while the test waits for it.
#pragma once
#include <fcntl.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/progress_watch.h"

namespace testsupport {

// Starts `arguments` (the program file first) in `folder` (empty: this folder) with the
// `environment` entries ("NAME=value") added, in a process group of its own (for a
// WatchedChild). Standard input goes to the null device, standard output to the file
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

// A child started in a process group of its own (by startChild, or by posix_spawn with
// POSIX_SPAWN_SETPGROUP), held to a WorkBound: when the bound ends it, or when the test is
// done with it, its whole group ends, with whatever it left running there.
class WatchedChild {
public:
    // `pid` at or below 0: nothing was started.
    WatchedChild(pid_t pid, WorkBound bound) : pid_(pid) {
        if (started()) watch_.emplace(pid_, bound);
    }
    ~WatchedChild() {
        if (started() && !ended_) end();
    }
    WatchedChild(const WatchedChild&) = delete;
    WatchedChild& operator=(const WatchedChild&) = delete;

    bool started() const { return pid_ > 0; }
    void signal(int number) const {
        if (started() && !ended_) ::kill(pid_, number);
    }
    // Holds the child to `bound` from now on.
    void rebound(WorkBound bound) {
        if (started()) watch_.emplace(pid_, bound);
    }

    // Waits until `done` holds: true. False when the child ended first, or hung and was ended.
    bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds pause = std::chrono::milliseconds(50)) {
        for (;;) {
            if (done()) return true;
            if (!running()) return done();
            std::this_thread::sleep_for(pause);
        }
    }
    // Waits for the child's end, by itself or by its bound.
    void waitForEnd() {
        for (auto pause = std::chrono::milliseconds(1); running();
             pause = std::min(pause * 2, std::chrono::milliseconds(50)))
            std::this_thread::sleep_for(pause);
    }
    // Ends the child's group now and waits for the child.
    void end() {
        if (!started() || ended_) return;
        ::kill(-pid_, SIGKILL);
        if (::waitpid(pid_, &status_, 0) != pid_) status_ = -1;
        ended_ = true;
    }

    // After the end: its exit code, -1 when a signal ended it or nothing is known.
    int exitCode() const { return ended_ && WIFEXITED(status_) ? WEXITSTATUS(status_) : -1; }
    // After the end: the signal that ended it, 0 when none did.
    int endSignal() const { return ended_ && WIFSIGNALED(status_) ? WTERMSIG(status_) : 0; }
    // Why its bound ended it, empty when it did not.
    const std::string& hung() const { return hung_; }

private:
    // False once the child has ended, by itself or by its bound.
    bool running() {
        if (!started() || ended_) return false;
        siginfo_t info{};
        // Ended but not yet waited for, the child keeps its group's id taken.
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

    pid_t pid_;
    std::optional<ProgressWatch> watch_;
    int status_ = -1;
    bool ended_ = false;
    std::string hung_;
};

}  // namespace testsupport
