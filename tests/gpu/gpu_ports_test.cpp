// GP0 intake, GP1 display control, GPUSTAT/GPUREAD, VRAM transfers, fills, copies and bad input.
#include <gtest/gtest.h>

#include <vector>

#include "tests/gpu/gpu_script.h"

namespace {

using namespace gputest;
using psx::Gpu;

TEST(GpuStatus, FreshAndAfterSettings) {
    // Each case starts from a fresh Gpu, applies its GP1 words before its GP0 words, and compares
    // the whole status word. The failure message prints the first word of whichever list is
    // non-empty.
    EXPECT_EQ(Gpu().readStatus(), 0x14822000u);
    struct Case {
        std::vector<u32> gp0;
        std::vector<u32> gp1;
        u32 expected;
    };
    const Case cases[] = {
        {{0xE1003FFF}, {}, 0x1482A7FF},  // draw mode bits 0-10, texture disable at 15
        {{0xE6000003}, {}, 0x14823800},
        {{}, {0x08000000}, 0x14802000},  // 256 wide
        {{}, {0x08000003}, 0x14862000},  // 640 wide
        {{}, {0x08000040}, 0x14832000},  // 368 wide
        {{}, {0x0800003F}, 0x14FE2000},  // 640 x 480, PAL, 24-bit, interlaced
        {{}, {0x03000000}, 0x14022000},  // display on
        {{}, {0x43000000}, 0x14822000},  // above 0x1FFFFFFF: ignored
        {{}, {0x04000001}, 0x36822000},
        {{}, {0x04000002}, 0x56822000},
        {{}, {0x04000003}, 0x74822000},
        {{0xC0000000, xy(0, 0), xy(2, 1)}, {0x04000003}, 0x7E822000},  // VRAM to CPU under way
    };
    for (const Case& c : cases) {
        Gpu gpu;
        for (u32 w : c.gp1) gpu.writeGp1(w);
        feed(gpu, c.gp0);
        EXPECT_EQ(gpu.readStatus(), c.expected) << std::hex << (c.gp0.empty() ? c.gp1[0] : c.gp0[0]);
    }
    Gpu gpu;
    gpu.writeGp1(0x0800003F);
    EXPECT_EQ(gpu.displayWidth, 640u);
    EXPECT_EQ(gpu.displayHeight, 480u);
    EXPECT_TRUE(gpu.pal && gpu.display24Bit && gpu.interlaced);
    // oddLine is set directly here, and bit 31 of the status follows it.
    gpu.oddLine = 1;
    EXPECT_EQ(gpu.readStatus() >> 31, 1u);
}

TEST(GpuStatus, InformationLatchAndReset) {
    Gpu gpu;
    // Every field gets a distinct value, so each query below can be told apart from the others.
    feed(gpu, {0xE2000000 | 3u << 15 | 4u << 10 | 5u << 5 | 6u, 0xE3000000 | 7u << 10 | 8u,
               0xE4000000 | 300u << 10 | 400u, 0xE5000000 | (0x7FFu << 11) | 0x7FEu});
    const std::pair<u32, u32> queries[] = {
        {0x10000002, 3u << 15 | 4u << 10 | 5u << 5 | 6u},
        {0x10000003, 7u << 10 | 8u},
        {0x10000004, 300u << 10 | 400u},
        {0x10000005, 0x7FFu << 11 | 0x7FEu},
        {0x10000006, 0x7FFu << 11 | 0x7FEu},  // unknown index keeps the latch
        {0x1F000007, 2},
    };
    // Each GP1 0x10 word latches one item, which the next GPUREAD returns. Index 6 leaves the
    // previous value in the latch. The query also answers under command byte 0x1F, where index 7
    // gives 2.
    for (const auto& [word, expected] : queries) {
        gpu.writeGp1(word);
        EXPECT_EQ(gpu.readData(), expected) << std::hex << word;
    }
    // E5 holds two 11-bit signed fields: 0x7FE is 2046 - 2048 = -2 for x, and 0x7FF is -1 for y.
    EXPECT_EQ(gpu.drawOffsetX, -2);
    EXPECT_EQ(gpu.drawOffsetY, -1);

    // Quad 0x28 needs five words, so these two leave a half-built command in the FIFO for the
    // reset to clear.
    feed(gpu, {0xE1003FFF, 0xE6000003, 0x28000000, 0});  // and half a quad
    gpu.writeGp1(0x08000001);
    gpu.writeGp1(0x03000000);
    gpu.writeGp1(0x04000002);
    // GP1 00 returns everything set above to fresh values except the display mode, as the checks
    // below show field by field.
    gpu.writeGp1(0x00000000);
    EXPECT_FALSE(gpu.displayEnabled);
    EXPECT_EQ(gpu.dmaDirection, 0u);
    EXPECT_TRUE(gpu.fifo.empty());
    EXPECT_EQ(gpu.readStatus(), 0x14822000u);
    EXPECT_EQ(gpu.drawRight, 1023);
    EXPECT_EQ(gpu.drawBottom, 511);
    EXPECT_EQ(gpu.drawOffsetX, 0);
    EXPECT_EQ(gpu.texWindowOffsetY, 0u);
    EXPECT_EQ(gpu.displayWidth, 320u);  // display mode kept
}

// Each opcode's first word is followed by filler until its length is reached. The command must be
// counted only on its last word, and the FIFO, pending count and ignored count must then be back
// at zero.
TEST(GpuIntake, WordCounts) {
    const std::pair<u32, u32> cases[] = {
        {0x02, 3}, {0x20, 4}, {0x24, 7},  {0x30, 6}, {0x34, 9}, {0x28, 5}, {0x2C, 9}, {0x38, 8},
        {0x3C, 12}, {0x40, 3}, {0x50, 4}, {0x60, 3}, {0x64, 4}, {0x68, 2}, {0x6C, 3}, {0x78, 2},
        {0x7C, 3}, {0x80, 4}, {0xB0, 3}, {0xC1, 3}, {0xE1, 1}, {0x00, 1}, {0x01, 1}, {0x1F, 1},
    };
    for (const auto& [op, words] : cases) {
        Gpu gpu;
        gpu.writeGp0(command(op));
        for (u32 i = 1; i < words; ++i) {
            EXPECT_EQ(gpu.commandCount, 0u) << std::hex << op;
            // xy(1, 1) keeps every filled-in shape tiny.
            gpu.writeGp0(xy(1, 1));
        }
        EXPECT_EQ(gpu.commandCount, 1u) << std::hex << op;
        EXPECT_TRUE(gpu.fifo.empty());
        EXPECT_EQ(gpu.wordsNeeded, 0u);
        EXPECT_EQ(gpu.ignoredCount, 0u);
    }
    Gpu gpu;
    // These five first words are not commands: each is counted as ignored, and none waits in the
    // FIFO.
    for (u32 op : {0xE7u, 0x03u, 0x1Eu, 0xE0u, 0xFFu}) gpu.writeGp0(command(op));
    EXPECT_EQ(gpu.ignoredCount, 5u);
    EXPECT_EQ(gpu.commandCount, 0u);
    EXPECT_TRUE(gpu.fifo.empty());
}

TEST(GpuIntake, PolylineEndMarker) {
    // The word that ends a polyline. Right after the command word it is stored as a vertex
    // instead.
    const u32 end = 0x55555555;
    {
        Gpu gpu;  // too early: stored as a vertex
        feed(gpu, {command(0x48), end});
        EXPECT_EQ(gpu.fifo, (std::vector<u32>{command(0x48), end}));
        EXPECT_TRUE(gpu.inPolyline);
        // From here the marker counts: two more vertices, then the marker ends the polyline. Of
        // its two segments, only one is counted.
        feed(gpu, {xy(0, 0), xy(5, 0), end});
        EXPECT_FALSE(gpu.inPolyline);
        EXPECT_EQ(gpu.primitiveCount, 1u) << "(-683, -683) to (0, 0) spans too many rows";
    }
    {
        Gpu gpu;
        feed(gpu, {command(0x48, rgb(0xF8, 0, 0)), xy(0, 0), xy(3, 0), end});
        EXPECT_EQ(gpu.primitiveCount, 1u);
        EXPECT_EQ(gpu.commandCount, 1u);
        EXPECT_FALSE(gpu.inPolyline);
        EXPECT_TRUE(gpu.fifo.empty());
        EXPECT_EQ(gpu.pixel(3, 0), px(31, 0, 0));
        // After the marker, the next word is decoded as a new command; E6 with bit 0 sets the mask
        // flag.
        gpu.writeGp0(0xE6000001);  // a command again
        EXPECT_TRUE(gpu.maskSet);
    }
    {
        Gpu gpu;  // shaded: the colour just before the marker is dropped
        feed(gpu, {command(0x58, rgb(0xF8, 0, 0)), xy(0, 0), rgb(0, 0xF8, 0), xy(2, 2), rgb(0, 0, 0xF8), end});
        EXPECT_EQ(gpu.primitiveCount, 1u);
        // The segment ends at (2, 2) in the green that came with that vertex.
        EXPECT_EQ(gpu.pixel(2, 2), px(0, 31, 0));
        EXPECT_FALSE(gpu.inPolyline);
    }
}

// A polyline that never ends keeps memory bounded and draws what separate lines would.
TEST(GpuIntake, EndlessPolylineStaysBoundedAndExact) {
    // Each pass draws 3001 vertices two ways: as one unterminated polyline, and as the same 3000
    // segments sent as separate line commands. It then checks that the FIFO never passed 1024
    // words and that both VRAMs agree.
    for (bool shaded : {false, true}) {
        Gpu poly, separate;
        for (Gpu* gpu : {&poly, &separate}) feed(*gpu, {0xE1000020});  // additive: a repeat would show
        // Clearing bit 0x08 turns the polyline opcode into the single-line one used for the
        // separate draws.
        const u32 op = shaded ? 0x5A : 0x4A;
        // Vertices stay inside 600 x 400 and colours change with k, so segments cross and overlap.
        auto vertex = [](u32 k) { return xy(static_cast<int>(k * 7 % 600), static_cast<int>(k * 13 % 400)); };
        auto color = [](u32 k) { return rgb(k * 8 & 0xF8, k * 3 & 0xFF, 0x10); };
        const u32 count = 3001;
        poly.writeGp0(command(op, color(0)));
        poly.writeGp0(vertex(0));
        std::size_t largest = 0;
        for (u32 k = 1; k < count; ++k) {
            if (shaded) poly.writeGp0(color(k));
            poly.writeGp0(vertex(k));
            largest = std::max(largest, poly.fifo.size());
            if (shaded) {
                feed(separate, {command(op & ~0x08u, color(k - 1)), vertex(k - 1), color(k), vertex(k)});
            } else {
                // A flat polyline keeps the command's colour for every segment, so each separate
                // line repeats color(0).
                feed(separate, {command(op & ~0x08u, color(0)), vertex(k - 1), vertex(k)});
            }
        }
        EXPECT_LE(largest, 1024u);
        EXPECT_TRUE(poly.inPolyline);
        // This word ends the polyline here, as inPolyline then shows.
        poly.writeGp0(0x50005000);
        EXPECT_FALSE(poly.inPolyline);
        EXPECT_TRUE(poly.fifo.empty());
        EXPECT_EQ(poly.commandCount, 2u);  // E1 and the polyline
        // 3001 vertices make 3000 segments, each counted as a primitive.
        EXPECT_EQ(poly.primitiveCount, count - 1);
        EXPECT_TRUE(poly.vram == separate.vram) << "shaded " << shaded;
    }
}

TEST(GpuTransfer, CpuToVramWrapsAndDropsTheOddHalf) {
    Gpu gpu;
    // Three pixels from (1022, 511) are sent as two words carrying four halves. The third pixel
    // wraps to column 0 of the same row, and the fourth half, 0x4444, is dropped, leaving (1, 511)
    // at zero. The E6 word right after is then taken as a command.
    feed(gpu, {0xA0000000, xy(1022, 511), xy(3, 1), 0x22221111, 0x44443333, 0xE6000001});
    EXPECT_EQ(gpu.pixel(1022, 511), 0x1111);
    EXPECT_EQ(gpu.pixel(1023, 511), 0x2222);
    EXPECT_EQ(gpu.pixel(0, 511), 0x3333);
    EXPECT_EQ(gpu.pixel(1, 511), 0);
    EXPECT_EQ(gpu.transferMode, psx::GpuTransfer::kNone);
    EXPECT_TRUE(gpu.maskSet) << "the word after the transfer is a command";
    // With the mask flag now set, uploaded pixels get bit 15 forced on.
    feed(gpu, {0xA0000000, xy(0, 0), xy(2, 1), 0x00020001});
    EXPECT_EQ(gpu.pixel(0, 0), 0x8001) << "mask set forces bit 15";
    EXPECT_EQ(gpu.pixel(1, 0), 0x8002);
}

TEST(GpuTransfer, VramToCpuReadsRowsThenTheLatch) {
    Gpu gpu;
    upload(gpu, 1022, 511, 2, 1, {0x1111, 0x2222});
    upload(gpu, 0, 511, 1, 1, {0x3333});
    upload(gpu, 1022, 0, 1, 1, {0x4444});
    // Index 7 is latched first, so GPUREAD returns 2 once the read below is finished.
    gpu.writeGp1(0x10000007);
    // The read wraps like the upload: 1111, 2222, then 3333 from column 0.
    feed(gpu, {0xC0000000, xy(1022, 511), xy(3, 1)});
    // Bit 27 of the status is set while words wait to be read.
    EXPECT_EQ(gpu.readStatus() >> 27 & 1, 1u);
    feed(gpu, {0xE6000001});  // commands still work during the read
    EXPECT_EQ(gpu.readData(), 0x22221111u);
    // The fourth halfword comes from the next row, which wraps from 511 to 0, at the rectangle's
    // left column 1022, where 0x4444 was placed.
    EXPECT_EQ(gpu.readData(), 0x44443333u);  // odd count: the row below, left column
    EXPECT_EQ(gpu.lastReadWord, 0x44443333u);
    EXPECT_EQ(gpu.transferMode, psx::GpuTransfer::kNone);
    EXPECT_EQ(gpu.readData(), 2u);
    EXPECT_TRUE(gpu.maskSet);
}

TEST(GpuTransfer, SizeZeroIsAllOfVramAndResetAborts) {
    Gpu gpu;
    // Size 0 means 1024 x 512 = 524288 pixels, or 262144 words. After 262143 words the transfer
    // still waits, and the next word ends it.
    feed(gpu, {0xA0000000, xy(0, 0), 0});
    for (u32 i = 0; i < 262143; ++i) gpu.writeGp0(0x7FFF7FFF);
    EXPECT_EQ(gpu.transferMode, psx::GpuTransfer::kToVram);
    gpu.writeGp0(0x7FFF7FFF);
    EXPECT_EQ(gpu.transferMode, psx::GpuTransfer::kNone);
    EXPECT_EQ(gpu.pixel(1023, 511), 0x7FFF);

    Gpu aborted;
    feed(aborted, {0xA0000000, xy(0, 0), xy(16, 16), 0x12341234});
    // GP1 01 drops the unfinished upload, so the next word is a command. Only the two pixels of
    // the first data word were written.
    aborted.writeGp1(0x01000000);
    aborted.writeGp0(0xE6000002);
    EXPECT_TRUE(aborted.maskCheck);
    EXPECT_EQ(aborted.pixel(2, 0), 0);
}

TEST(GpuTransfer, FillWrapsAndIgnoresAreaOffsetAndMask) {
    Gpu gpu;
    upload(gpu, 5, 3, 1, 1, {0x8000});
    // The drawing area, offset and mask check would all keep a primitive away from rows 2-3 near
    // column 0, and from the pixel holding bit 15. The fill must ignore all three.
    feed(gpu, {0xE3000000 | 100u, 0xE4000000 | 110u, 0xE5000000 | 50u, 0xE6000002});
    // The fill starts near the right edge and wraps back to column 0, covering every column of
    // rows 2 and 3.
    feed(gpu, {command(0x02, rgb(0xF8, 0, 0)), 0x000203F5, 0x000203F1});
    const u16 red = px(31, 0, 0);
    for (u32 x = 0; x < 1024; ++x) {
        ASSERT_EQ(gpu.pixel(x, 2), red) << x;
        ASSERT_EQ(gpu.pixel(x, 3), red) << x;
    }
    EXPECT_EQ(gpu.pixel(0, 4), 0);
    feed(gpu, {command(0x02, rgb(0, 0, 0xF8)), xy(16, 0), xy(0, 4)});
    EXPECT_EQ(gpu.pixel(16, 2), red) << "width 0 fills nothing";
}

TEST(GpuTransfer, CopyReadsTheSourceFirstWrapsAndHonoursMask) {
    Gpu gpu;
    upload(gpu, 0, 0, 4, 1, {1, 2, 3, 4});
    // This copies one pixel to the right, with source and destination overlapping. Reading the
    // whole source first gives 1 1 2 3 4, where copying pixel by pixel left to right would give 1
    // 1 1 1 1.
    feed(gpu, {0x80000000, xy(0, 0), xy(1, 0), xy(4, 1)});
    EXPECT_TRUE(vramMatches(gpu, 0, 0, {"11234"}, {{'1', 1}, {'2', 2}, {'3', 3}, {'4', 4}}));

    upload(gpu, 1022, 7, 2, 1, {5, 6});
    upload(gpu, 0, 7, 2, 1, {7, 8});
    upload(gpu, 1, 8, 1, 1, {0x8000});
    // Mask set and check are both on. The source wraps from column 1022 to 0 (5, 6, 7, 8), the
    // copies gain bit 15, and the destination pixel already holding bit 15 keeps its value.
    feed(gpu, {0xE6000003, 0x80000000, xy(1022, 7), xy(0, 8), xy(4, 1)});
    EXPECT_EQ(gpu.pixel(0, 8), 0x8005);
    EXPECT_EQ(gpu.pixel(1, 8), 0x8000) << "masked pixel left alone";
    EXPECT_EQ(gpu.pixel(2, 8), 0x8007);
    EXPECT_EQ(gpu.pixel(3, 8), 0x8008);

    // With both mask flags off, size 0 copies all of VRAM onto itself and leaves it unchanged.
    feed(gpu, {0xE6000000, 0x80000000, xy(0, 0), xy(0, 0), 0});  // whole VRAM onto itself
    EXPECT_EQ(gpu.pixel(2, 8), 0x8007);
}

// Display areas are kept in a list. A repeated area or an inverted drawing area is not added, and
// the list holds at most 12, dropping the oldest. The 13 drawing areas plus the display area make
// 14, so the display area and the first drawing area (width 101) go, leaving widths 102 to 113.
TEST(GpuDisplay, RememberedAreas) {
    Gpu gpu;
    // Display start (0, 240) with the fresh display mode gives the first area.
    gpu.writeGp1(0x05000000 | 240u << 10);
    gpu.writeGp1(0x05000000 | 240u << 10);
    ASSERT_EQ(gpu.displayAreas.size(), 1u);
    EXPECT_EQ(gpu.displayAreas[0], (psx::DisplayArea{0, 240, 320, 240}));
    feed(gpu, {0xE3000000 | 20u, 0xE4000000 | 10u});  // right below left
    EXPECT_EQ(gpu.displayAreas.size(), 1u);
    // Left 0, top 0, right 100 + i, bottom 10: inclusive corners give width 101 + i and height 11.
    for (u32 i = 0; i < 13; ++i) feed(gpu, {0xE3000000, 0xE4000000 | (10u << 10) | (100u + i)});
    ASSERT_EQ(gpu.displayAreas.size(), 12u);
    EXPECT_EQ(gpu.displayAreas.front(), (psx::DisplayArea{0, 0, 102, 11}));
    EXPECT_EQ(gpu.displayAreas.back(), (psx::DisplayArea{0, 0, 113, 11}));
}

// Bad input: coordinates far outside VRAM and random words never reach outside VRAM.
TEST(GpuBadInput, FarCoordinatesAndRandomWords) {
    Gpu gpu;
    feed(gpu, {0xE5000000 | 0x400u << 11 | 0x400u});  // offset (-1024, -1024)
    feed(gpu, {command(0x20, 0xFFFFFF), xy(-1024, -1024), xy(-1, -1024), xy(-1024, -600)});
    feed(gpu, {command(0x60, 0xFFFFFF), xy(1023, 1023), xy(1023, 511)});
    feed(gpu, {command(0x40, 0xFFFFFF), xy(1023, 1023), xy(0, 600)});
    feed(gpu, {0xE5000000 | 0x3FFu << 11 | 0x3FFu});  // offset (1023, 1023)
    feed(gpu, {command(0x7C, 0xFFFFFF), xy(1023, 1023), 0xFFFFFFFF});
    feed(gpu, {command(0x60, 0xFFFFFF), xy(-1024, -1024), xy(1023, 511)});  // from (-1, -1) to (1021, 509)
    // The last rectangle's far corner is (1021, 509); the pixels just past it in either direction
    // stay zero.
    EXPECT_EQ(gpu.pixel(1021, 509), px(31, 31, 31));
    EXPECT_EQ(gpu.pixel(1022, 509), 0);
    EXPECT_EQ(gpu.pixel(1021, 510), 0);

    // A fixed-seed linear congruential generator, so a failing run repeats exactly.
    u32 state = 12345;
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return state;
    };
    for (int i = 0; i < 40000; ++i) {
        u32 word = next();
        // About one word in sixteen is also sent as a GP1 command, kept at or below 0x1FFFFFFF.
        if ((word & 0xF) == 0) gpu.writeGp1(word & 0x1FFFFFFF);
        // Keep most primitives small so the run stays short; coordinates still range widely.
        if ((word >> 24) >= 0x20 && (word >> 24) < 0x80 && (next() & 3) != 0) word &= 0xFF00FFFF;
        gpu.writeGp0(word);
        // GPUREAD is read every round, so reads are exercised alongside the random commands.
        gpu.readData();
        // The FIFO must never hold more than 1024 words, whatever the input.
        ASSERT_LE(gpu.fifo.size(), 1024u);
    }
}

}  // namespace
