// Fields of a directory frame (little-endian), shared by the card's source files.
#pragma once
#include <cstring>
#include <string_view>

#include "console/card/memory_card.h"

namespace psx::card_entry {

inline constexpr u32 kSizeOffset = 4;
inline constexpr u32 kNextOffset = 8;
inline constexpr u32 kNameOffset = 10;

inline u32 size(const u8* entry) {
    const u8* p = entry + kSizeOffset;
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<u32>(p[3]) << 24);
}

inline void setSize(u8* entry, u32 value) {
    for (u32 i = 0; i < 4; ++i) entry[kSizeOffset + i] = static_cast<u8>(value >> (8 * i));
}

inline u16 next(const u8* entry) { return static_cast<u16>(entry[kNextOffset] | (entry[kNextOffset + 1] << 8)); }

inline void setNext(u8* entry, u16 value) {
    entry[kNextOffset] = static_cast<u8>(value);
    entry[kNextOffset + 1] = static_cast<u8>(value >> 8);
}

// The 20-byte name field read as text (no terminator when all 20 are used).
inline std::string_view name(const u8* entry) {
    const char* text = reinterpret_cast<const char*>(entry + kNameOffset);
    const void* end = std::memchr(text, 0, kCardNameLength);
    return {text, end ? static_cast<std::size_t>(static_cast<const char*>(end) - text) : kCardNameLength};
}

inline void sealChecksum(u8* entry) { entry[kCardFrameSize - 1] = frameChecksum(entry); }

}  // namespace psx::card_entry
