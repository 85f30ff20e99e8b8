// GlRenderer set-up: scale clamp, shader failures, picture read-back, prop texture retries.
#include <gtest/gtest.h>

#include <map>

#include "render/gl_renderer.h"
#include "tests/render/render_support.h"
#include "tests/support/gl_context.h"

namespace {

// Each test needs a live OpenGL 3.3 context. SetUp discards the error count found before the test,
// so TearDown's zero check covers only the test's own GL calls.
class RendererInit : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(testsupport::glContextReady()) << "no OpenGL 3.3 context (is DISPLAY set?)";
        testsupport::glErrors();
    }
    void TearDown() override { EXPECT_EQ(testsupport::glErrors(), 0u); }
};

// A request below 1 becomes 1 and a request above 8 becomes 8. The picture texture must then be
// 1024x512 VRAM pixels times that scale, for example 8192x4096 for a request of 12.
TEST_F(RendererInit, ScaleIsClampedToOneToEight) {
    const struct {
        int asked;
        int scale;
    } cases[] = {{0, 1}, {1, 1}, {12, 8}};
    for (const auto& c : cases) {
        GlRenderer renderer;
        ASSERT_TRUE(renderer.init(c.asked)) << c.asked;
        EXPECT_EQ(renderer.scale, c.scale) << c.asked;
        int width = 0, height = 0;
        // The texture is bound only to query its level-0 size, then unbound so that no GL binding
        // leaks into the next case.
        glBindTexture(GL_TEXTURE_2D, renderer.pictureTexture);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
        glBindTexture(GL_TEXTURE_2D, 0);
        EXPECT_EQ(width, 1024 * c.scale);
        EXPECT_EQ(height, 512 * c.scale);
    }
}

// Each case breaks one shader source before init. init must return false and print the shader log
// prefixed "shader error: " on stderr.
TEST_F(RendererInit, BrokenShaderFailsInitWithTheLog) {
    const struct {
        const char* name;
        // The captureless lambdas in the table convert to this plain function pointer.
        void (*breakIt)(GlShaderSources&);
    } cases[] = {
        {"polygon fragment does not compile", [](GlShaderSources& s) { s.polygonFragment = "#version 330 core\nnot glsl"; }},
        {"upload vertex does not compile", [](GlShaderSources& s) { s.quadVertex = "#version 330 core\nvoid main() { x; }"; }},
        {"program does not link",
         [](GlShaderSources& s) { s.uploadFragment = "#version 330 core\nout vec4 o;\nvoid helper();\nvoid main() { helper(); o = vec4(1); }"; }},
    };
    for (const auto& c : cases) {
        GlRenderer renderer;
        // Sources are changed before init because init compiles them.
        c.breakIt(renderer.sources);
        ::testing::internal::CaptureStderr();
        // Scale 4 is within range, so the failure can come only from the broken shader.
        EXPECT_FALSE(renderer.init(4)) << c.name;
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find("shader error: "), std::string::npos) << c.name;
    }
}

}  // namespace

namespace {

using rendertest::fillRecord;
using rendertest::rgb8;

class RendererReadBack : public rendertest::GlTest {};

// At scale 3 the 320x240 display reads back as 960x720, with row 0 holding the top display line. A
// red 16x1 fill at the top therefore covers 48 columns of three rows.
TEST_F(RendererReadBack, DisplayAreaAtScaleThreeTopLineFirst) {
    psx::Gpu gpu;
    GlRenderer renderer;
    ASSERT_TRUE(renderer.init(3));
    gpu.drawList = {fillRecord(0, 0, 320, 240, rgb8(0, 0, 255)), fillRecord(0, 0, 16, 1, rgb8(255, 0, 0)),
                    fillRecord(0, 239, 16, 1, rgb8(0, 255, 0))};
    renderer.renderFrame(gpu);
    const rendertest::Picture picture = rendertest::displayPicture(renderer, gpu);
    const std::vector<u32>& out = picture.pixels;
    const int width = picture.width, height = picture.height;
    ASSERT_EQ(width, 960);
    ASSERT_EQ(height, 720);
    ASSERT_EQ(out.size(), 960u * 720u);
    // Every pixel read back must be fully opaque.
    for (u32 pixel : out) ASSERT_EQ(pixel >> 24, 0xFFu);
    // Packed values carry red in the low byte and alpha in the high byte, so 0xFF0000FF is red and
    // 0xFFFF0000 is blue.
    EXPECT_EQ(out[0], 0xFF0000FFu);                  // red: top display line
    EXPECT_EQ(out[2 * 960 + 47], 0xFF0000FFu);       // three picture rows, 48 columns
    EXPECT_EQ(out[3 * 960], 0xFFFF0000u);            // then the blue background
    EXPECT_EQ(out[717 * 960], 0xFF00FF00u);          // green: bottom display line
    EXPECT_EQ(out[719 * 960 + 48], 0xFFFF0000u);
}

// The display starts 24 columns and 12 rows from the VRAM edge. At scale 2 only a 48x24 corner
// holds white, and the rest of the 640x480 read-back must be opaque black.
TEST_F(RendererReadBack, PastThePictureEdgeIsOpaqueBlack) {
    psx::Gpu gpu;
    GlRenderer renderer;
    ASSERT_TRUE(renderer.init(2));
    gpu.drawList = {fillRecord(0, 0, 1024, 512, rgb8(255, 255, 255))};
    gpu.displayX = 1000;
    gpu.displayY = 500;
    gpu.displayWidth = 320;
    gpu.displayHeight = 240;
    renderer.renderFrame(gpu);
    const rendertest::Picture picture = rendertest::displayPicture(renderer, gpu);
    const std::vector<u32>& out = picture.pixels;
    const int width = picture.width, height = picture.height;
    ASSERT_EQ(width, 640);
    ASSERT_EQ(height, 480);
    EXPECT_EQ(out[0], 0xFFFFFFFFu);
    EXPECT_EQ(out[23 * 640 + 47], 0xFFFFFFFFu);  // last picture column and row: (1023, 511)
    EXPECT_EQ(out[23 * 640 + 48], 0xFF000000u);
    EXPECT_EQ(out[24 * 640], 0xFF000000u);
    EXPECT_EQ(out.back(), 0xFF000000u);
}

// A label at scale 1 through the GPU's label list, against a hand-drawn picture.
TEST_F(RendererReadBack, LabelPicture) {
    psx::Gpu gpu;
    gpu.hostRenderer = true;
    GlRenderer renderer;
    ASSERT_TRUE(renderer.init(1));
    gpu.drawList = {fillRecord(0, 0, 64, 48, rgb8(0, 0, 248))};
    gpu.labels.push_back({"aB", 30.5f, 20.0f, rgb8(255, 255, 0), 10, 10});  // anchor (40.5, 30)
    gpu.flushLabels();
    gpu.displayWidth = 64;
    gpu.displayHeight = 48;
    renderer.renderFrame(gpu);
    const rendertest::Picture picture = rendertest::displayPicture(renderer, gpu);
    const std::vector<u32>& out = picture.pixels;
    const int width = picture.width;
    const std::vector<std::string> expected = {
        "~~~~~~~~~~~~~~~~~",  // row 19, columns 32..48
        "~kkkkkkkkkkkkkkk~",  // frame from (33, 20)
        "~k.............k~",
        "~k..###..####..k~",
        "~k.#...#.#...#.k~",
        "~k.#...#.#...#.k~",
        "~k.#####.####..k~",
        "~k.#...#.#...#.k~",
        "~k.#...#.#...#.k~",
        "~k.#...#.####..k~",
        "~k.............k~",
        "~kkkkkkkkkkkkkkk~",  // row 30: one line below the anchor
        "~~~~~~~~~~~~~~~~~",
    };
    // A pixel matching no legend entry shows as '?', which cannot appear in the expected grid.
    const std::map<char, u32> legend = {{'~', 0xFFF80000u}, {'k', 0xFF000000u}, {'.', 0xFF20182Cu}, {'#', 0xFF00FFFFu}};
    std::string actual;
    bool same = true;
    for (std::size_t row = 0; row < expected.size(); ++row) {
        for (std::size_t column = 0; column < expected[row].size(); ++column) {
            // The grid's top-left corner is picture pixel (32, 19).
            const u32 pixel = out[(19 + row) * static_cast<std::size_t>(width) + 32 + column];
            char shown = '?';
            for (const auto& [symbol, value] : legend) {
                if (value == pixel) shown = symbol;
            }
            // The loop keeps building the whole grid after a mismatch, so that the failure message
            // shows the full drawn picture.
            same = same && shown == expected[row][column];
            actual += shown;
        }
        actual += '\n';
    }
    EXPECT_TRUE(same) << actual;
}

}  // namespace
