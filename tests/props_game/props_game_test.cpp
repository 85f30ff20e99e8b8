// The props test game run by the game program: the crate model from the game's level file drawn
// as a yellow box over the game's blue wall, the player bouncing on it, and crates made, taken
// away and put back through the game's own routines.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/gpu/gpu_png.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using testsupport::countOf;

struct Colour {
    int r, g, b;
};

class PropsGame : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display";
        fs::create_directories(folder.path("bin"));
        fs::copy_file(std::string(ZT_BUILD_DIR) + "/Zorbo2", folder.path("bin/Zorbo2"));
        fs::copy(std::string(ZT_BUILD_DIR) + "/test-game/props", folder.path("game"), fs::copy_options::recursive);
    }

    // Runs the program's copy to the capture frame and reads the picture's
    // pixels at its centre, 80 to the right of it and near its top-left corner.
    testsupport::ProgramResult run(const std::string& environment, const std::string& options, int frame) {
        const std::string picture = folder.str("p.png");
        fs::remove(picture);
        const auto result = testsupport::runProgram(
            environment + " " + folder.str("bin/Zorbo2") + " " + folder.str("game") +
                " --hidden --scale 2 " + options + " --capture " + std::to_string(frame) + ":" + picture,
            folder.str("run"));
        gputest::Picture image;
        centre = beside = corner = Colour{-1, -1, -1};
        if (gputest::readPng(picture, image) && image.width == 640 && image.height == 480) {
            const auto at = [&](int x, int y) {
                const unsigned char* p = image.at(x, y);
                return Colour{p[0], p[1], p[2]};
            };
            centre = at(320, 240);
            beside = at(400, 240);
            corner = at(40, 40);
        }
        return result;
    }

    static void expectColour(const Colour& c, Colour expected, const char* what) {
        EXPECT_NEAR(c.r, expected.r, 8) << what;
        EXPECT_NEAR(c.g, expected.g, 8) << what;
        EXPECT_NEAR(c.b, expected.b, 8) << what;
    }

    testsupport::TempFolder folder{"zt-props-game"};
    Colour centre{}, beside{}, corner{};
};

const Colour kYellow{248, 248, 0}, kBlue{0, 0, 128};

}  // namespace

TEST_F(PropsGame, BoxIsDrawnAndBouncedOn) {
    fs::copy_file(folder.path("game/props.txt"), folder.path("bin/props.txt"));
    const auto result = run("ZT2_PROPS=1 ZT2_PROPLOG=1 ZT2_PROPTRACE=1 ZT2_PROPDROP=150", "", 300);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    const std::string& out = result.out;
    EXPECT_EQ(countOf(out, "props.txt:3: unknown word: lamp\n"), 1u) << out;
    EXPECT_EQ(countOf(out, "props.txt: 1 prop(s)\n"), 1u) << out;
    EXPECT_EQ(countOf(out, "props: the Bp10.V crate (Bp10.M, 12 polygons) read from the game's Mossy Hollow file\n"),
              1u)
        << out;
    EXPECT_EQ(countOf(out, "[prop] model bounds x -100..100  y 0..200  z -100..100 (game units), closed 1\n"), 1u)
        << out;
    EXPECT_NE(out.find("[prop] level 02: 1 prop(s)\n"), std::string::npos) << out;
    EXPECT_GE(countOf(out, ": bounce at 1166 312 471 (fell at "), 2u) << out;
    EXPECT_NE(out.find(": drawn (camera 1166 212 -529, h 256, known depths "), std::string::npos) << out;
    // The drop puts the player 350 above the top with no speed, once: one update later the game
    // has pulled it down by one step.
    EXPECT_EQ(countOf(out, " feet 1166 660 471 vel 0 -40000 0 "), 1u) << out;
    // The box's near face, 900 from the camera, reaches 100 * 256 / 900 = 28 pixels either side
    // of the game picture's centre: 57 in the capture at scale 2.
    expectColour(centre, kYellow, "the box");
    expectColour(beside, kBlue, "the wall beside it");
    expectColour(corner, kBlue, "the wall's corner");
}

TEST_F(PropsGame, WithoutThePropsTheWallStaysBare) {
    const auto result = run("ZT2_PROPLOG=1", "", 60);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out.find("props:"), std::string::npos) << result.out;
    EXPECT_EQ(result.out.find("[prop]"), std::string::npos) << result.out;
    expectColour(centre, kBlue, "the wall");
    expectColour(corner, kBlue, "the wall's corner");
}

TEST_F(PropsGame, CratesAreMadeNearThePlayerAndOldOnesTakenAway) {
    const auto result = run("ZT2_PROPS=1 ZT2_PROPLOG=1", "--poke 1:800FFFF0:3", 150);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    const std::string& out = result.out;
    EXPECT_EQ(countOf(out, "props: 3 crates of an older version taken away\n"), 1u) << out;
    EXPECT_EQ(countOf(out, ": made 3 (ok 1), "), 6u) << out;
    EXPECT_EQ(countOf(out, ": made 2 (ok 1), 20 live of 24 placed\n"), 1u) << out;
    // The game destroys the first crate made: the nearest placement, 3 (subtype 18), is gone and
    // one that was left out takes its place.
    EXPECT_EQ(countOf(out, "[crate] 3 (subtype 18) is gone\n"), 1u) << out;
    EXPECT_EQ(countOf(out, ": made 1 (ok 1), 20 live of 24 placed\n"), 1u) << out;
    EXPECT_EQ(countOf(out, "[crate] frame "), 8u) << out;
    EXPECT_EQ(out.find("failed"), std::string::npos) << out;
}

TEST_F(PropsGame, HungCreateRoutineIsCutShortAndTheGameGoesOn) {
    const auto result = run("ZT2_PROPS=1 ZT2_PROPLOG=1", "--poke 1:800FFFF0:2", 150);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    const std::string& out = result.out;
    // Every update tries the three nearest placements not yet gone: eight updates use up all 24.
    EXPECT_EQ(countOf(out, "props: making crates failed ("), 8u) << out;
    EXPECT_EQ(countOf(out, "); the game's memory was put back\n"), 8u) << out;
    EXPECT_EQ(countOf(out, ": made 3 (ok 0), 0 live of 24 placed\n"), 8u) << out;
    expectColour(corner, kBlue, "the game still draws");
}
