// The native-world test game run by the game program: its red scenery replaced by the level's
// green polygons, the polygon it leaves out filled in.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <filesystem>
#include <fstream>

#include "tests/gpu/gpu_png.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

struct Colour {
    int r, g, b;
};

// Each test gets its own copy of the built test game in a temporary folder, so a test that
// overwrites a level file leaves the build tree and the other tests untouched.
class NativeWorldGame : public ::testing::Test {
protected:
    void SetUp() override {
        // Without an X display the tests skip instead of failing.
        if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display";
        fs::copy(std::string(ZT_BUILD_DIR) + "/test-game/native-world", folder.path("game"),
                 fs::copy_options::recursive);
    }

    // Runs the game to frame 120 and reads the picture's pixels at the centre and at 3/4 width.
    testsupport::ProgramResult run(const std::string& environment, Colour& centre, Colour& right) {
        const std::string picture = folder.str("nw.png");
        // Removing an earlier picture keeps a run that captures nothing from passing on a stale
        // file.
        fs::remove(picture);
        // The environment text goes in front of the command line, and an empty one runs the game
        // unchanged. The capture option names frame 120 and the picture path.
        const auto result = testsupport::runProgram(environment + " " + std::string(ZT_BUILD_DIR) + "/Zorbo2 " +
                                                        folder.str("game") + " --hidden --scale 2 --capture 120:" +
                                                        picture,
                                                    folder.str("run"));
        gputest::Picture image;
        // EXPECT rather than ASSERT, so the program's output is printed and the caller's checks
        // still run on whatever colours it has.
        EXPECT_TRUE(gputest::readPng(picture, image)) << result.out << result.err;
        // Pixels are read only at 640×480; otherwise centre and right keep the values the caller
        // zeroed.
        if (image.width == 640 && image.height == 480) {
            const auto at = [&](int x, int y) {
                const unsigned char* p = image.at(x, y);
                return Colour{p[0], p[1], p[2]};
            };
            centre = at(320, 240);
            // 320 is half of 640 and 480 is three quarters of it; row 240 is half of 480.
            right = at(480, 240);
        }
        return result;
    }

    static void expectColour(const Colour& c, Colour expected, const char* what) {
        // A tolerance of 2 per channel allows small differences in the rendered colour; what names
        // the sample in the failure message.
        EXPECT_NEAR(c.r, expected.r, 2) << what;
        EXPECT_NEAR(c.g, expected.g, 2) << what;
        EXPECT_NEAR(c.b, expected.b, 2) << what;
    }

    testsupport::TempFolder folder{"zt-native-world-game"};
};

}  // namespace

TEST_F(NativeWorldGame, LevelPolygonsReplaceTheSceneryAndFillTheGap) {
    Colour centre{}, right{};
    const auto result = run("ZT2_NATIVEWORLD=1 ZT2_NWLOG=1", centre, right);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // Exactly one such line: the section is built once for the whole run, not once per frame.
    EXPECT_EQ(testsupport::countOf(result.out, "[nw] section 0000003e: 16 triangles + 0 quads in the file, 16 polygons built"), 1u)
        << result.out;
    EXPECT_NE(result.out.find("100.0% found in the level; camera 1024 -512 2048 (game 1024 -512 2048)"),
              std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find("[nwpass] frame "), std::string::npos);
    EXPECT_EQ(result.out.find("failed 1"), std::string::npos) << result.out;
    expectColour(centre, {0, 128, 0}, "centre");
    // The sample at 3/4 width is black when the game draws alone (next test), so green here shows
    // the level polygon the game leaves out.
    expectColour(right, {0, 128, 0}, "left-out polygon");
}

TEST_F(NativeWorldGame, WithoutItTheGameDrawsItsOwn) {
    Colour centre{}, right{};
    run("", centre, right);
    expectColour(centre, {255, 0, 0}, "centre");
    expectColour(right, {0, 0, 0}, "left-out polygon");
}

TEST_F(NativeWorldGame, CorruptLevelFileLeavesTheGamesScenery) {
    // Truncating the level file and writing text into it makes reading it fail, so no section line
    // is logged and the game's own red scenery stays.
    std::ofstream(folder.path("game/S1/S000001E.KPX"), std::ios::binary | std::ios::trunc) << "not a level file";
    Colour centre{}, right{};
    const auto result = run("ZT2_NATIVEWORLD=1 ZT2_NWLOG=1", centre, right);
    EXPECT_EQ(result.out.find("[nw] section"), std::string::npos);
    expectColour(centre, {255, 0, 0}, "centre");
    expectColour(right, {0, 0, 0}, "left-out polygon");
}

TEST_F(NativeWorldGame, GteDumpCountsTheScenerysVertices) {
    const auto result = testsupport::runProgram("ZT2_GTEDUMP=30 ZT2_REGPC=80042420 " + std::string(ZT_BUILD_DIR) +
                                                    "/Zorbo2 " + folder.str("game") + " --hidden --scale 2",
                                                folder.str("run"));
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // 15 triangles a frame, collected from the frame before the dump frame on (more frames when
    // the last iteration ran several).
    unsigned long long count = 0, frame = 0;
    const std::size_t at = result.out.find("[gte] ");
    ASSERT_NE(at, std::string::npos) << result.out;
    ASSERT_EQ(std::sscanf(result.out.c_str() + at, "[gte] %llu vertices projected in frame %llu", &count, &frame), 2);
    EXPECT_EQ(frame, 30u);
    // Going by the comment above, 15 triangles make 45 vertices a frame. At least two frames give
    // at least 90, and whole frames keep the count a multiple of 45.
    EXPECT_GE(count, 90u);
    EXPECT_EQ(count % 45, 0u);
    EXPECT_NE(result.out.find("[gte] n=" + std::to_string(count) +
                              " pc=80042420 R=4096,0,0,0,4096,0,0,0,4096 T=0,0,0 H=256 ofs=160,120 "
                              "V x-768..832 y-576..512 z1024..1024"),
              std::string::npos)
        << result.out;
    // One register hit per three projected vertices, e.g. 90 vertices give 30 hits.
    EXPECT_NE(result.out.find("[regs] hits " + std::to_string(count / 3) + ":"), std::string::npos) << result.out;
}
