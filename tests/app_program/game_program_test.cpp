// The game program copied into an empty folder, as a player would start it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "tests/gpu/gpu_png.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using testsupport::runProgram;
using testsupport::slurp;

// The usage text expected at the end of standard error, with one leading and one trailing newline.
// The help test strips both before matching the start of the help output.
const char* const kUsage =
    "\nusage: zt2_play [game folder] [--game <folder>] [--mod <folder>]... [--card file.mcr] [--ram-mb 2..16] "
    "[--scale 1..8] [--native]\n";

// Each test gets a temporary folder holding "bin", with a copy of the built program, and an empty
// "cwd" where runs start. This keeps files made beside the program apart from files made in the
// current directory.
class GameProgram : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(folder.path("bin"));
        fs::create_directories(folder.path("cwd"));
        fs::copy_file(std::string(ZT_BUILD_DIR) + "/Zorbo2", program());
    }
    std::string program() const { return folder.str("bin/Zorbo2"); }
    // Runs the copy from the folder "cwd" with the arguments (a shell text made by the test).
    testsupport::ProgramResult run(const std::string& arguments, const std::string& environment = "") {
        // The environment text goes before the program path. That way "env -u ..." or "NAME=value"
        // applies only to this one program run.
        return runProgram("cd " + folder.str("cwd") + " && " + environment + " " + program() + " " + arguments,
                          folder.str("run"));
    }
    testsupport::TempFolder folder{"zt-game-program"};
};

TEST_F(GameProgram, HiddenRunWithoutGameFilesEndsWithTheMessageAndKeepsItsLog) {
    // With no game files the run must end with code 2. Standard error must start with the message
    // (rfind at 0 is a starts-with test) and end with the usage text.
    const auto first = run("--hidden");
    EXPECT_EQ(first.exitCode, 2);
    EXPECT_EQ(first.err.rfind("No game files found (looked for KBNA_468.21 and KBNE_735.08).", 0), 0u) << first.err;
    ASSERT_GE(first.err.size(), std::string(kUsage).size());
    EXPECT_EQ(first.err.substr(first.err.size() - std::string(kUsage).size()), kUsage);

    // The session log beside the program holds its opening lines in order, then the message.
    const std::string log = slurp(folder.str("bin/zt2-session.log"));
    // Each search starts from where the previous text was found, so the texts must appear in this
    // order.
    size_t at = 0;
    for (const char* text : {"] streams: stdout fd 1, stderr fd 2 (redirect errors 0 0)\r\n", "] ZT2-Online 0.8.6 started\r\n",
                             "] system: Linux ", "] command line: ", "] game folder: ", "] No game files found"}) {
        const size_t found = log.find(text, at);
        ASSERT_NE(found, std::string::npos) << text << "\n" << log;
        at = found;
    }
    // Log lines end in "\r\n". The command line is logged with the program's full path, and the
    // game folder searched is the one beside the program.
    EXPECT_NE(log.find("command line: " + program() + " --hidden\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("game folder: " + folder.str("bin") + "\r\n"), std::string::npos) << log;
    EXPECT_FALSE(fs::exists(folder.path("bin/zt2-session-previous.log")));

    // A second run turns the first run's log into zt2-session-previous.log, byte for byte, and
    // starts a new log for itself.
    const auto second = run("--hidden --name second");
    EXPECT_EQ(second.exitCode, 2);
    EXPECT_EQ(slurp(folder.str("bin/zt2-session-previous.log")), log);
    EXPECT_NE(slurp(folder.str("bin/zt2-session.log")).find(" --name second\r\n"), std::string::npos);
}

// "--help" and "-h" print the help on standard output and end with 0: no display, no game
// files, nothing written beside the program or in the current directory.
TEST_F(GameProgram, HelpNeedsNoWindowAndNoGameFiles) {
    // Help wins even when it comes after a folder name, --hidden or an unknown option. DISPLAY and
    // WAYLAND_DISPLAY are removed, so any attempt to open a window would fail.
    for (const char* arguments : {"--help", "-h", "somewhere --hidden -h", "--no-lobby --help --bogus"}) {
        SCOPED_TRACE(arguments);
        const auto run = this->run(arguments, "env -u DISPLAY -u WAYLAND_DISPLAY");
        EXPECT_EQ(run.exitCode, 0) << run.err;
        // kUsage + 1 with length minus 2 drops the two outer newlines. The help text must begin
        // with that line followed by a blank line.
        EXPECT_EQ(run.out.rfind(std::string(kUsage + 1, std::strlen(kUsage) - 2) + "\n\n", 0), 0u) << run.out;
        EXPECT_NE(run.out.find("  --capture <frame>:<file>"), std::string::npos) << run.out;
        EXPECT_EQ(run.err, "");
        EXPECT_TRUE(fs::is_empty(folder.path("cwd")));
        // "bin" must still hold only the program copy.
        EXPECT_EQ(std::distance(fs::directory_iterator(folder.path("bin")), fs::directory_iterator()), 1);
    }
}

// Missing game files: the message names the places searched and what is wrong with each.
TEST_F(GameProgram, MissingGameFilesNameThePlacesSearched) {
    // The cases cover a first-argument folder that is missing, shown resolved against "cwd". They
    // also cover a --game path shown exactly as given, a file rather than a folder, and an empty
    // folder shown with no reason. With no argument at all, the search falls back to "data" beside
    // the program.
    fs::create_directories(folder.path("cwd/empty"));
    std::ofstream(folder.path("cwd/notes.txt")) << "not a game";
    const struct {
        const char* arguments;
        std::string shown;
    } cases[] = {
        {"nosuchfolder --hidden", folder.str("cwd/nosuchfolder") + " (does not exist)\n"},
        {"--game /no/such/place --hidden", "  /no/such/place (does not exist)\n"},
        {"game.iso --hidden", folder.str("cwd/game.iso") + " (does not exist)\n"},
        {"notes.txt --hidden", folder.str("cwd/notes.txt") + " (a file, not a folder)\n"},
        {"empty --hidden", folder.str("cwd/empty") + "\n"},
        {"--hidden", folder.str("bin/data") + " (does not exist)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        const auto run = this->run(c.arguments);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.err.rfind("No game files found (looked for KBNA_468.21 and KBNE_735.08).\nLooked in:\n  ", 0), 0u)
            << run.err;
        EXPECT_NE(run.err.find(c.shown), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("folder next to Zorbo2, or"), std::string::npos) << run.err;
    }
}

// The test game's folder copied beside the program's copy, as "data" or under another name.
void copyGame(const testsupport::TempFolder& folder, const std::string& release, const std::string& to) {
    // The named release folder of the built test game (for example "data" or "data-pal") is copied
    // recursively to the given place inside the temporary folder.
    fs::copy(std::string(ZT_BUILD_DIR) + "/test-game/" + release, folder.path(to), fs::copy_options::recursive);
}

// A PNG that cannot be read is recorded as a test failure, and the empty picture is still
// returned, so the caller's checks go on.
gputest::Picture readPicture(const std::string& path) {
    gputest::Picture picture;
    EXPECT_TRUE(gputest::readPng(path, picture)) << path;
    return picture;
}

// The frame number in "captured frame N to PATH (WxH)".
unsigned long long capturedFrame(const std::string& out) {
    // 15 is the length of "captured frame ". stoull reads the digits and stops at the space that
    // follows. When no such line exists the result is 0.
    const std::size_t at = out.find("captured frame ");
    return at == std::string::npos ? 0 : std::stoull(out.substr(at + 15));
}

TEST_F(GameProgram, GameFoldersFromTheCommandLineAndTheConfiguration) {
    copyGame(folder, "data", "cwd/mygame");
    // The folder as the first argument; an unknown option is named and the run goes on.
    auto run = this->run("mygame --bogus --hidden --scale 1 --capture 30:a.png");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("captured frame "), std::string::npos) << run.out;
    EXPECT_TRUE(fs::exists(folder.path("cwd/a.png")));
    EXPECT_NE(run.err.find("ignoring unknown option --bogus\n"), std::string::npos) << run.err;
    // "--game" searches only its folder.
    EXPECT_EQ(this->run("--game elsewhere --hidden").exitCode, 2);
    // The configuration beside the program names the folder.
    std::ofstream(folder.path("bin/zt2.cfg")) << "game = " << folder.str("cwd/mygame") << "\n";
    run = this->run("--hidden --scale 1 --capture 30:b.png");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(fs::exists(folder.path("cwd/b.png")));
    // The card beside the program was made.
    EXPECT_EQ(fs::file_size(folder.path("bin/memcard0.mcr")), 131072u);
    // "--setup-only" ends with 0 whatever the files.
    fs::remove(folder.path("bin/zt2.cfg"));
    // With the configuration removed and no "data" folder, --setup-only still ends with 0.
    EXPECT_EQ(this->run("--setup-only --hidden").exitCode, 0);
}

TEST_F(GameProgram, CaptureEqualsTheRunnersPictureOfThatFrame) {
    copyGame(folder, "data", "bin/data");
    // The captured frame can come after the one asked for. The actual number is therefore read
    // back, and the reference runner is run for exactly that many frames.
    const auto run = this->run("--hidden --scale 1 --capture 300:x.png");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const unsigned long long frame = capturedFrame(run.out);
    ASSERT_GE(frame, 300u);
    EXPECT_NE(run.out.find("captured frame " + std::to_string(frame) + " to x.png (320x240)\n"), std::string::npos);

    // The reference runner, psxrun, runs the same boot file and disc folder for the same frame
    // count and writes its display as a PNG.
    const auto runner = runProgram(std::string(ZT_BUILD_DIR) + "/psxrun --frames " + std::to_string(frame) + " --disc " +
                                       folder.str("bin/data") + " --display " + folder.str("runner.png") + " " +
                                       folder.str("bin/data/KBNA_468.21"),
                                   folder.str("runner"));
    ASSERT_EQ(runner.exitCode, 0) << runner.err;
    const gputest::Picture ours = readPicture(folder.str("cwd/x.png"));
    const gputest::Picture theirs = readPicture(folder.str("runner.png"));
    ASSERT_EQ(ours.width, theirs.width);
    ASSERT_EQ(ours.height, theirs.height);
    std::size_t differing = 0;
    // Only the top five bits of each channel are compared (& 0xF8). Any difference in those bits
    // counts as one differing byte.
    for (std::size_t i = 0; i < ours.rgb.size(); ++i) differing += (ours.rgb[i] & 0xF8) != (theirs.rgb[i] & 0xF8);
    EXPECT_EQ(differing, 0u);
}

// No translation of these guest words is linked in (a game translation is tied to the game's
// own words): "--native" says so and the interpreter runs the game.
TEST_F(GameProgram, NativeWithoutATranslationOfTheGameRunsTheInterpreter) {
    copyGame(folder, "data", "bin/data");
    // --native asks for translated code, but none is linked in. The run must say so on standard
    // error, fall back to the interpreter, and still reach its capture.
    const auto run = this->run("--hidden --native --scale 1 --capture 60:n.png");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find("no translated engine code linked in (run tools/recomp); using the interpreter\n"),
              std::string::npos)
        << run.err;
    EXPECT_GE(capturedFrame(run.out), 60u);
    // The session log says why.
    const std::string log = slurp(folder.str("bin/zt2-session.log"));
    EXPECT_NE(log.find("] --native refused: no translated code linked in; using the interpreter\r\n"),
              std::string::npos)
        << log;
}

// A window size the window system cannot be asked for ends the run with exit 1 before any
// window, card or capture is made; the edge sizes pass.
TEST_F(GameProgram, WindowSizesOutsideTheRangeAreRefusedBeforeAnyWindow) {
    copyGame(folder, "data", "bin/data");
    // The refused sizes cover zero, negatives, values above 16384, numbers too large for any
    // integer type, text that is not a number, and missing parts. Each size is single-quoted for
    // the shell.
    const char* const refused[] = {"0x720", "960x0", "-1x-1", "16385x720", "960x16385", "100000x100000",
                                   "2147483647x2147483647", "99999999999999999999x1", "abc", "960xabc", "x"};
    for (const char* size : refused) {
        const auto run = this->run(std::string("--hidden --scale 1 --window '") + size + "' --capture 5:x.png");
        EXPECT_EQ(run.exitCode, 1) << size << "\n" << run.err;
        // Standard error must be exactly this one line and standard output empty. No capture and
        // no card may be made, yet the session log still records the refusal.
        EXPECT_EQ(run.err, std::string("bad value for --window: ") + size +
                               " (width and height must be whole numbers from 1 to 16384, as in 1280x960)\n");
        EXPECT_EQ(run.out, "") << size;
        EXPECT_FALSE(fs::exists(folder.path("cwd/x.png"))) << size;
        EXPECT_FALSE(fs::exists(folder.path("bin/memcard0.mcr"))) << size;
        EXPECT_NE(slurp(folder.str("bin/zt2-session.log")).find("bad value for --window: "), std::string::npos);
    }
    // "1x1" is the smallest size allowed, and a bare "640" is accepted as well.
    for (const char* size : {"1x1", "640"}) {
        const auto run = this->run(std::string("--hidden --scale 1 --window ") + size + " --capture 5:y.png");
        EXPECT_EQ(run.exitCode, 0) << size << "\n" << run.err;
        EXPECT_TRUE(fs::exists(folder.path("cwd/y.png"))) << size;
        fs::remove(folder.path("cwd/y.png"));
    }
}

TEST_F(GameProgram, ModFolderAndPressWindowReachTheGame) {
    copyGame(folder, "data", "bin/data");
    fs::create_directories(folder.path("cwd/mod/S0"));
    // The mod's S0/COLOUR.BIN holds the three bytes F8 08 40. The pixel at (100, 50) must show
    // exactly these as its red, green and blue, which proves that the mod's file reached the game.
    // --press holds right from frame 101 to frame 110.
    std::ofstream(folder.path("cwd/mod/S0/COLOUR.BIN"), std::ios::binary) << std::string("\xF8\x08\x40", 3);
    const auto run = this->run("--hidden --scale 1 --mod mod --press 101-110:right --capture 200:x.png");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const gputest::Picture p = readPicture(folder.str("cwd/x.png"));
    const unsigned char* background = p.at(100, 50);
    EXPECT_EQ(background[0], 0xF8);
    EXPECT_EQ(background[1], 0x08);
    EXPECT_EQ(background[2], 0x40);
    // The square moved one pixel per held frame: its left edge is at 26.
    EXPECT_EQ(p.at(25, 120)[0], 0xF8) << "background left of the square";
    EXPECT_EQ(p.at(26, 120)[0], 0xF8);
    EXPECT_EQ(p.at(26, 120)[1], 0xF8) << "white square from x = 26";
    EXPECT_EQ(p.at(41, 120)[1], 0xF8);
    EXPECT_EQ(p.at(42, 120)[1], 0x08);
}

// Scale 1 takes the software path and scale 2 the OpenGL path, as the window-capture test shows.
// Each 2x2 block at scale 2 is averaged per channel, and the average must be within 8 of the
// matching scale-1 pixel.
TEST_F(GameProgram, OpenGlPictureAtScaleTwoMatchesTheSoftwarePicture) {
    copyGame(folder, "data", "bin/data");
    const auto software = this->run("--hidden --scale 1 --capture 120:one.png");
    ASSERT_EQ(software.exitCode, 0) << software.err;
    const auto opengl = this->run("--hidden --scale 2 --capture 120:two.png");
    ASSERT_EQ(opengl.exitCode, 0) << opengl.err;
    // Both runs must have captured the same frame, or the comparison would mean nothing.
    ASSERT_EQ(capturedFrame(software.out), capturedFrame(opengl.out));
    EXPECT_NE(opengl.out.find("(640x480)"), std::string::npos) << opengl.out;
    const gputest::Picture one = readPicture(folder.str("cwd/one.png"));
    const gputest::Picture two = readPicture(folder.str("cwd/two.png"));
    ASSERT_EQ(two.width, one.width * 2);
    std::size_t differing = 0;
    for (int y = 0; y < one.height; ++y) {
        for (int x = 0; x < one.width; ++x) {
            for (int c = 0; c < 3; ++c) {
                int sum = 0;
                for (int dy = 0; dy < 2; ++dy)
                    for (int dx = 0; dx < 2; ++dx) sum += two.at(x * 2 + dx, y * 2 + dy)[c];
                differing += std::abs(sum / 4 - one.at(x, y)[c]) > 8;
            }
        }
    }
    EXPECT_EQ(differing, 0u);
}

// Four failures, each of which must end with code 2 and its own text.
TEST_F(GameProgram, FailuresEndWithTheirTextsAndCodes) {
    // A boot file that is not a program.
    fs::create_directories(folder.path("bin/data"));
    std::ofstream(folder.path("bin/data/KBNA_468.21")) << "not a program";
    auto run = this->run("--hidden --scale 1 --capture 10:x.png");
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find("cannot load " + folder.str("bin/data") + "/KBNA_468.21\n"), std::string::npos) << run.err;

    // A state file that cannot be loaded.
    fs::remove_all(folder.path("bin/data"));
    copyGame(folder, "data", "bin/data");
    std::ofstream(folder.path("cwd/bad.zt2state")) << "ZT2STATE but nothing more";
    run = this->run("--hidden --scale 1 --load-state bad.zt2state --capture 10:x.png");
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find("Cannot load the saved state: "), std::string::npos) << run.err;

    // A capture that cannot be written.
    fs::create_directories(folder.path("cwd/taken.png"));
    run = this->run("--hidden --scale 1 --capture 10:taken.png");
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find("capture of frame "), std::string::npos) << run.err;

    // A guest that stops before its capture frame.
    fs::copy_file(std::string(ZT_GUEST_DIR) + "/hello.exe", folder.path("bin/data/KBNA_468.21"),
                  fs::copy_options::overwrite_existing);
    run = this->run("--hidden --scale 1 --capture 100:x.png");
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find("guest stopped: "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("not written: the guest stopped first"), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(folder.path("cwd/x.png")));
}

TEST_F(GameProgram, PacedRunsTakeTheReleasesTime) {
    for (const char* release : {"data", "data-pal"}) {
        SCOPED_TRACE(release);
        // Both release folders are removed first, so that only the one copied in this pass is
        // present.
        fs::remove_all(folder.path("bin/data"));
        fs::remove_all(folder.path("bin/data-pal"));
        copyGame(folder, release, std::string("bin/") + release);
        // The rate is 60000/1001 (about 59.94) frames a second for "data" and 50 for "data-pal".
        // The bound counts 59 frame periods, one fewer than the 60 paced frames. For "data-pal"
        // that is 59 / 50 = 1.18 seconds.
        const double rate = std::string(release) == "data" ? 60000.0 / 1001.0 : 50.0;
        const auto start = std::chrono::steady_clock::now();
        const auto run = this->run("--hidden --scale 1 --pace-from 1 --capture 61:x.png");
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ASSERT_EQ(run.exitCode, 0) << run.err;
        // 60 paced frames never run faster than the release's rate.
        EXPECT_GE(seconds, 59.0 / rate);
    }
}

TEST_F(GameProgram, UnreadableCardIsKeptAndNoDisplayEndsWithCodeOne) {
    copyGame(folder, "data", "bin/data");
    // A 10-byte card cannot be read. It is kept as memcard0.mcr.bad with the same bytes, a new
    // 131072-byte card takes its place, and the run still ends with 0.
    std::ofstream(folder.path("bin/memcard0.mcr")) << "ten bytes!";
    auto run = this->run("--hidden --scale 1 --capture 5:x.png");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find("it is kept as " + folder.str("bin/memcard0.mcr.bad")), std::string::npos) << run.err;
    EXPECT_EQ(slurp(folder.str("bin/memcard0.mcr.bad")), "ten bytes!");
    EXPECT_EQ(fs::file_size(folder.path("bin/memcard0.mcr")), 131072u);

    // Without a display the window system cannot start.
    run = runProgram("cd " + folder.str("cwd") + " && env -u DISPLAY -u WAYLAND_DISPLAY " + program() +
                         " --hidden --scale 1 --capture 5:x.png",
                     folder.str("run"));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("cannot initialise the window system\n"), std::string::npos) << run.err;
}

TEST_F(GameProgram, WindowCaptureAndAnInBetweenCaptureThatCannotBeMade) {
    copyGame(folder, "data", "bin/data");
    for (const char* scale : {"1", "2"}) {
        SCOPED_TRACE(scale);
        // With --window-capture the 400x400 window itself is captured, and the path used is named:
        // software at scale 1, opengl at scale 2.
        const auto run = this->run(std::string("--hidden --window 400x400 --scale ") + scale +
                                   " --window-capture --capture 60:w.png");
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_NE(run.out.find(std::string(" to w.png (400x400), path ") + (scale[0] == '1' ? "software" : "opengl") +
                               "\n"),
                  std::string::npos)
            << run.out;
        const gputest::Picture p = readPicture(folder.str("cwd/w.png"));
        ASSERT_EQ(p.width, 400);
        // 4:3 letterbox: black bars of 50 rows above and below, the game's background between.
        EXPECT_EQ(p.at(200, 10)[2], 0);
        EXPECT_EQ(p.at(200, 389)[2], 0);
        EXPECT_GT(p.at(200, 100)[2], 0x80);
    }
    // Here --capture-mid at frame 5 must end with 2 after 600 frames without an in-between
    // picture, and must write no file.
    const auto mid = this->run("--hidden --scale 2 --capture-mid --capture 5:m.png");
    EXPECT_EQ(mid.exitCode, 2);
    EXPECT_NE(mid.err.find("no in-between picture could be made within 600 frames"), std::string::npos) << mid.err;
    EXPECT_FALSE(fs::exists(folder.path("cwd/m.png")));
}

TEST_F(GameProgram, DiagnosticChannelsPrintTheirLines) {
    copyGame(folder, "data", "bin/data");
    // These variables turn on the diagnostic channels, and ZT2_FLICKER takes a path inside the
    // temporary folder.
    auto run = this->run("--hidden --scale 1 --capture 130:x.png",
                         "ZT2_FLICKER=" + folder.str("flicker") + " ZT2_CMDLOG=1 ZT2_FRAMELOG=1 ZT2_HWSUMMARY=1 ZT2_PAGEREFS=1");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    for (const char* line : {"\n[flicker] present 2 frame ", "\n[cmd] frame ", "[disc] frame 0: reading ", "COLOUR.BIN",
                             "\n[frame] ", "\n[hw] frames ", "\n[hw] SPU registers now: SPUCNT ", "\n[hw] SPU: reverb",
                             "\n[pages] frame 60 level "}) {
        // A newline is put before the output, so texts that begin with "\n" also match at the very
        // start of standard output.
        EXPECT_NE(("\n" + run.out).find(line), std::string::npos) << line << "\n" << run.out.substr(0, 2000);
    }
    // The test failure switch ends the run as asked, after its session-log line.
    run = this->run("--hidden --scale 1 --capture 130:x.png", "ZT2_TESTZARER=20:exit");
    EXPECT_EQ(run.exitCode, 5);
    EXPECT_NE(slurp(folder.str("bin/zt2-session.log")).find("ZT2_TESTZARER: exit at frame 20"), std::string::npos);
}

}  // namespace
