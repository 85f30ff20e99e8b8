// psx::Bundle: reader of the game data appended to the program file
// (entries, a directory and a 24-byte trailer ending in "ZT2BUNDL").
#pragma once
#include <string>
#include <vector>

#include "console/types.h"

namespace psx {

struct BundleTrailer {
    u64 directoryOffset = 0;
    u64 directorySize = 0;
    char magic[8] = {};
};

struct BundleEntry {
    std::string name;
    u64 offset = 0;
    u64 size = 0;
};

class Bundle {
public:
    static constexpr u64 kTrailerSize = 24;

    // True when `path` carries valid appended game data; fills `entries`.
    bool open(const std::string& path);
    bool openOwnProgram();
    // Contents of the first entry named exactly `name`.
    bool readEntry(const std::string& name, std::vector<u8>& output) const;

    std::string path;
    std::vector<BundleEntry> entries;
    // Why the last open failed. `damaged` is set when the file ends with the magic
    // but its directory or sizes do not fit the file.
    std::string error;
    bool damaged = false;
};

}  // namespace psx
