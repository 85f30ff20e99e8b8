// Start-up decisions: program folder, card path, game-files step, attended runs.
#include <gtest/gtest.h>

#include "app/startup.h"

namespace {

// A non-empty first argument gives its parent folder, and the second is then ignored. Otherwise
// the second argument is used. A bare name gives "".
TEST(Startup, ProgramFolderAndCardPath) {
    EXPECT_EQ(programFolderOf("/opt/zt/Zorbo2", "ignored"), "/opt/zt");
    EXPECT_EQ(programFolderOf("", "/home/a/game/Zorbo2"), "/home/a/game");
    EXPECT_EQ(programFolderOf("", "Zorbo2"), "");
    // A bare file name goes into the program folder. A name with any folder part, even "./", is
    // kept exactly as given.
    EXPECT_EQ(memoryCardPath("memcard0.mcr", "/opt/zt"), "/opt/zt/memcard0.mcr");
    EXPECT_EQ(memoryCardPath("./memcard0.mcr", "/opt/zt"), "./memcard0.mcr");
    EXPECT_EQ(memoryCardPath("cards/two.mcr", "/opt/zt"), "cards/two.mcr");
}

TEST(Startup, GameFilesStepAndAttendedRuns) {
    struct Case {
        const char* name;
        std::string missing;
        LaunchOptions launch;
        GameFilesStep step;
    };
    // This builds default LaunchOptions and applies one change, so each case differs from the
    // defaults only where it says.
    auto with = [](auto change) {
        LaunchOptions launch;
        change(launch);
        return launch;
    };
    // An empty `missing` means the game files are present. Missing files lead to the setup screen,
    // unless the run is hidden: then it is MissingFiles, or Import when an import path is given. A
    // request for setup opens the setup screen even when the files are present.
    const Case cases[] = {
        {"present", "", {}, GameFilesStep::Continue},
        {"missing", "no files", {}, GameFilesStep::SetupScreen},
        {"missing hidden", "no files", with([](LaunchOptions& l) { l.hidden = true; }), GameFilesStep::MissingFiles},
        {"import", "no files", with([](LaunchOptions& l) { l.importPath = "a.iso"; l.hidden = true; }), GameFilesStep::Import},
        {"setup with files", "", with([](LaunchOptions& l) { l.setupScreen = true; }), GameFilesStep::SetupScreen},
        {"setup only hidden", "", with([](LaunchOptions& l) { l.setupOnly = true; l.hidden = true; }),
         GameFilesStep::SetupScreen},
    };
    for (const Case& c : cases) EXPECT_EQ(gameFilesStep(c.missing, c.launch), c.step) << c.name;

    LaunchOptions launch;
    // Default options make an attended run.
    EXPECT_TRUE(isAttendedRun(launch));
    // An empty menu script, the result of "--menu-script ,,", still counts as attended.
    launch.menuScript = {};  // "--menu-script ,," gives no steps: still attended
    EXPECT_TRUE(isAttendedRun(launch));
    // A capture frame, a hidden run or a menu script with steps each make the run unattended.
    launch.captureFrame = 100;
    EXPECT_FALSE(isAttendedRun(launch));
    launch = {};
    launch.hidden = true;
    EXPECT_FALSE(isAttendedRun(launch));
    launch = {};
    launch.menuScript = {"exit"};
    EXPECT_FALSE(isAttendedRun(launch));
}

TEST(Startup, WindowSizesTheWindowSystemCanBeAskedFor) {
    struct Case {
        std::int32_t width, height;
        bool usable;
    };
    // Each side must lie between 1 and 16384. Zero, negative values and 16385 are rejected, and so
    // are the int32 limits.
    const Case cases[] = {
        {960, 720, true},   {1, 1, true},       {16384, 16384, true}, {0, 720, false},       {960, 0, false},
        {-1, -1, false},    {16385, 1, false},  {1, 16385, false},    {INT32_MAX, INT32_MAX, false},
        {INT32_MIN, 720, false},
    };
    for (const Case& c : cases) {
        LaunchOptions launch;
        launch.windowWidth = c.width;
        launch.windowHeight = c.height;
        launch.windowText = "W";
        const std::string problem = windowSizeProblem(launch);
        EXPECT_EQ(problem.empty(), c.usable) << c.width << "x" << c.height;
        if (!c.usable) {
            // An rfind at position 0 that returns 0 checks a prefix. The message quotes
            // windowText, here "W".
            EXPECT_EQ(problem.rfind("bad value for --window: W (", 0), 0u) << problem;
        }
    }
}

}  // namespace
