// The sound processor's output as a WAV file: RIFF header, "fmt " chunk (PCM, 2 channels,
// 44100 Hz, 16 bits), "data" chunk.
#include "console/spu/spu.h"

namespace psx {

namespace {

// WAV fields are little-endian.
void put16(std::vector<u8>& out, u16 v) {
    out.push_back(static_cast<u8>(v));
    out.push_back(static_cast<u8>(v >> 8));
}
void put32(std::vector<u8>& out, u32 v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<u8>(v >> (8 * i)));
}
void tag(std::vector<u8>& out, const char* t) { out.insert(out.end(), t, t + 4); }

}  // namespace

// Builds the 44-byte header and then the samples in order. It returns an empty vector when 36 plus
// the data size would overflow the 32-bit RIFF size field.
std::vector<u8> wavFileBytes(const std::vector<i16>& interleaved) {
    constexpr u32 kRate = 44100;
    constexpr u16 kChannels = 2, kBits = 16;
    const u64 dataBytes = static_cast<u64>(interleaved.size()) * 2;
    if (dataBytes > 0xFFFFFFFFull - 36) return {};
    std::vector<u8> out;
    out.reserve(44 + dataBytes);
    tag(out, "RIFF");
    // The RIFF size counts everything after this field: 36 header bytes plus the data.
    put32(out, static_cast<u32>(36 + dataBytes));
    tag(out, "WAVE");
    tag(out, "fmt ");
    put32(out, 16);
    put16(out, 1);  // PCM
    put16(out, kChannels);
    put32(out, kRate);
    // Byte rate 44100 × 2 × 16 / 8 = 176400, and block align is 4 bytes per stereo frame.
    put32(out, kRate * kChannels * kBits / 8);
    put16(out, kChannels * kBits / 8);
    put16(out, kBits);
    tag(out, "data");
    put32(out, static_cast<u32>(dataBytes));
    for (i16 s : interleaved) put16(out, static_cast<u16>(s));
    return out;
}

}  // namespace psx
