// POSIX implementation of runWithInput: posix_spawnp with a pipe on standard input.
#include "platform/process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>

// Passed to posix_spawn so that children get this process's environment.
extern char** environ;

namespace zt {

namespace {

// volatile sig_atomic_t is the type a signal handler may write for the main code to read.
volatile sig_atomic_t gStopRequested = 0;

extern "C" void onStopSignal(int) { gStopRequested = 1; }

}  // namespace

void ignoreBrokenPipes() {
    static std::once_flag once;
    // The once_flag makes later calls do nothing.
    std::call_once(once, [] {
        struct sigaction sa {};
        sa.sa_handler = SIG_IGN;
        sigemptyset(&sa.sa_mask);
        sigaction(SIGPIPE, &sa, nullptr);
    });
}

void installStopSignals() {
    struct sigaction sa {};
    sa.sa_handler = onStopSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;  // no SA_RESTART: a wait returns when the signal comes
    // Each call installs the handler again for both signals.
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
}

bool stopRequested() { return gStopRequested != 0; }

const char* nullDevicePath() { return "/dev/null"; }

std::string findOnPath(std::string_view program) {
    const char* path = std::getenv("PATH");
    // Names containing '/' return empty. An empty PATH entry means the current folder; for
    // example, "/bin::/usr/bin" tries /bin/x, ./x and /usr/bin/x. A candidate must be a regular
    // file this process may execute.
    if (path == nullptr || program.empty() || program.find('/') != std::string_view::npos) return {};
    std::string_view rest(path);
    for (;;) {
        const std::size_t colon = rest.find(':');
        const std::string_view folder = rest.substr(0, colon);
        const std::string candidate = std::string(folder.empty() ? "." : folder) + "/" + std::string(program);
        struct stat info {};
        if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
        if (colon == std::string_view::npos) return {};
        rest.remove_prefix(colon + 1);
    }
}

int spawnWithDescriptors(const std::string& path, const std::vector<std::string>& argv, int input, int output,
                         bool searchPath) {
    if (argv.empty()) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    // dup2 clears close-on-exec on the child's copies.
    if (input >= 0) {
        // The source descriptor may be close-on-exec; the child keeps its copy at 0 while its
        // original closes at exec.
        posix_spawn_file_actions_adddup2(&actions, input, 0);
    } else {
        // Without an input descriptor, the child reads the null device rather than this process's
        // standard input.
        posix_spawn_file_actions_addopen(&actions, 0, nullDevicePath(), O_RDONLY, 0);
    }
    if (output >= 0) posix_spawn_file_actions_adddup2(&actions, output, 1);
    // The child gets the default SIGPIPE disposition back and no blocked signals.
    sigset_t def, none;
    sigemptyset(&def);
    sigaddset(&def, SIGPIPE);
    sigemptyset(&none);
    // An ignored SIGPIPE would carry over into the child through exec, so it is reset to its
    // default there.
    posix_spawnattr_setsigdefault(&attr, &def);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    // The pointers stay valid because argv outlives the spawn call. The const_cast only matches
    // the spawn functions' char* array parameter.
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    pid_t pid = -1;
    const int rc = searchPath ? posix_spawnp(&pid, path.c_str(), &actions, &attr, args.data(), environ)
                              : posix_spawn(&pid, path.c_str(), &actions, &attr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    // rc is an error number; pid holds a value only when rc is 0.
    return rc == 0 ? pid : -1;
}

int waitForExit(int pid) {
    int status = 0;
    for (;;) {
        const pid_t w = ::waitpid(pid, &status, 0);
        if (w == pid) break;
        // EINTR is expected here because the stop signals are installed without SA_RESTART. For
        // example, a child killed by signal 9 yields 137.
        if (w < 0 && errno == EINTR) continue;
        return -1;
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

int runWithInput(const std::vector<std::string>& argv, const std::string& input) {
    if (argv.empty()) return -1;
    ignoreBrokenPipes();

    int fds[2];
    // O_CLOEXEC keeps the write end out of the child. If the child held it, it would never see end
    // of input and the wait below would never end.
    if (::pipe2(fds, O_CLOEXEC) != 0) return -1;
    const int pid = spawnWithDescriptors(argv[0], argv, fds[0], -1, true);
    ::close(fds[0]);
    if (pid < 0) {
        ::close(fds[1]);
        return -1;
    }

    const char* p = input.data();
    std::size_t left = input.size();
    while (left > 0) {
        const ssize_t n = ::write(fds[1], p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            break;  // EPIPE: the program stopped reading; its exit code tells the rest
        }
        p += n;
        left -= std::size_t(n);
    }
    ::close(fds[1]);
    // The pipe was closed just above, so the child has already seen end of input before the wait
    // begins.
    return waitForExit(pid);
}

}  // namespace zt
