// Files the program alone prepares (a download before it is checked): made new with owner-only
// access, never over an existing file or through a symbolic link, and flushed to the disk.
#pragma once
#include <cstddef>
#include <string>

namespace zt {

class PrivateFile {
public:
    PrivateFile() = default;
    ~PrivateFile() { close(); }
    PrivateFile(const PrivateFile&) = delete;
    PrivateFile& operator=(const PrivateFile&) = delete;

    // Removes what stands at `path` (a link itself, never what it names) and creates the file
    // new, mode 0600. False when it cannot be created (someone else made the name meanwhile).
    bool create(const std::string& path);
    // Writes every byte; false on a failed write.
    bool write(const void* data, std::size_t size);
    // Flushes the contents to the disk and closes; false when either fails.
    bool syncAndClose();
    void close();
    bool isOpen() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// The permission bits of `path` (0 to 07777); false when it cannot be read.
bool filePermissions(const std::string& path, unsigned& mode);
// Sets the permission bits of `path` (a link is not followed); false on failure.
bool setFilePermissions(const std::string& path, unsigned mode);

}  // namespace zt
