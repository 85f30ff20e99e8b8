// Reverb: a circular work area in sound RAM, both sides computed on every second sample.
#include <algorithm>

#include "console/spu/spu.h"

namespace psx {
namespace {

// Parameter registers, as shadow slots.
constexpr u32 dAPF1 = 0x1C0 >> 1, dAPF2 = 0x1C2 >> 1, vIIR = 0x1C4 >> 1, vCOMB1 = 0x1C6 >> 1;
constexpr u32 vCOMB2 = 0x1C8 >> 1, vCOMB3 = 0x1CA >> 1, vCOMB4 = 0x1CC >> 1, vWALL = 0x1CE >> 1;
constexpr u32 vAPF1 = 0x1D0 >> 1, vAPF2 = 0x1D2 >> 1, mLSAME = 0x1D4 >> 1, mRSAME = 0x1D6 >> 1;
constexpr u32 mLCOMB1 = 0x1D8 >> 1, mRCOMB1 = 0x1DA >> 1, mLCOMB2 = 0x1DC >> 1, mRCOMB2 = 0x1DE >> 1;
constexpr u32 dLSAME = 0x1E0 >> 1, dRSAME = 0x1E2 >> 1, mLDIFF = 0x1E4 >> 1, mRDIFF = 0x1E6 >> 1;
constexpr u32 mLCOMB3 = 0x1E8 >> 1, mRCOMB3 = 0x1EA >> 1, mLCOMB4 = 0x1EC >> 1, mRCOMB4 = 0x1EE >> 1;
constexpr u32 dLDIFF = 0x1F0 >> 1, dRDIFF = 0x1F2 >> 1, mLAPF1 = 0x1F4 >> 1, mRAPF1 = 0x1F6 >> 1;
constexpr u32 mLAPF2 = 0x1F8 >> 1, mRAPF2 = 0x1FA >> 1, vLIN = 0x1FC >> 1, vRIN = 0x1FE >> 1;

}  // namespace

// Reverb runs only if an input volume, a comb or IIR factor or an output volume is nonzero.
// Otherwise generate skips mixReverb, so the toggle, the held output and the current address stay
// as they are.
bool Spu::reverbGateOpen() const {
    for (u32 slot : {vRIN, vLIN, vCOMB4, vCOMB3, vCOMB2, vCOMB1, vIIR, kReverbOutRight, kReverbOutLeft}) {
        if (shadow[slot] != 0) return true;
    }
    return false;
}

u32 Spu::reverbAddress(i32 offset) const {
    // The base register is in 8-byte units and is capped at size − 2, so the work area always
    // holds at least one 16-bit sample.
    const u32 base = std::min<u32>(kSoundRamSize - 2, static_cast<u32>(shadow[kReverbBase]) * 8);
    const u32 length = kSoundRamSize - base;
    u32 current = shadow[kReverbCurrentLow] | static_cast<u32>(shadow[kReverbCurrentHigh]) << 16;
    // A current address outside the area or odd falls back to base.
    if (current < base || current >= kSoundRamSize || (current & 1)) current = base;
    // The offset is taken relative to current and wrapped into the area's length, then rounded
    // down to an even byte. With current − base = 4 and offset -10, relative becomes -6 and then
    // length − 6.
    i64 relative = (static_cast<i64>(current - base) + offset) % length;
    if (relative < 0) relative += length;
    return base + static_cast<u32>(relative & ~i64{1});
}

i32 Spu::readWork(i32 offset) const {
    const u32 address = reverbAddress(offset);
    // Work-area samples are signed 16-bit little-endian.
    return static_cast<i16>(static_cast<u16>(soundRam[address] | soundRam[address + 1] << 8));
}

void Spu::writeWork(i32 offset, i32 value) {
    // Control bit 7 gates reverb writes into sound RAM; reads go on regardless.
    if (!(shadow[kControl] & 0x80)) return;
    const u32 address = reverbAddress(offset);
    soundRam[address] = static_cast<u8>(value);
    soundRam[address + 1] = static_cast<u8>(value >> 8);
}

// Blends toward target's previous sample (2 bytes back): new = previous + (wall·source + input −
// previous)·iir, with both factors in Q15.
void Spu::reverbReflection(i32 input, i32 source, i32 target) {
    const i64 wall = static_cast<i16>(shadow[vWALL]);
    const i64 iir = static_cast<i16>(shadow[vIIR]);
    const i64 previous = readWork(target - 2);
    const i64 value = ((((wall * readWork(source)) >> 15) - previous + input) * iir >> 15) + previous;
    writeWork(target, clamp16(value));
}

// All-pass stage: it stores the input minus v times the sample d bytes behind m, then returns the
// stored value times v plus that same delayed sample.
i32 Spu::reverbAllPass(i32 input, i32 m, i32 d, i32 v) {
    const i32 stored = clamp16(input - ((static_cast<i64>(v) * readWork(m - d)) >> 15));
    writeWork(m, stored);
    return ((stored * v) >> 15) + readWork(m - d);
}

void Spu::processReverb(i32 inLeft, i32 inRight, i32& outLeft, i32& outRight) {
    const auto factor = [this](u32 slot) { return static_cast<i32>(static_cast<i16>(shadow[slot])); };
    // Address registers are in 8-byte units, and factors are signed Q15.
    const auto offset = [this](u32 slot) { return static_cast<i32>(shadow[slot]) * 8; };

    const i32 leftIn = (factor(vLIN) * inLeft) >> 15;
    const i32 rightIn = (factor(vRIN) * inRight) >> 15;
    reverbReflection(leftIn, offset(dLSAME), offset(mLSAME));
    reverbReflection(rightIn, offset(dRSAME), offset(mRSAME));
    // The diffusion reflections read the opposite side's dDIFF source.
    reverbReflection(leftIn, offset(dRDIFF), offset(mLDIFF));
    reverbReflection(rightIn, offset(dLDIFF), offset(mRDIFF));

    const u32 combs[4] = {vCOMB1, vCOMB2, vCOMB3, vCOMB4};
    const u32 leftCombs[4] = {mLCOMB1, mLCOMB2, mLCOMB3, mLCOMB4};
    const u32 rightCombs[4] = {mRCOMB1, mRCOMB2, mRCOMB3, mRCOMB4};
    i32 left = 0;
    i32 right = 0;
    for (u32 k = 0; k < 4; ++k) {
        left += (factor(combs[k]) * readWork(offset(leftCombs[k]))) >> 15;
        right += (factor(combs[k]) * readWork(offset(rightCombs[k]))) >> 15;
    }

    left = reverbAllPass(left, offset(mLAPF1), offset(dAPF1), factor(vAPF1));
    right = reverbAllPass(right, offset(mRAPF1), offset(dAPF1), factor(vAPF1));
    left = reverbAllPass(left, offset(mLAPF2), offset(dAPF2), factor(vAPF2));
    right = reverbAllPass(right, offset(mRAPF2), offset(dAPF2), factor(vAPF2));

    // The summed reverb is clamped before output volume, and mixReverb clamps again after.
    outLeft = (clamp16(left) * factor(kReverbOutLeft)) >> 15;
    outRight = (clamp16(right) * factor(kReverbOutRight)) >> 15;

    const u32 base = std::min<u32>(kSoundRamSize - 2, static_cast<u32>(shadow[kReverbBase]) * 8);
    // Moving the current address 2 bytes per call shifts every offset by one sample each time. At
    // the end it wraps to base.
    u32 next = reverbAddress(0) + 2;
    if (next >= kSoundRamSize) next = base;
    shadow[kReverbCurrentLow] = static_cast<u16>(next);
    shadow[kReverbCurrentHigh] = static_cast<u16>(next >> 16);
}

}  // namespace psx
