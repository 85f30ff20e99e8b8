// POSIX implementation of spawnDetached: posix_spawn from a short-lived intermediate child.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "platform/process.h"

extern char** environ;

namespace zt {

namespace {

// Bit n set: descriptor n was closed when the program started. -1: not noted yet.
std::atomic<int> closedAtStart{-1};

}  // namespace

void rememberStandardDescriptors() {
    int closed = 0;
    for (int fd = 0; fd < 3; ++fd)
        if (::fcntl(fd, F_GETFD) == -1) closed |= 1 << fd;
    int expected = -1;
    closedAtStart.compare_exchange_strong(expected, closed);
}

bool spawnDetached(const std::string& path, const std::vector<std::string>& argv) {
    if (path.empty() || argv.empty()) return false;
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    // Only 0-2 reach the new program, and those closed at our start stay closed there.
    const int closed = closedAtStart.load();
    for (int fd = 0; fd < 3; ++fd)
        if (closed > 0 && (closed & (1 << fd))) posix_spawn_file_actions_addclose(&actions, fd);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    sigset_t all, none;
    sigfillset(&all);
    sigdelset(&all, SIGKILL);
    sigdelset(&all, SIGSTOP);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    // The intermediate child starts the program and ends at once; we reap it, and the new
    // program, now without a parent here, is reaped by the system. Nothing else waits.
    bool started = false;
    const pid_t middle = ::fork();
    if (middle == 0) {
        pid_t pid;
        const int rc = posix_spawn(&pid, path.c_str(), &actions, &attr, args.data(), environ);
        ::_exit(rc == 0 ? 0 : 1);
    }
    if (middle > 0) {
        int status = 0;
        pid_t w;
        do w = ::waitpid(middle, &status, 0);
        while (w < 0 && errno == EINTR);
        started = w == middle && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    return started;
}

}  // namespace zt
