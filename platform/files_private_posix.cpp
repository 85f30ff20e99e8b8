// POSIX implementation of private files.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files_private.h"

namespace zt {

// Any open file is closed first; then unlink clears the name so O_EXCL can create it, and if
// another process makes the name in between, the open fails and create returns false.
bool PrivateFile::create(const std::string& path) {
    close();
    ::unlink(path.c_str());
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    // The umask cannot widen 0600, but a narrower one must not lock the owner out.
    if (fd_ >= 0) ::fchmod(fd_, 0600);
    return fd_ >= 0;
}

// Loops over partial writes, retrying after signal interruptions; false when no file is open.
bool PrivateFile::write(const void* data, std::size_t size) {
    if (fd_ < 0) return false;
    const auto* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd_, p, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// fd_ becomes -1 even when close fails, so the destructor never closes it a second time.
bool PrivateFile::syncAndClose() {
    if (fd_ < 0) return false;
    const bool synced = ::fsync(fd_) == 0;
    const bool closed = ::close(fd_) == 0;
    fd_ = -1;
    return synced && closed;
}

void PrivateFile::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

bool filePermissions(const std::string& path, unsigned& mode) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    mode = unsigned(st.st_mode & 07777);
    return true;
}

bool setFilePermissions(const std::string& path, unsigned mode) {
    struct stat st {};
    // A link is refused before chmod, which follows links, could change the file it names.
    if (::lstat(path.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) return false;
    return ::chmod(path.c_str(), mode_t(mode)) == 0;
}

}  // namespace zt
