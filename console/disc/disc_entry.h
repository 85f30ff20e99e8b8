// One file of the disc's file map, and one node of the disc's directory tree.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "console/types.h"

namespace psx {

struct DiscFileSource {
    std::string source;  // host path as found, or "bundle:" + entry name
    u64 size = 0;
    u64 bundleOffset = 0;
    bool inBundle = false;
};

// Disc-relative path ("S1\S000001E.KPX") to its contents.
using DiscFileMap = std::map<std::string, DiscFileSource>;

struct DiscEntry {
    std::string name;    // ISO 9660 identifier ("NAME.EXT;1", a directory's name, empty for the root)
    std::string source;  // empty for directories
    bool isDirectory = false;
    i32 parent = 0;
    u32 extent = 0;
    u32 size = 0;
    std::vector<i32> children;  // in order of creation
    i32 directoryNumber = 0;    // 1-based path-table number; 0 for files
    bool inBundle = false;
    u64 bundleOffset = 0;
};

}  // namespace psx
