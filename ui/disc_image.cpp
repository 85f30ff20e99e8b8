// Raw sectors of a disc image and its ISO 9660 directories.
#include <cstring>
#include <filesystem>

#include "ui/disc_import.h"

namespace {

// Builds a little-endian 32-bit value from four bytes. ISO 9660 stores the little-endian copy of
// each both-endian field first. p must point at four readable bytes.
u32 readU32(const unsigned char* p) {
    return static_cast<u32>(p[0]) | static_cast<u32>(p[1]) << 8 | static_cast<u32>(p[2]) << 16 |
           static_cast<u32>(p[3]) << 24;
}

constexpr u64 kVolumeSector = 16;
// The name of a directory record starts at byte 33, and its length sits at byte 32. A record
// therefore needs more than 33 bytes to hold any name.
constexpr u32 kRecordHead = 33;

}  // namespace

bool DiscDirEntry::hasValidName() const {
    if (name.empty() || name == "." || name == "..") return false;
    for (const char c : name) {
        if (static_cast<unsigned char>(c) < 32) return false;
        // A NUL byte never reaches strchr, which would match the string's terminator. The
        // control-character test above already returns false for it.
        if (std::strchr("\"*/:<>?\\|", c) != nullptr) return false;
    }
    return true;
}

bool DiscImage::open(const std::string& path) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error) return false;
    file_.open(path, std::ios::binary);
    if (!file_) return false;
    size_ = size;
    // The layouts are tried in kDiscLayouts order. layout_ keeps the first one whose sector 16
    // starts with descriptor type 1 and "CD001". size_ must be set before this point, because
    // read() bounds-checks against it.
    for (const DiscLayout& layout : kDiscLayouts) {
        layout_ = layout;
        unsigned char head[6];
        if (!read(userDataOffset(kVolumeSector), head, sizeof head)) continue;
        if (head[0] == 1 && std::memcmp(head + 1, "CD001", 5) == 0) return true;
    }
    file_.close();
    return false;
}

bool DiscImage::read(u64 offset, void* buffer, u64 length) {
    // Comparing length against size_ - offset avoids the overflow that offset + length could hit.
    // The subtraction cannot wrap, because offset > size_ is tested first.
    if (offset > size_ || length > size_ - offset) return false;
    // Clears the eof/fail state left by an earlier short read; without this, seekg and the read
    // that follows would fail.
    file_.clear();
    file_.seekg(static_cast<std::streamoff>(offset));
    if (!file_) return false;
    file_.read(static_cast<char*>(buffer), static_cast<std::streamsize>(length));
    return static_cast<u64>(file_.gcount()) == length;
}

bool DiscImage::readDirectory(u32 sector, u32 size, std::vector<DiscDirEntry>& entries) {
    if (size < 1 || size > kDiscDirectoryMax) return false;
    // Rounds up to whole sectors: a size of 2049 gives 2 sectors. Each record test below then
    // stays inside a fully read buffer.
    const u64 sectors = (static_cast<u64>(size) + kDiscUserBytes - 1) / kDiscUserBytes;
    std::vector<unsigned char> bytes(sectors * kDiscUserBytes);
    for (u64 i = 0; i < sectors; ++i) {
        if (!read(userDataOffset(sector + i), bytes.data() + i * kDiscUserBytes, kDiscUserBytes)) return false;
    }
    u64 offset = 0;
    while (offset < size) {
        const unsigned length = bytes[offset];
        if (length == 0) {
            // No more records in this sector: on to the next sector's start.
            offset = (offset / kDiscUserBytes + 1) * kDiscUserBytes;
            continue;
        }
        // A record must end inside the buffer and must hold its 33-byte head plus at least one
        // name byte.
        if (offset + length > bytes.size() || length <= kRecordHead) return false;
        const unsigned char* record = bytes.data() + offset;
        const unsigned nameLength = record[32];
        if (kRecordHead + nameLength > length) return false;
        // The offset advances before the skip below, so the directory's own and parent records are
        // passed over without looping.
        offset += length;
        // Single-byte names 0 and 1 are the directory's self and parent records.
        if (nameLength == 1 && (record[33] == 0 || record[33] == 1)) continue;
        std::string name(reinterpret_cast<const char*>(record + kRecordHead), nameLength);
        // "FILE.EXT;1" becomes "FILE.EXT". An extensionless "NAME.;1" becomes "NAME." here and
        // then "NAME" on the next line.
        if (const auto semicolon = name.find(';'); semicolon != std::string::npos) name.resize(semicolon);
        if (!name.empty() && name.back() == '.') name.pop_back();
        // Takes the extent from byte 2, the size from byte 10, and the directory flag from bit 2
        // of byte 25. Entries are appended; the vector is never cleared.
        entries.push_back(DiscDirEntry{std::move(name), readU32(record + 2), readU32(record + 10),
                                       (record[25] & 2) != 0});
    }
    return true;
}
