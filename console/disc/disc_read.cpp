// Read side of the disc: raw sectors, the sector-to-file index, the block cache and
// whole-file reads by disc path.
#include <algorithm>
#include <cstring>

#include "console/disc/stream_seek.h"
#include "console/disc/virtual_disc.h"
#include "platform/upper_ascii.h"

namespace psx {

namespace {

// Two decimal digits; minutes past 99 keep their last two digits.
u8 bcd(u64 value) {
    // Packs the two digits into nibbles: 37 becomes 0x37; 123 first becomes 23, then 0x23.
    value %= 100;
    return static_cast<u8>((value / 10) << 4 | (value % 10));
}

u64 sectorsOf(u64 size) {
    return (size + VirtualDisc::kSectorSize - 1) / VirtualDisc::kSectorSize;
}

}  // namespace

bool VirtualDisc::readSector(u32 lba, u8* output) {
    if (lba >= sectorCount) return false;
    // Sync pattern in bytes 0-11, then minute, second and frame in BCD counted from lba + 150 at
    // 75 frames a second: lba 16 gives address 166, so 00 02 16.
    std::memset(output, 0, kRawSectorSize);
    std::memset(output + 1, 0xFF, 10);
    const u64 address = static_cast<u64>(lba) + kLeadOutSectors;
    output[12] = bcd(address / 4500);
    output[13] = bcd(address / 75 % 60);
    output[14] = bcd(address % 75);
    // Mode 2; both subheader copies (16-19 and 20-23) mark a data sector.
    output[15] = 2;
    output[18] = 0x08;  // subheader: data
    output[22] = 0x08;
    u8* user = output + kRawUserDataOffset;

    // System sectors win over file data; a sector in neither still returns true with zero user
    // data.
    auto system = systemSectors.find(lba);
    if (system != systemSectors.end()) {
        std::memcpy(user, system->second.data(), kSectorSize);
        return true;
    }
    const i32 file = entryAt(lba);
    if (file >= 0) {
        const u32 relative = lba - entries[file].extent;
        const DiscCacheBlock& block = cachedBlock(file, relative / kSectorsPerBlock);
        std::memcpy(user, block.data.data() + (relative % kSectorsPerBlock) * kSectorSize, kSectorSize);
    }
    return true;
}

i32 VirtualDisc::entryAt(u32 lba) {
    // Built once, on the first call, from every non-empty file sorted by first sector; it is not
    // rebuilt while non-empty.
    if (extentIndex.empty()) {
        for (size_t i = 0; i < entries.size(); ++i) {
            if (!entries[i].isDirectory && entries[i].size > 0) {
                extentIndex.emplace_back(entries[i].extent, static_cast<i32>(i));
            }
        }
        std::sort(extentIndex.begin(), extentIndex.end());
    }
    // The entry before the first file starting after lba is the last starting at or before it; the
    // range check rejects sectors past its end, so a 3-sector file at 30 does not own 34.
    auto after = std::upper_bound(extentIndex.begin(), extentIndex.end(), lba,
                                  [](u32 sector, const std::pair<u32, i32>& item) { return sector < item.first; });
    if (after == extentIndex.begin()) return -1;
    const i32 index = std::prev(after)->second;
    const DiscEntry& entry = entries[index];
    return lba < entry.extent + sectorsOf(entry.size) ? index : -1;
}

DiscCacheBlock& VirtualDisc::cachedBlock(i32 file, u32 block) {
    for (DiscCacheBlock& slot : blockCache) {
        if (slot.fileIndex == file && slot.blockNumber == block) {
            slot.lastUse = ++useCounter;
            return slot;
        }
    }
    startPrefetch(file);

    DiscCacheBlock* slot = nullptr;
    // Grows to kCacheBlocks slots, then reuses the least recently used; emplace_back may move
    // slots, so a returned reference must be used before the next call.
    if (blockCache.size() < kCacheBlocks) {
        slot = &blockCache.emplace_back();
    } else {
        slot = &*std::min_element(blockCache.begin(), blockCache.end(),
                                  [](const DiscCacheBlock& a, const DiscCacheBlock& b) { return a.lastUse < b.lastUse; });
    }
    slot->fileIndex = file;
    slot->blockNumber = block;
    slot->lastUse = ++useCounter;
    // Zero-filled first, so a file's tail and any failed or short read come back as zeros.
    slot->data.assign(kBlockSize, 0);

    const DiscEntry& entry = entries[file];
    const u64 start = static_cast<u64>(block) * kBlockSize;
    // For a 100000-byte file, block 1 starts at 65536 and holds 34464 bytes; a block past the end
    // reads nothing.
    const u64 length = start >= entry.size ? 0 : std::min<u64>(kBlockSize, entry.size - start);

    std::istream* stream = &programFile;
    u64 base = entry.bundleOffset;
    if (!entry.inBundle) {
        base = 0;
        auto open = openFiles.find(file);
        if (open == openFiles.end()) {
            // A full pool drops every open stream at once.
            if (openFiles.size() >= kMaxOpenFiles) openFiles.clear();
            open = openFiles.emplace(file, std::ifstream(entry.source, std::ios::binary)).first;
        }
        // A stream that never opened stays failed (zero blocks) until the pool is emptied;
        // one that opened is read again after a short read, so a file that shrank keeps
        // its remaining blocks.
        if (!open->second.is_open()) return *slot;
        stream = &open->second;
    }
    // Clears eof or fail from an earlier short read so the seek can succeed.
    stream->clear();
    if (length > 0 && seekStream(*stream, base, start)) {
        stream->read(reinterpret_cast<char*>(slot->data.data()), static_cast<std::streamsize>(length));
    }
    return *slot;
}

bool VirtualDisc::readFile(const std::string& path, std::vector<u8>& output) {
    std::string key;
    if (path.empty() || path[0] != '\\') key.push_back('\\');
    key += path;
    auto found = pathIndex.find(upperAscii(key));
    if (found == pathIndex.end()) return false;
    const DiscEntry& entry = entries[found->second];
    // A fresh stream, bypassing the block cache; true only when all entry.size bytes arrived.
    std::ifstream in(entry.inBundle ? programPath : entry.source, std::ios::binary);
    if (!in.is_open()) return false;
    if (!seekStream(in, entry.inBundle ? entry.bundleOffset : 0, 0)) return false;
    output.resize(entry.size);
    in.read(reinterpret_cast<char*>(output.data()), static_cast<std::streamsize>(entry.size));
    return static_cast<u64>(in.gcount()) == entry.size;
}

std::string VirtualDisc::sourceNameAt(u32 lba) {
    const i32 index = entryAt(lba);
    return index < 0 ? std::string() : entries[index].source;
}

}  // namespace psx
