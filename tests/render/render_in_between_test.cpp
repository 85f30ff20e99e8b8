// The in-between picture: moved records drawn with marking, unmarked pixels from the real
// picture, the gap test, the region's margin, and no uploads in the pass.
#include <cstdlib>

#include "render/frame_interpolator.h"
#include "tests/render/render_support.h"

namespace {

using namespace rendertest;
using psx::GpuCmd;
using psx::GpuCmdKind;

// Colours in the read-back layout, with red in the low byte; they are compared after masking with
// 0xFFFFFF.
constexpr u32 kBlue = 0xFF0000u;
constexpr u32 kGreen = 0x00FF00u;

// A display-start record over the 64x32 display. The parameter is stored in rectColor; the test
// uses 10 and 12 for the two frames.
GpuCmd displayStartAt(u32 vblank) {
    GpuCmd record = GpuCmd::blank(GpuCmdKind::kDisplayStart);
    record.rect = {0, 0, 64, 32};
    record.rectColor = vblank;
    return record;
}

// An 8x8 quad of red texels from page 12 (15-bit, raw).
std::vector<GpuCmd> redQuad(float left) {
    // The quad spans x from left to left+8 and y from 8 to 16, with texture coordinates 0..8. Page
    // 12 starts at VRAM x 768, where SetUp puts red texels.
    return with(quadRecords(left, 8, left + 8, 16, 0, 0, 8, 8), [](GpuCmd& r) {
        r.textured = 1;
        r.rawTexture = 1;
        r.texDepth = 2;
        r.texPageX = 12;
    });
}

// Scale 2 and a 64x32 display at (0, 0), so each picture read back is 128x64 and console pixel (x,
// y) is picture pixel (2x, 2y).
class InBetweenPictures : public GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        ASSERT_TRUE(renderer.init(2));
        // 0x001F is full red with the other channels zero in 15-bit colour; a 16x16 block at x 768
        // covers every texel that redQuad reads.
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x) gpu.vram[y * 1024 + 768 + x] = 0x001F;
        }
        gpu.displayX = 0;
        gpu.displayY = 0;
        gpu.displayWidth = 64;
        gpu.displayHeight = 32;
    }
    // Draws the records as the real frame; the in-between pass is compared against this picture.
    void drawReal(const std::vector<GpuCmd>& records) {
        gpu.drawList = records;
        renderer.renderFrame(gpu);
    }
    // inBetween selects which of the two pictures is read back.
    Picture read(bool inBetween) {
        Picture picture;
        renderer.readPixels(gpu, picture.pixels, picture.width, picture.height, inBetween);
        return picture;
    }
    GlRenderer renderer;
    psx::Gpu gpu;
};

// The quad moves from x 8 to x 16, so at t 0.5 it sits at 12. Sampling odd picture columns on row
// 24 (console row 12, inside 8..16) tells the two pictures apart.
TEST_F(InBetweenPictures, MovedTexturedQuadIsDrawnHalfway) {
    std::vector<GpuCmd> before = {fillRecord(0, 0, 64, 32, kBlue)}, after = before;
    for (const GpuCmd& r : redQuad(8)) before.push_back(r);
    for (const GpuCmd& r : redQuad(16)) after.push_back(r);
    FrameInterpolator matcher;
    before.push_back(displayStartAt(10));
    after.push_back(displayStartAt(12));
    matcher.addCommands(before, {});
    ASSERT_TRUE(matcher.addCommands(after, {}));
    ASSERT_TRUE(matcher.inBetweenPossible()) << matcher.noInBetweenReason();

    // The real picture is drawn from the fill and the moved quad only, without the display-start
    // record.
    after.pop_back();
    drawReal(after);
    std::vector<GpuCmd> items;
    std::vector<std::string> texts;
    MatchStats stats;
    // t 0.5 asks for the halfway picture; the matcher must pair two records between the frames.
    matcher.makePicture(0.5f, items, texts, &stats);
    EXPECT_EQ(stats.matched, 2u);
    ASSERT_TRUE(renderer.renderInBetween(items, texts, 64, 32, 0, 0));
    EXPECT_EQ(testsupport::glErrors(), 0u);

    const Picture real = read(false), mid = read(true);
    ASSERT_EQ(mid.width, 128);
    // Console columns: the real quad covers 16..24, the halfway one 12..20.
    for (int column : {13, 15, 18}) EXPECT_EQ(mid.at(column * 2 + 1, 24) & 0xFFFFFF, 0x0000FFu) << column;
    for (int column : {10, 21, 23}) EXPECT_EQ(mid.at(column * 2 + 1, 24) & 0xFFFFFF, kBlue) << column;
    EXPECT_EQ(real.at(13 * 2 + 1, 24) & 0xFFFFFF, kBlue);
    EXPECT_EQ(real.at(21 * 2 + 1, 24) & 0xFFFFFF, 0x0000FFu);
}

// The in-between pass draws the same semi-transparent quad, yet every sampled pixel, inside or
// outside it, must equal the real picture.
TEST_F(InBetweenPictures, PixelsOfSemiTransparentPolygonsOnlyShowTheRealPicture) {
    drawReal({fillRecord(0, 0, 64, 32, kGreen)});
    const std::vector<GpuCmd> semi = with(quadRecords(4, 4, 20, 20), [](GpuCmd& r) {
        r.semiTransparent = 1;
        r.blendMode = 1;
    });
    drawReal(semi);
    ASSERT_TRUE(renderer.renderInBetween(semi, {}, 64, 32, 0, 0));
    const Picture real = read(false), mid = read(true);
    // Picture (20, 20) is console (10, 10), inside the quad's 4..20 span, so the real picture must
    // show the blend.
    EXPECT_NE(real.at(20, 20) & 0xFFFFFF, kGreen);  // the semi quad added to the green
    for (const auto& [x, y] : {std::pair{20, 20}, std::pair{60, 50}, std::pair{0, 0}}) {
        EXPECT_EQ(mid.at(x, y), real.at(x, y)) << x << "," << y;
    }
}

// The sums differ by 0.45, 1.10 and 0.80. The first two columns must show the real pixel, and the
// third must keep the in-between grey.
TEST_F(InBetweenPictures, GapTestSums) {
    // Real sums 0.50, 1.50 and 1.20; in-between sums 0.05, 0.40 and 0.40.
    const u32 realA = rgb8(43, 42, 42), realB = rgb8(128, 128, 127), realC = rgb8(102, 102, 102);
    const u32 dark = rgb8(5, 4, 4), grey = rgb8(34, 34, 34);
    drawReal({fillRecord(0, 0, 8, 32, realA), fillRecord(8, 0, 8, 32, realB), fillRecord(16, 0, 8, 32, realC)});
    ASSERT_TRUE(renderer.renderInBetween(
        {fillRecord(0, 0, 8, 32, dark), fillRecord(8, 0, 8, 32, grey), fillRecord(16, 0, 8, 32, grey)}, {}, 64, 32, 0,
        0));
    const Picture mid = read(true);
    // Picture columns 5, 21 and 37 are console columns 2, 10 and 18, one in each 8-wide strip.
    EXPECT_EQ(mid.at(5, 5) & 0xFFFFFF, realA);
    EXPECT_EQ(mid.at(21, 5) & 0xFFFFFF, realB);
    EXPECT_EQ(mid.at(37, 5) & 0xFFFFFF, grey);
}

// An empty in-between list over a full green real picture must leave the whole in-between picture
// green, corners included.
TEST_F(InBetweenPictures, RegionKeepsTwoPixelsAroundTheDisplayInsideThePicture) {
    drawReal({fillRecord(0, 0, 1024, 512, kGreen)});
    ASSERT_TRUE(renderer.renderInBetween({}, {}, 64, 32, 0, 0));
    Picture mid = read(true);
    EXPECT_EQ(mid.at(0, 0) & 0xFFFFFF, kGreen);
    EXPECT_EQ(mid.at(127, 63) & 0xFFFFFF, kGreen);

    // A display at x 40 (picture column 80): the region starts at 78.
    drawReal({fillRecord(0, 0, 1024, 512, kBlue)});
    // The display is 16 console pixels wide at x 40, which is picture columns 80 to 111; with two
    // pixels of margin the region is 78 to 113.
    ASSERT_TRUE(renderer.renderInBetween({}, {}, 16, 8, 40, 0));
    gpu.displayWidth = 64;
    mid = read(true);
    // Column 77 lies outside the region, so it keeps the green from the first pass instead of the
    // new blue.
    EXPECT_EQ(mid.at(77, 4) & 0xFFFFFF, kGreen);
    EXPECT_EQ(mid.at(78, 4) & 0xFFFFFF, kBlue);
    EXPECT_EQ(mid.at(80 + 32 + 1, 4) & 0xFFFFFF, kBlue);
    EXPECT_EQ(mid.at(80 + 32 + 2, 4) & 0xFFFFFF, kGreen);
}

// An upload record in the in-between list must not change the picture, and the pass must print no
// debug lines even with ZT2_GLDEBUG set.
TEST_F(InBetweenPictures, NoUploadAndNoDebugLinesInThePass) {
    drawReal({fillRecord(0, 0, 64, 32, kGreen)});
    GpuCmd upload = GpuCmd::blank(GpuCmdKind::kUpload);
    upload.rect = {0, 0, 8, 8};
    gpu.uploadPixels.assign(64, 0x7C00);
    // The variable is set before the pass so that any debug printing would be switched on and
    // captured.
    setenv("ZT2_GLDEBUG", "1", 1);
    testing::internal::CaptureStdout();
    const bool drawn = renderer.renderInBetween({upload, quadRecords(16, 0, 24, 8)[0]}, {}, 64, 32, 0, 0);
    const std::string printed = testing::internal::GetCapturedStdout();
    unsetenv("ZT2_GLDEBUG");
    ASSERT_TRUE(drawn);
    EXPECT_EQ(printed.find("[gl]"), std::string::npos) << printed;
    // Picture (4, 4) is console (2, 2), inside the 8x8 upload rectangle, so it must stay green
    // rather than take the 0x7C00 pixels.
    EXPECT_EQ(read(true).at(4, 4) & 0xFFFFFF, kGreen);
}

}  // namespace
