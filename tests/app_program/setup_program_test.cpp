// The setup screen of the game program driven by its script under Xvfb: its pages checked on
// their pictures, a first run that imports and starts the game, the file window through a
// fake zenity, and typed paths without one.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/gpu/gpu_png.h"
#include "tests/support/disc_fixtures.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using testsupport::runProgram;

// Canvas coordinates are multiplied by this factor to find window pixels: canvas x 130 becomes
// window x 195, and canvas y 216 becomes window y 324.
constexpr float kScale = 1.5f;  // 960 x 720 window over the 640 x 480 canvas

class SetupRun : public ::testing::Test {
protected:
    void SetUp() override {
        // Creating "home/Downloads" also creates "home". The file window test expects this folder
        // as zenity's starting place.
        for (const char* sub : {"bin", "cwd", "empty", "fakebin", "home/Downloads"}) fs::create_directories(folder.path(sub));
        // The program runs from this copy, so the game files it copies and its zt2.cfg end up
        // under "bin", where the tests look for them.
        fs::copy_file(std::string(ZT_BUILD_DIR) + "/Zorbo2", folder.path("bin/Zorbo2"));
        testsupport::makeGameFolder(folder.path("src"), "data");
        // A fatal failure here ends SetUp, and gtest then skips the test body, so no test runs
        // without a disc image.
        ASSERT_TRUE(testsupport::makeIso(folder.path("src"), folder.path("cwd/game.iso"), true));
        // The cue sheet names game.iso as its one track, so dropping or typing game.cue has to
        // reach the image through this file.
        testsupport::writeText(folder.path("cwd/game.cue"), "FILE \"game.iso\" BINARY\n  TRACK 01 MODE1/2048\n");
        // This file is 70000 bytes of the letter x and holds no disc at all. Dropping it must give
        // the NOT COPIED message.
        testsupport::writeText(folder.path("cwd/bad.iso"), std::string(70000, 'x'));
    }
    // Runs the program from "cwd" with PATH and HOME of the test's own.
    testsupport::ProgramResult run(const std::string& arguments, const std::string& path) {
        // The command is one shell line. It runs from "cwd" so that relative picture names land
        // there. PATH is only the given folder, so with "empty" no zenity can be found, and HOME
        // points the file window at the test's own home.
        return runProgram("cd " + folder.str("cwd") + " && env PATH=" + path +
                              " HOME=" + folder.str("home") + " " + folder.str("bin/Zorbo2") + " " + arguments,
                          folder.str("run"));
    }
    // A picture that cannot be read is a non-fatal failure tagged with its name. The empty Picture
    // it returns fails the size check in anyPixel, so the checks that use it fail instead of
    // crashing.
    gputest::Picture picture(const std::string& name) {
        gputest::Picture p;
        EXPECT_TRUE(gputest::readPng(folder.str("cwd/" + name), p)) << name;
        return p;
    }
    testsupport::TempFolder folder{"zt-setup-run"};
};

// Each of the three channels may differ by up to `tolerance`. With the default of 12, (250, 125,
// 20) is near (255, 120, 20), but (240, 120, 20) is not.
bool near(const unsigned char* p, int r, int g, int b, int tolerance = 12) {
    return std::abs(p[0] - r) <= tolerance && std::abs(p[1] - g) <= tolerance && std::abs(p[2] - b) <= tolerance;
}

// Whether any pixel of the canvas rectangle has about that colour.
bool anyPixel(const gputest::Picture& p, float x0, float y0, float x1, float y1, int r, int g, int b) {
    // Only the 960 x 720 window picture is searched. Any other size, including an empty picture
    // from a failed read, gives false instead of reading outside its pixels.
    if (p.width != 960 || p.height != 720) return false;
    // The rectangle is scaled and truncated, with the far edges left out. Canvas rows 208 to 224
    // become window rows 312 through 335.
    for (int y = static_cast<int>(y0 * kScale); y < static_cast<int>(y1 * kScale); ++y) {
        for (int x = static_cast<int>(x0 * kScale); x < static_cast<int>(x1 * kScale); ++x) {
            if (near(p.at(x, y), r, g, b)) return true;
        }
    }
    return false;
}

// The selection pointer in front of a row whose vertical middle is `middle` (canvas).
bool pointerAt(const gputest::Picture& p, float rowX, float middle) {
    // The box is 4 x 2 canvas pixels, 22 to 18 left of the row. For rowX 130 and middle 216 it
    // covers canvas x 108 to 112 and y 215 to 217, which is window x 162 to 167 and y 322 to 325.
    return anyPixel(p, rowX - 22, middle - 1, rowX - 18, middle + 1, 255, 120, 20);
}

// The script takes a shot of the first page, moves down, and takes a second shot. Enter then picks
// the row, bad.iso is dropped and fails, and a third shot is taken. Esc follows, game.cue is
// dropped and imported, a fourth shot is taken, and the run exits.
TEST_F(SetupRun, PagesCheckedOnTheirPictures) {
    // The file in data-pal makes the program treat that release as already installed, so INSTALLED
    // has to appear on the row at canvas y 216 and not on the row at 270.
    fs::create_directories(folder.path("bin/data-pal"));
    testsupport::writeText(folder.path("bin/data-pal/KBNE_735.08"), "installed");
    const auto r = run("--setup-only --hidden --setup-shot s --setup-script "
                       "shot,down,shot,enter,drop:bad.iso,wait:60,shot,esc,drop:game.cue,wait:200,shot,exit",
                       folder.str("empty"));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Shots are numbered in the order they are taken, so s_0 to s_3 match the four "shot" steps.
    EXPECT_EQ(r.out, "setup picture saved to s_0.png\nsetup picture saved to s_1.png\n"
                     "setup picture saved to s_2.png\nsetup picture saved to s_3.png\n");

    const auto first = picture("s_0.png");
    EXPECT_TRUE(pointerAt(first, 130, 216));
    EXPECT_FALSE(pointerAt(first, 130, 270));
    EXPECT_TRUE(anyPixel(first, 400, 208, 494, 224, 130, 255, 150)) << "INSTALLED on the European row";
    EXPECT_FALSE(anyPixel(first, 400, 262, 494, 278, 130, 255, 150));
    const auto second = picture("s_1.png");
    EXPECT_FALSE(pointerAt(second, 130, 216));
    EXPECT_TRUE(pointerAt(second, 130, 270));

    const auto failed = picture("s_2.png");
    EXPECT_TRUE(anyPixel(failed, 40, 160, 600, 184, 255, 120, 96)) << "red NOT COPIED message";
    // The same area of the first page has no red, so the red in s_2 can only come from the failed
    // drop.
    EXPECT_FALSE(anyPixel(first, 40, 160, 600, 184, 255, 120, 96));

    const auto ready = picture("s_3.png");
    // The ready page puts the pointer before the button at canvas (190, 360), and its red message
    // area is clear again.
    EXPECT_TRUE(pointerAt(ready, 190, 360)) << "the CONTINUE button";
    EXPECT_FALSE(anyPixel(ready, 40, 160, 600, 184, 255, 120, 96));

    // The import copies the disc's files into bin/data byte for byte.
    EXPECT_EQ(testsupport::readBytes(folder.path("bin/data/S0/BIG.BIN")), testsupport::readBytes(folder.path("src/S0/BIG.BIN")));
    const std::string config = testsupport::slurp(folder.str("bin/zt2.cfg"));
    EXPECT_NE(config.find("game = data\n"), std::string::npos) << config;
    // The config names the region ntsc, although data-pal is also present.
    EXPECT_NE(config.find("region = ntsc\n"), std::string::npos) << "both releases present after --setup" << config;
}

// Only one shot is taken, at the end, so the ready page is s_0. The game's KBNA_468.21 file has to
// be in bin/data afterwards.
TEST_F(SetupRun, TheReadyShotOfAnUnattendedSetup) {
    const auto r = run("--setup-only --hidden --setup-script down,enter,drop:game.cue,wait:200,shot --setup-shot s",
                       folder.str("empty"));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "setup picture saved to s_0.png\n");
    EXPECT_TRUE(pointerAt(picture("s_0.png"), 190, 360));
    EXPECT_TRUE(fs::exists(folder.path("bin/data/KBNA_468.21")));
}

TEST_F(SetupRun, APictureThatCannotBeWrittenIsNotReportedAsSaved) {
    // "nodir" does not exist under "cwd", so the PNG cannot be written.
    const auto r = run("--setup-only --hidden --setup-script shot --setup-shot nodir/s", folder.str("empty"));
    // A picture that cannot be written does not end the run with an error code. It shows only as
    // the message on standard error and as empty standard output.
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("setup picture could not be written: "), std::string::npos) << r.err;
    // No import step was in the script, so no data folder may appear.
    EXPECT_FALSE(fs::exists(folder.path("bin/data")));
}

TEST_F(SetupRun, AFirstRunImportsAndStartsTheGame) {
    // Without --setup-only, the second enter, on the ready page, goes on into the game. The
    // capture at frame 60 then proves the game ran.
    const auto r = run("--setup-script down,enter,drop:game.cue,wait:200,enter,exit --capture 60:c.png", folder.str("empty"));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(fs::exists(folder.path("cwd/c.png")));
    EXPECT_TRUE(fs::exists(folder.path("bin/data/S1/EMPTY.BIN")));
    EXPECT_NE(testsupport::slurp(folder.str("bin/zt2.cfg")).find("game = data"), std::string::npos);
}

TEST_F(SetupRun, AScreenThatCannotOpenEndsWithTheWindowSystemError) {
    // No display: the screen cannot open, which is not the player leaving it.
    for (const char* options : {"", "--setup-only"}) {
        SCOPED_TRACE(options);
        // `env -u` removes both display variables, so the window system cannot start.
        const auto r = runProgram("cd " + folder.str("cwd") + " && env -u DISPLAY -u WAYLAND_DISPLAY PATH=" +
                                      folder.str("empty") + " " + folder.str("bin/Zorbo2") + " " + options,
                                  folder.str("run"));
        // Leaving the setup screen and failing to open it have to be told apart: this case must
        // exit with 1 and print the window system message.
        EXPECT_EQ(r.exitCode, 1) << r.err;
        EXPECT_NE(r.err.find("cannot initialise the window system\n"), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(folder.path("bin/data")));
    }
}

TEST_F(SetupRun, TypedPathWithoutAFileWindow) {
    // With PATH "empty" there is no file window to open. The absolute path is typed and confirmed
    // with enter instead.
    const auto r = run("--setup-only --hidden --setup-script down,enter,type:" + folder.str("cwd/game.cue") +
                           ",enter,wait:200,shot --setup-shot t",
                       folder.str("empty"));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(pointerAt(picture("t_0.png"), 190, 360));
    EXPECT_TRUE(fs::exists(folder.path("bin/data/KBNA_468.21")));
}

TEST_F(SetupRun, TheFileWindowIsStartedWithoutAShell) {
    // A file name no shell may see: quotes, a command substitution and a semicolon; "pwn"
    // on PATH would leave its mark if a shell ever read it.
    const std::string hostile = "we \"ird\" $(pwn); pwn `pwn` x.cue";
    // The "pwn" script creates the file "pwned" when it runs. If that file appears afterwards,
    // something read the name through a shell.
    testsupport::writeText(folder.path("fakebin/pwn"), "#!/bin/sh\n: > '" + folder.str("pwned") + "'\n");
    // owner_all makes the script executable, so PATH lookup can run it.
    fs::permissions(folder.path("fakebin/pwn"), fs::perms::owner_all);
    testsupport::writeText(folder.path("cwd") / hostile, "FILE \"game.iso\" BINARY\n");
    testsupport::writeText(folder.path("answer.txt"), folder.str("cwd/" + hostile) + "\n");
    const std::string zenity = folder.str("fakebin/zenity");
    const auto makeZenity = [&](int exitCode) {
        testsupport::writeText(zenity, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + folder.str("args.txt") +
                                           "'\nIFS= read -r answer < '" + folder.str("answer.txt") +
                                           "'\nprintf '%s\\n' \"$answer\"\nexit " + std::to_string(exitCode) + "\n");
        fs::permissions(zenity, fs::perms::owner_all);
    };
    // Exit code 0 stands for a file being chosen.
    makeZenity(0);
    const auto chosen = run("--setup-only --setup-script down,enter,enter,wait:200,shot,enter,exit --setup-shot z",
                            folder.str("fakebin"));
    ASSERT_EQ(chosen.exitCode, 0) << chosen.err;
    EXPECT_TRUE(pointerAt(picture("z_0.png"), 190, 360)) << "READY";
    EXPECT_TRUE(fs::exists(folder.path("bin/data/S0/BIG.BIN")));
    // The name went into the file window's answer and the import without any shell expanding it.
    EXPECT_FALSE(fs::exists(folder.path("pwned")));
    const std::string args = testsupport::slurp(folder.str("args.txt"));
    // Each expected argument is searched for as one whole line of args.txt. For --attach= only the
    // prefix is checked, since its value is not fixed here.
    for (const std::string& expected :
         {std::string("--file-selection\n"), std::string("--title=Choose the disc image of your American (NTSC-U) Zorbo Tumbleroo 2\n"),
          "--filename=" + folder.str("home/Downloads") + "/\n",
          std::string("--file-filter=Disc images (*.cue *.bin *.iso *.img) | *.cue *.bin *.iso *.img *.CUE *.BIN *.ISO *.IMG\n"),
          std::string("--file-filter=All files | *\n"), std::string("--attach=")}) {
        EXPECT_NE(args.find(expected), std::string::npos) << expected << "\n" << args;
    }

    // Cancelled: NO FILE CHOSEN in red, nothing copied.
    fs::remove_all(folder.path("bin/data"));
    fs::remove(folder.path("bin/zt2.cfg"));
    // Exit code 1 stands for a cancelled file window.
    makeZenity(1);
    const auto cancelled = run("--setup-only --setup-script down,enter,enter,wait:5,shot,exit --setup-shot n",
                               folder.str("fakebin"));
    ASSERT_EQ(cancelled.exitCode, 0) << cancelled.err;
    // The red NO FILE CHOSEN text sits in the canvas area 200 to 440 by 362 to 384, just below the
    // pointer row at 360.
    EXPECT_TRUE(anyPixel(picture("n_0.png"), 200, 362, 440, 384, 255, 120, 96)) << "NO FILE CHOSEN";
    EXPECT_FALSE(fs::exists(folder.path("bin/data")));
}

}  // namespace
