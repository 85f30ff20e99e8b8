// ISO 9660 structures of the disc: sector placement, volume descriptors, path tables,
// directory records.
#include <cstring>
#include <deque>

#include "console/disc/virtual_disc.h"
#include "platform/upper_ascii.h"

namespace psx {

namespace {

// Fixed system-area sectors: the primary volume descriptor, its set terminator, and one sector
// each for the little-endian (L) and big-endian (M) path tables; writeSystemArea fills exactly
// these keys of systemSectors.
constexpr u32 kDescriptorSector = 16;
constexpr u32 kTerminatorSector = 17;
constexpr u32 kPathTableL = 18;
constexpr u32 kPathTableM = 19;
// Each is recordLength(1) = 34 bytes, so writeDirectorySectors puts ".." at 34 and the first child
// at 68, the same 68 layOut starts counting from.
constexpr size_t kDotRecordsSize = 68;  // "." and ".."

void putLe16(u8* at, u32 value) {
    at[0] = static_cast<u8>(value);
    at[1] = static_cast<u8>(value >> 8);
}
void putBe16(u8* at, u32 value) {
    at[0] = static_cast<u8>(value >> 8);
    at[1] = static_cast<u8>(value);
}
void putLe32(u8* at, u32 value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<u8>(value >> (8 * i));
}
void putBe32(u8* at, u32 value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<u8>(value >> (24 - 8 * i));
}
// ISO 9660 both-byte-order field: the little-endian copy, then the big-endian copy; 2048 gives 00
// 08 08 00.
void putBoth16(u8* at, u32 value) {
    putLe16(at, value);
    putBe16(at + 2, value);
}
void putBoth32(u8* at, u32 value) {
    putLe32(at, value);
    putBe32(at + 4, value);
}

// Length of a directory record with an identifier of n bytes (always even).
size_t recordLength(size_t n) {
    // The pad byte keeps the length even: n = 11 gives 44, n = 12 gives 46.
    return 33 + n + (n % 2 == 0 ? 1 : 0);
}

void putPadded(u8* at, const std::string& text, size_t width) {
    std::memset(at, ' ', width);
    std::memcpy(at, text.data(), std::min(text.size(), width));
}

}  // namespace

// Entry 0 is taken as the root; this order is the path-table order, and layOut numbers each
// directory by its position here plus one.
std::vector<i32> VirtualDisc::breadthFirstDirectories() const {
    std::vector<i32> order;
    std::deque<i32> queue{0};
    while (!queue.empty()) {
        const i32 directory = queue.front();
        queue.pop_front();
        order.push_back(directory);
        for (i32 child : entries[directory].children) {
            if (entries[child].isDirectory) queue.push_back(child);
        }
    }
    return order;
}

// layOut and writeDirectorySectors both pack records in this order, so their sector counts agree;
// stable_sort keeps equal names in their original order.
std::vector<i32> VirtualDisc::childrenByIdentifier(i32 directory) const {
    std::vector<i32> children = entries[directory].children;
    std::stable_sort(children.begin(), children.end(),
                     [this](i32 a, i32 b) { return entries[a].name < entries[b].name; });
    return children;
}

void VirtualDisc::layOut() {
    const std::vector<i32> directories = breadthFirstDirectories();
    u64 next = kFirstDirectorySector;
    // Directories get consecutive extents from kFirstDirectorySector, each sized so no record
    // crosses a sector: with 44-byte records, 68 + 45 × 44 = 2048 fills one sector exactly and the
    // 46th opens a second.
    for (size_t i = 0; i < directories.size(); ++i) {
        DiscEntry& directory = entries[directories[i]];
        directory.directoryNumber = static_cast<i32>(i + 1);
        u32 sectors = 1;
        size_t used = kDotRecordsSize;
        for (i32 child : childrenByIdentifier(directories[i])) {
            const size_t length = recordLength(entries[child].name.size());
            if (used + length > kSectorSize) {
                ++sectors;
                used = length;
            } else {
                used += length;
            }
        }
        directory.extent = static_cast<u32>(next);
        directory.size = sectors * kSectorSize;
        next += sectors;
    }
    // File data follows all directories in the order of entries, rounded up to whole sectors; a
    // zero-size file takes the current sector without advancing, which is why entryAt leaves empty
    // files out.
    for (DiscEntry& entry : entries) {
        if (entry.isDirectory) continue;
        entry.extent = static_cast<u32>(next);
        // Summed in 64 bits, since a size near kMaxFileSize plus 2047 would wrap in 32 bits.
        next += (static_cast<u64>(entry.size) + kSectorSize - 1) / kSectorSize;
    }
    for (size_t i = 0; i < entries.size(); ++i) {
        const DiscEntry& entry = entries[i];
        if (entry.isDirectory) continue;
        std::string path;
        // Climbs parent links up to index 0, prepending each name; the version suffix from ';' is
        // dropped and the key upper-cased to match readFile's lookup.
        for (i32 at = entry.parent; at != 0; at = entries[at].parent) path.insert(0, "\\" + entries[at].name);
        path = upperAscii(path + "\\" + entry.name.substr(0, entry.name.find(';')));
        // When two names differ only in case the later entry wins, and the note records which
        // source is read.
        auto [it, inserted] = pathIndex.insert_or_assign(path, static_cast<i32>(i));
        if (!inserted) buildNotes.push_back(path + ": disc files differ only in case; reading it gives " + entry.source);
    }
    sectorCount = static_cast<u32>(next + kLeadOutSectors);
}

std::vector<u8> VirtualDisc::makeDirectoryRecord(const std::string& name, bool special, u8 specialName, u32 extent,
                                                 u32 size, bool directory) {
    const size_t n = special ? 1 : name.size();
    std::vector<u8> record(recordLength(n), 0);
    // Record layout: length at 0, extent at 2, data length at 10, date from 18 (years since 1900,
    // month, day), flags at 25 (2 marks a directory), sequence number at 28, identifier length at
    // 32, identifier from 33; other bytes, including the pad, stay zero.
    record[0] = static_cast<u8>(record.size());
    putBoth32(&record[2], extent);
    putBoth32(&record[10], size);
    record[18] = 96;  // 1996-01-01 00:00:00, offset 0
    record[19] = 1;
    record[20] = 1;
    record[25] = directory ? 2 : 0;
    putBoth16(&record[28], 1);
    record[32] = static_cast<u8>(n);
    if (special) {
        record[33] = specialName;
    } else {
        std::memcpy(&record[33], name.data(), n);
    }
    return record;
}

// Must follow layOut, whose packing rule set directory.size; if the two rules disagreed, place
// would write past the end of buffer.
void VirtualDisc::writeDirectorySectors(i32 index) {
    const DiscEntry& directory = entries[index];
    const DiscEntry& parent = entries[directory.parent];
    std::vector<u8> buffer(directory.size, 0);
    auto place = [&buffer](size_t at, const std::vector<u8>& record) {
        std::memcpy(&buffer[at], record.data(), record.size());
    };
    place(0, makeDirectoryRecord("", true, 0, directory.extent, directory.size, true));
    place(34, makeDirectoryRecord("", true, 1, parent.extent, parent.size, true));
    size_t offset = kDotRecordsSize;
    for (i32 childIndex : childrenByIdentifier(index)) {
        const DiscEntry& child = entries[childIndex];
        const std::vector<u8> record =
            makeDirectoryRecord(child.name, false, 0, child.extent, child.size, child.isDirectory);
        // A record that would straddle a sector moves to the next sector start: at offset 2030,
        // 2030 + 44 > 2048, so a 44-byte record goes to 2048.
        if (offset % kSectorSize + record.size() > kSectorSize) offset = (offset / kSectorSize + 1) * kSectorSize;
        place(offset, record);
        offset += record.size();
    }
    for (u32 i = 0; i < directory.size / kSectorSize; ++i) {
        systemSectors[directory.extent + i].assign(buffer.begin() + i * kSectorSize,
                                                   buffer.begin() + (i + 1) * kSectorSize);
    }
}

// Needs layOut first: parent numbers come from directoryNumber and the volume size from
// sectorCount.
void VirtualDisc::writeSystemArea(const std::string& volumeIdentifier) {
    std::vector<u8> tableL, tableM;
    for (i32 index : breadthFirstDirectories()) {
        const DiscEntry& directory = entries[index];
        // The root's identifier is one zero byte and its parent number is 1, itself, since
        // numbering starts at 1.
        const std::string identifier = index == 0 ? std::string(1, '\0') : directory.name;
        const u32 parentNumber = index == 0 ? 1 : static_cast<u32>(entries[directory.parent].directoryNumber);
        // Eight fixed bytes plus the identifier, padded to even: "S1" gives 10, "ABC" gives 12.
        const size_t length = 8 + identifier.size() + (identifier.size() & 1);
        for (std::vector<u8>* table : {&tableL, &tableM}) {
            const size_t at = table->size();
            table->resize(at + length, 0);
            u8* record = table->data() + at;
            record[0] = static_cast<u8>(identifier.size());
            if (table == &tableL) {
                putLe32(record + 2, directory.extent);
                putLe16(record + 6, parentNumber);
            } else {
                putBe32(record + 2, directory.extent);
                putBe16(record + 6, parentNumber);
            }
            std::memcpy(record + 8, identifier.data(), identifier.size());
        }
    }
    // The descriptor records the size before each table is zero-padded to one sector.
    const u32 tableSize = static_cast<u32>(tableL.size());
    tableL.resize(kSectorSize, 0);
    tableM.resize(kSectorSize, 0);
    systemSectors[kPathTableL] = std::move(tableL);
    systemSectors[kPathTableM] = std::move(tableM);

    std::vector<u8> descriptor(kSectorSize, 0);
    u8* d = descriptor.data();
    // Primary volume descriptor: type 1, "CD001", version 1; system and volume identifiers at 8
    // and 40, volume size at 80, block size at 128, path-table size at 132, L and M table sectors
    // at 140 and 148, root record at 156.
    d[0] = 1;
    std::memcpy(d + 1, "CD001", 5);
    d[6] = 1;
    putPadded(d + 8, "PLAYSTATION", 32);
    putPadded(d + 40, volumeIdentifier, 32);
    putBoth32(d + 80, sectorCount);
    putBoth16(d + 120, 1);
    putBoth16(d + 124, 1);
    putBoth16(d + 128, kSectorSize);
    putBoth32(d + 132, tableSize);
    putLe32(d + 140, kPathTableL);
    putBe32(d + 148, kPathTableM);
    const std::vector<u8> root = makeDirectoryRecord("", true, 0, entries[0].extent, entries[0].size, true);
    std::memcpy(d + 156, root.data(), root.size());
    d[881] = 1;
    systemSectors[kDescriptorSector] = std::move(descriptor);

    std::vector<u8> terminator(kSectorSize, 0);
    terminator[0] = 255;
    std::memcpy(terminator.data() + 1, "CD001", 5);
    terminator[6] = 1;
    systemSectors[kTerminatorSector] = std::move(terminator);
}

}  // namespace psx
