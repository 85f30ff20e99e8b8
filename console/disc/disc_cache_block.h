// One 64 KiB block of a disc file held in the disc's block cache.
#pragma once
#include <vector>

#include "console/types.h"

namespace psx {

struct DiscCacheBlock {
    i32 fileIndex = -1;  // -1: slot not used yet
    u32 blockNumber = 0;
    u64 lastUse = 0;
    std::vector<u8> data;  // 65536 bytes, zero past the end of the file
};

}  // namespace psx
