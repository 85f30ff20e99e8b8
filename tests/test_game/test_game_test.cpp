// The test game: game folders as the game program finds them, the release chosen by the
// entry address, the background read from the disc, the square driven by the pad, the note.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "console/machine/platform.h"
#include "tests/gpu/gpu_png.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// Checks the built test game four ways: the files in its folders, the release chosen on loading
// its boot executable, the PNG picture that psxrun writes, and a machine stepped frame by frame
// with the pad word set directly. Each test loops over kReleases or is parametrised by it. Pixels
// are compared only after masked clears each channel's three low bits. The fixture loads and
// mounts a release, and runInto advances it in run(2000) slices until a given frame.
const std::string kGameRoot = ZT_BUILD_DIR "/test-game";
const std::string kRunner = ZT_BUILD_DIR "/psxrun";

// A held button is a cleared bit in the pad word: holding RIGHT gives 0xFFFF & ~0x0020 = 0xFFDF.
constexpr u16 kRight = 0x0020, kLeft = 0x0080, kCross = 0x4000;
constexpr u8 kColour[3] = {0x30, 0x58, 0x98};  // the colour file's bytes (red, green, blue)

struct Rgb {
    u8 r, g, b;
    bool operator==(const Rgb&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Rgb& c) {
    return o << "(" << int(c.r) << "," << int(c.g) << "," << int(c.b) << ")";
}
// Keeps the top five bits of each channel: 0x5F becomes 0x58. The kColour bytes already have their
// low bits clear, so a masked background pixel equals kBackground.
Rgb masked(const u8* p) { return {static_cast<u8>(p[0] & 0xF8), static_cast<u8>(p[1] & 0xF8), static_cast<u8>(p[2] & 0xF8)}; }
constexpr Rgb kWhite{0xF8, 0xF8, 0xF8}, kRed{0xF8, 0, 0};
constexpr Rgb kBackground{kColour[0], kColour[1], kColour[2]};

// Left edge of the square on row 112 (the first pixel that is not background), -1 if none.
int squareLeft(const std::vector<u8>& rgb, int width) {
    // Rows are width * 3 bytes apart: with width 320, x = 16 reads from byte (112 * 320 + 16) * 3
    // = 107568.
    for (int x = 0; x < width; ++x) {
        if (!(masked(&rgb[(112 * width + x) * 3]) == kBackground)) return x;
    }
    return -1;
}

struct Release {
    const char* folder;
    const char* bootFile;
    const psx::GameRelease* release;
};
// Google Test uses this to print a parameter, so failure messages name the folder.
void PrintTo(const Release& r, std::ostream* os) { *os << r.folder; }
const Release kReleases[] = {{"data", "KBNA_468.21", &psx::kReleaseNtscU}, {"data-pal", "KBNE_735.08", &psx::kReleasePal}};

TEST(TestGame, FoldersHoldTheBootFileSystemCnfAndColour) {
    for (const Release& r : kReleases) {
        const fs::path folder = fs::path(kGameRoot) / r.folder;
        EXPECT_TRUE(fs::is_regular_file(folder / r.bootFile)) << folder;
        // The file must match byte for byte, CRLF line ends included.
        EXPECT_EQ(testsupport::slurp((folder / "SYSTEM.CNF").string()),
                  std::string("BOOT = cdrom:\\") + r.bootFile + ";1\r\nTCB = 4\r\nEVENT = 10\r\nSTACK = 801FFFF0\r\n");
        EXPECT_EQ(testsupport::slurp((folder / "S0" / "COLOUR.BIN").string()), std::string("\x30\x58\x98", 3));
    }
}

TEST(TestGame, EntryAddressSelectsTheRelease) {
    for (const Release& r : kReleases) {
        psx::Platform machine;
        // Loading the executable alone selects the release, and with it the start address and the
        // vertical blank period.
        ASSERT_TRUE(machine.loadExecutableFile(kGameRoot + "/" + r.folder + "/" + r.bootFile));
        EXPECT_EQ(machine.release, r.release) << r.folder;
        EXPECT_EQ(machine.cpu.pc, r.release->entryPc);
        EXPECT_EQ(machine.vblankPeriod, r.release->cyclesPerFrame);
    }
}

TEST(TestGame, PsxrunShowsTheBackgroundAndTheSquare) {
    testsupport::TempFolder scratch("test-game");
    for (const Release& r : kReleases) {
        const std::string picture = scratch.str(std::string(r.folder) + ".png");
        const std::string folder = kGameRoot + "/" + r.folder;
        const auto run = testsupport::runProgram(kRunner + " --frames 120 --disc " + folder + " --display " + picture +
                                                     " " + folder + "/" + r.bootFile,
                                                 scratch.str("run"));
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.out, "") << "the game prints nothing when all is well";
        gputest::Picture p;
        ASSERT_TRUE(gputest::readPng(picture, p));
        ASSERT_EQ(p.width, 320);
        ASSERT_EQ(p.height, 240);
        // The corners and the points one pixel outside each edge stay background, while the points
        // inside stay white, which pins a 16 by 16 square at (16, 112).
        for (auto [x, y] : {std::pair{0, 0}, {319, 0}, {0, 239}, {319, 239}, {15, 112}, {32, 112}, {16, 111}, {16, 128}})
            EXPECT_EQ(masked(p.at(x, y)), kBackground) << r.folder << " at " << x << "," << y;
        for (auto [x, y] : {std::pair{16, 112}, {31, 112}, {16, 127}, {31, 127}, {24, 120}})
            EXPECT_EQ(masked(p.at(x, y)), kWhite) << r.folder << " at " << x << "," << y;
    }
}

TEST(TestGame, ModFolderColourGivesItsBackground) {
    testsupport::TempFolder scratch("test-game");
    fs::create_directories(scratch.path("mod/S0"));
    // All three bytes have their low bits clear, so the masked pixel equals them exactly.
    std::ofstream(scratch.path("mod/S0/COLOUR.BIN"), std::ios::binary) << std::string("\xF8\x08\x40", 3);
    const std::string folder = kGameRoot + "/data";
    const auto run = testsupport::runProgram(kRunner + " --frames 60 --disc " + folder + " --mod " + scratch.str("mod") +
                                                 " --display " + scratch.str("x.png") + " " + folder + "/KBNA_468.21",
                                             scratch.str("run"));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    gputest::Picture p;
    ASSERT_TRUE(gputest::readPng(scratch.str("x.png"), p));
    EXPECT_EQ(masked(p.at(100, 50)), (Rgb{0xF8, 0x08, 0x40}));
}

// The machine driven directly, with the pad word set as the game program sets it.
class TestGameMachine : public testing::TestWithParam<Release> {
protected:
    void SetUp() override {
        const Release& r = GetParam();
        const std::string folder = kGameRoot + "/" + r.folder;
        ASSERT_TRUE(machine.loadExecutableFile(folder + "/" + r.bootFile));
        ASSERT_TRUE(machine.mountFolder(folder, {}));
        machine.biosTty = false;
    }
    // Runs into frame `frame`, past the flip that follows its vertical blank.
    void runInto(u64 frame) {
        while (machine.frameCount < frame) ASSERT_EQ(machine.run(2000), "");
        ASSERT_EQ(machine.run(20000), "");
    }
    int shownSquareLeft() { return squareLeft(psx::displayPixels(machine.gpu), 320); }
    Rgb shownSquareColour() {
        const std::vector<u8> rgb = psx::displayPixels(machine.gpu);
        const int left = squareLeft(rgb, 320);
        // Samples row 120, 8 pixels right of the left edge, inside the square; with no square it
        // gives the all-zero Rgb, which equals neither kWhite nor kRed.
        return left < 0 ? Rgb{} : masked(&rgb[(120 * 320 + left + 8) * 3]);
    }

    psx::Platform machine;
};

// Trace: left 16 at frame 100; RIGHT over frames 101 to 110 gives 26; LEFT with CROSS over frames
// 116 to 118 gives 23 and a red square while CROSS is held; LEFT from frame 126 to 160 would go
// past 0 but stops there.
TEST_P(TestGameMachine, SquareMovesOnePixelPerFrameWithTheDirectionHeld) {
    runInto(100);
    EXPECT_EQ(shownSquareLeft(), 16);
    // RIGHT in the pad word for the vertical blanks of frames 101 to 110.
    machine.padButtons = static_cast<u16>(0xFFFF & ~kRight);
    runInto(110);
    machine.padButtons = 0xFFFF;
    runInto(115);
    EXPECT_EQ(shownSquareLeft(), 26);
    EXPECT_EQ(shownSquareColour(), kWhite);

    machine.padButtons = static_cast<u16>(0xFFFF & ~(kLeft | kCross));
    runInto(118);
    EXPECT_EQ(shownSquareColour(), kRed);
    machine.padButtons = 0xFFFF;
    runInto(125);
    EXPECT_EQ(shownSquareLeft(), 23);
    EXPECT_EQ(shownSquareColour(), kWhite);

    // Held against the left edge it stops there.
    machine.padButtons = static_cast<u16>(0xFFFF & ~kLeft);
    runInto(160);
    EXPECT_EQ(shownSquareLeft(), 0);
}

TEST_P(TestGameMachine, PictureIsFlippedRightAfterEachVerticalBlank) {
    runInto(50);
    u32 lastStart = machine.gpu.displayY;
    // The start row of the shown picture must switch between 0 and 240 in every frame.
    for (u64 frame = 51; frame <= 60; ++frame) {
        runInto(frame);
        EXPECT_NE(machine.gpu.displayY, lastStart) << "frame " << frame;
        EXPECT_TRUE(machine.gpu.displayY == 0 || machine.gpu.displayY == 240);
        lastStart = machine.gpu.displayY;
    }
}

TEST_P(TestGameMachine, NoteSoundsFromFrame10To70) {
    std::vector<u64> loudFrames;
    // Records each frame number once, on the first non-zero sample heard in that frame.
    machine.spu.sampleSink = [&](i16 left, i16 right) {
        if (left != 0 || right != 0) {
            if (loudFrames.empty() || loudFrames.back() != machine.frameCount) loudFrames.push_back(machine.frameCount);
        }
    };
    runInto(90);
    ASSERT_FALSE(loudFrames.empty());
    EXPECT_EQ(loudFrames.front(), 10u);
    EXPECT_EQ(loudFrames.back(), 70u);
    // Frames 10 to 70 inclusive are 61, so the note also sounds in every frame between them.
    EXPECT_EQ(loudFrames.size(), 61u);
}

INSTANTIATE_TEST_SUITE_P(Releases, TestGameMachine, testing::ValuesIn(kReleases),
                         [](const testing::TestParamInfo<Release>& info) {
                             // Names the instances Pal and Ntsc by the release pointer.
                             return info.param.release == &psx::kReleasePal ? "Pal" : "Ntsc";
                         });

}  // namespace
