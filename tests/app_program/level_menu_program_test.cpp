// The level timer, the notices and the in-game menu through the game program: the level-run
// game with ZT2_RUNLOG, "--fake-request" and window pictures; menu scripts that rebind and
// save, quit, and open the bug report with a stand-in for the browser.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>

#include "tests/gpu/gpu_png.h"
#include "tests/support/program_copy.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

using Rgb = std::array<int, 3>;

// The picture's pixel at a point of the 640 x 480 canvas (the window is 4:3).
Rgb canvasPixel(const gputest::Picture& p, double x, double y) {
    const double scale = p.width / 640.0;
    const unsigned char* c = p.at(static_cast<int>(x * scale), static_cast<int>(y * scale));
    return {c[0], c[1], c[2]};
}

bool near(Rgb got, Rgb want) {
    for (int i = 0; i < 3; ++i) {
        if (std::abs(got[i] - want[i]) > 3) return false;
    }
    return true;
}

constexpr Rgb kYellow = {255, 226, 90};
constexpr Rgb kGreen = {130, 255, 150};

// The timer box's stripe: yellow left of the text, on the row through the box.
bool timerStripeShown(const gputest::Picture& p) {
    for (double x = 500; x < 632; x += 0.5) {
        if (near(canvasPixel(p, x, 45), kYellow)) return true;
    }
    return false;
}

class LevelMenuProgram : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::copyProgramWithFolder(folder, "testgames/level-run", "lr");
        fs::create_directories(folder.path("tools"));
    }
    // `environment` goes before the program ("NAME=value ...").
    testsupport::ProgramResult run(const std::string& arguments, const std::string& environment = "") {
        return testsupport::runProgram("cd " + folder.str("cwd") + " && env " + environment + " " +
                                           folder.str("bin/Zorbo2") + " ../bin/lr --hidden --no-lobby --scale 2 " +
                                           arguments,
                                       folder.str("run"));
    }
    gputest::Picture picture(const std::string& name) {
        gputest::Picture p;
        EXPECT_TRUE(gputest::readPng(folder.str("cwd/" + name), p)) << name;
        return p;
    }
    std::string records() { return testsupport::slurp(folder.str("bin/records.txt")); }
    testsupport::TempFolder folder{"zt-level-menu"};
};

TEST_F(LevelMenuProgram, RunIsTimedNoticedAndRecorded) {
    // The run ends at frame 80 and its notice shows for five seconds of the clock: the picture is
    // of the next frame, the first with the level's timer box, so that no loaded machine's slow
    // frames outlast the notice.
    const char* args = "--fake-request 80:2 --capture 81:shot.png --window-capture";
    const auto first = run(args, "ZT2_RUNLOG=1");
    ASSERT_EQ(first.exitCode, 0) << first.err;
    EXPECT_NE(first.out.find("[run] frame 20: level 1E opened (came from 02)\n"), std::string::npos) << first.out;
    EXPECT_NE(first.out.find("[run] frame 80: the game asks for level 02 (in 1E, from 02, clock running 1001 ms)\n"),
              std::string::npos)
        << first.out;
    EXPECT_NE(first.out.find("[run] finished level 1E in 1001 ms (new best)\n"), std::string::npos) << first.out;
    const std::string header =
        "# ZT2-Online records. level (hex), best ms, finished runs, attempts, last ms, date of the best. "
        "Edit at your own risk.\r\n";
    const std::string saved = records();
    ASSERT_EQ(saved.rfind(header, 0), 0u) << saved;
    EXPECT_TRUE(std::regex_match(saved.substr(header.size()),
                                 std::regex("R\t1E\t1001\t1\t1\t1001\t[0-9]{4}-[0-9]{2}-[0-9]{2}\r\n")))
        << saved;
    const auto shot = picture("shot.png");
    ASSERT_EQ(shot.width * 3, shot.height * 4);
    EXPECT_TRUE(near(canvasPixel(shot, 12, 78), kYellow));  // NEW BEST
    EXPECT_TRUE(timerStripeShown(shot));

    // The same time again: finished, not a new best; green.
    const auto second = run(args, "ZT2_RUNLOG=1");
    ASSERT_EQ(second.exitCode, 0) << second.err;
    EXPECT_NE(second.out.find("[run] finished level 1E in 1001 ms\n"), std::string::npos) << second.out;
    EXPECT_NE(records().find("R\t1E\t1001\t2\t2\t1001\t"), std::string::npos) << records();
    EXPECT_TRUE(near(canvasPixel(picture("shot.png"), 12, 78), kGreen));

    // With the timer option off there is no timer box.
    std::ofstream(folder.path("bin/zt2.cfg"), std::ios::app) << "timer = off\n";
    const auto quiet = run(args);
    ASSERT_EQ(quiet.exitCode, 0) << quiet.err;
    EXPECT_EQ(quiet.out.find("[run]"), std::string::npos);
    EXPECT_FALSE(timerStripeShown(picture("shot.png")));
}

TEST_F(LevelMenuProgram, DamagedRecordsFileIsKept) {
    const std::string bytes = "R\t02\t5000\t1\t1\t5000\t2024-01-01\r\nR\t1E\tquick\t1\t1\t1\t\r\n";
    std::ofstream(folder.path("bin/records.txt"), std::ios::binary) << bytes;
    const auto r = run("--fake-request 80:2 --capture 90:shot.png --window-capture", "ZT2_RUNLOG=1");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("records.txt line 2 is not a record"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("[run] finished level 1E in 1001 ms (new best)\n"), std::string::npos) << r.out;
    EXPECT_EQ(records(), bytes);
    EXPECT_NE(testsupport::slurp(folder.str("bin/zt2-session.log")).find("records.txt line 2 is not a record"),
              std::string::npos);
}

TEST_F(LevelMenuProgram, MenuScriptRebindsAndSaves) {
    // CONTROLS, JUMP's key becomes P, back to the game.
    const auto r = run(
        "--menu-at 30 --menu-script open,down,down,down,enter,down,down,down,down,enter,key:P,esc,esc,wait:5,exit");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err.find("unknown menu script step"), std::string::npos) << r.err;
    const std::string config = testsupport::slurp(folder.str("bin/zt2.cfg"));
    EXPECT_NE(config.find("key_cross = P\n"), std::string::npos) << config;
    EXPECT_NE(config.find("key_square = A\n"), std::string::npos) << config;
    const auto unknown = run("--menu-at 30 --menu-script open,jump,exit");
    EXPECT_NE(unknown.err.find("unknown menu script step: jump\n"), std::string::npos) << unknown.err;
}

TEST_F(LevelMenuProgram, QuitGameYesEndsTheRun) {
    const auto r = run("--menu-at 30 --menu-script open,up,enter,up,enter");
    EXPECT_EQ(r.exitCode, 0) << r.err;
}

TEST_F(LevelMenuProgram, ReportABugOpensTheBrowser) {
    const std::string standIn = folder.str("tools/xdg-open");
    std::ofstream(standIn) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> " << folder.str("opened.txt") << "\n";
    ::chmod(standIn.c_str(), 0755);
    const auto r = run("--menu-at 30 --menu-script open,down,down,down,down,enter,wait:5,exit",
                       "PATH=" + folder.str("tools") + ":/usr/bin:/bin");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string opened = testsupport::slurp(folder.str("opened.txt"));
    EXPECT_NE(opened.find("/issues/new?"), std::string::npos) << opened;
    EXPECT_NE(opened.find("Bug%20report"), std::string::npos) << opened;
}

// With no browser (xdg-open failing, or none at all) REPORT A BUG names the page and the files
// to attach: on standard error with the prepared address, and on the open menu in the
// description box.
TEST_F(LevelMenuProgram, ReportABugWithoutABrowserShowsThePageAndTheFiles) {
    const std::string failing = folder.str("tools/xdg-open");
    std::ofstream(failing) << "#!/bin/sh\nexit 3\n";
    ::chmod(failing.c_str(), 0755);
    fs::create_directories(folder.path("nobrowser"));
    for (const std::string& path : {folder.str("tools") + ":/usr/bin:/bin", folder.str("nobrowser")}) {
        SCOPED_TRACE(path);
        fs::remove(folder.path("cwd/menu.png"));
        const auto r = run("--menu-at 30 --menu-script open,down,down,down,down,enter,wait:5,shot:menu.png,exit",
                           "PATH=" + path + " ZT2_UPDATE_WEB=https://web.test/");
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_NE(r.err.find("cannot open the browser (xdg-open is missing or failed): report the bug at "
                             "https://web.test/zorbo2-port/zorbo2/issues/new and attach zt2-session.log from " +
                             folder.str("bin") + "\nthe page with the details filled in: "
                             "https://web.test/zorbo2-port/zorbo2/issues/new?title=Bug%20report&body=%2A%2AWhat"),
                  std::string::npos)
            << r.err;
        // The message's first line in red across the description box.
        const gputest::Picture shot = picture("menu.png");
        int red = 0;
        for (double y = 404; y < 418; y += 0.5) {
            for (double x = 70; x < 570; x += 1) red += near(canvasPixel(shot, x, y), {255, 120, 96}) ? 1 : 0;
        }
        EXPECT_GT(red, 60);
    }
}

}  // namespace
