// The GTE commands: the command switch and the arithmetic stages they share.
#include "console/gte/gte.h"

namespace r3000 {

namespace {

inline i16 low16(u32 w) { return static_cast<i16>(w); }
inline i16 high16(u32 w) { return static_cast<i16>(w >> 16); }
inline i32 signedWord(u32 w) { return static_cast<i32>(w); }

}  // namespace

// Records a watch hit before the command runs, so the snapshot holds the registers as they were at
// the watched pc. Each known command builds FLAG from zero, and bit 31 is set whenever any error
// bit is.
u32 Cpu::gteCommand(u32 command) {
    if (gteWatchPc != 0 && gtePc == gteWatchPc) Gte::recordWatchHit(*this);
    Gte gte(*this, command);
    // An unknown command leaves FLAG as it was.
    if (!gte.execute()) return gteControl[kFlag];
    u32 flag = gte.flag;
    if (flag & kFlagErrorMask) flag |= 0x80000000u;
    gteControl[kFlag] = flag;
    return flag;
}

void Gte::loadMatrix(u32 which, Matrix& m) const {
    if (which == 3) {
        // The hardware's fourth matrix: garbage built from RGBC's red, IR0 and RT.
        const i16 red = static_cast<i16>((d[kRgbc] & 0xFF) << 4);
        // Red is scaled by 16, so a red of 0x10 becomes 0x100. Row 0 is (-red, red, IR0), and rows
        // 1 and 2 each repeat a single RT entry.
        m[0][0] = static_cast<i16>(-red);
        m[0][1] = red;
        m[0][2] = low16(d[kIr0]);
        const i16 rt13 = low16(c[kRt + 1]);
        const i16 rt22 = low16(c[kRt + 2]);
        for (int j = 0; j < 3; ++j) {
            m[1][j] = rt13;
            m[2][j] = rt22;
        }
        return;
    }
    // Each matrix spans five control words holding its nine 16-bit entries row by row, low half
    // first. The ninth entry uses only the low half of the fifth word.
    const u32* w = c + which * 8;  // RT at 0, L at 8, LR at 16
    m[0][0] = low16(w[0]);
    m[0][1] = high16(w[0]);
    m[0][2] = low16(w[1]);
    m[1][0] = high16(w[1]);
    m[1][1] = low16(w[2]);
    m[1][2] = high16(w[2]);
    m[2][0] = low16(w[3]);
    m[2][1] = high16(w[3]);
    m[2][2] = low16(w[4]);
}

// Sum of start + row . v with the MAC checks after each addition.
inline i64 Gte::rowSum(int i, const i16* row, const Vector& v, i64 start) {
    // Each partial sum is checked and cut to 44 bits before the next product is added, so a
    // wrapped partial sum, not the exact one, feeds the next addition.
    i64 sum = checkMac(i, start + i64{row[0]} * v[0]);
    sum = checkMac(i, sum + i64{row[1]} * v[1]);
    return checkMac(i, sum + i64{row[2]} * v[2]);
}

void Gte::multiplyMatrixVector(const Matrix& m, const Vector& v, const u32* translation) {
    for (int i = 0; i < 3; ++i) {
        // Translation words are signed and shifted left 12 so they sit at the same scale as the
        // matrix products. With no translation, the sum starts at zero.
        const i64 start = translation ? i64{signedWord(translation[i])} << 12 : 0;
        storeMacIr(i + 1, rowSum(i + 1, m[i], v, start));
    }
}

void Gte::multiplyMatrixVectorFarColor(const Matrix& m, const Vector& v) {
    // The FC translation is broken: FC plus the first column only sets flags,
    // the result is the second and third columns alone.
    for (int i = 0; i < 3; ++i) {
        // This sum only feeds the MAC overflow flags and the IR saturation flag; its value is then
        // discarded.
        const i64 first = checkMac(i + 1, (i64{signedWord(c[kFc + i])} << 12) + i64{m[i][0]} * v[0]);
        // Sets the IRi flag as if this sum were stored, always with the negative lower bound
        // regardless of lm.
        saturateIr(i + 1, first >> shift, false);
        i64 sum = checkMac(i + 1, i64{m[i][1]} * v[1]);
        sum = checkMac(i + 1, sum + i64{m[i][2]} * v[2]);
        storeMacIr(i + 1, sum);
    }
}

void Gte::vertex(int n, Vector& v) const {
    v[0] = low16(d[kVxy0 + 2 * n]);
    v[1] = high16(d[kVxy0 + 2 * n]);
    v[2] = low16(d[kVz0 + 2 * n]);
}

void Gte::irVector(Vector& v) const {
    v[0] = low16(d[kIr1]);
    v[1] = low16(d[kIr2]);
    v[2] = low16(d[kIr3]);
}

// Multiplies the light matrix by vertex n with no translation, leaving per-light intensities in
// IR1-IR3 for colorStage.
void Gte::lightStage(int n) {
    Matrix m;
    loadMatrix(1, m);
    Vector v;
    vertex(n, v);
    multiplyMatrixVector(m, v, nullptr);
}

// Multiplies the light-colour matrix by IR1-IR3 and adds the background colour BK, leaving the lit
// colour in MAC and IR.
void Gte::colorStage() {
    Matrix m;
    loadMatrix(2, m);
    Vector v;
    irVector(v);
    multiplyMatrixVector(m, v, c + kBk);
}

i64 Gte::colorProduct(int i) const {
    // Picks byte i-1 of RGBC, so i=2 takes bits 8-15. The shift by 4 puts the 8-bit colour times
    // IR at the scale pushColor expects.
    const i64 component = (d[kRgbc] >> (8 * (i - 1))) & 0xFF;
    return (component * ir(i)) << 4;
}

void Gte::modulateColor() {
    const i64 m1 = colorProduct(1), m2 = colorProduct(2), m3 = colorProduct(3);
    storeMacIr(1, m1);
    storeMacIr(2, m2);
    storeMacIr(3, m3);
}

// For each channel, the distance from m to the far colour FC is saturated into IR, multiplied by
// IR0 and added back to m. With sf set, an IR0 of 0 keeps m and an IR0 of 0x1000 moves it the full
// way to FC.
void Gte::depthCue(const i64 (&m)[3]) {
    const i64 ir0 = ir(0);
    for (int i = 0; i < 3; ++i) {
        const i64 toFar = checkMac(i + 1, (i64{signedWord(c[kFc + i])} << 12) - m[i]);
        // The shifted distance is cut to 32 bits before it is saturated.
        const i64 step = saturateIr(i + 1, static_cast<i32>(toFar >> shift), false);
        storeMacIr(i + 1, checkMac(i + 1, step * ir0 + m[i]));
    }
}

// Clamps a colour channel to 0..255, setting flag bit 22-i (bits 21, 20 and 19 for i = 1..3) when
// either limit is hit.
u32 Gte::saturateColor(int i, i64 v) {
    if (v < 0) {
        flag |= 1u << (22 - i);
        return 0;
    }
    if (v > 0xFF) {
        flag |= 1u << (22 - i);
        return 0xFF;
    }
    return static_cast<u32>(v);
}

void Gte::pushColor() {
    // MAC carries colour with 4 extra low bits, so >> 4 gives the 8-bit channel; a MAC of 0x0FF0
    // gives 0xFF.
    const u32 r = saturateColor(1, mac(1) >> 4);
    const u32 g = saturateColor(2, mac(2) >> 4);
    const u32 b = saturateColor(3, mac(3) >> 4);
    // The colour FIFO shifts down by one, and the new entry takes its top byte from RGBC.
    d[kRgb0] = d[kRgb1];
    d[kRgb1] = d[kRgb2];
    d[kRgb2] = (d[kRgbc] & 0xFF000000u) | r | (g << 8) | (b << 16);
}

void Gte::depthCueColor(u32 rgb) {
    // Each channel moves up 16 bits, the same scale colorProduct yields for a channel times an IR
    // of 0x1000.
    const i64 m[3] = {i64{rgb & 0xFF} << 16, i64{(rgb >> 8) & 0xFF} << 16, i64{(rgb >> 16) & 0xFF} << 16};
    depthCue(m);
    pushColor();
}

void Gte::colorDepthProduct() {
    const i64 m[3] = {colorProduct(1), colorProduct(2), colorProduct(3)};
    depthCue(m);
    pushColor();
}

// All three normal-colour variants run lightStage and then colorStage. They differ only in what
// happens to the lit colour: NCS stores it directly, NCCS multiplies it by RGBC, and NCDS also
// depth-cues it toward FC.
void Gte::normalColor(int n) {
    lightStage(n);
    colorStage();
    pushColor();
}

void Gte::normalColorColor(int n) {
    lightStage(n);
    colorStage();
    modulateColor();
    pushColor();
}

void Gte::normalColorDepth(int n) {
    lightStage(n);
    colorStage();
    colorDepthProduct();
}

// Scales the Z sum by the signed low half of ZSF3 or ZSF4 into MAC0, then sets OTZ to MAC0 >> 12
// clamped to 0..0xFFFF. For example, a sum of 300 with scale 0x555 gives MAC0 409500 and OTZ 99.
void Gte::averageZ(i64 sum, u32 scale) {
    const i64 s = checkMac0(i64{low16(scale)} * sum);
    d[kMac0] = static_cast<u32>(s);
    i64 otz = s >> 12;
    if (otz < 0) {
        otz = 0;
        flag |= kFlagSz3Otz;
    } else if (otz > 0xFFFF) {
        otz = 0xFFFF;
        flag |= kFlagSz3Otz;
    }
    d[kOtz] = static_cast<u32>(otz);
}

bool Gte::execute() {
    // Only the low six bits choose the command. The sf and lm bits are decoded in the constructor,
    // and MVMVA's selectors in its own case.
    switch (command & 0x3F) {
    case 0x01: {  // RTPS
        Matrix rt;
        loadMatrix(0, rt);
        transformPerspective(rt, 0, true);
        break;
    }
    case 0x06: {  // NCLIP
        const i64 x0 = low16(d[kSxy0]), y0 = high16(d[kSxy0]);
        const i64 x1 = low16(d[kSxy1]), y1 = high16(d[kSxy1]);
        const i64 x2 = low16(d[kSxy2]), y2 = high16(d[kSxy2]);
        // Twice the signed area of the screen triangle SXY0-SXY2; its sign gives the winding. The
        // points (0,0), (1,0), (0,1) give 1.
        d[kMac0] = static_cast<u32>(checkMac0(x0 * y1 + x1 * y2 + x2 * y0 - x0 * y2 - x1 * y0 - x2 * y1));
        break;
    }
    case 0x0C: {  // OP
        // Cross product of the RT diagonal (the low halves of words 0, 2 and 4) with IR1-IR3.
        const i64 rt11 = low16(c[kRt]), rt22 = low16(c[kRt + 2]), rt33 = low16(c[kRt + 4]);
        const i64 ir1 = ir(1), ir2 = ir(2), ir3 = ir(3);
        storeMacIr(1, checkMac(1, rt22 * ir3 - rt33 * ir2));
        storeMacIr(2, checkMac(2, rt33 * ir1 - rt11 * ir3));
        storeMacIr(3, checkMac(3, rt11 * ir2 - rt22 * ir1));
        break;
    }
    case 0x10: depthCueColor(d[kRgbc]); break;  // DPCS
    case 0x11: {                                // INTPL
        // IR is lifted 12 bits so it is interpolated toward FC at the same scale as FC << 12.
        const i64 m[3] = {i64{ir(1)} << 12, i64{ir(2)} << 12, i64{ir(3)} << 12};
        depthCue(m);
        pushColor();
        break;
    }
    case 0x12: {  // MVMVA
        Matrix m;
        // Command bits 17-18 pick the matrix and bits 15-16 the vector, where 3 means IR1-IR3.
        // Bits 13-14 pick the translation: TR, BK, FC, or none.
        loadMatrix((command >> 17) & 3, m);
        Vector v;
        const u32 vx = (command >> 15) & 3;
        if (vx == 3) {
            irVector(v);
        } else {
            vertex(static_cast<int>(vx), v);
        }
        switch ((command >> 13) & 3) {
        case 0: multiplyMatrixVector(m, v, c + kTr); break;
        case 1: multiplyMatrixVector(m, v, c + kBk); break;
        case 2: multiplyMatrixVectorFarColor(m, v); break;
        default: multiplyMatrixVector(m, v, nullptr); break;
        }
        break;
    }
    case 0x13: normalColorDepth(0); break;  // NCDS
    case 0x14:                              // CDP
        colorStage();
        colorDepthProduct();
        break;
    case 0x16:  // NCDT
        for (int n = 0; n < 3; ++n) normalColorDepth(n);
        break;
    case 0x1B: normalColorColor(0); break;  // NCCS
    case 0x1C:                              // CC
        colorStage();
        modulateColor();
        pushColor();
        break;
    case 0x1E: normalColor(0); break;  // NCS
    case 0x20:                         // NCT
        for (int n = 0; n < 3; ++n) normalColor(n);
        break;
    case 0x28:  // SQR
        for (int i = 1; i <= 3; ++i) storeMacIr(i, i64{ir(i)} * ir(i));
        break;
    case 0x29: colorDepthProduct(); break;  // DCPL
    case 0x2A:                              // DPCT
        // Each pass reads RGB0, which pushColor's shift advances. The three passes therefore
        // depth-cue the three original FIFO entries in turn.
        for (int n = 0; n < 3; ++n) depthCueColor(d[kRgb0]);
        break;
    // AVSZ3 sums SZ1-SZ3 only; AVSZ4 also adds SZ0.
    case 0x2D: averageZ(i64{d[kSz1]} + d[kSz2] + d[kSz3], c[kZsf3]); break;             // AVSZ3
    case 0x2E: averageZ(i64{d[kSz0]} + d[kSz1] + d[kSz2] + d[kSz3], c[kZsf4]); break;  // AVSZ4
    case 0x30: {  // RTPT
        Matrix rt;
        loadMatrix(0, rt);
        transformPerspective(rt, 0, false);
        transformPerspective(rt, 1, false);
        transformPerspective(rt, 2, true);
        break;
    }
    case 0x3D:  // GPF
        for (int i = 1; i <= 3; ++i) storeMacIr(i, i64{ir(0)} * ir(i));
        pushColor();
        break;
    case 0x3E:  // GPL
        // The previous MAC is shifted back to the unshifted scale before IR0*IR is added, so both
        // terms add at the same scale.
        for (int i = 1; i <= 3; ++i) storeMacIr(i, checkMac(i, (mac(i) << shift) + i64{ir(0)} * ir(i)));
        pushColor();
        break;
    case 0x3F:  // NCCT
        for (int n = 0; n < 3; ++n) normalColorColor(n);
        break;
    default: return false;
    }
    return true;
}

// Transforms vertex n by the matrix plus TR, pushes its depth into the SZ FIFO and its screen
// position into the SXY FIFO. Only when last is set does it compute the depth-cue factor IR0 from
// DQA and DQB. RTPT sets last only on the third call, so IR0 reflects the final vertex.
void Gte::transformPerspective(const Matrix& m, int n, bool last) {
    Vector v;
    vertex(n, v);
    const i64 mac1 = rowSum(1, m[0], v, i64{signedWord(c[kTr])} << 12);
    const i64 mac2 = rowSum(2, m[1], v, i64{signedWord(c[kTr + 1])} << 12);
    const i64 mac3 = rowSum(3, m[2], v, i64{signedWord(c[kTr + 2])} << 12);
    storeMacIr(1, mac1);
    storeMacIr(2, mac2);

    // IR3 saturates as usual, but its flag follows MAC3 >> 12 whatever sf is.
    const i64 mac3Shifted = mac3 >> shift;
    d[kMac3] = static_cast<u32>(mac3Shifted);
    const u32 flagBefore = flag;
    d[kIr3] = static_cast<u32>(saturateIr(3, static_cast<i32>(mac3Shifted), lm));
    // Restoring FLAG drops whatever flag saturateIr set using the sf shift, so the next lines can
    // set it from the >> 12 value instead.
    flag = flagBefore;
    const i64 z = mac3 >> 12;
    if (z < -0x8000 || z > 0x7FFF) flag |= 1u << 22;

    // Z FIFO.
    u32 sz3 = static_cast<u32>(z < 0 ? 0 : z > 0xFFFF ? 0xFFFF : z);
    // SZ3 is the Z value clamped to 0..0xFFFF; hitting either limit sets the SZ3/OTZ flag.
    if (static_cast<i64>(sz3) != z) flag |= kFlagSz3Otz;
    d[kSz0] = d[kSz1];
    d[kSz1] = d[kSz2];
    d[kSz2] = d[kSz3];
    d[kSz3] = sz3;

    const u32 h = c[kH] & 0xFFFF;
    u32 quotient;
    // The divide runs only while H < 2*SZ3. Otherwise, including when SZ3 is 0, the quotient is
    // pinned at 0x1FFFF and the divide flag is set.
    if (h < sz3 * 2) {
        quotient = gteDivide(h, sz3);
    } else {
        quotient = 0x1FFFF;
        flag |= kFlagDivide;
    }

    const i64 x = checkMac0(i64{quotient} * ir(1) + signedWord(c[kOfx]));
    const i64 y = checkMac0(i64{quotient} * ir(2) + signedWord(c[kOfy]));
    // The products carry 16 fraction bits, so >> 16 leaves whole pixels. Each axis then clamps to
    // -0x400..0x3FF with its own flag.
    i64 sx = x >> 16;
    i64 sy = y >> 16;
    if (sx < -0x400 || sx > 0x3FF) {
        sx = sx < 0 ? -0x400 : 0x3FF;
        flag |= kFlagSx2;
    }
    if (sy < -0x400 || sy > 0x3FF) {
        sy = sy < 0 ? -0x400 : 0x3FF;
        flag |= kFlagSy2;
    }
    // Y goes in the high half and the low 16 bits of X in the low half; this word is also the
    // precise map's key.
    const u32 sxy = (static_cast<u32>(sy) << 16) | (static_cast<u32>(sx) & 0xFFFF);
    d[kSxy0] = d[kSxy1];
    d[kSxy1] = d[kSxy2];
    d[kSxy2] = sxy;
    d[kSxyp] = sxy;

    // Capture runs only when a consumer is attached, and it receives the unclamped 16.16 position.
    if (cpu.preciseVertices || cpu.captureA || cpu.captureB || cpu.watchedVertex) capture(n, x, y, sxy, sz3);

    if (last) {
        // IR0 is (DQA * quotient + DQB) >> 12, clamped to 0..0x1000. For example, quotient 0x10000
        // with DQA 0x10 and DQB 0 gives MAC0 0x100000 and IR0 0x100.
        const i64 depth = checkMac0(i64{quotient} * low16(c[kDqa]) + signedWord(c[kDqb]));
        d[kMac0] = static_cast<u32>(depth);
        i64 ir0 = depth >> 12;
        if (ir0 < 0 || ir0 > 0x1000) {
            ir0 = ir0 < 0 ? 0 : 0x1000;
            flag |= kFlagIr0;
        }
        d[kIr0] = static_cast<u32>(ir0);
    }
}

}  // namespace r3000
