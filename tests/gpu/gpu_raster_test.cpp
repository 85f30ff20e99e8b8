// Software rasteriser: pictures worked out by hand from small GP0 scripts.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "tests/gpu/gpu_script.h"

namespace {

using namespace gputest;
using psx::Gpu;

// Red at full 5-bit strength. The legend maps '.' to untouched zero and '#' to this red.
const u16 kRed = px(31, 0, 0);
const Legend kRedOnBlack = {{'.', 0}, {'#', kRed}};

// Sends one three-vertex command: the colour rides in the command word, and the three positions
// follow.
void flatTriangle(Gpu& gpu, u32 op, u32 color, std::array<std::array<int, 2>, 3> v) {
    feed(gpu, {command(op, color), xy(v[0][0], v[0][1]), xy(v[1][0], v[1][1]), xy(v[2][0], v[2][1])});
}

// The same right triangle in all six vertex orders must cover the same pixels: (x, y) with x + y <
// 4. The edges on x = 0 and y = 0 are drawn, and the slanted edge is not.
TEST(GpuRasterTriangle, TopLeftRuleForEveryVertexOrder) {
    const std::array<std::array<int, 2>, 3> corners = {{{0, 0}, {4, 0}, {0, 4}}};
    std::array<int, 3> order = {0, 1, 2};
    // Starting from the sorted order, next_permutation visits each of the six orders once and then
    // returns false.
    do {
        Gpu gpu;
        flatTriangle(gpu, 0x20, rgb(0xF8, 0, 0), {corners[order[0]], corners[order[1]], corners[order[2]]});
        EXPECT_TRUE(vramMatches(gpu, 0, 0, {"####.", "###..", "##...", "#....", "....."}, kRedOnBlack))
            << "order " << order[0] << order[1] << order[2];
        EXPECT_EQ(gpu.primitiveCount, 1u);
    } while (std::next_permutation(order.begin(), order.end()));
}

TEST(GpuRasterTriangle, QuadIsExactlyItsSquareAndOffsetMovesIt) {
    Gpu gpu;
    feed(gpu, {0xE5000000 | (3u << 11) | 2u});  // offset (2, 3)
    // Corners 0 and 4 cover columns and rows 0-3 only, since right and bottom edges are left out.
    // The offset then shifts this to columns 2-5 and rows 3-6.
    feed(gpu, {command(0x28, rgb(0xF8, 0, 0)), xy(0, 0), xy(4, 0), xy(0, 4), xy(4, 4)});
    EXPECT_TRUE(vramMatches(gpu, 0, 0,
                            {"........", "........", "........", "..####..", "..####..", "..####..", "..####..",
                             "........"},
                            kRedOnBlack));
}

// Triangles drawn additively over grey: a pixel drawn twice would come out brighter.
struct FanCase {
    const char* name;
    std::vector<std::array<int, 2>> ring;
    bool reversed;
    int expectedPixels;  // -1: not worked out
};

// Triangles from (16, 16) to each ring edge are drawn additively over a 0x40 grey fill. A pixel
// hit once becomes 8 + 8 = 16 per channel, and one hit twice would become 24, so every pixel in
// the 40 x 40 window must be grey or 16.
TEST(GpuRasterTriangle, FansOverGreyDrawEveryPixelOnce) {
    const std::vector<std::array<int, 2>> square = {{24, 16}, {24, 24}, {16, 24}, {8, 24},
                                                    {8, 16},  {8, 8},   {16, 8},  {24, 8}};
    const std::vector<std::array<int, 2>> uneven = {{30, 17}, {27, 29}, {15, 31}, {5, 22}, {9, 6}, {21, 3}};
    const FanCase cases[] = {
        {"square, one winding", square, false, 256},
        {"square, other winding", square, true, 256},
        {"uneven, one winding", uneven, false, -1},
        {"uneven, other winding", uneven, true, -1},
    };
    const u16 grey = px(8, 8, 8), once = px(16, 16, 16);
    for (const FanCase& c : cases) {
        Gpu gpu;
        feed(gpu, {command(0x02, rgb(0x40, 0x40, 0x40)), xy(0, 0), xy(64, 64)});
        feed(gpu, {0xE1000020});  // additive
        // Consecutive ring points, wrapping at the end, give one triangle per edge, all sharing
        // the centre.
        for (std::size_t i = 0; i < c.ring.size(); ++i) {
            auto p = c.ring[i], q = c.ring[(i + 1) % c.ring.size()];
            // Swapping the two ring points flips each triangle's winding without changing its
            // pixels.
            if (c.reversed) std::swap(p, q);
            flatTriangle(gpu, 0x22, rgb(0x40, 0x40, 0x40), {{{16, 16}, p, q}});
        }
        int drawn = 0;
        for (u32 y = 0; y < 40; ++y) {
            for (u32 x = 0; x < 40; ++x) {
                const u16 value = gpu.pixel(x, y);
                ASSERT_TRUE(value == grey || value == once) << c.name << " at " << x << "," << y;
                drawn += value == once;
            }
        }
        EXPECT_EQ(gpu.pixel(16, 16), once) << c.name;
        if (c.expectedPixels >= 0) {
            EXPECT_EQ(drawn, c.expectedPixels) << c.name;
        }
        // The square from 8 to 24 is drawn as columns and rows 8-23: its left and top edges are
        // in, its right and bottom edges out.
        if (c.expectedPixels == 256) {
            EXPECT_EQ(gpu.pixel(8, 8), once) << c.name;
            EXPECT_EQ(gpu.pixel(23, 23), once) << c.name;
            EXPECT_EQ(gpu.pixel(24, 16), grey) << c.name;
            EXPECT_EQ(gpu.pixel(16, 24), grey) << c.name;
        }
    }
}

TEST(GpuRasterTriangle, ShadedGradientTruncates) {
    Gpu gpu;
    // Red goes 0 -> 248 from x 0 to 8: each pixel's red is 31 * x before the 5-bit cut.
    feed(gpu, {command(0x30, 0), xy(0, 0), rgb(248, 0, 0), xy(8, 0), 0, xy(0, 8)});
    // Red at x is 31 * x in 8 bits, then cut by 3 bits: x = 3 gives 93 >> 3 = 11.
    const u32 expected[8] = {0, 3, 7, 11, 15, 19, 23, 27};
    for (u32 x = 0; x < 8; ++x) {
        EXPECT_EQ(gpu.pixel(x, 0), px(expected[x], 0, 0)) << x;
        // Row 1 ends one pixel earlier, because the slanted edge from (8, 0) to (0, 8) is left out
        // there.
        if (x < 7) {
            EXPECT_EQ(gpu.pixel(x, 1), px(expected[x], 0, 0)) << x;
        }
    }
    EXPECT_EQ(gpu.pixel(8, 0), 0);
    // (8, 0) is the excluded right corner, and (7, 1) lies on the slanted edge.
    EXPECT_EQ(gpu.pixel(7, 1), 0);
}

TEST(GpuRasterTriangle, DitherOnlyForShadedOrModulated) {
    // 128 plus the matrix value: below zero gives 15, else 16.
    const std::vector<std::string> pattern = {"LHLH", "HLHL", "LHLH", "HLHL"};
    const Legend dithered = {{'L', px(15, 15, 15)}, {'H', px(16, 16, 16)}};
    const u32 grey = rgb(128, 128, 128);
    {
        Gpu gpu;
        // Dither bit 0x200 in E1 with a shaded triangle: the two values alternate along each row
        // and from row to row.
        feed(gpu, {0xE1000200, command(0x30, grey), xy(0, 0), grey, xy(16, 0), grey, xy(0, 16)});
        EXPECT_TRUE(vramMatches(gpu, 0, 0, pattern, dithered));
    }
    {
        Gpu gpu;
        // The same grey in a flat triangle is not dithered: 128 >> 3 = 16 everywhere.
        feed(gpu, {0xE1000200, command(0x20, grey), xy(0, 0), xy(16, 0), xy(0, 16)});
        EXPECT_TRUE(vramMatches(gpu, 0, 0, {"HHHH", "HHHH"}, dithered));
    }
    {
        Gpu gpu;  // 15-bit texel 16,16,16 at (64, 0..3): modulated by 128 it stays 128, then dithered
        upload(gpu, 64, 0, 4, 4, std::vector<u16>(16, px(16, 16, 16)));
        const u32 page = 0x0301u << 16;  // page x 1, 15-bit, dither
        // The UVs (0, 0), (16, 0) and (0, 16) span the 16 x 16 triangle, and the page bits ride
        // with the second vertex's UV word.
        feed(gpu, {command(0x24, grey), xy(0, 0), 0, xy(16, 0), page | 16, xy(0, 16), 16u << 8});
        EXPECT_TRUE(vramMatches(gpu, 0, 0, {"LHLH", "HLHL"}, dithered));
        Gpu raw;  // raw texels are never dithered
        upload(raw, 64, 0, 4, 4, std::vector<u16>(16, px(16, 16, 16)));
        // Opcode 0x25 is the raw form of 0x24, so the same texels stay at 16.
        feed(raw, {command(0x25, grey), xy(0, 0), 0, xy(16, 0), page | 16, xy(0, 16), 16u << 8});
        EXPECT_TRUE(vramMatches(raw, 0, 0, {"HHHH", "HHHH"}, dithered));
    }
}

// A triangle wholly outside the drawing area (10, 10)-(20, 20) is still counted as a primitive.
TEST(GpuRasterTriangle, OutsideTheDrawingAreaWritesNothingButCounts) {
    Gpu gpu;
    feed(gpu, {0xE3000000 | (10u << 10) | 10u, 0xE4000000 | (20u << 10) | 20u});
    flatTriangle(gpu, 0x20, rgb(0xF8, 0, 0), {{{0, 0}, {8, 0}, {0, 8}}});
    EXPECT_EQ(gpu.primitiveCount, 1u);
    EXPECT_TRUE(std::all_of(gpu.vram.begin(), gpu.vram.end(), [](u16 p) { return p == 0; }));
    // Partly inside: only the part in the area.
    flatTriangle(gpu, 0x20, rgb(0xF8, 0, 0), {{{8, 8}, {16, 8}, {8, 16}}});
    // The second triangle starts at (8, 8), and clipping keeps only x and y from 10 on. So the
    // block compared from (9, 9) has an empty first row and column.
    EXPECT_TRUE(vramMatches(gpu, 9, 9, {".....", ".####", ".###.", ".##..", ".#..."}, kRedOnBlack));
}

struct BlendCase {
    u32 mode;
    u32 background;  // 8-bit grey of the fill
    u32 foreground;  // 8-bit grey of the rectangle
    u32 expected;    // 5-bit result
};

// Each blend mode is tried through a rectangle, a triangle and a line over the same fill, and all
// three must give the same 5-bit result. In 5-bit terms 128 is 16 and 64 is 8. Mode 0 gives 16 / 2
// + 8 / 2 = 12, mode 1 gives 24, mode 2 gives 8, and mode 3 gives 16 + 8 / 4 = 18. Results clamp
// to 0 and 31.
TEST(GpuRasterPixel, BlendModesAndClamps) {
    const BlendCase cases[] = {
        {0, 128, 64, 12}, {1, 128, 64, 24},  {2, 128, 64, 8},   {3, 128, 64, 18},
        {2, 128, 200, 0}, {1, 200, 200, 31}, {3, 248, 248, 31}, {0, 0, 255, 15},
    };
    for (const BlendCase& c : cases) {
        Gpu gpu;
        feed(gpu, {command(0x02, rgb(c.background, c.background, c.background)), xy(0, 0), xy(16, 1)});
        feed(gpu, {0xE1000000 | c.mode << 5});
        feed(gpu, {command(0x62, rgb(c.foreground, c.foreground, c.foreground)), xy(0, 0), xy(2, 1)});
        // Triangle (4, 0), (6, 0), (4, 2) covers (4, 0) and (5, 0) on row 0 under the top-left
        // rule.
        flatTriangle(gpu, 0x22, rgb(c.foreground, c.foreground, c.foreground), {{{4, 0}, {6, 0}, {4, 2}}});
        // Both line endpoints are drawn, so the line covers (8, 0) and (9, 0).
        feed(gpu, {command(0x42, rgb(c.foreground, c.foreground, c.foreground)), xy(8, 0), xy(9, 0)});
        const u16 want = px(c.expected, c.expected, c.expected);
        for (u32 x : {0u, 1u, 4u, 5u, 8u, 9u}) EXPECT_EQ(gpu.pixel(x, 0), want) << "mode " << c.mode << " x " << x;
        // Column 2 lies between the rectangle and the triangle, so it keeps the fill, cut to 5
        // bits.
        EXPECT_EQ(gpu.pixel(2, 0), px(c.background >> 3, c.background >> 3, c.background >> 3));
    }
    // Opcode 0x60, without the semi-transparent bit, replaces the pixel: 64 >> 3 = 8.
    Gpu gpu;  // opaque: the colour as it is
    feed(gpu, {command(0x02, rgb(128, 128, 128)), xy(0, 0), xy(16, 1), command(0x60, rgb(64, 64, 64)), xy(0, 0),
               xy(1, 1)});
    EXPECT_EQ(gpu.pixel(0, 0), px(8, 8, 8));
}

TEST(GpuRasterPixel, MaskBitSetAndCheck) {
    Gpu gpu;
    // E6 bit 0 sets bit 15 on every pixel drawn afterwards.
    feed(gpu, {0xE6000001, command(0x60, rgb(0xF8, 0, 0)), xy(0, 0), xy(2, 1)});
    EXPECT_EQ(gpu.pixel(0, 0), kRed | 0x8000);
    EXPECT_EQ(gpu.pixel(1, 0), kRed | 0x8000);

    // With the check on, pixels carrying bit 15 survive triangles, lines, rectangles and transfers.
    Gpu checked;
    // (0, 0) and (1, 1) carry bit 15 before the check is turned on.
    upload(checked, 0, 0, 4, 4, {0x8001, 0, 0, 0, 0, 0x8002, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    feed(checked, {0xE6000002});
    flatTriangle(checked, 0x20, rgb(0, 0xF8, 0), {{{0, 0}, {4, 0}, {0, 4}}});
    feed(checked, {command(0x40, rgb(0, 0xF8, 0)), xy(0, 1), xy(3, 1)});
    feed(checked, {command(0x60, rgb(0, 0xF8, 0)), xy(0, 0), xy(4, 4)});
    // The upload covers (0, 0) and (1, 0), but only (1, 0) changes, to 0x1234.
    upload(checked, 0, 0, 2, 1, {0x1234, 0x1234});
    EXPECT_TRUE(vramMatches(checked, 0, 0, {"atGG", "GbGG", "GGGG", "GGGG"},
                            {{'a', 0x8001}, {'b', 0x8002}, {'G', px(0, 31, 0)}, {'t', 0x1234}}));
    // A fill ignores the mask.
    feed(checked, {command(0x02, rgb(0, 0, 0xF8)), xy(0, 0), xy(16, 1)});
    EXPECT_EQ(checked.pixel(0, 0), px(0, 0, 31));
}

// The line from (0, 0) to (5, 2) takes two pixels per row, and drawn either way round it hits the
// same pixels.
TEST(GpuRasterLine, StepsAndShading) {
    const Legend legend = {{'.', 0}, {'#', kRed}};
    for (bool reversed : {false, true}) {
        Gpu gpu;
        const u32 a = xy(0, 0), b = xy(5, 2);
        feed(gpu, {command(0x40, rgb(0xF8, 0, 0)), reversed ? b : a, reversed ? a : b});
        EXPECT_TRUE(vramMatches(gpu, 0, 0, {"##....", "..##..", "....##"}, legend)) << reversed;
    }
    Gpu gpu;
    // Red goes from 0 to 248 over three steps: 82, 165 and 248 cut to 10, 20 and 31.
    feed(gpu, {command(0x50, 0), xy(0, 0), rgb(248, 0, 0), xy(3, 1)});
    EXPECT_TRUE(vramMatches(gpu, 0, 0, {"ab..", "..cd"},
                            {{'.', 0}, {'a', px(0, 0, 0)}, {'b', px(10, 0, 0)}, {'c', px(20, 0, 0)}, {'d', kRed}}));
    Gpu dot;
    // A zero-length line still draws its one pixel and counts as a primitive.
    feed(dot, {command(0x40, rgb(0xF8, 0, 0)), xy(7, 7), xy(7, 7)});
    EXPECT_EQ(dot.pixel(7, 7), kRed);
    EXPECT_EQ(dot.primitiveCount, 1u);
}

// Texture fixtures: page at x 64 (page 1), colour tables at (32, 300) and (0, 301).
constexpr u32 kClut4 = (32u / 16) << 16 | 300u << 22;
// Both tables are packed as x / 16 from bit 16 and y from bit 22, giving (32, 300) and (0, 301).
constexpr u32 kClut8 = 0u << 16 | 301u << 22;

// A one-row raw (0x65) or semi-transparent (0x67) textured rectangle at (100, 100), reading from
// texture column u on.
void rawSprite(Gpu& gpu, u32 clut, u32 u, u32 width, bool semi = false) {
    const u32 op = semi ? 0x67 : 0x65;
    feed(gpu, {command(op, rgb(0x80, 0x80, 0x80)), xy(100, 100), clut | u, xy(static_cast<int>(width), 1)});
}

TEST(GpuRasterTexture, FourBitColourTable) {
    Gpu gpu;
    std::vector<u16> clut(16);
    for (u16 i = 1; i < 16; ++i) clut[i] = px(i, 0, 0);
    // Bit 15 alone is not transparent; only an entry that is entirely zero is.
    clut[3] = 0x8000;
    upload(gpu, 32, 300, 16, 1, clut);
    // Four indexes per halfword, lowest nibble first: 0x4321 gives 1, 2, 3, 4, and 0x0009 gives 9
    // then three zeros.
    upload(gpu, 64, 0, 3, 1, {0x4321, 0x8765, 0x0009});  // indexes 1..8, 9, then 0
    feed(gpu, {0xE1000001});
    rawSprite(gpu, kClut4, 0, 12);
    const std::vector<u16> want = {px(1, 0, 0), px(2, 0, 0), 0x8000,      px(4, 0, 0), px(5, 0, 0), px(6, 0, 0),
                                   px(7, 0, 0), px(8, 0, 0), px(9, 0, 0), 0,           0,           0};
    for (u32 i = 0; i < want.size(); ++i) EXPECT_EQ(gpu.pixel(100 + i, 100), want[i]) << i;
    bool transparent = true;
    // u = 5 falls in halfword 5 / 4 = 1 (column 65) at nibble 5 % 4 = 1, which is bits 4-7 of
    // 0x8765, so the index is 6.
    EXPECT_EQ(gpu.fetchTexel(5, 0, 32, 300, transparent), px(6, 0, 0));  // bits 4-7 of column 65
    EXPECT_FALSE(transparent);
    // u = 10 reads index 0, whose entry is zero, so the texel is reported transparent.
    gpu.fetchTexel(10, 0, 32, 300, transparent);
    EXPECT_TRUE(transparent);
}

TEST(GpuRasterTexture, EightBitColourTable) {
    Gpu gpu;
    std::vector<u16> clut(256, 0);
    clut[1] = px(1, 0, 0);
    clut[200] = px(0, 31, 0);
    clut[3] = 0x8000;
    upload(gpu, 0, 301, 256, 1, clut);
    // Two indexes per halfword, low byte first: 0xC801 gives 1 and 200, and 0x0300 gives 0 and 3.
    upload(gpu, 64, 0, 2, 1, {0xC801, 0x0300});  // indexes 1, 200, 0, 3
    feed(gpu, {0xE1000081});
    rawSprite(gpu, kClut8, 0, 4);
    EXPECT_EQ(gpu.pixel(100, 100), px(1, 0, 0));
    EXPECT_EQ(gpu.pixel(101, 100), px(0, 31, 0));
    // Index 0 maps to a zero entry, which is transparent, so the pixel keeps its zero.
    EXPECT_EQ(gpu.pixel(102, 100), 0);
    EXPECT_EQ(gpu.pixel(103, 100), 0x8000);
}

// Texel i gets red i + 1, so the red of a drawn pixel names the texel it came from, and no texel
// is zero.
std::vector<u16> rampTexels(int count) {
    std::vector<u16> texels;
    for (int i = 0; i < count; ++i) texels.push_back(px(static_cast<u32>(i + 1), 0, 0));
    return texels;
}

TEST(GpuRasterTexture, WindowAndFlip) {
    Gpu gpu;
    upload(gpu, 64, 0, 16, 1, rampTexels(16));
    // The window maps u to (u & 7) | 8, so every pixel repeats texels 8-15.
    feed(gpu, {0xE1000101, 0xE2000401});  // 15-bit page 1; window mask x 1 (8 texels), offset x 1
    rawSprite(gpu, 0, 0, 16);
    for (u32 i = 0; i < 16; ++i) EXPECT_EQ(gpu.pixel(100 + i, 100), px(9 + (i & 7), 0, 0)) << i;

    Gpu flipped;
    upload(flipped, 64, 0, 16, 1, rampTexels(16));
    // With flip x set, u counts down from the start, reading texels 10, 9, 8 and 7.
    feed(flipped, {0xE1001101});  // flip x
    rawSprite(flipped, 0, 10, 4);
    for (u32 i = 0; i < 4; ++i) EXPECT_EQ(flipped.pixel(100 + i, 100), px(11 - i, 0, 0)) << "texel " << 10 - i;
}

// The sprite is drawn over a grey (16, 16, 16) fill with additive blending. In the
// semi-transparent sprite only texels with bit 15 blend, and they keep bit 15: blue 16 + 16 clamps
// to 31, and black adds nothing. The opaque sprite draws them as they are, and texel 0 is skipped
// in both.
TEST(GpuRasterTexture, SemiTransparentTexelsAndTransparentZero) {
    const std::vector<u16> texels = {px(0, 0, 16), static_cast<u16>(0x8000 | px(0, 0, 16)), 0x8000, 0};
    struct Case {
        bool semi;
        std::vector<u16> expected;
    };
    const u16 grey = px(16, 16, 16);
    const Case cases[] = {
        {true, {px(0, 0, 16), static_cast<u16>(0x8000 | px(16, 16, 31)), static_cast<u16>(0x8000 | grey), grey}},
        {false, {px(0, 0, 16), static_cast<u16>(0x8000 | px(0, 0, 16)), 0x8000, grey}},
    };
    for (const Case& c : cases) {
        Gpu gpu;
        feed(gpu, {command(0x02, rgb(128, 128, 128)), xy(96, 100), xy(16, 1)});
        upload(gpu, 64, 0, 4, 1, texels);
        feed(gpu, {0xE1000121});  // additive, 15-bit, page 1
        rawSprite(gpu, 0, 0, 4, c.semi);
        for (u32 i = 0; i < 4; ++i) EXPECT_EQ(gpu.pixel(100 + i, 100), c.expected[i]) << c.semi << " texel " << i;
    }
}

// Full 255 nearly doubles the texel: blue 8 * 255 / 128 = 15.9 cuts to 15, while red and green cap
// at 31. The raw opcode 0x65 ignores the colour.
TEST(GpuRasterTexture, RawAgainstModulated) {
    struct Case {
        u32 op;
        u32 color;
        u16 expected;
    };
    const Case cases[] = {
        {0x64, rgb(0x80, 0x80, 0x80), px(31, 16, 8)},  // 128 leaves the texel as it is
        {0x64, rgb(0x40, 0xFF, 0x80), px(15, 31, 8)},  // 248*64/128, min(128*255/128, 255)
        {0x64, rgb(0xFF, 0xFF, 0xFF), px(31, 31, 15)},
        {0x65, rgb(0x40, 0x00, 0x10), px(31, 16, 8)},
    };
    for (const Case& c : cases) {
        Gpu gpu;
        upload(gpu, 64, 0, 2, 1, {px(31, 16, 8), 0});
        // Page 1 in 15-bit mode, with a 1 x 1 rectangle reading texel (0, 0).
        feed(gpu, {0xE1000101, command(c.op, c.color), xy(100, 100), 0, xy(1, 1)});
        EXPECT_EQ(gpu.pixel(100, 100), c.expected) << std::hex << c.op << " " << c.color;
    }
}

// Texels carry u + 1 in red and v + 1 in green, so each drawn pixel shows which texel it came
// from.
TEST(GpuRasterTexture, TexturedTriangleFollowsItsCoordinates) {
    Gpu gpu;
    std::vector<u16> texels;
    for (u32 v = 0; v < 8; ++v) {
        for (u32 u = 0; u < 8; ++u) texels.push_back(px(u + 1, v + 1, 0));
    }
    upload(gpu, 64, 0, 8, 8, texels);
    const u32 page = 0x0101u << 16;
    // u = x and v = y inside the triangle.
    feed(gpu, {command(0x25, 0), xy(10, 10), 0, xy(18, 10), page | 8, xy(10, 18), 8u << 8});
    for (u32 i = 0; i < 8; ++i) {
        EXPECT_EQ(gpu.pixel(10 + i, 10), px(i + 1, 1, 0)) << i;
        EXPECT_EQ(gpu.pixel(10, 10 + i), px(1, i + 1, 0)) << i;
    }
    // (13, 14) lies inside, away from both legs, and reads texel (3, 4).
    EXPECT_EQ(gpu.pixel(13, 14), px(4, 5, 0));
    // The right corner lies on an excluded edge, so it stays zero.
    EXPECT_EQ(gpu.pixel(18, 10), 0);
}

}  // namespace

namespace {

// Brute-force reference for one triangle pixel, straight from the rules: orientation, top-left
// edges, weights, truncated (c0 w0 + c1 w1 + c2 w2) / A. Returns false when the pixel is not covered.
struct RefVertex {
    i64 x, y, r, g, b, u, v;
};

// Each weight is an edge function: positive inside the triangle and zero on the edge. A negative
// area means the vertices run the other way, so two of them are swapped to make it positive, and
// the same tests then serve both windings.
bool referencePixel(RefVertex v0, RefVertex v1, RefVertex v2, i64 x, i64 y, RefVertex& out) {
    i64 area = (v1.x - v0.x) * (v2.y - v0.y) - (v2.x - v0.x) * (v1.y - v0.y);
    if (area == 0) return false;  // rejected before any drawing
    if (area < 0) {
        std::swap(v1, v2);
        area = -area;
    }
    auto marked = [](const RefVertex& from, const RefVertex& to) {
        // An edge is marked when it runs upward, or runs horizontally to the right; these are the
        // edges the top-left rule includes.
        return to.y < from.y || (to.y == from.y && to.x > from.x);
    };
    const i64 w0 = (v2.x - v1.x) * (y - v1.y) - (x - v1.x) * (v2.y - v1.y);
    const i64 w1 = (v0.x - v2.x) * (y - v2.y) - (x - v2.x) * (v0.y - v2.y);
    const i64 w2 = (v1.x - v0.x) * (y - v0.y) - (x - v0.x) * (v1.y - v0.y);
    if (w0 < 0 || w1 < 0 || w2 < 0) return false;
    // A pixel exactly on an edge is kept only when that edge is marked, so a pixel shared by two
    // triangles goes to one of them.
    if ((w0 == 0 && !marked(v1, v2)) || (w1 == 0 && !marked(v2, v0)) || (w2 == 0 && !marked(v0, v1))) return false;
    // The weights sum to the area, so this is the barycentric mix. The values are non-negative, so
    // integer division truncates downward. For example, 0 and 248 with weights 2 and 1 over area 3
    // give 248 / 3 = 82.
    auto mix = [&](i64 a, i64 b, i64 c) { return (a * w0 + b * w1 + c * w2) / area; };
    out = {x, y, mix(v0.r, v1.r, v2.r), mix(v0.g, v1.g, v2.g), mix(v0.b, v1.b, v2.b), mix(v0.u, v1.u, v2.u),
           mix(v0.v, v1.v, v2.v)};
    return true;
}

// Draws 400 random triangles over white boxes, alternating shaded and raw-textured, and compares
// every box pixel with referencePixel.
TEST(GpuRasterTriangle, RandomTrianglesMatchABruteForceReference) {
    Gpu gpu;
    // 15-bit texture over pages 8-11 (columns 512-767): texel (u, v) = u | (v & 0x7F) << 8.
    for (u32 v = 0; v < 256; ++v) {
        // Texel values never have bit 15 set, and they are zero only where u is 0 and v is 0 or
        // 128.
        for (u32 u = 0; u < 256; ++u) gpu.vram[v * 1024 + 512 + u] = static_cast<u16>(u | (v & 0x7F) << 8);
    }
    feed(gpu, {0xE1000108});
    u32 seed = 99;
    // A fixed-seed generator, so any failure repeats; the low 8 bits are dropped before taking the
    // remainder.
    auto next = [&seed](u32 range) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % range;
    };
    for (int n = 0; n < 400; ++n) {
        const bool textured = n & 1;
        RefVertex v[3];
        // The first 200 triangles span less than 24 pixels each way, and the rest less than 180.
        const int size = n < 200 ? 12 : 90;
        // Offsets run from -size to size - 1, so even the large triangles stay within columns
        // 10-388 and rows 210-488. That keeps them inside VRAM and left of the texture at column
        // 512.
        const int cx = 100 + static_cast<int>(next(200)), cy = 300 + static_cast<int>(next(100));
        for (RefVertex& vertex : v) {
            vertex = {cx + static_cast<int>(next(2 * size)) - size, cy + static_cast<int>(next(2 * size)) - size,
                      next(256), next(256), next(256), next(256), next(256)};
        }
        const i64 minX = std::min({v[0].x, v[1].x, v[2].x}), maxX = std::max({v[0].x, v[1].x, v[2].x});
        const i64 minY = std::min({v[0].y, v[1].y, v[2].y}), maxY = std::max({v[0].y, v[1].y, v[2].y});
        // The bounding box is set to white first, so an uncovered pixel must stay 0x7FFF and any
        // stray write shows.
        for (i64 y = minY; y <= maxY; ++y) {
            std::fill_n(&gpu.vram[static_cast<std::size_t>(y) * 1024 + static_cast<std::size_t>(minX)], maxX - minX + 1,
                        u16{0x7FFF});
        }
        auto color = [](const RefVertex& vertex) {
            return rgb(static_cast<u32>(vertex.r), static_cast<u32>(vertex.g), static_cast<u32>(vertex.b));
        };
        std::vector<u32> words = {command(textured ? 0x35 : 0x30, color(v[0]))};
        for (int i = 0; i < 3; ++i) {
            if (i > 0) words.push_back(color(v[i]));
            words.push_back(xy(static_cast<int>(v[i].x), static_cast<int>(v[i].y)));
            // UVs travel in the low 16 bits, and the page bits ride in the second vertex's word.
            if (textured) words.push_back((i == 1 ? 0x0108u << 16 : 0) | static_cast<u32>(v[i].v << 8 | v[i].u));
        }
        feed(gpu, words);
        for (i64 y = minY; y <= maxY; ++y) {
            for (i64 x = minX; x <= maxX; ++x) {
                RefVertex p;
                u16 want = 0x7FFF;
                if (referencePixel(v[0], v[1], v[2], x, y, p)) {
                    const u16 texel = static_cast<u16>(p.u | (p.v & 0x7F) << 8);
                    // Shaded colours are cut to 5 bits with no dither, since the E1 word leaves
                    // the 0x200 dither bit clear.
                    if (!textured) want = static_cast<u16>(p.r >> 3 | (p.g >> 3) << 5 | (p.b >> 3) << 10);
                    // Raw texels are copied as they are; texel 0 is transparent and leaves the
                    // white.
                    if (textured && texel != 0) want = texel;
                }
                ASSERT_EQ(gpu.pixel(static_cast<u32>(x), static_cast<u32>(y)), want)
                    << "triangle " << n << " at " << x << "," << y;
            }
        }
    }
}

}  // namespace
