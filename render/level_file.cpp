// Chunk, page and entry decoding of level data files.
#include "render/level_file.h"

#include <cstring>
#include <stdexcept>

namespace {

// Splits a level file into 64 KiB pages, each stored raw or compressed, and sorts them by the half
// at offset 2. Type 1 pages become texture pages keyed by the word at offset 4. Type 0 pages are
// parsed into entries whose items are spans into the page, and the LevelFile keeps that page alive
// behind a unique_ptr. Every format error goes through throwLevelFileError, so callers get a
// runtime_error. entryName turns an entry id into printable text.
constexpr std::size_t kPageSize = 65536;
constexpr u32 kEntryMagic = 0x0100FFFF;
constexpr u32 kMaxEntries = 16320;

}  // namespace

void throwLevelFileError(const std::string& text) { throw std::runtime_error("KPX: " + text); }

// After a 12-byte header (decoded size at 4, skip count at 8), a stream of literal runs and
// back-references fills the page up to the decoded size. The skip count is then passed over, and
// the rest of the 64 KiB is copied raw from the file. consumed is the offset just past that raw
// tail.
DecodedPage decompressPage(std::span<const u8> data) {
    const std::size_t n = data.size();
    if (n < 12) throwLevelFileError("truncated compressed chunk header");
    const u32 decodedSize = levelWord(&data[4]);
    const u32 skip = levelWord(&data[8]);
    if (decodedSize > kPageSize) throwLevelFileError("compressed chunk decoded size too large");
    DecodedPage result;
    LevelPage& out = result.page;
    out.reserve(kPageSize);
    u64 p = 12;
    while (out.size() < decodedSize) {
        if (p >= n) throwLevelFileError("compressed chunk ran past end of file");
        const u8 c = data[p];
        if (c < 0x80) {
            // A control byte below 0x80 is a literal run: c = 5 copies the next five bytes and
            // advances p by 6.
            if (p + 1 + c > n) throwLevelFileError("literal run past end of file");
            if (out.size() + c > kPageSize) throwLevelFileError("decoded chunk overflow");
            out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(p + 1),
                       data.begin() + static_cast<std::ptrdiff_t>(p + 1 + c));
            p += 1 + c;
        } else {
            if (p + 1 >= n) throwLevelFileError("truncated back-reference");
            // Two bytes give a 15-bit value: the upper 12 bits are the distance, and the low 3
            // bits plus 3 are the length, with 7 meaning 64. Bytes 0x80 0x52 give v = 82, so the
            // distance is 10 and the length is 5.
            const u32 v = static_cast<u32>(c & 0x7F) << 8 | data[p + 1];
            const std::size_t distance = v >> 3;
            const std::size_t length = (v & 7) == 7 ? 64 : (v & 7) + 3;
            if (distance == 0 || distance > out.size()) throwLevelFileError("invalid back-reference");
            if (out.size() + length > kPageSize) throwLevelFileError("decoded chunk overflow");
            // The copy goes byte by byte, so a distance shorter than the length repeats recent
            // output: distance 1 with length 5 repeats the last byte five times.
            for (std::size_t i = 0; i < length; ++i) out.push_back(out[out.size() - distance]);
            p += 2;
        }
    }
    p += skip;
    // This is zero when the stream already produced a full page.
    const u64 tail = kPageSize - out.size();
    if (p + tail > n) throwLevelFileError("compressed chunk tail past end of file");
    out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(p),
               data.begin() + static_cast<std::ptrdiff_t>(p + tail));
    result.consumed = static_cast<std::size_t>(p + tail);
    return result;
}

// Chunks start on 2048-byte boundaries. Magic 0x1234 marks a raw page and 0x1235 a compressed one.
std::vector<LevelPage> readPages(std::span<const u8> file) {
    std::vector<LevelPage> pages;
    std::size_t position = 0;
    while (position < file.size()) {
        const std::size_t left = file.size() - position;
        // Fewer than 16 bytes cannot begin a chunk, so such leftovers are an error rather than
        // padding.
        if (left < 16) throwLevelFileError("trailing bytes after last chunk");
        const u16 magic = levelHalf(&file[position]);
        std::size_t consumed = 0;
        if (magic == 0x1234) {
            if (left < kPageSize) throwLevelFileError("truncated raw chunk");
            pages.emplace_back(file.begin() + static_cast<std::ptrdiff_t>(position),
                               file.begin() + static_cast<std::ptrdiff_t>(position + kPageSize));
            consumed = kPageSize;
        } else if (magic == 0x1235) {
            DecodedPage decoded = decompressPage(file.subspan(position));
            pages.push_back(std::move(decoded.page));
            consumed = decoded.consumed;
        } else {
            throwLevelFileError("bad chunk magic at offset " + std::to_string(position));
        }
        // A chunk that consumed 5000 bytes rounds up to 6144. When the next boundary reaches the
        // end of the file, the loop stops, so padding after the last chunk is accepted.
        const std::size_t rounded = (consumed + 2047) / 2048 * 2048;
        if (rounded >= file.size() - position) break;
        position += rounded;
    }
    return pages;
}

// The word at offset 8 is the entry count n. At offset 16 there are n + 1 offsets, and entry i
// spans from offset i to offset i + 1. Each entry holds magic, id, type and item count m, followed
// by m + 1 item offsets relative to the entry's start.
void parseEntryPage(LevelPage page, LevelFile& file) {
    if (page.size() != kPageSize) throwLevelFileError("page is not 64 KiB");
    const u8* bytes = page.data();
    const u64 n = levelWord(bytes + 8);
    if (n > kMaxEntries) throwLevelFileError("implausible entry count");
    if (4 * n + 20 > kPageSize) throwLevelFileError("entry list past chunk end");
    std::vector<LevelEntry> entries;
    for (u64 i = 0; i < n; ++i) {
        const u64 s = levelWord(bytes + 16 + 4 * i);
        const u64 e = levelWord(bytes + 20 + 4 * i);
        // s + 16 <= e makes sure the four-word entry header fits inside the entry.
        if (!(s <= e && e <= kPageSize && s + 16 <= e)) throwLevelFileError("bad entry bounds");
        if (levelWord(bytes + s) != kEntryMagic) throwLevelFileError("bad entry magic");
        LevelEntry entry;
        entry.id = levelWord(bytes + s + 4);
        entry.type = levelWord(bytes + s + 8);
        const u64 m = levelWord(bytes + s + 12);
        // The m + 1 item offsets starting at s + 16 must end within the entry.
        if (s + 20 + 4 * m > e) throwLevelFileError("bad item list");
        entry.items.reserve(static_cast<std::size_t>(m));
        for (u64 j = 0; j < m; ++j) {
            const u64 g = levelWord(bytes + s + 16 + 4 * j);
            const u64 h = levelWord(bytes + s + 20 + 4 * j);
            if (h < g || s + h > e) throwLevelFileError("bad item bounds");
            entry.items.emplace_back(bytes + s + g, static_cast<std::size_t>(h - g));
        }
        entries.push_back(std::move(entry));
    }
    // A page with no entries is not kept.
    if (entries.empty()) return;
    // The vector's buffer moves with it, so the views stay valid.
    file.entryPages.push_back(std::make_unique<LevelPage>(std::move(page)));
    for (LevelEntry& entry : entries) file.entries.push_back(std::move(entry));
}

LevelFile decodeLevelFile(std::span<const u8> bytes) {
    LevelFile file;
    for (LevelPage& page : readPages(bytes)) {
        ++file.pageCount;
        // Pages of any type other than 0 or 1 are counted and then dropped.
        const u16 type = levelHalf(&page[2]);
        if (type == 1) {
            const u32 id = levelWord(&page[4]);
            file.texturePages.push_back(TexturePage{id, std::move(page)});
        } else if (type == 0) {
            parseEntryPage(std::move(page), file);
        }
    }
    return file;
}

// Builds a name from five 6-bit fields taken from bits 25, 19, 13 and 7, then a dot, then bits 1
// and up, each mapped through a 64-character alphabet. Bits 0 and 31 do not appear. Id 3 gives
// "0000.1".
std::string entryName(u32 id) {
    static const char kAlphabet[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_!";
    std::string name;
    for (int shift : {25, 19, 13, 7}) name += kAlphabet[(id >> shift) & 63];
    name += '.';
    name += kAlphabet[(id >> 1) & 63];
    return name;
}
