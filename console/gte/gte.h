// r3000::Gte: one GTE command at work on the CPU's COP2 registers.
#pragma once
#include <cstddef>

#include "console/cpu/cpu.h"

namespace r3000 {

// Data register numbers.
enum GteData : u32 {
    kVxy0 = 0, kVz0 = 1, kRgbc = 6, kOtz = 7, kIr0 = 8, kIr1 = 9, kIr2 = 10, kIr3 = 11,
    kSxy0 = 12, kSxy1 = 13, kSxy2 = 14, kSxyp = 15, kSz0 = 16, kSz1 = 17, kSz2 = 18, kSz3 = 19,
    kRgb0 = 20, kRgb1 = 21, kRgb2 = 22, kMac0 = 24, kMac1 = 25, kMac2 = 26, kMac3 = 27,
    kIrgb = 28, kOrgb = 29, kLzcs = 30, kLzcr = 31,
};

// Control register numbers.
enum GteControl : u32 {
    kRt = 0, kTr = 5, kLight = 8, kBk = 13, kLightColor = 16, kFc = 21, kOfx = 24, kOfy = 25,
    kH = 26, kDqa = 27, kDqb = 28, kZsf3 = 29, kZsf4 = 30, kFlag = 31,
};

// FLAG bits.
constexpr u32 kFlagSz3Otz = 1u << 18;
constexpr u32 kFlagDivide = 1u << 17;
constexpr u32 kFlagMac0Positive = 1u << 16;
constexpr u32 kFlagMac0Negative = 1u << 15;
constexpr u32 kFlagSx2 = 1u << 14;
constexpr u32 kFlagSy2 = 1u << 13;
constexpr u32 kFlagIr0 = 1u << 12;
constexpr u32 kFlagErrorMask = 0x7F87E000;  // bits that raise bit 31
constexpr u32 kFlagWritable = 0x7FFFF000;

// The command word's fields.
constexpr u32 kCommandSf = 1u << 19;
constexpr u32 kCommandLm = 1u << 10;

// Precise map bound: emptied when it grows past this many entries.
constexpr size_t kPreciseVertexLimit = 0x40000;
// Register snapshot bound, in words (32 per hit).
constexpr size_t kSnapshotWordLimit = 192000;

// The perspective divide (H << 16) / SZ3 as the hardware's Newton-Raphson
// unit computes it; valid for h < 2 * sz3.
u32 gteDivide(u32 h, u32 sz3);

// The 15-bit colour packed from IR1-IR3 (IRGB/ORGB reads).
u32 gtePackedColor(const u32* data);

class Gte {
public:
    using Matrix = i16[3][3];
    using Vector = i16[3];

    Gte(Cpu& cpu, u32 command)
        : cpu(cpu), d(cpu.gteData), c(cpu.gteControl), command(command),
          shift((command & kCommandSf) ? 12 : 0), lm((command & kCommandLm) != 0) {}

    // Runs the command; returns false for an unknown command.
    bool execute();

    u32 flag = 0;

    // The watched-pc register snapshot.
    static void recordWatchHit(Cpu& cpu);

private:
    void transformPerspective(const Matrix& rt, int n, bool last);
    i64 rowSum(int i, const i16* row, const Vector& v, i64 start);
    void multiplyMatrixVector(const Matrix& m, const Vector& v, const u32* translation);
    void multiplyMatrixVectorFarColor(const Matrix& m, const Vector& v);
    void loadMatrix(u32 which, Matrix& m) const;  // 0 RT, 1 L, 2 LR, 3 the garbage matrix
    void vertex(int n, Vector& v) const;
    void irVector(Vector& v) const;
    void lightStage(int n);
    void colorStage();
    i64 colorProduct(int i) const;  // component i of RGBC times IRi, << 4
    void modulateColor();
    void depthCue(const i64 (&m)[3]);  // interpolates the unshifted MAC toward FC by IR0
    u32 saturateColor(int i, i64 v);
    void pushColor();

    void normalColor(int n);
    void normalColorColor(int n);
    void normalColorDepth(int n);
    void depthCueColor(u32 rgb);
    void colorDepthProduct();
    void averageZ(i64 sum, u32 scale);

    // Precise position and projected-vertex records (only when something is attached).
    void capture(int n, i64 x, i64 y, u32 sxy, u32 sz);

    // MAC row i (1..3): flags beyond 44 bits, keeps the sum's low 44 bits.
    i64 checkMac(int i, i64 v) {
        if (v > kMacMax) {
            flag |= 1u << (31 - i);
        } else if (v < kMacMin) {
            flag |= 1u << (28 - i);
        }
        return static_cast<i64>(static_cast<u64>(v) << 20) >> 20;
    }

    i64 checkMac0(i64 v) {
        if (v > INT32_MAX) {
            flag |= kFlagMac0Positive;
        } else if (v < INT32_MIN) {
            flag |= kFlagMac0Negative;
        }
        return v;
    }

    i32 saturateIr(int i, i64 v, bool lowerZero) {
        const i64 low = lowerZero ? 0 : -0x8000;
        if (v < low) {
            flag |= 1u << (25 - i);
            return static_cast<i32>(low);
        }
        if (v > 0x7FFF) {
            flag |= 1u << (25 - i);
            return 0x7FFF;
        }
        return static_cast<i32>(v);
    }

    // Stores an unshifted MAC sum: MAC = v >> sf*12 (low 32 bits), IR = that MAC saturated.
    void storeMacIr(int i, i64 v) {
        const i32 shifted = static_cast<i32>(v >> shift);
        d[kMac0 + i] = static_cast<u32>(shifted);
        d[kIr0 + i] = static_cast<u32>(saturateIr(i, shifted, lm));
    }

    // MACi and IRi as stored, signed.
    i64 mac(int i) const { return static_cast<i64>(static_cast<i32>(d[kMac0 + i])); }
    i32 ir(int i) const { return static_cast<i32>(d[kIr0 + i]); }

    static constexpr i64 kMacMax = (i64{1} << 43) - 1;
    static constexpr i64 kMacMin = -(i64{1} << 43);

    Cpu& cpu;
    u32* d;
    u32* c;
    u32 command;
    int shift;
    bool lm;
};

}  // namespace r3000
