// The kit drawn by OpenGL into a 640 x 480 picture and read back (needs a display: Xvfb).
#include "tests/support/gl_canvas.h"
#include "ui/ui_renderer.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Canvas = testsupport::GlCanvas;

// Compares the three colour channels one at a time, each within `tolerance`, so a failure names
// the channel that is off.
void expectNear(std::array<int, 3> got, std::array<int, 3> want, int tolerance) {
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], tolerance) << "component " << i;
}

class UiKitGl : public testing::Test {
protected:
    void SetUp() override {
        // Skips every test of this fixture, and of UiKitBroken, which derives from it, when no
        // OpenGL 3.3 context can be made.
        if (!testsupport::glContextReady()) GTEST_SKIP() << "no OpenGL 3.3 context (run under Xvfb)";
    }
};

TEST_F(UiKitGl, BackgroundRivetHeadIsExact) {
    Canvas canvas;
    ASSERT_TRUE(canvas.complete());
    UiRenderer ui;
    ASSERT_TRUE(ui.init());
    ui.drawBackground(0.0);
    ui.flush();
    // After flush the vertex batch is empty, so the drawn background leaves no vertices queued.
    EXPECT_EQ(ui.vertexCount(), 0u);
    const std::array<int, 3> rivet{40, 22, 8};
    // Two rivet heads at the same x, 15 pixels from the top and from the bottom of the 480-pixel
    // picture. Both must match exactly, not within a tolerance.
    EXPECT_EQ(canvas.at(28, 15), rivet);
    EXPECT_EQ(canvas.at(28, 465), rivet);
    EXPECT_EQ(testsupport::glErrors(), 0u);
}

TEST_F(UiKitGl, SelectedMenuRowPointerAndBody) {
    Canvas canvas;
    UiRenderer ui;
    ASSERT_TRUE(ui.init());
    const float x = 130, y = 200, w = 380, h = 40;
    ui.drawMenuRow(x, y, w, h, true);
    ui.drawMenuRow(x, 300, w, h, false);
    ui.flush();
    // mid = 200 + 40 / 2 = 220, the selected row's centre line. 0.45 * 380 = 171, so the body
    // samples are taken at x = 301.
    const int mid = static_cast<int>(y + h / 2);
    EXPECT_EQ(canvas.at(107, mid), (std::array<int, 3>{255, 120, 20}));
    EXPECT_EQ(canvas.at(101, mid), (std::array<int, 3>{255, 198, 40}));
    expectNear(canvas.at(static_cast<int>(x + 0.45f * w), mid), {182, 108, 30}, 3);
    expectNear(canvas.at(static_cast<int>(x + 0.45f * w), 320), {97, 58, 23}, 3);
    // The unselected row at y = 300 has no pointer: x = 107 on its centre line, 320, stays black.
    EXPECT_EQ(canvas.at(107, 320), (std::array<int, 3>{0, 0, 0}));
    EXPECT_EQ(canvas.at(static_cast<int>(x) - 2, mid), (std::array<int, 3>{20, 10, 4}));
}

TEST_F(UiKitGl, TextCoversPixelsInItsColour) {
    Canvas canvas;
    UiRenderer ui;
    ASSERT_TRUE(ui.init());
    ui.drawTextSolid("I", 300, 200, 64, kUiCream, false);
    ui.flush();
    // The stem of an I at mid-height: x from the glyph's own box.
    const UiGlyph& g = ui.glyphRecords()['I' - 32];
    // Starts at the pen position 300, adds the glyph's x offset rounded to the nearest pixel, then
    // half the glyph's width, to land on the stem.
    const int centre = 300 + static_cast<int>(std::floor(g.xoff + 0.5f)) + (g.x1 - g.x0) / 2;
    expectNear(canvas.at(centre, 225), {246, 244, 236}, 3);
    EXPECT_EQ(canvas.at(290, 225), (std::array<int, 3>{0, 0, 0}));
}

TEST_F(UiKitGl, EmptyFlushLeavesTheState) {
    UiRenderer ui;
    ASSERT_TRUE(ui.init());
    glDisable(GL_BLEND);
    glUseProgram(0);
    // A flush with nothing queued binds no program, so program 0 stays current. After real drawing
    // the kit's program is left bound, and blending stays disabled as the test set it.
    ui.flush();
    GLint program = -1;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    EXPECT_EQ(program, 0);
    ui.drawBoxSolid(0, 0, 1, 1, kUiRed, 1);
    ui.flush();
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    EXPECT_NE(program, 0);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
}

struct BrokenCase {
    const char* name;
    const char* vertex;
    const char* fragment;
};

const char* const kGoodFragment =
    "#version 330 core\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n";

// Combines the skip-on-no-context fixture with the parameter, so each broken shader case is
// skipped when no context exists.
class UiKitBroken : public UiKitGl, public testing::WithParamInterface<BrokenCase> {};

TEST_P(UiKitBroken, InitFailsWithTheShaderMessage) {
    UiRenderer ui;
    // init's error text goes to stderr, so it is captured here to check for the prefix.
    testing::internal::CaptureStderr();
    const bool ok = ui.init(GetParam().vertex, GetParam().fragment);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(ok);
    EXPECT_NE(err.find("lobby shader error: "), std::string::npos) << err;
}

INSTANTIATE_TEST_SUITE_P(
    Shaders, UiKitBroken,
    testing::Values(BrokenCase{"VertexDoesNotCompile", "#version 330 core\nvoid main() { nonsense; }\n", kGoodFragment},
                    BrokenCase{"FragmentDoesNotCompile", "#version 330 core\nvoid main() { gl_Position = vec4(0.0); }\n",
                               "#version 330 core\nvoid main( {\n"},
                    BrokenCase{"DoesNotLink", "#version 330 core\nvoid helper() {}\n", kGoodFragment}),
    [](const testing::TestParamInfo<BrokenCase>& info) { return std::string(info.param.name); });

}  // namespace
