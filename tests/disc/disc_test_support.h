// Helpers of the disc tests: temporary folders, files with position-dependent contents,
// and a reader of directory records through the disc's own sectors.
#pragma once
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "console/disc/virtual_disc.h"
#include "tests/support/temp_folder.h"

namespace disctest {

namespace fs = std::filesystem;

using TempFolder = testsupport::TempFolder;

// Every 4-byte word holds the file's seed and the word's position, so a block or sector
// read from the wrong place shows.
inline std::vector<u8> patterned(u32 seed, size_t size) {
    std::vector<u8> bytes(size);
    for (size_t i = 0; i < size; ++i) {
        const u32 word = (seed << 24) ^ static_cast<u32>(i / 4) ^ 0x5A000000u;
        bytes[i] = static_cast<u8>(word >> (8 * (i % 4)));
    }
    return bytes;
}

// prefix + number with at least `width` digits + suffix ("F", 3, 4, ".BIN" -> "F0003.BIN").
inline std::string numbered(const std::string& prefix, int number, int width, const std::string& suffix = "") {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%0*d", width, number);
    std::string name = prefix;
    name += digits;
    name += suffix;
    return name;
}

inline void writeFile(const fs::path& path, const std::vector<u8>& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A file of `size` bytes without writing them (sparse, reads as zeros).
inline void sparseFile(const fs::path& path, u64 size) {
    writeFile(path, {});
    fs::resize_file(path, size);
}

inline std::vector<u8> userData(psx::VirtualDisc& disc, u32 lba) {
    std::vector<u8> raw(psx::VirtualDisc::kRawSectorSize);
    if (!disc.readSector(lba, raw.data())) return {};
    return std::vector<u8>(raw.begin() + 24, raw.begin() + 24 + 2048);
}

inline u32 le32(const u8* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<u32>(p[3]) << 24;
}

struct Record {
    u32 offset = 0;  // within the directory's extent
    std::string name;
    u32 extent = 0;
    u32 size = 0;
    bool directory = false;
};

// Parses the records of the directory at `extent` (`size` bytes), "." and ".." included.
inline std::vector<Record> readDirectory(psx::VirtualDisc& disc, u32 extent, u32 size) {
    std::vector<Record> records;
    for (u32 s = 0; s < size / 2048; ++s) {
        const std::vector<u8> sector = userData(disc, extent + s);
        for (u32 at = 0; at < 2048 && sector[at] != 0; at += sector[at]) {
            const u8* r = &sector[at];
            Record record;
            record.offset = s * 2048 + at;
            record.name.assign(reinterpret_cast<const char*>(r + 33), r[32]);
            record.extent = le32(r + 2);
            record.size = le32(r + 10);
            record.directory = (r[25] & 2) != 0;
            records.push_back(record);
        }
    }
    return records;
}

// Records of a directory found from the volume descriptor's root record by path
// ("" for the root, "S1\\DEEP" below it); empty when it is not on the disc.
inline std::vector<Record> listDirectory(psx::VirtualDisc& disc, const std::string& path) {
    const std::vector<u8> descriptor = userData(disc, 16);
    if (descriptor.empty()) return {};
    u32 extent = le32(&descriptor[156 + 2]);
    u32 size = le32(&descriptor[156 + 10]);
    size_t start = 0;
    while (start < path.size()) {
        size_t end = path.find('\\', start);
        if (end == std::string::npos) end = path.size();
        const std::string component = path.substr(start, end - start);
        bool found = false;
        for (const Record& r : readDirectory(disc, extent, size)) {
            if (r.directory && r.name == component) {
                extent = r.extent;
                size = r.size;
                found = true;
            }
        }
        if (!found) return {};
        start = end + 1;
    }
    return readDirectory(disc, extent, size);
}

inline std::optional<std::vector<u8>> readDiscFile(psx::VirtualDisc& disc, const std::string& path) {
    std::vector<u8> bytes;
    if (!disc.readFile(path, bytes)) return std::nullopt;
    return bytes;
}

}  // namespace disctest
