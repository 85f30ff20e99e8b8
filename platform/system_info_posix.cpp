// Linux implementation: uname, sysconf, /proc/self and the clocks, read into stack buffers.
#include "platform/system_info.h"
#include "platform/raw_read.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/utsname.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zt {

namespace {

// Copies at most size - 1 bytes of text and always ends the result with a NUL; with size 0 nothing
// is written at all. For example, "6.1.0" into a buffer of size 4 gives "6.1".
void copyCut(char* out, std::size_t size, const char* text) {
    if (size == 0) return;
    std::size_t n = std::strlen(text);
    if (n >= size) n = size - 1;
    std::memcpy(out, text, n);
    out[n] = 0;
}

}  // namespace

// Keeps reading until count bytes are in, or until read reports end of file or an error. A read
// cut short by a signal is retried. The result can be fewer than count, and it does not say
// whether an error ended the loop.
std::size_t readFully(int descriptor, char* buffer, std::size_t count) {
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n = ::read(descriptor, buffer + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += std::size_t(n);
    }
    return done;
}

// The last byte of buffer is kept for the terminator, so at most size - 1 bytes are read and a
// longer file is cut. A file that cannot be opened leaves an empty string and returns 0.
std::size_t readSmallFile(const char* path, char* buffer, std::size_t size) {
    if (size == 0) return 0;
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        buffer[0] = 0;
        return 0;
    }
    const std::size_t done = readFully(fd, buffer, size - 1);
    ::close(fd);
    buffer[done] = 0;
    return done;
}

namespace {


// The number after "key:" in /proc/self/status text (kB), or false.
bool statusValue(const char* text, const char* key, unsigned long long& value) {
    // Callers pass keys that begin with a newline, so a key only matches at the start of a line.
    const char* p = std::strstr(text, key);
    if (!p) return false;
    p += std::strlen(key);
    while (*p == ' ' || *p == '\t') ++p;
    // Fails when no digit follows the blanks; value is then left as it was.
    if (*p < '0' || *p > '9') return false;
    value = 0;
    while (*p >= '0' && *p <= '9') value = value * 10 + unsigned(*p++ - '0');
    return true;
}

}  // namespace

void kernelRelease(char* out, std::size_t size) {
    struct utsname names;
    // When uname fails, the empty string is copied, which gives the "" the header promises.
    copyCut(out, size, ::uname(&names) == 0 ? names.release : "");
}

unsigned long logicalProcessorCount() {
    const long n = ::sysconf(_SC_NPROCESSORS_ONLN);
    // sysconf gives -1 on failure, and that maps to 0.
    return n > 0 ? static_cast<unsigned long>(n) : 0;
}

unsigned long long physicalMemoryMiB() {
    const long pages = ::sysconf(_SC_PHYS_PAGES), pageSize = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0) return 0;
    // The shift by 20 turns bytes into whole MiB, rounding down. For example, 4,194,304 pages of
    // 4096 bytes give 16384.
    return static_cast<unsigned long long>(pages) * static_cast<unsigned long long>(pageSize) >> 20;
}

bool processMemoryMiB(unsigned long long& resident, unsigned long long& peak) {
    char text[4096];
    if (readSmallFile("/proc/self/status", text, sizeof text) == 0) return false;
    unsigned long long rssKiB = 0, hwmKiB = 0;
    // Both fields must be found; otherwise resident and peak are left untouched.
    if (!statusValue(text, "\nVmRSS:", rssKiB) || !statusValue(text, "\nVmHWM:", hwmKiB)) return false;
    // Shifting by 10 turns kB into MiB, rounding down: 1536 kB becomes 1.
    resident = rssKiB >> 10;
    peak = hwmKiB >> 10;
    return true;
}

unsigned long openFileCount() {
    // getdents64 straight into a stack buffer: opendir would take its buffer from the heap.
    const int fd = ::open("/proc/self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return 0;
    // The buffer is aligned because the records are read in place as dirent64.
    alignas(8) char buffer[4096];
    unsigned long count = 0;
    for (;;) {
        // Each call fills the buffer with whole records. It returns 0 at the end of the directory
        // and a negative value on error; both end the count.
        const long n = ::syscall(SYS_getdents64, fd, buffer, sizeof buffer);
        if (n <= 0) break;
        for (long at = 0; at < n;) {
            const auto* entry = reinterpret_cast<const struct dirent64*>(buffer + at);
            // Any name starting with '.' is skipped, which drops "." and "..".
            if (entry->d_name[0] != '.') ++count;
            at += entry->d_reclen;
        }
    }
    ::close(fd);
    return count > 0 ? count - 1 : 0;  // without the descriptor that read the folder
}

void processCommandLine(char* out, std::size_t size) {
    if (size == 0) return;
    // readSmallFile leaves room for the terminator, so out[n] below stays in bounds. The arguments
    // arrive NUL-separated: trailing NULs are dropped and inner ones become blanks, so "a\0b\0"
    // turns into "a b".
    std::size_t n = readSmallFile("/proc/self/cmdline", out, size);
    while (n > 0 && out[n - 1] == 0) --n;
    for (std::size_t i = 0; i < n; ++i)
        if (out[i] == 0) out[i] = ' ';
    out[n] = 0;
}

long currentThreadId() { return static_cast<long>(::syscall(SYS_gettid)); }

std::uint64_t steadyMilliseconds() {
    struct timespec t;
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    // Whole seconds become milliseconds, and the nanoseconds add their whole milliseconds.
    return std::uint64_t(t.tv_sec) * 1000u + std::uint64_t(t.tv_nsec) / 1000000u;
}

void prepareLocalTime() { ::tzset(); }

void localTimeOfDay(int& hour, int& minute, int& second) {
    const time_t now = ::time(nullptr);
    struct tm parts;
    if (::localtime_r(&now, &parts) == nullptr) {
        // On failure the time reads as 00:00:00.
        hour = minute = second = 0;
        return;
    }
    hour = parts.tm_hour;
    minute = parts.tm_min;
    second = parts.tm_sec;
}

bool localDate(int& year, int& month, int& day) {
    const time_t now = ::time(nullptr);
    struct tm parts;
    if (::localtime_r(&now, &parts) == nullptr) {
        year = month = day = 0;
        return false;
    }
    // tm_year counts from 1900 and tm_mon from 0, hence the offsets.
    year = parts.tm_year + 1900;
    month = parts.tm_mon + 1;
    day = parts.tm_mday;
    return true;
}

}  // namespace zt
