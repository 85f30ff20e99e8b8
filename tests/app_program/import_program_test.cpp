// The game program importing a disc image from its command line: "--import" and an image as
// the first argument.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/disc_fixtures.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using testsupport::runProgram;

// Each test builds a game folder "src" and makes an ISO of it. It wraps the ISO's sectors into a
// raw 2352-byte Mode 2 Form 1 game.bin in "cwd", and writes a .cue that names game.bin.
class ImportRun : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(folder.path("bin"));
        fs::create_directories(folder.path("cwd"));
        fs::copy_file(std::string(ZT_BUILD_DIR) + "/Zorbo2", folder.path("bin/Zorbo2"));
        testsupport::makeGameFolder(folder.path("src"), "data");
        ASSERT_TRUE(testsupport::makeIso(folder.path("src"), folder.path("game.iso"), false));
        testsupport::wrapSectors(folder.path("game.iso"), folder.path("cwd/game.bin"), testsupport::RawKind::Mode2Form1);
        testsupport::writeText(folder.path("cwd/game.cue"), "FILE \"game.bin\" BINARY\n  TRACK 01 MODE2/2352\n");
    }
    testsupport::ProgramResult run(const std::string& arguments) {
        return runProgram("cd " + folder.str("cwd") + " && " + folder.str("bin/Zorbo2") + " " + arguments,
                          folder.str("run"));
    }
    testsupport::TempFolder folder{"zt-import-run"};
};

// After the import, every file under "data" beside the program must equal its source byte for
// byte. No "data.importing" folder may be left, the configuration must name the folder by the
// relative name "data", and the game must run to its capture.
TEST_F(ImportRun, ImportsStoresTheFolderAndStartsTheGame) {
    const auto r = run("--import game.cue --hidden --capture 60:c.png");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    for (const char* file : {"KBNA_468.21", "SYSTEM.CNF", "S0/COLOUR.BIN", "S0/BIG.BIN", "S1/EMPTY.BIN"}) {
        EXPECT_EQ(testsupport::readBytes(folder.path("bin/data") / file), testsupport::readBytes(folder.path("src") / file))
            << file;
    }
    EXPECT_FALSE(fs::exists(folder.path("bin/data.importing")));
    EXPECT_NE(testsupport::slurp(folder.str("bin/zt2.cfg")).find("game = data"), std::string::npos);
    EXPECT_TRUE(fs::exists(folder.path("cwd/c.png")));
}

TEST_F(ImportRun, AnImageAsTheFirstArgumentImportsToo) {
    // A raw .bin given as the first argument, with no .cue and no --import, is imported and then
    // run.
    const auto r = run("game.bin --hidden --capture 30:c.png");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(fs::exists(folder.path("bin/data/S0/BIG.BIN")));
    EXPECT_TRUE(fs::exists(folder.path("cwd/c.png")));
}

TEST_F(ImportRun, ABadImageEndsWithCode2AndLeavesNoGameFolder) {
    auto bytes = testsupport::readBytes(folder.path("cwd/game.bin"));
    // Keeps half of the whole 2352-byte sectors, rounded down. For example, 1001 sectors become
    // 500 sectors, or 1,176,000 bytes.
    bytes.resize(bytes.size() / 2352 / 2 * 2352);
    testsupport::writeBytes(folder.path("cwd/cut.bin"), bytes);
    // This .cue names its disc file through "..", which points outside the folder the .cue is in.
    testsupport::writeText(folder.path("cwd/hostile.cue"), "FILE \"../../etc/passwd\" BINARY\n");
    const struct {
        const char* image;
        const char* message;
    } cases[] = {
        {"cut.bin", "The game files could not be imported: the disc image ends early ("},
        {"hostile.cue", "The game files could not be imported: the .cue file names a disc file outside its folder"},
    };
    // Each bad image must end with 2 and leave no game folder, no "data.importing", no
    // configuration and no capture.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.image);
        const auto r = run(std::string("--import ") + c.image + " --hidden --capture 30:c.png");
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(folder.path("bin/data")));
        EXPECT_FALSE(fs::exists(folder.path("bin/data.importing")));
        EXPECT_FALSE(fs::exists(folder.path("bin/zt2.cfg")));
        EXPECT_FALSE(fs::exists(folder.path("cwd/c.png")));
    }
}

// The disc image the build lays out (build/test-game/disc) as a player would try it.
TEST_F(ImportRun, TheBuildsDiscImageImportsAndACopyCutShortIsRefused) {
    const fs::path disc = fs::path(ZT_BUILD_DIR) / "test-game/disc";
    // The shortened copy sits with its own .cue in "cwd/cut", while the full image and .cue sit
    // directly in "cwd".
    for (const char* file : {"zt2-test.cue", "zt2-test.bin"}) fs::copy_file(disc / file, folder.path("cwd") / file);
    auto bytes = testsupport::readBytes(disc / "zt2-test.bin");
    bytes.resize(bytes.size() / 2352 / 2 * 2352);
    fs::create_directories(folder.path("cwd/cut"));
    testsupport::writeBytes(folder.path("cwd/cut/zt2-test.bin"), bytes);
    fs::copy_file(disc / "zt2-test.cue", folder.path("cwd/cut/zt2-test.cue"));

    const auto cut = run("cut/zt2-test.cue --hidden --capture 60:x.png");
    EXPECT_EQ(cut.exitCode, 2);
    EXPECT_NE(cut.err.find("The game files could not be imported: the disc image ends early ("), std::string::npos)
        << cut.err;
    EXPECT_FALSE(fs::exists(folder.path("bin/data")));
    EXPECT_FALSE(fs::exists(folder.path("bin/data.importing")));

    // After the cut copy has been refused, the full image imports, and its files must equal the
    // build's "disc/folder" byte for byte.
    const auto r = run("zt2-test.cue --hidden --capture 60:x.png");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    for (const char* file : {"KBNA_468.21", "SYSTEM.CNF", "S0/COLOUR.BIN", "S0/BIG.BIN"}) {
        EXPECT_EQ(testsupport::readBytes(folder.path("bin/data") / file), testsupport::readBytes(disc / "folder" / file))
            << file;
    }
    EXPECT_TRUE(fs::exists(folder.path("cwd/x.png")));
}

}  // namespace
