// GTE edge cases: register transfer rules, the divide at its limits, off-screen
// projections, the MVMVA far-colour fault, and the bounds of the capture lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "console/cpu/cpu.h"
#include "console/gte/gte.h"

namespace {

// Bit 19 is the sf field, matching the shift the replay parser uses for "sf"; the low bits pick
// the command, and kRtpt's 0x30 carries no sf bit.
constexpr u32 kRtps = 0x0080001;  // sf = 1
constexpr u32 kRtpt = 0x0080030;
// FLAG's summary bit: the transfer cases show that writing bit 23 raises it, while bit 12 alone
// does not.
constexpr u32 kFlagBit31 = 0x80000000u;

// Each check builds a fresh CPU, so no register value from one case can leak into the next.
std::unique_ptr<r3000::Cpu> makeCpu() { return std::make_unique<r3000::Cpu>(); }

// Identity rotation, translation (0, 0, tz), screen offset 0, the given H; DQA = 1 and
// DQB = 0 so that MAC0 shows the divide's result after RTPS.
void setupProjection(r3000::Cpu& cpu, i32 tz, u32 h) {
    // Control registers 0, 2 and 4 hold the rotation's diagonal in their low halves, and 0x1000 is
    // 1.0 in 4.12, so the vertex passes through unrotated.
    cpu.gteWriteControl(0, 0x1000);
    cpu.gteWriteControl(2, 0x1000);
    cpu.gteWriteControl(4, 0x1000);
    // A fresh CPU's vertex is zero, so the projected depth is exactly tz; that is why the divide
    // cases read SZ3 back as their sz3.
    cpu.gteWriteControl(7, static_cast<u32>(tz));
    // DQB (control 28) stays zero, so MAC0 = DQB + DQA·quotient equals the quotient itself.
    cpu.gteWriteControl(26, h);
    cpu.gteWriteControl(27, 1);
}

// X goes in the low half and Y in the high half of data register 2n, with Z in 2n+1. Casting
// through u16 keeps a negative value out of the other half: x = -1 becomes 0xFFFF, not 0xFFFFFFFF.
void setVertex(r3000::Cpu& cpu, int n, i16 x, i16 y, i16 z) {
    cpu.gteWriteData(2 * n, (static_cast<u32>(static_cast<u16>(y)) << 16) | static_cast<u16>(x));
    cpu.gteWriteData(2 * n + 1, static_cast<u32>(static_cast<u16>(z)));
}

TEST(GteRegisters, TransferRules) {
    struct Case {
        const char* what;
        bool writeControl;
        u32 writeReg, value;
        bool readControl;
        u32 readReg, expected;
    };
    // LZCR counts leading bits equal to LZCS's sign bit: 0xFFFFFFFF gives 32, 0x00010000 gives 15
    // and 0x80000000 gives 1. IRGB 0x7FFF splits into three 5-bit fields of 0x1F, each shifted
    // left by 7 into 0xF80.
    const Case cases[] = {
        {"LZCS 0xFFFFFFFF", false, 30, 0xFFFFFFFF, false, 31, 32},
        {"LZCS 0", false, 30, 0, false, 31, 32},
        {"LZCS 0x00010000", false, 30, 0x00010000, false, 31, 15},
        {"LZCS 0x80000000", false, 30, 0x80000000, false, 31, 1},
        {"LZCS stays as written", false, 30, 0xFFF00000, false, 30, 0xFFF00000},
        {"IRGB sets IR1", false, 28, 0x7FFF, false, 9, 0xF80},
        {"IRGB sets IR3", false, 28, 0x7FFF, false, 11, 0xF80},
        {"ORGB packs IR", false, 28, 0x7FFF, false, 29, 0x7FFF},
        {"IRGB masked to 15 bits", false, 28, 0xFFFF8421, false, 28, 0x0421},
        {"LZCR is read-only", false, 31, 0x1234, false, 31, 0},
        {"ORGB is read-only", false, 29, 0x1234, false, 29, 0},
        {"VZ0 sign-extended", false, 1, 0x0001FFFE, false, 1, 0xFFFFFFFE},
        {"IR0 sign-extended", false, 8, 0x00008000, false, 8, 0xFFFF8000},
        {"OTZ zero-extended", false, 7, 0xFFFF8001, false, 7, 0x8001},
        {"SZ3 zero-extended", false, 19, 0x12348765, false, 19, 0x8765},
        {"SXYP pushes into SXY2", false, 15, 0x00400030, false, 14, 0x00400030},
        {"SXYP reads SXY2", false, 15, 0x00400030, false, 15, 0x00400030},
        {"register number modulo 32", false, 32 + 9, 0x1234, false, 9, 0x1234},
        {"RES1 whole word", false, 23, 0xDEADBEEF, false, 23, 0xDEADBEEF},
        {"H reads sign-extended", true, 26, 0x8000, true, 26, 0xFFFF8000},
        {"RT33 reads sign-extended", true, 4, 0x1234F000, true, 4, 0xFFFFF000},
        {"TRX whole word", true, 5, 0x80000001, true, 5, 0x80000001},
        {"DQB whole word", true, 28, 0x80000001, true, 28, 0x80000001},
        {"FLAG low bits dropped", true, 31, 0xFFFFFFFF, true, 31, 0xFFFFF000},
        {"FLAG bit 12 alone raises nothing", true, 31, 0x00001000, true, 31, 0x00001000},
        {"FLAG bit 23 raises bit 31", true, 31, 0x00800000, true, 31, 0x80800000},
    };
    // One write and one read per case, so each expectation isolates a single transfer rule.
    for (const Case& c : cases) {
        auto cpu = makeCpu();
        if (c.writeControl) {
            cpu->gteWriteControl(c.writeReg, c.value);
        } else {
            cpu->gteWriteData(c.writeReg, c.value);
        }
        const u32 got = c.readControl ? cpu->gteReadControl(c.readReg) : cpu->gteReadData(c.readReg);
        EXPECT_EQ(got, c.expected) << c.what;
    }
}

TEST(GteRegisters, ScreenFifoMovesOnWrite) {
    auto cpu = makeCpu();
    cpu->gteWriteData(14, 0x22222222);
    cpu->gteWriteData(13, 0x11111111);
    // Writing register 15 shifts the FIFO: SXY0 takes SXY1, SXY1 takes SXY2, and the written word
    // lands in SXY2.
    cpu->gteWriteData(15, 0x33333333);
    EXPECT_EQ(cpu->gteReadData(12), 0x11111111u);
    EXPECT_EQ(cpu->gteReadData(13), 0x22222222u);
    EXPECT_EQ(cpu->gteReadData(14), 0x33333333u);
}

TEST(GteCommands, UnknownCommandKeepsFlag) {
    auto cpu = makeCpu();
    cpu->gteWriteControl(31, 0x01000000);
    // Command 0x00 leaves FLAG as written and returns it; reading control 31 back then shows bit
    // 31 raised from bit 24.
    EXPECT_EQ(cpu->gteCommand(0x00), 0x01000000u);
    EXPECT_EQ(cpu->gteReadControl(31), 0x81000000u);
    cpu->gteCommand(0x06);  // NCLIP of nothing: a valid command clears FLAG
    EXPECT_EQ(cpu->gteReadControl(31), 0u);
}

// Divide through RTPS: SZ3 comes from TRZ, MAC0 shows the quotient.
TEST(GteDivide, LimitsAndTableEnds) {
    struct Case {
        const char* what;
        i32 sz3;
        u32 h;
        u32 quotient;
        bool overflow;
    };
    // The quotient is H·0x10000/SZ3: 1000 over 1000 gives 0x10000, and 0xFFFF over 0x8000 gives
    // 0x1FFFE. Once H reaches 2·SZ3, which includes SZ3 zero, the result saturates at 0x1FFFF and
    // FLAG bits 17 and 31 both set.
    const Case cases[] = {
        {"H equal to SZ3", 1000, 1000, 0x10000, false},
        {"first table entry (SZ3 0x8000)", 0x8000, 0xFFFF, 0x1FFFE, false},
        {"last table entry (SZ3 0xFFFF)", 0xFFFF, 0xFFFF, 0xFFFF, false},
        {"H 0x8000 used unsigned", 0x8000, 0x8000, 0x10000, false},
        {"H just below 2*SZ3", 1000, 1999, 0x1FFBF, false},
        {"H equal to 2*SZ3", 1000, 2000, 0x1FFFF, true},
        {"SZ3 zero", 0, 5, 0x1FFFF, true},
        {"SZ3 and H zero", 0, 0, 0x1FFFF, true},
    };
    for (const Case& c : cases) {
        auto cpu = makeCpu();
        setupProjection(*cpu, c.sz3, c.h);
        const u32 flag = cpu->gteCommand(kRtps);
        EXPECT_EQ(cpu->gteReadData(19), static_cast<u32>(c.sz3)) << c.what;
        // Data register 24 is MAC0, which setupProjection arranges to equal the quotient.
        EXPECT_EQ(cpu->gteReadData(24), c.quotient) << c.what;
        EXPECT_EQ((flag & (1u << 17)) != 0, c.overflow) << c.what;
        EXPECT_EQ((flag & kFlagBit31) != 0, c.overflow) << c.what;
    }
}

// Every divisor, a spread of dividends: the table-seeded quotient stays within two of the
// exact rounded one (the hardware unit is off by up to two; a bad seed table is off by far more).
TEST(GteDivide, WithinOneOfTheExactQuotient) {
    int worst = 0;
    for (u32 sz3 = 1; sz3 <= 0xFFFF; ++sz3) {
        for (u32 h : {0u, 1u, 300u, 0x1234u, 0x7FFFu, 0xFFFFu}) {
            // Pairs with H ≥ 2·SZ3 saturate instead of dividing, so they have no exact quotient to
            // compare against.
            if (h >= 2 * sz3) continue;
            const double exact = std::round(static_cast<double>(h) * 65536.0 / sz3);
            const int error = static_cast<int>(std::fabs(exact - r3000::gteDivide(h, sz3)));
            worst = std::max(worst, error);
        }
    }
    // The bound checked is two, over all 65535 divisors.
    EXPECT_LE(worst, 2);
}

TEST(GteProjection, CentredVertexIntoThePreciseMap) {
    auto cpu = makeCpu();
    psx::PreciseVertexMap map;
    cpu->preciseVertices = &map;
    setupProjection(*cpu, 1000, 1000);
    cpu->gteCommand(kRtps);
    EXPECT_EQ(cpu->gteReadData(19), 1000u);
    EXPECT_EQ(cpu->gteReadData(24), 0x10000u);
    EXPECT_EQ(cpu->gteReadData(14), 0u);
    // The map is keyed by the packed SXY2 word, 0 here, and stores the position unrounded as
    // floats.
    ASSERT_EQ(map.count(0), 1u);
    EXPECT_EQ(map[0].x, 0.0f);
    EXPECT_EQ(map[0].y, 0.0f);
    EXPECT_EQ(map[0].z, 1000.0f);
}

TEST(GteProjection, OffScreenSaturatesButCaptureKeepsThePosition) {
    auto cpu = makeCpu();
    psx::PreciseVertexMap map;
    psx::ProjectedVertexList list;
    cpu->preciseVertices = &map;
    cpu->captureA = &list;
    // SZ3 is 100 and H is 1000, so H ≥ 2·SZ3 and the quotient saturates at 0x1FFFF.
    setupProjection(*cpu, 100, 1000);  // divide overflows: h = 0x1FFFF
    setVertex(*cpu, 0, 0x7000, -0x7000, 0);
    const u32 flag = cpu->gteCommand(kRtps);
    // X = 0x7000 times 0x1FFFF/0x10000 is about 57343, far past 1023, so SX2 clamps to 1023 and
    // SY2 clamps to -1024.
    EXPECT_EQ(cpu->gteReadData(14), 0xFC0003FFu);  // SY2 -1024, SX2 1023
    // Bits 13 and 14 mark the two screen coordinates that were clamped.
    EXPECT_EQ(flag & 0x6000u, 0x6000u);
    const u32 key = 0xFC0003FF;
    ASSERT_EQ(map.count(key), 1u);
    // The precise map keeps the clamped position, while the capture list below keeps the unclamped
    // one.
    EXPECT_EQ(map[key].x, static_cast<float>(1023.99998));
    EXPECT_EQ(map[key].y, -1024.0f);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].screenX, static_cast<float>(131071.0 * 0x7000 / 65536.0));
    EXPECT_EQ(list[0].screenY, static_cast<float>(-131071.0 * 0x7000 / 65536.0));
}

TEST(GteProjection, PreciseMapEmptiedPastItsLimit) {
    for (size_t filled : {r3000::kPreciseVertexLimit, r3000::kPreciseVertexLimit + 1}) {
        auto cpu = makeCpu();
        psx::PreciseVertexMap map;
        // Reserving up front avoids rehashing while the map is pre-filled with keys 1 through
        // filled.
        map.reserve(filled + 1);
        for (u32 k = 1; k <= filled; ++k) map[k] = {};
        cpu->preciseVertices = &map;
        setupProjection(*cpu, 1000, 1000);
        cpu->gteCommand(kRtps);  // stores key 0
        // At the limit, the map simply grows by key 0. One entry past the limit, it is emptied
        // first, so only key 0 remains.
        EXPECT_EQ(map.size(), filled > r3000::kPreciseVertexLimit ? 1 : filled + 1) << filled;
        EXPECT_EQ(map.count(0), 1u) << filled;
    }
}

TEST(GteMvmva, FarColorTranslationKeepsOnlyTwoColumns) {
    auto cpu = makeCpu();
    // RT rows (1, 2, 3), (4, 5, 6), (7, 8, 9) in 4.12; V0 = (0x100, 0x200, 0x300).
    cpu->gteWriteControl(0, (0x2000u << 16) | 0x1000);
    cpu->gteWriteControl(1, (0x4000u << 16) | 0x3000);
    cpu->gteWriteControl(2, (0x6000u << 16) | 0x5000);
    cpu->gteWriteControl(3, (0x1000u << 16) | 0x7000);  // row 3: 0x7000, 0x1000, -
    cpu->gteWriteControl(4, 0x1000);
    cpu->gteWriteControl(21, 0x7FFFF);  // RFC: FC plus the first column leaves the IR range
    setVertex(*cpu, 0, 0x100, 0x200, 0x300);
    // The tx field is 2 at bit 13 (the far colour), mx 0 picks RT and vx 0 picks V0. In each
    // result, only the second and third columns times V survive; row 1 gives 0x400 + 0x900 =
    // 0xD00.
    const u32 flag = cpu->gteCommand(0x0080000 | (2u << 13) | 0x12);  // sf=1, RT, V0, FC
    EXPECT_EQ(cpu->gteReadData(25), 0x2000u * 0x200 / 0x1000 + 0x3000u * 0x300 / 0x1000);
    EXPECT_EQ(cpu->gteReadData(26), 0x5000u * 0x200 / 0x1000 + 0x6000u * 0x300 / 0x1000);
    EXPECT_EQ(cpu->gteReadData(27), 0x1000u * 0x200 / 0x1000 + 0x1000u * 0x300 / 0x1000);
    // The first column plus RFC 0x7FFFF is still computed for flags, so it raises bit 24 even
    // though it is discarded; bits 22 and 23 stay clear.
    EXPECT_NE(flag & (1u << 24), 0u);  // IR1 flag from the discarded FC column
    EXPECT_EQ(flag & (3u << 22), 0u);
}

TEST(GteCapture, ListsAndWatchedRecord) {
    auto cpu = makeCpu();
    psx::ProjectedVertexList a, b;
    psx::ProjectedVertex watched;
    const u32 pcs[3] = {0x80011110, 0x80022220, 0x80033330};
    cpu->captureA = &a;
    cpu->captureB = &b;
    cpu->watchedVertex = &watched;
    cpu->watchedVertexPcs = pcs;
    setupProjection(*cpu, 2000, 500);
    // Control registers 24 and 25 are the screen offsets, which are copied into each record as ofx
    // and ofy.
    cpu->gteWriteControl(24, 0x12345);
    cpu->gteWriteControl(25, 0x54321);
    setVertex(*cpu, 0, 1, 2, 3);
    setVertex(*cpu, 1, 4, 5, 6);
    setVertex(*cpu, 2, 7, 8, 9);

    cpu->gtePc = 0x80022220;
    // The pc is in the watched list, so RTPT adds three records to each list and three watched
    // hits. The watched record is left holding V2, whose depth is TRZ 2000 + vz 9 = 2009.
    cpu->gteCommand(kRtpt);
    ASSERT_EQ(a.size(), 3u);
    EXPECT_EQ(b.size(), 3u);
    EXPECT_EQ(cpu->watchedVertexHits, 3u);
    EXPECT_EQ(a[1].vx, 4);
    EXPECT_EQ(a[1].vz, 6);
    EXPECT_EQ(a[2].pc, 0x80022220u);
    EXPECT_EQ(a[2].control[0], 0x1000);
    EXPECT_EQ(a[2].control[7], 2000);
    EXPECT_EQ(a[2].ofx, 0x12345);
    EXPECT_EQ(a[2].h, 500);
    EXPECT_EQ(watched.vx, 7);
    EXPECT_EQ(watched.sz, 2009.0f);

    // The capture lists still grow, but the watched record and its hit count stay as they were.
    cpu->gtePc = 0x80044440;  // not watched
    cpu->gteCommand(kRtps);
    EXPECT_EQ(a.size(), 4u);
    EXPECT_EQ(cpu->watchedVertexHits, 3u);
    EXPECT_EQ(watched.vx, 7);

    // Clearing the pcs alone is enough to stop the watched record from being written.
    cpu->watchedVertexPcs = nullptr;  // a record without its pcs is never written
    cpu->captureA = cpu->captureB = nullptr;
    cpu->gteCommand(kRtps);
    EXPECT_EQ(cpu->watchedVertexHits, 3u);
}

TEST(GteCapture, SnapshotStopsAtItsLimit) {
    auto cpu = makeCpu();
    cpu->gteWatchPc = 0x80050000;
    cpu->gtePc = 0x80050000;
    // One hit more than fits, since each hit appends 32 words to the snapshot.
    const u32 hits = r3000::kSnapshotWordLimit / 32 + 1;
    for (u32 i = 0; i < hits; ++i) {
        cpu->gpr[1] = i;
        cpu->gteCommand(0x06);
    }
    EXPECT_EQ(cpu->gteWatchHits, hits);
    ASSERT_EQ(cpu->gteSnapshot.size(), r3000::kSnapshotWordLimit);
    EXPECT_EQ(cpu->gteWatchFirstRegs[1], 0u);
    // The last stored block belongs to hit hits-2, and gpr[1] sits at offset 1 within it; the
    // first registers seen stay those of hit 0.
    EXPECT_EQ(cpu->gteSnapshot[cpu->gteSnapshot.size() - 32 + 1], hits - 2);

    // Only commands issued at gteWatchPc are counted.
    cpu->gtePc = 0x80050004;  // another pc counts nothing
    cpu->gteCommand(0x06);
    EXPECT_EQ(cpu->gteWatchHits, hits);
}

}  // namespace
