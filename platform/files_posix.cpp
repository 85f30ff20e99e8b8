// POSIX implementation of the file services.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>

#include "platform/files.h"

namespace zt {

// The size comes from seeking to the end, then the bytes are read in one call; `bytes` is left
// unchanged when the open or folder check fails, and cleared when the read fails.
bool readWholeFile(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    // A folder opens as a stream whose end lies at the largest offset.
    struct stat st {};
    // A failing stat is ignored here and reading goes on.
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        error = "cannot read " + path + ": it is a folder";
        return false;
    }
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    // tellg gives -1 when the stream cannot report a position.
    if (size < 0) {
        error = "cannot read " + path;
        return false;
    }
    in.seekg(0, std::ios::beg);
    bytes.resize(static_cast<size_t>(size));
    // An empty file skips the read and succeeds with no bytes.
    if (size > 0 && !in.read(reinterpret_cast<char*>(bytes.data()), size)) {
        error = "cannot read " + path;
        bytes.clear();
        return false;
    }
    return true;
}

namespace {

// Writes all bytes, flushes them to the disk and closes the file; false on any failure.
bool writeAllAndClose(int fd, const void* bytes, std::size_t size) {
    bool ok = true;
    const auto* p = static_cast<const char*>(bytes);
    std::size_t left = size;
    // write may take fewer bytes than asked, so the loop advances by what each call took and
    // retries after a signal interruption.
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    // fsync runs only when every write succeeded; close always runs, so the descriptor is released
    // on every path.
    ok = ok && ::fsync(fd) == 0;
    return ::close(fd) == 0 && ok;
}

// Writes "<path>.part" (with the permission bits `mode`, or 0644 less the umask when it is
// negative), flushes it and renames it over `path`.
bool writePartAndRename(const std::string& path, const void* bytes, std::size_t size, int mode,
                        std::string& error) {
    // The temporary sits in the same folder as `path`, so the rename below replaces the name in
    // one step.
    const std::string part = path + ".part";
    // O_NOFOLLOW makes the open fail when a symbolic link stands at the .part name; O_TRUNC reuses
    // a leftover .part from an earlier failed attempt.
    const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
        error = "cannot write " + part + ": " + std::strerror(errno);
        return false;
    }
    // fchmod sets exactly the given bits, unaffected by the umask; with mode -1 the open's 0644
    // less the umask stays.
    const bool ok = (mode < 0 || ::fchmod(fd, static_cast<mode_t>(mode)) == 0) && writeAllAndClose(fd, bytes, size);
    // A failed .part is removed, so no partial file stays beside `path`.
    if (!ok) {
        error = "cannot write " + part + ": " + std::strerror(errno);
        ::unlink(part.c_str());
        return false;
    }
    // rename replaces an existing `path` atomically: readers see the old file or the new one,
    // never a mix.
    if (::rename(part.c_str(), path.c_str()) != 0) {
        error = "cannot replace " + path + ": " + std::strerror(errno);
        ::unlink(part.c_str());
        return false;
    }
    return true;
}

// Follows a chain of symbolic links to the path it finally names (which may not exist yet).
bool finalTarget(std::string path, std::string& target, std::string& error) {
    // At most 40 links are followed, which also ends a loop of links naming each other.
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        // A path that does not exist, or is not a link, is the answer; so a dangling link yields
        // the name it points to, as the file to create.
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            target = path;
            return true;
        }
        char buffer[4096];
        const ssize_t n = ::readlink(path.c_str(), buffer, sizeof buffer);
        // A result that fills the buffer may be cut short, so it is refused rather than used.
        if (n <= 0 || static_cast<size_t>(n) >= sizeof buffer) {
            error = "cannot follow the link " + path;
            return false;
        }
        std::string next(buffer, static_cast<size_t>(n));
        // A relative link is resolved against the link's own folder: "/saves/cur" holding
        // "../data/s1" gives "/saves/../data/s1"; a link path with no slash stays relative to the
        // working folder.
        if (next[0] != '/') {
            const size_t slash = path.rfind('/');
            if (slash != std::string::npos) next = path.substr(0, slash + 1) + next;
        }
        path = next;
    }
    error = "too many links: " + path;
    return false;
}

}  // namespace

bool replaceFileAtomically(const std::string& path, const void* bytes, std::size_t size, std::string& error) {
    return writePartAndRename(path, bytes, size, -1, error);
}

bool replaceUserFile(const std::string& path, const void* bytes, std::size_t size, std::string& error) {
    std::string target;
    if (!finalTarget(path, target, error)) return false;
    int mode = -1;
    struct stat st {};
    // The mode comes from the final target, so an existing file's bits, including setuid, setgid
    // and sticky within 07777, carry over; a missing target keeps -1 and gets the default.
    if (::stat(target.c_str(), &st) == 0) mode = static_cast<int>(st.st_mode & 07777);
    return writePartAndRename(target, bytes, size, mode, error);
}

NewFileResult createNewFile(const std::string& path, const void* bytes, std::size_t size, std::string& error) {
    // The process id in the temporary name keeps two processes creating the same `path` from
    // sharing one temporary, and O_EXCL refuses a leftover one.
    const std::string part = path + ".part" + std::to_string(::getpid());
    const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
        error = "cannot write " + part + ": " + std::strerror(errno);
        return NewFileResult::Failed;
    }
    if (!writeAllAndClose(fd, bytes, size)) {
        error = "cannot write " + part + ": " + std::strerror(errno);
        ::unlink(part.c_str());
        return NewFileResult::Failed;
    }
    // link, unlike rename, fails with EEXIST when `path` exists, so an existing file is never
    // replaced.
    const int linked = ::link(part.c_str(), path.c_str());
    // errno is saved before unlink can change it.
    const int why = errno;
    ::unlink(part.c_str());
    // The temporary name is removed on every outcome; after a successful link the data stays
    // reachable through `path`.
    if (linked == 0) return NewFileResult::Created;
    if (why == EEXIST) return NewFileResult::Exists;
    error = "cannot create " + path + ": " + std::strerror(why);
    return NewFileResult::Failed;
}

bool syncToDisk(const std::string& path) {
    // O_RDONLY opens folders as well as files; O_NONBLOCK keeps the open from waiting on a FIFO or
    // device.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    return ::close(fd) == 0 && ok;
}

std::string programPath() {
    // The lambda runs once, at the first call, and the string is kept for the program's lifetime.
    static const std::string path = [] {
        char buffer[4096];
        // readlink adds no terminating NUL and returns the length; an error (-1) or a zero length
        // gives an empty string.
        const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
        return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
    }();
    return path;
}

}  // namespace zt
