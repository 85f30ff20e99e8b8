// Linux implementation: xdg-open through posix_spawnp, kill(pid, 0).
#include "platform/desktop.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

// Handed to posix_spawnp so xdg-open runs with the same environment, display variables included.
extern char** environ;

namespace zt {

namespace {

std::vector<pid_t> openers;  // xdg-open processes still running, reaped later

// Drops each opener for which waitpid no longer reports 0: one that ended is reaped, and one
// waitpid fails on (-1) is dropped as well.
void reapOpeners() {
    for (std::size_t i = 0; i < openers.size();) {
        int status = 0;
        if (::waitpid(openers[i], &status, WNOHANG) != 0) {
            openers.erase(openers.begin() + long(i));
        } else {
            ++i;
        }
    }
}

}  // namespace

bool openWithDesktop(const std::string& target) {
    reapOpeners();
    std::string program = "xdg-open", argument = target;
    // argv takes writable char pointers, hence the local string copies.
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t child = 0;
    if (::posix_spawnp(&child, "xdg-open", nullptr, nullptr, argv, environ) != 0) return false;
    // Polls every 20 ms, up to 250 times (5 s); an interrupted waitpid just goes round again.
    for (int waited = 0; waited < 5000; waited += 20) {
        int status = 0;
        const pid_t done = ::waitpid(child, &status, WNOHANG);
        // Ended in time: true only for a normal exit with code 0; a nonzero code or a signal gives
        // false.
        if (done == child) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (done < 0 && errno != EINTR) return false;
        timespec pause{0, 20 * 1000000L};
        ::nanosleep(&pause, nullptr);
    }
    // Still running after 5 s: kept so a later call reaps it, and counted as opened.
    openers.push_back(child);
    return true;
}

bool processIsRunning(unsigned long id) {
    // Id 0 would probe the whole process group, and ids above the pid_t range would turn negative,
    // so both are refused.
    if (id == 0 || id > 0x7fffffffUL) return false;
    // Signal 0 only checks; EPERM means the process exists but belongs to another user.
    return ::kill(pid_t(id), 0) == 0 || errno == EPERM;
}

unsigned long ownProcessId() { return static_cast<unsigned long>(::getpid()); }

}  // namespace zt
