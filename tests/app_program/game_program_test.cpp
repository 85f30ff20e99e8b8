// The game program copied into an empty folder, as a player would start it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/support/run_program.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using testsupport::runProgram;
using testsupport::slurp;

const char* const kUsage =
    "\nusage: zt2_play [game folder] [--game <folder>] [--mod <folder>]... [--card file.mcr] [--ram-mb 2..16] "
    "[--scale 1..8] [--native]\n";

class GameProgram : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(folder.path("bin"));
        fs::create_directories(folder.path("cwd"));
        fs::copy_file(std::string(ZT_BUILD_DIR) + "/Zorbo2", program());
    }
    std::string program() const { return folder.str("bin/Zorbo2"); }
    // Runs the copy from the folder "cwd" with the arguments (a shell text made by the test).
    testsupport::ProgramResult run(const std::string& arguments) {
        return runProgram("cd " + folder.str("cwd") + " && " + program() + " " + arguments, folder.str("run"));
    }
    testsupport::TempFolder folder{"zt-game-program"};
};

TEST_F(GameProgram, HiddenRunWithoutGameFilesEndsWithTheMessageAndKeepsItsLog) {
    const auto first = run("--hidden");
    EXPECT_EQ(first.exitCode, 2);
    EXPECT_EQ(first.err.rfind("No game files found (looked for KBNA_468.21 and KBNE_735.08).", 0), 0u) << first.err;
    ASSERT_GE(first.err.size(), std::string(kUsage).size());
    EXPECT_EQ(first.err.substr(first.err.size() - std::string(kUsage).size()), kUsage);

    // The session log beside the program holds its opening lines in order, then the message.
    const std::string log = slurp(folder.str("bin/zt2-session.log"));
    size_t at = 0;
    for (const char* text : {"] streams: stdout fd 1, stderr fd 2 (redirect errors 0 0)\r\n", "] ZT2-Online 0.8.6 started\r\n",
                             "] system: Linux ", "] command line: ", "] game folder: ", "] No game files found"}) {
        const size_t found = log.find(text, at);
        ASSERT_NE(found, std::string::npos) << text << "\n" << log;
        at = found;
    }
    EXPECT_NE(log.find("command line: " + program() + " --hidden\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("game folder: " + folder.str("bin") + "\r\n"), std::string::npos) << log;
    EXPECT_FALSE(fs::exists(folder.path("bin/zt2-session-previous.log")));

    const auto second = run("--hidden --name second");
    EXPECT_EQ(second.exitCode, 2);
    EXPECT_EQ(slurp(folder.str("bin/zt2-session-previous.log")), log);
    EXPECT_NE(slurp(folder.str("bin/zt2-session.log")).find(" --name second\r\n"), std::string::npos);
}

TEST_F(GameProgram, GameFoldersFromTheConfigurationAndTheCommandLine) {
    // A folder named by the first argument that holds the American boot file is found; the
    // run ends at the window, which this build does not open yet.
    fs::create_directories(folder.path("cwd/mygame"));
    std::ofstream(folder.path("cwd/mygame/KBNA_468.21")) << "x";
    EXPECT_EQ(run("mygame --hidden").exitCode, 0);
    // "--game" searches only its folder.
    EXPECT_EQ(run("--game elsewhere --hidden").exitCode, 2);
    // The configuration beside the program names the folder.
    std::ofstream(folder.path("bin/zt2.cfg")) << "game = " << folder.str("cwd/mygame") << "\n";
    EXPECT_EQ(run("--hidden").exitCode, 0);
    // "--setup-only" ends with 0 whatever the files.
    fs::remove(folder.path("bin/zt2.cfg"));
    EXPECT_EQ(run("--setup-only --hidden").exitCode, 0);
}

}  // namespace
