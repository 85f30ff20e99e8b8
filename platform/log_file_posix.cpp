// POSIX implementation of the session log's file calls: plain system calls, no heap.
#include "platform/log_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>

namespace zt {

int openLogFile(const char* path) {
    int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0 || fd >= 3) return fd;
    // A program started with a standard descriptor closed would get it here; the log
    // must not stand in for a standard stream by accident.
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    ::close(fd);
    return moved;
}

bool renameFile(const char* from, const char* to) { return ::rename(from, to) == 0; }

std::size_t writeToFile(int descriptor, const void* bytes, std::size_t count) {
    const char* p = static_cast<const char*>(bytes);
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n = ::write(descriptor, p + done, count - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (n == 0) break;
        done += std::size_t(n);
    }
    return done;
}

bool descriptorIsOpen(int descriptor) { return ::fcntl(descriptor, F_GETFD) != -1; }

namespace {

FILE* streamOf(int which) { return which == 1 ? stdout : stderr; }

}  // namespace

int redirectClosedStream(int which, int log) {
    if (descriptorIsOpen(which)) return 0;
    int copied;
    do copied = ::dup2(log, which);
    while (copied < 0 && errno == EINTR);
    if (copied != which) return -3;
    FILE* stream = streamOf(which);
    ::clearerr(stream);
    ::setvbuf(stream, nullptr, _IONBF, 0);
    return 0;
}

int streamDescriptor(int which) { return ::fileno(streamOf(which)); }

}  // namespace zt
