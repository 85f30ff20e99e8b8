// The function keys of a visible run, sent by xdotool to the focused window; the menu
// script's wait ends each run.
#include <gtest/gtest.h>

#include <filesystem>
#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <vector>

#include "tests/gpu/gpu_png.h"
#include "tests/support/program_copy.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using testsupport::runProgram;

class VisibleRun : public ::testing::Test {
protected:
    void SetUp() override { testsupport::copyProgramWithGame(folder); }
    // Starts the copy from "cwd" with `arguments`; once its window is shown and its loop runs,
    // each of `keys` (xdotool arguments) is sent after giving the window the focus again.
    testsupport::ProgramResult run(const std::string& arguments, const std::vector<std::string>& keys) {
        // A search walks every window of the display and ends with an error when one of them
        // goes meanwhile: it is tried again, for as long as the program runs, until it finds the
        // program's window. The session log's first "alive" line comes from the loop: keys sent
        // before it are lost.
        std::string script = "cd " + folder.str("cwd") + " && { " + folder.str("bin/Zorbo2") + " --no-lobby " + arguments +
                             " & pid=$!; w=; while kill -0 $pid 2>/dev/null; do "
                             "w=$(xdotool search --onlyvisible --pid $pid 2>/dev/null | head -n 1); "
                             "[ -n \"$w\" ] && break; sleep 0.1; done; "
                             "while kill -0 $pid 2>/dev/null; do grep -qs alive: " + folder.str("bin/zt2-session.log") +
                             " && break; sleep 0.1; done; ";
        for (const std::string& k : keys) script += "xdotool windowfocus --sync $w; xdotool " + k + "; ";
        script += "sleep 0.2; ";
        return runProgram(script + "wait $pid; }", folder.str("run"));
    }
    gputest::Picture picture(const std::string& name) {
        gputest::Picture p;
        EXPECT_TRUE(gputest::readPng(folder.str("cwd/" + name), p)) << name;
        return p;
    }
    testsupport::TempFolder folder{"zt-visible"};
};

// Key presses long enough for the loop's once-per-iteration check to see them, even when a
// loaded machine makes an iteration of the sanitised build take a good part of that.
std::vector<std::string> taps(std::initializer_list<const char*> keys) {
    std::vector<std::string> steps;
    for (const char* key : keys) {
        steps.push_back(std::string("keydown ") + key);
        steps.push_back("sleep 0.3");
        steps.push_back(std::string("keyup ") + key);
    }
    return steps;
}

// The highest screenshot number in the folder, -1 when none.
int lastShot(const fs::path& folder) {
    int last = -1;
    for (int n = 0; n < 1000; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "zt2_shot_%03d.png", n);
        if (fs::exists(folder / name)) last = n;
    }
    return last;
}

// Left edge of the white square on row 120, -1 when none.
int squareLeft(const gputest::Picture& p) {
    for (int x = 0; x < 320; ++x) {
        if (p.at(x, 120)[1] == 0xF8 && p.at(x, 120)[2] == 0xF8) return x;
    }
    return -1;
}

TEST_F(VisibleRun, SlotsScreenshotsFilterAndAHeldDirection) {
    std::ofstream(folder.path("cwd/zt2_shot_000.png")) << "first";
    std::ofstream(folder.path("cwd/zt2_shot_001.png")) << "second";
    // Shot, save to slot 1, slot 2, save, slot 3, load the empty slot, filter 2 -> 0; then
    // RIGHT held for a while and another shot.
    std::vector<std::string> keys = taps({"F12", "F5", "F6", "F5", "F6", "F9", "F1"});
    for (const char* step : {"keydown Right", "sleep 1", "keyup Right"}) keys.push_back(step);
    for (const std::string& step : taps({"F12"})) keys.push_back(step);
    const auto r = run("--scale 1 --menu-script wait:1800,exit", keys);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(fs::exists(folder.path("bin/states/slot1.zt2state")));
    EXPECT_TRUE(fs::exists(folder.path("bin/states/slot2.zt2state")));
    EXPECT_FALSE(fs::exists(folder.path("bin/states/slot3.zt2state")));
    EXPECT_NE(r.err.find("load state: no saved state at "), std::string::npos) << r.err;
    EXPECT_EQ(testsupport::slurp(folder.str("cwd/zt2_shot_000.png")), "first");
    EXPECT_EQ(testsupport::slurp(folder.str("cwd/zt2_shot_001.png")), "second");
    EXPECT_NE(testsupport::slurp(folder.str("bin/zt2.cfg")).find("filter = 0\n"), std::string::npos);

    // The software picture buffer: 1024 x 512, the display area top left; the square moved.
    // F12 writes a picture at every check while held: the first is 002, the last one the
    // picture after RIGHT was held.
    const int last = lastShot(folder.path("cwd"));
    ASSERT_GE(last, 3);
    char name[32];
    std::snprintf(name, sizeof name, "zt2_shot_%03d.png", last);
    const gputest::Picture before = picture("zt2_shot_002.png"), after = picture(name);
    ASSERT_EQ(before.width, 1024);
    ASSERT_EQ(before.height, 512);
    EXPECT_EQ(squareLeft(before), 16);
    EXPECT_GT(squareLeft(after), 16);
    EXPECT_EQ(before.at(400, 300)[0], 0) << "black outside the display area";
}

TEST_F(VisibleRun, ScreenshotOfTheOpenGlPictureIsTheRenderersDisplayArea) {
    const auto r = run("--scale 2 --menu-script wait:900,exit", taps({"F12"}));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const gputest::Picture p = picture("zt2_shot_000.png");
    ASSERT_EQ(p.width, 640);
    ASSERT_EQ(p.height, 480);
    EXPECT_EQ(p.at(10, 10)[2] & 0xF8, 0x98) << "the game's background, not black";
}

}  // namespace
