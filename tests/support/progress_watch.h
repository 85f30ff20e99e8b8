// A bound for a program that a test starts and whose work is counted in frames or steps: it
// catches a hang, never a slow run. A loaded machine gives the program less processor time
// each second and so more seconds for the same frames; the processor time the frames take
// stays about the same. So the bound is on processor time, and on wall time in which the
// program gets none at all.
#pragma once
#include <dirent.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

namespace testsupport {

struct WorkBound {
    // Processor time of all threads of the program's process group together: a program that
    // loops without end.
    double cpuSeconds = 300;
    // Wall time in which no main thread of the group was given any processor time: a program
    // that waits for something that never comes. A heavily loaded machine has been seen to
    // leave a runnable program without any for twenty seconds.
    double stallSeconds = 120;
};

// Processor time, in clock ticks, of the processes of one process group.
struct GroupTimes {
    long long all = 0;   // every thread, with the children the processes waited for
    long long main = 0;  // the main threads alone
};

namespace detail {

// The times of "/proc/.../stat" (a process's, or with "task/ID/" one thread's) and its process
// group; false when the file is gone or unreadable.
inline bool readStat(const std::string& path, long& group, long long& own, long long& children) {
    std::FILE* f = std::fopen(path.c_str(), "r");
    if (!f) return false;
    char text[1024];
    const std::size_t length = std::fread(text, 1, sizeof text - 1, f);
    std::fclose(f);
    text[length] = 0;
    // The command name in parentheses may hold anything: the fields start after the last ')'.
    const char* rest = nullptr;
    for (const char* p = text; *p; ++p)
        if (*p == ')') rest = p + 1;
    if (!rest) return false;
    long long utime = 0, stime = 0, cutime = 0, cstime = 0;
    // state ppid pgrp session tty tpgid flags minflt cminflt majflt cmajflt utime stime cutime cstime
    if (std::sscanf(rest, " %*c %*d %ld %*d %*d %*d %*u %*u %*u %*u %*u %lld %lld %lld %lld", &group, &utime,
                    &stime, &cutime, &cstime) != 5)
        return false;
    own = utime + stime;
    children = cutime + cstime;
    return true;
}

}  // namespace detail

inline GroupTimes groupTimes(pid_t group) {
    GroupTimes times;
    DIR* proc = ::opendir("/proc");
    if (!proc) return times;
    while (const dirent* entry = ::readdir(proc)) {
        const char* name = entry->d_name;
        if (name[0] < '0' || name[0] > '9') continue;
        const std::string dir = std::string("/proc/") + name;
        long pgrp = 0;
        long long own = 0, children = 0;
        if (!detail::readStat(dir + "/stat", pgrp, own, children) || pgrp != group) continue;
        times.all += own + children;
        if (detail::readStat(dir + "/task/" + name + "/stat", pgrp, own, children)) times.main += own;
    }
    ::closedir(proc);
    return times;
}

// Watches one process group against a WorkBound.
class ProgressWatch {
public:
    ProgressWatch(pid_t group, WorkBound bound) : group_(group), bound_(bound), moved_(Clock::now()) {}

    // Empty while the group keeps within its bound, else what it did instead. Looks at the
    // group at most four times a second.
    std::string check() {
        const auto now = Clock::now();
        if (now - sampled_ < std::chrono::milliseconds(250)) return {};
        sampled_ = now;
        const GroupTimes times = groupTimes(group_);
        // A main thread ran, or one that had run came or went.
        if (times.main != lastMain_) {
            lastMain_ = times.main;
            moved_ = now;
        }
        used_ = std::max(used_, times.all);
        if (cpuSeconds() > bound_.cpuSeconds)
            return "it used more than " + whole(bound_.cpuSeconds) + " s of processor time";
        if (std::chrono::duration<double>(now - moved_).count() > bound_.stallSeconds)
            return "no main thread of it ran for " + whole(bound_.stallSeconds) + " s";
        return {};
    }

    // Processor time the group was seen to use.
    double cpuSeconds() const { return double(used_) / double(::sysconf(_SC_CLK_TCK)); }

private:
    using Clock = std::chrono::steady_clock;
    static std::string whole(double seconds) { return std::to_string(static_cast<long long>(seconds)); }

    pid_t group_;
    WorkBound bound_;
    Clock::time_point sampled_{};
    Clock::time_point moved_;
    long long lastMain_ = -1;
    long long used_ = 0;
};

}  // namespace testsupport
