// Unattended runs of the game program copied into a temporary folder: the freeze watchdog,
// state saves and loads, pokes, the intro skip, recordings, window pictures, and runs whose
// picture can never be taken.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/gpu/gpu_png.h"
#include "tests/support/program_copy.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using testsupport::runProgram;

// Each test gets its own copy of the program and the game in a fresh temporary folder.
class UnattendedRun : public ::testing::Test {
protected:
    void SetUp() override { testsupport::copyProgramWithGame(folder); }
    // Runs the copy from "cwd"; `environment` goes before the program ("NAME=value ...").
    testsupport::ProgramResult run(const std::string& arguments, const std::string& environment = "") {
        // Every run is hidden and at scale 1. With an empty `environment` the command reads "env
        // program", which runs the program with the inherited environment.
        return runProgram("cd " + folder.str("cwd") + " && env " + environment + " " + folder.str("bin/Zorbo2") +
                              " --hidden --scale 1 " + arguments,
                          folder.str("run"));
    }
    gputest::Picture picture(const std::string& name) {
        gputest::Picture p;
        EXPECT_TRUE(gputest::readPng(folder.str("cwd/" + name), p)) << name;
        return p;
    }
    testsupport::TempFolder folder{"zt-unattended"};
};

// The next search starts one character after the last match, so overlapping matches count: "aa"
// occurs twice in "aaa".
std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// The digits after the first match are read, and stoull stops at the first non-digit. A missing
// match gives 0, but a match with no digits after it throws.
unsigned long long numberAfter(const std::string& text, const std::string& what) {
    const std::size_t at = text.find(what);
    return at == std::string::npos ? 0 : std::stoull(text.substr(at + what.size()));
}

TEST_F(UnattendedRun, FakeFreezeGoesBackToFrameNineHundredOnce) {
    // The fake freeze at frame 2000 has to be reported exactly once. The capture at 2100 still
    // succeeds at 320 x 240 after the jump back.
    const auto r = run("--capture 2100:x.png", "ZT2_FAKEFREEZE=2000");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(count(r.err, "freeze watchdog: the game was stuck in its page allocator in level 02 with 0 other "
                           "player(s); went back to frame 900\n"),
              1u)
        << r.err;
    EXPECT_NE(r.out.find("captured frame 2100 to x.png (320x240)\n"), std::string::npos) << r.out;

    // ZT2_NOWATCHDOG=1 turns the watchdog off, so the same fake freeze leaves no watchdog line at
    // all.
    const auto off = run("--capture 2100:y.png", "ZT2_FAKEFREEZE=2000 ZT2_NOWATCHDOG=1");
    ASSERT_EQ(off.exitCode, 0) << off.err;
    EXPECT_EQ(off.err.find("freeze watchdog"), std::string::npos) << off.err;
}

TEST_F(UnattendedRun, HeldSelectStallsRewindThreeTimesThenSayOnceThatNothingIsLeft) {
    // A snapshot at 900; the stall from 1000 is seen about 180 frames later each time.
    const auto r = run("--press 1000-1300:select --capture 2000:x.png");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Three rewinds to the one snapshot use it up. The fourth stall gets the "nothing to go back
    // to" line, and only once.
    EXPECT_EQ(count(r.err, "went back to frame 900\n"), 3u) << r.err;
    EXPECT_EQ(count(r.err, "(level 02, 0 other player(s)) and there is nothing to go back to\n"), 1u) << r.err;
}

TEST_F(UnattendedRun, StateSavedAtAFrameLoadsWithRelativeFramesAndCapturesLikeAStraightRun) {
    const auto saved = run("--save-state-at 200:s.zt2state");
    ASSERT_EQ(saved.exitCode, 0) << saved.err;
    // The state may be saved later than frame 200, so the real frame is read back from the output.
    const unsigned long long frame = numberAfter(saved.out, "state saved at frame ");
    ASSERT_GE(frame, 200u) << saved.out;
    EXPECT_NE(saved.out.find(" to s.zt2state\n"), std::string::npos);

    // With --rel the capture frame counts from the loaded frame: a state saved at frame 205 puts
    // the capture at or after frame 305.
    const auto loaded = run("--load-state s.zt2state --rel --capture 100:loaded.png");
    ASSERT_EQ(loaded.exitCode, 0) << loaded.err;
    EXPECT_NE(loaded.out.find("loaded state s.zt2state (frame " + std::to_string(frame) + ")\n"), std::string::npos)
        << loaded.out;
    const unsigned long long captured = numberAfter(loaded.out, "captured frame ");
    ASSERT_GE(captured, frame + 100);

    // psxrun plays the game from the start without a saved state, up to the same frame that the
    // loaded run captured, and writes its display picture.
    const auto straight = runProgram(std::string(ZT_BUILD_DIR) + "/psxrun --frames " + std::to_string(captured) +
                                         " --disc " + folder.str("bin/data") + " --display " +
                                         folder.str("cwd/straight.png") + " " + folder.str("bin/data/KBNA_468.21"),
                                     folder.str("runner"));
    ASSERT_EQ(straight.exitCode, 0) << straight.err;
    const gputest::Picture a = picture("loaded.png"), b = picture("straight.png");
    ASSERT_EQ(a.width, b.width);
    ASSERT_EQ(a.rgb.size(), b.rgb.size());
    std::size_t differing = 0;
    // Only the top five bits of each byte are compared, so differences in the three lowest bits do
    // not count.
    for (std::size_t i = 0; i < a.rgb.size(); ++i) differing += (a.rgb[i] & 0xF8) != (b.rgb[i] & 0xF8);
    EXPECT_EQ(differing, 0u);

    // A damaged state and a state that cannot be written.
    std::ofstream(folder.path("cwd/damaged.zt2state")) << "ZT2STATE but nothing more";
    const auto damaged = run("--load-state damaged.zt2state --capture 10:x.png");
    EXPECT_EQ(damaged.exitCode, 2);
    EXPECT_NE(damaged.err.find("load state: "), std::string::npos) << damaged.err;
    EXPECT_NE(damaged.err.find("Cannot load the saved state: "), std::string::npos) << damaged.err;
    // A folder of that name makes the state file impossible to write. The run then ends with exit
    // code 2 and says the state was NOT saved.
    fs::create_directories(folder.path("cwd/taken.zt2state"));
    const auto unwritable = run("--save-state-at 20:taken.zt2state");
    EXPECT_EQ(unwritable.exitCode, 2);
    EXPECT_NE(unwritable.out.find("state NOT saved at frame "), std::string::npos) << unwritable.out;
    EXPECT_NE(unwritable.err.find("save state: "), std::string::npos) << unwritable.err;
}

TEST_F(UnattendedRun, PokeRecoloursTheSquareOnceAndAnUnmappedPokeIsRefused) {
    // The first poke writes 000000ff at 8004aff0 at frame 50. The second, at frame 60, aims at an
    // address the memory map lacks.
    const auto r = run("--poke 50:8004aff0:000000ff --poke 60:00f00000:1 --capture 100:x.png");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(count(r.out, "poked 8004aff0 = 000000ff at frame "), 1u) << r.out;
    EXPECT_EQ(r.out.find("poked 00f00000"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("poke refused: 00f00000 is outside the memory map\n"), std::string::npos) << r.err;
    const gputest::Picture p = picture("x.png");
    // The first two bytes of the pixel at (20, 120) have to be 0xF8 and 0x00.
    EXPECT_EQ(p.at(20, 120)[0], 0xF8);
    EXPECT_EQ(p.at(20, 120)[1], 0x00) << "red square";
}

TEST_F(UnattendedRun, ForcedIntroSkipMovesTheSquareToItsRow) {
    // ZT2_FORCESKIP=1 makes the program announce the intro skip. The white square is then expected
    // on row 54 (seen at y 60) and not on row 112 (seen at y 120).
    const auto r = run("--capture 60:x.png", "ZT2_FORCESKIP=1");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("skip intro: the game will open the hub room first\n"), std::string::npos) << r.out;
    const gputest::Picture p = picture("x.png");
    EXPECT_EQ(p.at(20, 60)[1], 0xF8) << "white square on row 54";
    EXPECT_NE(p.at(20, 120)[1], 0xF8) << "not on row 112";
}

TEST_F(UnattendedRun, RecordingNamesFramesAndLine) {
    const auto r = run("--record rec:5:3:10");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Exactly three pictures are written, f0000 to f0002, with no f0003. Each is 960 wide although
    // the run uses --scale 1.
    EXPECT_NE(r.out.find("recorded 3 pictures to rec\n"), std::string::npos) << r.out;
    for (const char* name : {"rec/f0000.png", "rec/f0001.png", "rec/f0002.png"}) {
        EXPECT_EQ(picture(name).width, 960) << name;
    }
    EXPECT_FALSE(fs::exists(folder.path("cwd/rec/f0003.png")));
}

TEST_F(UnattendedRun, WindowCaptureWithNearestFilterIsTheCaptureDoubled) {
    // The config is written before either run, so both use filter 0.
    std::ofstream(folder.path("bin/zt2.cfg")) << "filter = 0\n";
    // This plain capture at scale 1 is the reference for the window capture.
    ASSERT_EQ(run("--capture 60:c.png").exitCode, 0);
    const auto r = run("--window 640x480 --window-capture --capture 60:w.png");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const gputest::Picture c = picture("c.png"), w = picture("w.png");
    ASSERT_EQ(w.width, 640);
    ASSERT_EQ(w.height, 480);
    std::size_t differing = 0;
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) {
            // Each window pixel (x, y) has to equal the capture's pixel (x/2, y/2), so the window
            // picture is the capture doubled with no filtering.
            for (int k = 0; k < 3; ++k) differing += w.at(x, y)[k] != c.at(x / 2, y / 2)[k];
        }
    }
    EXPECT_EQ(differing, 0u);

    // An 800 x 480 window keeps the 640 x 480 picture and fills (800 − 640) / 2 = 80 columns on
    // each side. Columns 0 to 79 and 720 to 799 are bars, and 80 to 719 are picture.
    const auto wide = run("--window 800x480 --window-capture --capture 60:wide.png");
    ASSERT_EQ(wide.exitCode, 0) << wide.err;
    const gputest::Picture bars = picture("wide.png");
    ASSERT_EQ(bars.width, 800);
    EXPECT_EQ(bars.at(79, 240)[2], 0) << "bar";
    EXPECT_GT(bars.at(80, 240)[2], 0x80) << "picture";
    EXPECT_GT(bars.at(719, 240)[2], 0x80);
    EXPECT_EQ(bars.at(720, 240)[2], 0);
}

TEST_F(UnattendedRun, CapturesThatCanNeverBeTakenEndAtTheirFrame) {
    struct Case {
        const char* arguments;
        const char* why;
    } cases[] = {
        {"--capture-after-puppet 10 --capture 30:x.png", "it waits for another player in the level"},
        {"--capture-mid --capture 30:x.png", "in-between pictures need the OpenGL renderer"},
    };
    // Each capture that can never be taken ends the run at frame 30 with exit code 2. The reason
    // is printed, and no picture is left behind.
    for (const Case& c : cases) {
        const auto r = run(c.arguments);
        EXPECT_EQ(r.exitCode, 2) << c.arguments;
        EXPECT_NE(r.err.find("capture of frame 30 cannot be taken: "), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.why), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(folder.path("cwd/x.png")));
    }
    // At a fraction of 0 the in-between picture is the newest real one.
    const auto mid = run("--scale 2 --capture-mid --smooth-t 0 --capture 30:m.png");
    ASSERT_EQ(mid.exitCode, 0) << mid.err;
    EXPECT_NE(mid.out.find("[smooth] in-between picture differs from the real one in 0 of 307200 pixels\n"),
              std::string::npos)
        << mid.out;
    EXPECT_NE(mid.out.find(" to m.png (640x480)\n"), std::string::npos) << mid.out;
}

TEST_F(UnattendedRun, MenuPictureThatIsNeverTakenIsReported) {
    // The menu is closed by esc before the shot step, so the shot can never be taken.
    const auto r = run("--menu-script open,esc,shot:m.png,exit");
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("menu picture m.png not written: the menu was never open\n"), std::string::npos) << r.err;
}

}  // namespace
