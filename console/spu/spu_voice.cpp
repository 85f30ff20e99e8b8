// Voices: key on/off, ADPCM block decoding, interpolation and the walk through the blocks.
#include <algorithm>
#include <cstring>

#include "console/spu/spu.h"

namespace psx {
namespace {

// Prediction coefficients in 1/64 units, indexed by the block's filter value capped at 4.
constexpr i32 kFilterNew[5] = {0, 60, 115, 98, 122};
constexpr i32 kFilterOld[5] = {0, 0, -52, -55, -60};
// Position has 12 fraction bits, so position >> 12 is the sample index within the block.
constexpr u32 kBlockEnd = 0x1C000;  // 28 samples in position units

}  // namespace

// Key on restarts each selected voice at its start block and clears its end flag. It decodes that
// block at once, so the first mixed sample comes from it.
void Spu::keyOn(u32 mask) {
    for (u32 n = 0; n < kSpuVoiceCount; ++n) {
        if (!(mask >> n & 1)) continue;
        SpuVoice& voice = voices[n];
        voice.repeatAddress = voice.startAddress;
        voice.position = 0;
        voice.envelopeLevel = 0;
        voice.envelopeCounter = 0;
        voice.phase = SpuPhase::kAttack;
        voice.history1 = 0;
        voice.history2 = 0;
        std::fill(std::begin(voice.samples), std::end(voice.samples), i16{0});
        voice.repeatMark = 0;
        voice.blockAddress = static_cast<u32>(voice.startAddress) * 8;
        endx &= ~(1u << n);
        decodeBlock(voice);
    }
}

// Key off moves only voices that are playing into release and zeroes the counter, so release
// timing starts fresh.
void Spu::keyOff(u32 mask) {
    for (u32 n = 0; n < kSpuVoiceCount; ++n) {
        SpuVoice& voice = voices[n];
        if (!(mask >> n & 1) || voice.phase == SpuPhase::kOff) continue;
        voice.phase = SpuPhase::kRelease;
        voice.envelopeCounter = 0;
    }
}

void Spu::decodeBlock(SpuVoice& voice) {
    const u32 address = voice.blockAddress % kSoundRamSize;
    // The interrupt fires, when control bit 6 is set, if the block lies in the same
    // 16-byte-aligned block as the interrupt address.
    if ((shadow[kControl] & 0x40) && ((address ^ irqAddress) >> 4) == 0) irqPending = 1;

    u8 block[16];
    if (address + 16 <= kSoundRamSize) {
        std::memcpy(block, &soundRam[address], 16);
    } else {
        // A block that runs past the end of sound RAM is read byte by byte, wrapping.
        for (u32 k = 0; k < 16; ++k) block[k] = soundRam[(address + k) % kSoundRamSize];
    }
    u32 shift = block[0] & 0xF;
    // Shift values 13–15 are treated as 9.
    if (shift > 12) shift = 9;
    const u32 filter = std::min<u32>((block[0] >> 4) & 7, 4);
    // Flag bit 2 marks a loop start: this block becomes the repeat address.
    if (block[1] & 4) {
        voice.repeatAddress = static_cast<u16>(voice.blockAddress / 8);
        voice.repeatMark = 1;
    }

    // Slots 0–2 keep the previous block's last three samples and slots 3–30 hold the new 28, so
    // interpolation can reach back across the block edge.
    voice.samples[0] = voice.samples[28];
    voice.samples[1] = voice.samples[29];
    voice.samples[2] = voice.samples[30];
    const i32 f0 = kFilterNew[filter];
    const i32 f1 = kFilterOld[filter];
    i32 h1 = voice.history1;
    i32 h2 = voice.history2;
    for (u32 n = 0; n < 28; ++n) {
        const u8 byte = block[2 + n / 2];
        const u32 nibble = (n & 1) ? byte >> 4 : byte & 0xF;
        // The nibble goes into the top four bits, and the arithmetic shift sign-extends and scales
        // it: nibble 0xF with shift 12 gives 0xF000 = -4096, then -1.
        const i32 raw = static_cast<i16>(static_cast<u16>(nibble << 12)) >> shift;
        // Adding 32 rounds the prediction to the nearest 1/64.
        const i32 sample = clamp16(raw + ((f0 * h1 + f1 * h2 + 32) >> 6));
        voice.samples[n + 3] = static_cast<i16>(sample);
        h2 = h1;
        h1 = sample;
    }
    voice.history1 = static_cast<i16>(h1);
    voice.history2 = static_cast<i16>(h2);
}

i32 Spu::interpolate(const SpuVoice& voice) {
    // A position past the block (only from a restored record) reads the block's last sample.
    const u32 i = std::min<u32>(voice.position >> 12, 27);
    const i32 fraction = voice.position & 0xFFF;
    // p1 is the sample at the integer position; p0, p2 and p3 are its neighbours.
    const double p1 = voice.samples[i + 2];
    if (fraction == 0) return static_cast<i32>(p1);
    const double p0 = voice.samples[i + 1];
    const double p2 = voice.samples[i + 3];
    const double p3 = voice.samples[std::min<u32>(i + 4, 30)];
    const double t = fraction / 4096.0;
    // Catmull-Rom cubic through p0..p3 with t in [0, 1).
    const double value = 0.5 * (2 * p1 + (p2 - p0) * t + (2 * p0 - 5 * p1 + 4 * p2 - p3) * t * t +
                                (-p0 + 3 * p1 - 3 * p2 + p3) * t * t * t);
    return clamp16(static_cast<i64>(value));
}

void Spu::advanceVoice(SpuVoice& voice, u32 index) {
    // Pitch 0x1000 advances one sample per output. The cap keeps each step under 4 samples.
    voice.position += std::min<u32>(voice.pitch, 0x3FFF);
    if (voice.position < kBlockEnd) return;
    voice.position -= kBlockEnd;
    // The flags of the block just left decide what comes next. Bit 0 sets the end flag, and then
    // bit 1 loops to the repeat address while no bit 1 silences the voice.
    const u8 flags = soundRam[(voice.blockAddress + 1) % kSoundRamSize];
    if (flags & 1) {
        endx |= 1u << index;
        if (flags & 2) {
            voice.blockAddress = static_cast<u32>(voice.repeatAddress) * 8;
            decodeBlock(voice);
        } else {
            voice.envelopeLevel = 0;
            voice.phase = SpuPhase::kOff;
        }
    } else {
        // Without the end bit, playback moves to the next 16-byte block, wrapping at the end of
        // sound RAM.
        voice.blockAddress = (voice.blockAddress + 16) % kSoundRamSize;
        decodeBlock(voice);
    }
}

}  // namespace psx
