// The game program on the online test game with the test ghost: the ghost is a character of
// the game, named above its head.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "tests/app_program/label_pixels.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

class OnlineGameProgram : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(folder.path("cwd"));
        fs::copy_file(std::string(ZT_BUILD_DIR) + "/Zorbo2", folder.str("cwd/Zorbo2"));
    }
    // The copy with the test ghost and `arguments` (which name the game folder).
    testsupport::ProgramResult run(const std::string& arguments) {
        return testsupport::runProgram(
            "cd " + folder.str("cwd") + " && ZT2_MPDEBUG=1 ./Zorbo2 " + arguments + " --fake-player",
            folder.str("run"));
    }
    const std::string game = ZT_BUILD_DIR "/test-game-online/data";
    testsupport::TempFolder folder{"zt-online-game"};
};

TEST_F(OnlineGameProgram, GhostCaptureShowsTheGhostWithItsLabel) {
    const auto run = this->run("--hidden --game " + game + " --scale 2 --capture 900:g.png");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("online play: test ghost\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(": puppet 80100200 for player 1 \"GHOST\" at (262144,0,1851392) fgrp +100\n"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("captured frame 900 to g.png (640x480)"), std::string::npos) << run.out;

    gputest::Picture picture;
    ASSERT_TRUE(gputest::readPng(folder.str("cwd/g.png"), picture));
    const labeltest::Box label = labeltest::boxOf(picture, labeltest::isLabelGreen);
    ASSERT_GT(label.count, 30) << "the label's letters in the player colour of slot 1";
    // The ghost stands right of the player (who is at the centre) and its label is above it.
    EXPECT_GT(label.left, picture.width / 2);
    const labeltest::Box below = labeltest::boxOf(picture, labeltest::isFigure, label.left, label.bottom,
                                                  label.right + 1, picture.height);
    EXPECT_GT(below.count, 200) << "the ghost's figure under its label";
    EXPECT_LT(below.top - label.bottom, 20);
}

// The ghost's puppet is made 40 updates after the level opens at frame 60: the capture waits for
// it, not for the ghost's state, which is there from the level's first frame.
TEST_F(OnlineGameProgram, CaptureAfterPuppetCountsFromThePuppet) {
    const auto run = this->run(game + " --hidden --capture-after-puppet 60 --capture 10:a.png");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const size_t made = run.out.find("[mp] frame 100: puppet 80100200 for player 1 \"GHOST\"");
    ASSERT_NE(made, std::string::npos) << run.out;
    const size_t at = run.out.find("captured frame ");
    ASSERT_NE(at, std::string::npos) << run.out;
    const unsigned long long frame = std::stoull(run.out.substr(at + 15));
    EXPECT_GE(frame, 160u);
    EXPECT_LT(frame, 175u) << "an iteration may run a few frames";
}

}  // namespace
