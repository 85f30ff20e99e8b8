// Helpers of the card tests: a temporary folder and whole-file reads and writes.
#pragma once
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "console/card/memory_card.h"
#include "tests/support/temp_folder.h"

namespace cardtest {

namespace fs = std::filesystem;

using TempFolder = testsupport::TempFolder;

// An unopenable path gives an empty vector.
inline std::vector<u8> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeFile(const std::string& path, const std::vector<u8>& bytes) {
    // An existing file is truncated before the bytes are written.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Bytes that differ from block to block and from a fresh card.
inline std::vector<u8> patterned(std::size_t size, u32 seed) {
    std::vector<u8> bytes(size);
    // seed × 13 sets the start value, and i / 251 shifts the sequence so it does not repeat every
    // 256 bytes. For example, i = 0 with seed 1 gives 13 ^ 0x5A = 0x57.
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<u8>((i * 7 + i / 251 + seed * 13) ^ 0x5A);
    return bytes;
}

inline u8 state(const psx::MemoryCard& card, i32 index) { return card.frame(static_cast<u32>(index))[0]; }

inline u32 word(const psx::MemoryCard& card, i32 index, u32 offset) {
    const u8* p = card.frame(static_cast<u32>(index)) + offset;
    // This reads a little-endian 32-bit value. p[3] is widened to u32 before the shift by 24.
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<u32>(p[3]) << 24);
}

inline u16 link(const psx::MemoryCard& card, i32 index) {
    const u8* p = card.frame(static_cast<u32>(index)) + 8;
    // The link is little-endian in bytes 8 and 9.
    return static_cast<u16>(p[0] | (p[1] << 8));
}

inline bool checksumOk(const psx::MemoryCard& card, u32 index) {
    // Byte 127 must equal frameChecksum of the frame.
    return card.frame(index)[127] == psx::frameChecksum(card.frame(index));
}

}  // namespace cardtest
