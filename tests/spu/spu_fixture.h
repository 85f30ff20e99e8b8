// Helpers for the SPU tests: ADPCM blocks built by hand, sound RAM loading, a recording sink.
#pragma once
#include <array>
#include <initializer_list>
#include <utility>
#include <vector>

#include "console/spu/spu.h"

namespace sputest {

using psx::Spu;
using psx::SpuPhase;
using Block = std::array<u8, 16>;

// Block flags.
constexpr u8 kEnd = 1;
constexpr u8 kRepeat = 2;
constexpr u8 kLoopStart = 4;
constexpr u8 kLoopForever = kEnd | kRepeat | kLoopStart;

// A block from its 28 nibbles (sample order; short lists are padded with zeros).
inline Block adpcmBlock(u8 shift, u8 filter, u8 flags, const std::vector<u8>& nibbles) {
    Block block{};
    block[0] = static_cast<u8>(filter << 4 | shift);
    block[1] = flags;
    u32 n = 0;
    for (u8 nibble : nibbles) {
        block[2 + n / 2] |= static_cast<u8>((nibble & 0xF) << ((n & 1) ? 4 : 0));
        ++n;
    }
    return block;
}

// A block of one repeated nibble.
inline Block flatBlock(u8 shift, u8 nibble, u8 flags) {
    Block block{};
    block[0] = shift;
    block[1] = flags;
    for (u32 k = 2; k < 16; ++k) block[k] = static_cast<u8>(nibble << 4 | nibble);
    return block;
}

// Writes bytes to sound RAM through the transfer registers (address in bytes, 8-aligned).
inline void load(Spu& spu, u32 address, const std::vector<u8>& bytes) {
    spu.writeRegister(0x1A6, static_cast<u16>(address / 8));
    spu.writeTransfer(bytes.data(), static_cast<u32>(bytes.size()));
}

inline void load(Spu& spu, u32 address, std::initializer_list<Block> blocks) {
    std::vector<u8> bytes;
    for (const Block& block : blocks) bytes.insert(bytes.end(), block.begin(), block.end());
    load(spu, address, bytes);
}

inline i16 ramSample(const Spu& spu, u32 address) {
    return static_cast<i16>(spu.soundRam[address] | spu.soundRam[address + 1] << 8);
}

// Voice register write: voice n, register r (0x0-0xE).
inline void voiceWrite(Spu& spu, u32 voice, u32 reg, u16 value) { spu.writeRegister(voice * 16 + reg, value); }

// Sets up voice n at a start address (bytes) and pitch, full volume, and keys it on.
inline void startVoice(Spu& spu, u32 voice, u32 address, u16 pitch, u16 adsr1 = 0, u16 adsr2 = 0) {
    voiceWrite(spu, voice, 0x0, 0x3FFF);
    voiceWrite(spu, voice, 0x2, 0x3FFF);
    voiceWrite(spu, voice, 0x4, pitch);
    voiceWrite(spu, voice, 0x6, static_cast<u16>(address / 8));
    voiceWrite(spu, voice, 0x8, adsr1);
    voiceWrite(spu, voice, 0xA, adsr2);
    spu.writeRegister(voice < 16 ? 0x188 : 0x18A, static_cast<u16>(1u << (voice & 15)));
}

// Holds the voice's envelope at full level: sustain, rising linearly at the slowest rate.
inline void holdFullLevel(Spu& spu, u32 voice) {
    psx::SpuVoice& v = spu.voices[voice];
    v.adsr2 = 0x1F00;
    v.phase = SpuPhase::kSustain;
    v.envelopeLevel = 0x7FFF;
}

// Output enabled and unmuted, main volume about 1.0.
inline void openOutput(Spu& spu, u16 control = 0xC000) {
    spu.writeRegister(0x180, 0x3FFF);
    spu.writeRegister(0x182, 0x3FFF);
    spu.writeRegister(0x1AA, control);
}

// A sample value as it reaches the sink with level 0x7FFF, voice volume 0x3FFF and main
// volume 0x3FFF (each stage multiplies, then shifts right arithmetically).
inline i32 throughFullVolume(i64 value) {
    const i64 enveloped = (value * 0x7FFF) >> 15;
    const i64 voiced = (enveloped * 0x3FFF) >> 14;
    return static_cast<i32>((voiced * 0x3FFF) >> 14);
}

struct Recording {
    std::vector<std::pair<i16, i16>> pairs;
    std::vector<i32> left() const {
        std::vector<i32> values;
        for (const auto& pair : pairs) values.push_back(pair.first);
        return values;
    }
};

inline void record(Spu& spu, Recording& recording) {
    spu.sampleSink = [&recording](i16 left, i16 right) { recording.pairs.emplace_back(left, right); };
}

}  // namespace sputest
