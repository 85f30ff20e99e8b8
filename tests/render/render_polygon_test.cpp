// Polygon drawing: texel fetch, modulation, blending, filtering, perspective and positions.
#include <cmath>
#include <functional>

#include "tests/render/render_support.h"

namespace {

using namespace gputest;
using namespace rendertest;
using psx::Gpu;
using psx::GpuCmd;

// Texture page 12 (x 768): 15-bit texels, texel u = px(u & 31, u >> 5, 0) on row 0. Page 10
// (x 640): 4-bit. Colour table at (0, 300).
void sharedVram(Gpu& gpu) {
    // Row 0 of page 12 encodes each texel's own u, red u & 31 and green u >> 5, so a raw read-back
    // colour tells which texel was fetched; decodedU reverses this packing.
    for (int u = 0; u < 256; ++u) gpu.vram[768 + u] = px(u & 31, u >> 5, 0);
    // Row 1 holds the single texels that the sprite15 cases sample at v 1: u 0 and u 1 are the
    // transparent and opaque-black words, and u 2 to 4 are plain colours for the modulation cases.
    gpu.vram[1 * 1024 + 768 + 0] = 0x0000;
    gpu.vram[1 * 1024 + 768 + 1] = 0x8000;
    gpu.vram[1 * 1024 + 768 + 2] = px(16, 16, 16);
    gpu.vram[1 * 1024 + 768 + 3] = px(20, 10, 5);
    gpu.vram[1 * 1024 + 768 + 4] = px(16, 8, 4);
    gpu.vram[640 + 0] = 0x0000;
    gpu.vram[640 + 1] = 0x00A0;  // u = 5: bits 4-7 of the second word, index 10
    // The colour table entries run from blue to red. Entry 10 is then overwritten with pure red,
    // so FourBitPageUFive only passes if index 10 is looked up.
    for (int i = 0; i < 16; ++i) gpu.vram[300 * 1024 + i] = px(i, 0, 31 - i);
    gpu.vram[300 * 1024 + 10] = px(31, 0, 0);
    // Page 13 (x 832), row 2: one opaque texel at u 10 between transparent ones.
    gpu.vram[2 * 1024 + 832 + 10] = px(31, 0, 0);
}

// A 4x4 quad whose texture coordinates span a single texel (u, v), so every covered pixel reads
// that one texel. It uses 15-bit texels from page 12, with every vertex colour set to the given
// modulation value.
std::vector<GpuCmd> sprite15(float u, float v, u8 color = 128) {
    return with(quadRecords(0, 0, 4, 4, u, v, u + 1, v + 1), [&](GpuCmd& r) {
        r.textured = 1;
        r.texDepth = 2;
        r.texPageX = 12;
        for (auto& c : r.color) c[0] = c[1] = c[2] = color;
    });
}

// One corner-pixel case. records is a function, so each test instance builds its own fresh list.
// textureFilter is copied into the renderer before drawing.
struct EdgeCase {
    const char* name;
    std::function<std::vector<GpuCmd>()> records;
    u32 background;  // fill colour under the records
    u32 expected;    // picture colour at (1, 1)
    int textureFilter = 0;
};

// Each entry gives the background filled under the records and the colour expected inside the 4x4
// quad. The last entry also turns texture filtering on.
const EdgeCase kEdgeCases[] = {
    {"TexelZeroIsTransparent", [] { return sprite15(0, 1); }, rgb8(64, 96, 128), rgb8(64, 96, 128)},
    {"Texel8000IsOpaqueBlack", [] { return sprite15(1, 1); }, rgb8(64, 96, 128), rgb8(0, 0, 0)},
    {"Texel8000BlendsInTheSemiPass",
     [] {
         // Blend mode 0 averages with the background, so opaque black over (64, 96, 128) gives
         // half of it, (32, 48, 64).
         return with(sprite15(1, 1), [](GpuCmd& r) {
             r.semiTransparent = 1;
             r.blendMode = 0;
         });
     },
     rgb8(64, 96, 128), rgb8(32, 48, 64)},
    {"FourBitPageUFive",
     [] {
         // A raw 4-bit fetch from page 10 at u 5. Index 10 goes through the colour table at row
         // 300 and comes out red. texDepth is left as blank() sets it.
         return with(quadRecords(0, 0, 4, 4, 5, 0, 6, 1), [](GpuCmd& r) {
             r.textured = 1;
             r.rawTexture = 1;
             r.texPageX = 10;
             r.clutY = 300;
         });
     },
     0, rgb8(255, 0, 0)},
    {"WindowMask31Offset3",
     [] {
         return with(sprite15(5, 0), [](GpuCmd& r) {
             r.rawTexture = 1;
             r.texWindow[0] = 31;
             r.texWindow[2] = 3;
         });
     },
     0, rgb8(238, 0, 0)},  // u = 5 mod 8 + 24 = 29
    {"Colour128KeepsTheTexel", [] { return sprite15(2, 1, 128); }, 0, rgb8(133, 133, 133)},
    {"Colour255DoublesClamped", [] { return sprite15(3, 1, 255); }, 0, rgb8(255, 165, 82)},
    {"RawIgnoresTheColour",
     [] {
         return with(sprite15(4, 1, 10), [](GpuCmd& r) { r.rawTexture = 1; });
     },
     0, rgb8(132, 66, 33)},
    {"OpacityZeroIsAlmostInvisible",
     [] {
         // A white quad at opacity 0 over (64, 96, 128) is expected one step brighter per channel,
         // so opacity 0 still contributes slightly.
         return with(quadRecords(0, 0, 4, 4), [](GpuCmd& r) {
             for (auto& c : r.color) c[0] = c[1] = c[2] = 255;
             r.opacity = 0;
         });
     },
     rgb8(64, 96, 128), rgb8(65, 97, 129)},
    {"Opacity255IsOpaque",
     [] {
         return with(quadRecords(0, 0, 4, 4), [](GpuCmd& r) { r.opacity = 255; });
     },
     rgb8(64, 96, 128), rgb8(128, 128, 128)},
    {"Mode2OnWhite",
     [] {
         // Mode 2 subtracts the quad from the background: 255 - 64 = 191, 255 - 128 = 127 and 255
         // - 255 = 0.
         return with(quadRecords(0, 0, 4, 4), [](GpuCmd& r) {
             r.semiTransparent = 1;
             r.blendMode = 2;
             for (auto& c : r.color) c[0] = 64, c[1] = 128, c[2] = 255;
         });
     },
     rgb8(255, 255, 255), rgb8(191, 127, 0)},
    {"FilterOnAOneTexelRectangle",
     [] {
         // Only the opaque texel u 10 of page 13 row 2 is sampled, and its neighbours are
         // transparent. With filtering on, the result must still be pure red, with neither the
         // neighbours nor the blue background mixed in.
         return with(quadRecords(0, 0, 4, 4, 10, 2, 11, 3), [](GpuCmd& r) {
             r.textured = 1;
             r.rawTexture = 1;
             r.texDepth = 2;
             r.texPageX = 13;
         });
     },
     rgb8(0, 0, 248), rgb8(255, 0, 0), 1},
};

class PolygonEdgeCases : public GlTest, public ::testing::WithParamInterface<EdgeCase> {};

TEST_P(PolygonEdgeCases, CornerPixel) {
    const EdgeCase& c = GetParam();
    Gpu gpu;
    sharedVram(gpu);
    GlRenderer renderer;
    ASSERT_TRUE(renderer.init(1));
    renderer.textureFilter = c.textureFilter;
    // The 16x16 fill covers the whole 8x8 display area, so any pixel the records leave alone keeps
    // the background.
    std::vector<GpuCmd> records{fillRecord(0, 0, 16, 16, c.background)};
    for (const GpuCmd& r : c.records()) records.push_back(r);
    const Picture picture = drawRecords(renderer, gpu, records, 0, 0, 8, 8);
    // These three pixels all lie inside the 4x4 quad. Each channel may differ from the expected
    // value by 1.
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{1, 1}, std::pair{3, 3}}) {
        for (int ch = 0; ch < 3; ++ch) {
            // rgb8 puts red in the low byte, so shifting by 8 * ch picks out channel ch.
            EXPECT_NEAR(picture.channel(x, y, ch), static_cast<int>(c.expected >> (8 * ch) & 0xFF), 1)
                << c.name << " pixel (" << x << ", " << y << ") channel " << ch;
        }
    }
    // Outside the rectangle the background stays.
    EXPECT_EQ(picture.at(5, 5) & 0xFFFFFF, c.background) << c.name;
}

// Each instance is named after its table entry, so a failure names its case.
INSTANTIATE_TEST_SUITE_P(Table, PolygonEdgeCases, ::testing::ValuesIn(kEdgeCases),
                         [](const ::testing::TestParamInfo<EdgeCase>& info) { return std::string(info.param.name); });

class PolygonPictures : public GlTest {};

// u of a texel read back from the page-12 picture (red = u & 31, green = u >> 5).
int decodedU(const Picture& picture, int x, int y) {
    // Converts a byte back to five bits with rounding: (c * 31 + 127) / 255 maps 255 to 31 and 0
    // to 0.
    const int r = (picture.channel(x, y, 0) * 31 + 127) / 255;
    const int g = (picture.channel(x, y, 1) * 31 + 127) / 255;
    return r + 32 * g;
}

TEST_F(PolygonPictures, PerspectiveFollowsTheDepthWeights) {
    for (const bool perspective : {true, false}) {
        Gpu gpu;
        sharedVram(gpu);
        GlRenderer renderer;
        ASSERT_TRUE(renderer.init(1));
        renderer.perspective = perspective;
        GpuCmd record = GpuCmd::blank(psx::GpuCmdKind::kTriangle);
        // The corners are (0,0), (0,100) and (200,0). Only the third corner has u 200 and depth
        // weight 4, so the perspective and affine results differ strongly.
        const float xs[3] = {0, 0, 200}, ys[3] = {0, 100, 0}, us[3] = {0, 0, 200}, ws[3] = {1, 1, 4};
        for (int i = 0; i < 3; ++i) {
            record.x[i] = xs[i], record.y[i] = ys[i], record.u[i] = us[i], record.w[i] = ws[i];
            record.color[i][0] = record.color[i][1] = record.color[i][2] = 128;
        }
        record.textured = 1, record.rawTexture = 1, record.texDepth = 2, record.texPageX = 12;
        record.drawArea[2] = 1023, record.drawArea[3] = 511;
        const Picture picture = drawRecords(renderer, gpu, {record}, 0, 0, 200, 100);
        int checked = 0;
        for (int y = 0; y < 60; y += 7) {
            for (int x = 0; x < 120; x += 9) {
                const float px = x + 0.5f, py = y + 0.5f;
                // These are the barycentric weights at the pixel centre: lc for corner (200,0), lb
                // for corner (0,100), and la for the origin corner.
                const float lc = px / 200.0f, lb = py / 100.0f, la = 1.0f - lc - lb;
                // Pixels on or near the long edge are skipped, where coverage and rounding make
                // the comparison unreliable.
                if (la < 0.02f) continue;
                // With perspective, u / w and 1 / w are interpolated and divided. At pixel (99, 0)
                // this gives about 24.9 / 0.63 ≈ 40, against 99.5 for the affine result.
                const float expected = perspective ? (lc * 200.0f / 4.0f) / (la + lb + lc / 4.0f) : lc * 200.0f;
                EXPECT_NEAR(decodedU(picture, x, y), expected, 1.0f)
                    << "perspective " << perspective << " at (" << x << ", " << y << ")";
                ++checked;
            }
        }
        // Guards against the skip or the grid leaving too few samples for the test to mean
        // anything.
        EXPECT_GT(checked, 50);
    }
}

TEST_F(PolygonPictures, PrecisePositionStartsAtItsPictureColumn) {
    Gpu gpu;
    GlRenderer renderer;
    // At scale 4, x 10.25 lands on picture column 41. Column 40 must stay black, so the edge is
    // not rounded to a whole console pixel.
    ASSERT_TRUE(renderer.init(4));
    const auto records = with(quadRecords(10.25f, 0, 20, 4), [](GpuCmd& r) {
        for (auto& c : r.color) c[0] = 255, c[1] = c[2] = 0;
    });
    const Picture picture = drawRecords(renderer, gpu, records, 0, 0, 32, 8);
    EXPECT_EQ(picture.at(40, 2) & 0xFFFFFF, 0u);
    EXPECT_EQ(picture.at(41, 2) & 0xFFFFFF, rgb8(255, 0, 0));
}

TEST_F(PolygonPictures, PropTextureIsRetriedUntilItHasItsSize) {
    Gpu gpu;
    GlRenderer renderer;
    ASSERT_TRUE(renderer.init(1));
    const auto records = with(quadRecords(0, 0, 4, 4, 700, 200, 701, 201), [](GpuCmd& r) {
        r.textured = 1;
        r.rawTexture = 1;
        r.propTexture = 1;
    });
    // The prop texture needs 1024 * 256 texels. With one row missing the upload must not happen,
    // and the renderer's version stays 0.
    gpu.propPixels.assign(1024 * 255, px(0, 31, 0));  // one row short
    gpu.propPixelsVersion = 1;
    Picture picture = drawRecords(renderer, gpu, records, 0, 0, 8, 8);
    EXPECT_EQ(renderer.propTextureVersion, 0);
    EXPECT_EQ(picture.at(1, 1) & 0xFFFFFF, 0u);  // prop texture still empty: transparent

    // The version stays at 1, but the size is now right. The renderer still holds version 0, so it
    // retries and uploads the green texels.
    gpu.propPixels.assign(1024 * 256, px(0, 31, 0));
    picture = drawRecords(renderer, gpu, records, 0, 0, 8, 8);
    EXPECT_EQ(renderer.propTextureVersion, 1);
    EXPECT_EQ(picture.at(1, 1) & 0xFFFFFF, rgb8(0, 255, 0));
}

TEST_F(PolygonPictures, NegativeDrawingAreaDrawsNothing) {
    Gpu gpu;
    GlRenderer renderer;
    ASSERT_TRUE(renderer.init(2));
    auto records = with(quadRecords(0, 0, 8, 8), [](GpuCmd& r) {
        for (auto& c : r.color) c[0] = c[1] = c[2] = 255;
    });
    // First a batch with a valid clip, so a stale scissor would let the bad one through.
    std::vector<GpuCmd> list = records;
    for (GpuCmd r : with(quadRecords(0, 0, 8, 8), [](GpuCmd& r) {
             r.drawArea[0] = 6, r.drawArea[2] = 2;  // right below left
             for (auto& c : r.color) c[0] = 255, c[1] = c[2] = 0;
         })) {
        list.push_back(r);
    }
    for (GpuCmd r : with(quadRecords(0, 0, 8, 8), [](GpuCmd& r) {
             r.drawArea[1] = 6, r.drawArea[3] = 1;  // bottom above top
             for (auto& c : r.color) c[1] = 255, c[0] = c[2] = 0;
         })) {
        list.push_back(r);
    }
    const Picture picture = drawRecords(renderer, gpu, list, 0, 0, 8, 8);
    // At scale 2 the picture is 16x16, and every pixel must remain white.
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) ASSERT_EQ(picture.at(x, y) & 0xFFFFFF, rgb8(255, 255, 255)) << x << "," << y;
    }
}

}  // namespace
