// GTE register transfers (MFC2/MTC2/LWC2/SWC2 and CFC2/CTC2): masking, sign extension
// and the registers with side effects.
#include <bit>

#include "console/gte/gte.h"

namespace r3000 {

namespace {

// Sign-extends the low 16 bits, so 0x8000 becomes 0xFFFF8000.
inline u32 signExtend16(u32 v) { return static_cast<u32>(static_cast<i32>(static_cast<i16>(v))); }

// Turns an IR value into a 5-bit channel by dropping 7 bits and clamping to 0..31. For example,
// 0x0F80 gives 31 and any negative IR gives 0.
inline u32 colorField(u32 ir) {
    const i32 v = static_cast<i32>(ir) >> 7;
    return static_cast<u32>(v < 0 ? 0 : v > 0x1F ? 0x1F : v);
}

}  // namespace

u32 gtePackedColor(const u32* data) {
    return colorField(data[kIr1]) | (colorField(data[kIr2]) << 5) | (colorField(data[kIr3]) << 10);
}

u32 Cpu::gteReadData(u32 reg) {
    reg &= 31;
    switch (reg) {
    // Registers 1, 3 and 5 (the VZ words of vertices 0-2) and IR0-IR3 read back sign-extended from
    // 16 bits. OTZ and SZ0-SZ3 read back zero-extended.
    case kVz0: case 3: case 5: case kIr0: case kIr1: case kIr2: case kIr3:
        return signExtend16(gteData[reg]);
    case kOtz: case kSz0: case kSz1: case kSz2: case kSz3:
        return gteData[reg] & 0xFFFF;
    // Reading SXYP returns SXY2, the newest entry of the screen FIFO.
    case kSxyp:
        return gteData[kSxy2];
    case kIrgb: case kOrgb:
        return gtePackedColor(gteData);
    default:
        return gteData[reg];
    }
}

u32 Cpu::gteReadControl(u32 reg) {
    reg &= 31;
    switch (reg) {
    case 4: case 12: case 20: case kH: case kDqa: case kZsf3: case kZsf4:
        return signExtend16(gteControl[reg]);
    case kFlag: {
        // Bit 31 is not kept in the stored value; each read recomputes it from the error bits.
        const u32 flag = gteControl[kFlag] & kFlagWritable;
        return (flag & kFlagErrorMask) ? flag | 0x80000000u : flag;
    }
    default:
        return gteControl[reg];
    }
}

void Cpu::gteWriteData(u32 reg, u32 value) {
    reg &= 31;
    switch (reg) {
    case kVz0: case 3: case 5: case kIr0: case kIr1: case kIr2: case kIr3:
        gteData[reg] = signExtend16(value);
        break;
    case kOtz: case kSz0: case kSz1: case kSz2: case kSz3:
        gteData[reg] = value & 0xFFFF;
        break;
    // Writing SXYP pushes the value onto the screen FIFO, just as a projection does.
    case kSxyp:
        gteData[kSxy0] = gteData[kSxy1];
        gteData[kSxy1] = gteData[kSxy2];
        gteData[kSxy2] = value;
        gteData[kSxyp] = value;
        break;
    // IRGB spreads its three 5-bit fields into IR1-IR3, each shifted up 7 bits, the reverse of
    // colorField. Writing 0x7FFF sets each IR to 0xF80.
    case kIrgb:
        gteData[kIrgb] = value & 0x7FFF;
        gteData[kIr1] = (value & 0x1F) << 7;
        gteData[kIr2] = ((value >> 5) & 0x1F) << 7;
        gteData[kIr3] = ((value >> 10) & 0x1F) << 7;
        break;
    case kOrgb: case kLzcr:
        break;  // read-only
    // LZCR counts the leading bits equal to the sign bit, so 0xFFFF0000 gives 16 and 1 gives 31.
    case kLzcs: {
        gteData[kLzcs] = value;
        const bool negative = (value >> 31) != 0;
        gteData[kLzcr] = static_cast<u32>(negative ? std::countl_one(value) : std::countl_zero(value));
        break;
    }
    default:
        gteData[reg] = value;
        break;
    }
}

void Cpu::gteWriteControl(u32 reg, u32 value) {
    reg &= 31;
    // A write to FLAG keeps only bits 12-30; bit 31 is derived on each read.
    gteControl[reg] = reg == kFlag ? value & kFlagWritable : value;
}

}  // namespace r3000
