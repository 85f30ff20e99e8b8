// The renderer's native-world steps with the real level mesh: claimed triangles drawn as their
// level polygons, the extra triangles before them, claims without a polygon dropped.
#include <gtest/gtest.h>

#include "render/gl_renderer.h"
#include "render/native_world.h"
#include "tests/support/gl_context.h"
#include "tests/support/level_writer.h"

using namespace testsupport;

namespace {

// A 1000 x 1000 green quad 1000 units ahead: the view centre (256, 120) lies in it.
Bytes quadLevel() {
    // The origin z is 1008 and the corners ±32 become ±512 after scaling by 16.
    SectionSpec s;
    s.origin[2] = 1008;
    s.vertices = {{-32, -32, 0, 0}, {32, -32, 0, 0}, {32, 32, 0, 0}, {-32, 32, 0, 0}};
    s.quads = {{{0, 1, 2, 3}, 0, false}};
    s.colours = {0x008000};
    return levelFile({entryPage({worldSection(s)})});
}

// A red triangle spanning x 200–320 and y 80–200, with the drawing area covering the whole
// 1024×512 frame. claimId -2 gives an unclaimed command with id -1. Any other value, including -1,
// gives a claimed command carrying that id.
psx::GpuCmd gameTriangle(i32 claimId) {
    psx::GpuCmd cmd = psx::GpuCmd::blank(psx::GpuCmdKind::kTriangle);
    const float xs[3] = {200, 320, 200}, ys[3] = {80, 80, 200};
    for (int i = 0; i < 3; ++i) {
        cmd.x[i] = xs[i];
        cmd.y[i] = ys[i];
        for (int c = 0; c < 3; ++c) cmd.color[i][c] = c == 0 ? 255 : 0;
    }
    cmd.drawArea[2] = 1023;
    cmd.drawArea[3] = 511;
    cmd.claimed = claimId != -2;
    cmd.claimId = claimId == -2 ? -1 : claimId;
    return cmd;
}

}  // namespace

TEST(NativeWorldRenderer, ClaimedTrianglesShowTheLevel) {
    if (!glContextReady()) GTEST_SKIP() << "no OpenGL context";
    NativeWorld world;
    ASSERT_TRUE(world.build(quadLevel(), 1));
    GlRenderer renderer;
    ASSERT_TRUE(renderer.init(1));
    // The renderer draws level polygons only through this pointer and with a valid realCamera, and
    // world must outlive the renderer's use of it.
    renderer.nativeWorld = &world;
    renderer.realCamera.valid = true;
    struct Case {
        const char* name;
        i32 claimId;  // -2: not claimed
        bool commit;
        int red, green;
    };
    const Case cases[] = {
        {"the game's own triangle", -2, false, 255, 0},
        {"claimed: the level polygon", 0, false, 0, 128},
        {"claimed without a polygon: dropped", -1, false, 0, 0},
        {"dropped, the extra triangles fill in", -1, true, 0, 128},
        {"an id of no polygon is skipped", 99, false, 0, 0},
    };
    const float camera[3] = {0, 0, 0};
    for (const Case& c : cases) {
        // lastDrawn is zeroed so that no earlier case's stamps affect the commit. A picture number
        // of 5 with far 60000 keeps the quad in range whenever commit is set.
        world.lastDrawn.assign(world.lastDrawn.size(), 0);
        world.commitFrame(5, c.commit, camera, 60000);
        psx::Gpu gpu;
        // The fill clears the whole frame to black, so any colour seen afterwards comes from the
        // triangles.
        gpu.drawList.push_back(psx::GpuCmd::blank(psx::GpuCmdKind::kFill));
        gpu.drawList.back().rect = {0, 0, 1023, 511};
        gpu.drawList.back().rectColor = 0;
        gpu.drawList.push_back(gameTriangle(c.claimId));
        // Shifted by (-190, -75), this triangle covers (20, 20), which must read pure red in every
        // case. That proves the game's later draws still land after the level's.
        psx::GpuCmd after = gameTriangle(-2);  // the game draws on after the level's draws
        for (int i = 0; i < 3; ++i) {
            after.x[i] -= 190;
            after.y[i] -= 75;
        }
        gpu.drawList.push_back(after);
        renderer.renderFrame(gpu);
        std::vector<u32> pixels;
        int width = 0, height = 0;
        renderer.readPixels(gpu, pixels, width, height, false);
        ASSERT_EQ(width, 320);
        // The read-back is 320 wide, and pixel (240, 110) lies inside the claimed triangle. Red is
        // the low byte and green the next.
        const u32 pixel = pixels[static_cast<std::size_t>(110) * width + 240];
        EXPECT_NEAR(static_cast<int>(pixel & 0xFF), c.red, 2) << c.name;
        EXPECT_NEAR(static_cast<int>(pixel >> 8 & 0xFF), c.green, 2) << c.name;
        const u32 later = pixels[static_cast<std::size_t>(20) * width + 20];
        EXPECT_EQ(later & 0xFFFFFF, 0x0000FFu) << c.name;
        EXPECT_EQ(glErrors(), 0u) << c.name;
    }
}

TEST(NativeWorldRenderer, PartSwitchLeavesOneDrawOut) {
    if (!glContextReady()) GTEST_SKIP() << "no OpenGL context";
    struct Case {
        const char* part;
        i32 claimId;
        bool commit;
        int green;
    };
    const Case cases[] = {
        {"1", -1, true, 0},   // no extra triangles
        {"1", 0, false, 128},
        {"2", 0, false, 0},   // no claimed polygons: the game's triangle stays hidden
        {"2", -1, true, 128},
    };
    const float camera[3] = {0, 0, 0};
    for (const Case& c : cases) {
        // The variable exists only while the constructor runs and is removed before build, so its
        // effect here comes from construction.
        setenv("ZT2_NWPART", c.part, 1);
        NativeWorld world;
        unsetenv("ZT2_NWPART");
        // Part 1 draws claimed polygons but no extra triangles. Part 2 draws only the extra
        // triangles, so a claimed triangle stays hidden.
        ASSERT_TRUE(world.build(quadLevel(), 1));
        GlRenderer renderer;
        ASSERT_TRUE(renderer.init(1));
        renderer.nativeWorld = &world;
        renderer.realCamera.valid = true;
        world.commitFrame(5, c.commit, camera, 60000);
        psx::Gpu gpu;
        gpu.drawList.push_back(gameTriangle(c.claimId));
        renderer.renderFrame(gpu);
        std::vector<u32> pixels;
        int width = 0, height = 0;
        renderer.readPixels(gpu, pixels, width, height, false);
        ASSERT_EQ(width, 320);
        const u32 pixel = pixels[static_cast<std::size_t>(110) * width + 240];
        EXPECT_NEAR(static_cast<int>(pixel >> 8 & 0xFF), c.green, 2) << c.part << " " << c.claimId;
        EXPECT_NEAR(static_cast<int>(pixel & 0xFF), 0, 2) << c.part << " " << c.claimId;
    }
}
