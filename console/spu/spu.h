// psx::Spu: the emulated sound processor. 512 KiB of sound RAM, 24 ADPCM voices with
// ADSR envelopes, the reverb unit and the register window (0x1F801C00-0x1F801FFF).
// One stereo pair of signed 16-bit samples per 768 CPU cycles goes to the sample sink.
#pragma once
#include <array>
#include <cstddef>
#include <functional>
#include <type_traits>
#include <vector>

#include "console/types.h"

namespace psx {

constexpr u32 kSoundRamSize = 0x80000;
constexpr u32 kSpuVoiceCount = 24;
constexpr u32 kSpuCyclesPerSample = 768;

enum class SpuPhase : i32 {
    kOff = 0,
    kAttack = 1,
    kDecay = 2,
    kSustain = 3,
    kRelease = 4,
};

// One voice. Saved byte for byte (108 bytes, little-endian, padding included), so the
// layout is fixed; the padding is kept as zeroed members so saved images are repeatable.
struct SpuVoice {
    u16 volumeLeft = 0;     // voice register 0x0
    u16 volumeRight = 0;    // 0x2
    u16 pitch = 0;          // 0x4; 0x1000 plays at 44100 Hz
    u16 startAddress = 0;   // 0x6, 8-byte units
    u16 adsr1 = 0;          // 0x8
    u16 adsr2 = 0;          // 0xA
    u16 repeatAddress = 0;  // 0xE, 8-byte units
    u8 padding0[2] = {};
    u32 blockAddress = 0;  // current block, bytes
    u32 position = 0;      // bits 12 and up: sample 0-27 of the block; bits 0-11: fraction
    // [0..2]: the last three samples of the previous block; [3..30]: the current block.
    i16 samples[31] = {};
    i16 history1 = 0;  // newest decoded sample
    i16 history2 = 0;  // the one before it
    u8 padding1[2] = {};
    i32 envelopeLevel = 0;  // 0-0x7FFF
    i32 envelopeCounter = 0;
    SpuPhase phase = SpuPhase::kOff;
    u8 repeatMark = 0;  // 1 after a guest write of 0xE or a loop-start block, 0 after key on
    u8 padding2[3] = {};
};

static_assert(sizeof(SpuVoice) == 108, "SpuVoice is saved byte for byte at 108 bytes");
static_assert(std::has_unique_object_representations_v<SpuVoice>, "no hidden padding in a saved record");
static_assert(offsetof(SpuVoice, repeatAddress) == 12 && offsetof(SpuVoice, blockAddress) == 16);
static_assert(offsetof(SpuVoice, position) == 20 && offsetof(SpuVoice, samples) == 24);
static_assert(offsetof(SpuVoice, history1) == 86 && offsetof(SpuVoice, history2) == 88);
static_assert(offsetof(SpuVoice, envelopeLevel) == 92 && offsetof(SpuVoice, envelopeCounter) == 96);
static_assert(offsetof(SpuVoice, phase) == 100 && offsetof(SpuVoice, repeatMark) == 104);

class Spu {
public:
    // Called once per stereo pair, 44100 times per emulated second; must not block.
    using SampleSink = std::function<void(i16 left, i16 right)>;

    Spu();

    // Register window: offset = guest address & 0x3FF, 16-bit registers.
    u16 readRegister(u32 offset) const;
    void writeRegister(u32 offset, u16 value);

    // DMA channel 4: guest RAM into sound RAM at the transfer address, and back.
    void writeTransfer(const u8* source, u32 byteCount);
    void readTransfer(u8* destination, u32 byteCount);

    // Produces count stereo pairs and hands each to the sink.
    void generate(u32 count);

    bool irqFlag() const { return irqPending != 0; }
    u16 control() const { return shadow[kControl]; }  // SPUCNT
    u16 shadowRegister(u32 offset) const { return shadow[(offset & 0x3FF) >> 1]; }

    // Building blocks of the above.
    void keyOn(u32 mask);
    void keyOff(u32 mask);
    void decodeBlock(SpuVoice& voice);
    void stepEnvelope(SpuVoice& voice);
    void processReverb(i32 inLeft, i32 inRight, i32& outLeft, i32& outRight);
    // One reflection: [target] from [source], the input and [target - 2]. Offsets in bytes.
    void reverbReflection(i32 input, i32 source, i32 target);
    // One all-pass stage at work-area offset m with delay d and factor v; returns its output.
    i32 reverbAllPass(i32 input, i32 m, i32 d, i32 v);

    // ---- fields ----
    // Saved in this order: sound RAM, IRQ flag, sample count, voices, shadow, transfer
    // address, IRQ address, ENDX. The sink and reverbEnabled are not saved.
    std::vector<u8> soundRam;  // kSoundRamSize bytes, allocated once
    SampleSink sampleSink;     // empty until the owner installs one
    u8 reverbEnabled = 1;      // set by the owner; not saved
    u8 irqPending = 0;         // the IRQ flag
    u64 sampleCount = 0;
    std::array<SpuVoice, kSpuVoiceCount> voices{};
    // Last value written to each 16-bit slot (offset / 2), plus the reverb's running state.
    std::array<u16, 512> shadow{};
    u32 transferAddress = 0;  // bytes
    u32 irqAddress = 0;       // bytes
    u32 endx = 0;             // bit n: voice n passed a block with the end flag

    // Shadow slots (offset / 2).
    static constexpr u32 kMainVolumeLeft = 0x180 >> 1;
    static constexpr u32 kMainVolumeRight = 0x182 >> 1;
    static constexpr u32 kReverbOutLeft = 0x184 >> 1;   // vLOUT
    static constexpr u32 kReverbOutRight = 0x186 >> 1;  // vROUT
    static constexpr u32 kReverbOnLow = 0x198 >> 1;     // EON
    static constexpr u32 kReverbOnHigh = 0x19A >> 1;
    static constexpr u32 kReverbBase = 0x1A2 >> 1;  // mBASE
    static constexpr u32 kControl = 0x1AA >> 1;     // SPUCNT
    static constexpr u32 kReverbCurrentLow = 0x3E0 >> 1;
    static constexpr u32 kReverbCurrentHigh = 0x3E2 >> 1;
    static constexpr u32 kReverbToggle = 0x3E4 >> 1;
    static constexpr u32 kReverbLastLeft = 0x3E6 >> 1;
    static constexpr u32 kReverbLastRight = 0x3E8 >> 1;
    static constexpr u32 kReverbInputLeft = 0x3EA >> 1;
    static constexpr u32 kReverbInputRight = 0x3EC >> 1;

    // A volume register as a factor with 1.0 = 0x4000: 15-bit signed, or (value & 0x7F) << 8
    // for a swept volume (bit 15).
    static i32 volume(u16 value) {
        if (value & 0x8000) return static_cast<i32>(value & 0x7F) << 8;
        return static_cast<i32>(static_cast<i16>(static_cast<u16>(value << 1))) >> 1;
    }
    static i32 clamp16(i64 value) { return value < -32768 ? -32768 : value > 32767 ? 32767 : static_cast<i32>(value); }

private:
    // The interpolated sample at the voice's position.
    static i32 interpolate(const SpuVoice& voice);
    // Moves the voice on by its pitch, into the next block when this one is used up.
    void advanceVoice(SpuVoice& voice, u32 index);
    bool reverbGateOpen() const;
    // Work-area access at a byte offset from the current position.
    u32 reverbAddress(i32 offset) const;
    i32 readWork(i32 offset) const;
    void writeWork(i32 offset, i32 value);
    void mixReverb(i64 sendLeft, i64 sendRight, i64& left, i64& right);
};

// A 16-bit stereo 44100 Hz WAV file (44-byte header) of interleaved sample pairs; empty
// when the samples do not fit one file.
std::vector<u8> wavFileBytes(const std::vector<i16>& interleaved);

}  // namespace psx
