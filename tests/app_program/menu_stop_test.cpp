// Ctrl+C (SIGINT) and SIGTERM while the start menu or the setup screen is showing: the
// program ends as the window's close button makes it end, at once, and leaves no lock file.
#include <signal.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/program_copy.h"
#include "tests/support/progress_watch.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

struct StoppedRun {
    bool shown = false;      // the screen's picture was saved before the signal
    bool ended = false;      // the program ended on its own after the signal
    int exitCode = -1;       // its exit code, -1 when a signal ended it
    std::string hung;        // why the test ended it instead
};

// Until the signal, the screen's frames; after it, the program's end, which takes about a second
// of processor time (the leak check at exit) where the script's wait would take a thousand, or
// a program whose main thread still waits for something a minute after the signal: neither
// ended at once.
const testsupport::WorkBound kUntilShown{}, kAfterTheSignal{30, 60};

class MenuStop : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::copyProgramWithGame(folder);
        // No update check from an attended run of a test.
        std::ofstream(folder.path("cwd/zt2.cfg")) << "update = off\n";
    }

    // Starts an attended run (a visible window on the test's display) from "cwd", waits until
    // `shownLine` is on its standard output, sends `signal` and waits for the program's end.
    StoppedRun stopWhenShown(const std::vector<std::string>& arguments, const std::string& shownLine, int signal) {
        const std::string outPath = folder.str("run.out");
        fs::remove(outPath);
        testsupport::WatchedChild child(
            testsupport::startChild(arguments, {"ZT2_NOSTUN=1", "USER=tester"}, folder.str("cwd"), outPath),
            kUntilShown);
        StoppedRun run;
        if (!child.started()) return run;
        run.shown =
            child.waitUntil([&] { return testsupport::slurp(outPath).find(shownLine) != std::string::npos; });
        if (!run.shown) {
            run.hung = child.hung();  // empty when it ended before it showed
            return run;
        }
        child.signal(signal);
        child.rebound(kAfterTheSignal);
        child.waitForEnd();
        run.hung = child.hung();
        run.ended = run.hung.empty();
        run.exitCode = child.exitCode();
        return run;
    }

    bool anyLock() const {
        for (const auto& entry : fs::directory_iterator(folder.path("bin")))
            if (entry.path().filename().string().rfind("running-", 0) == 0) return true;
        return false;
    }

    testsupport::TempFolder folder{"zt-menu-stop"};
};

struct Screen {
    const char* name;
    std::vector<std::string> options;  // after the program and its game folder
    const char* shownLine;
    const char* logged;     // in the session log afterwards
    const char* notLogged;  // never in it
};

TEST_F(MenuStop, SignalsEndTheStartMenuAndTheSetupScreenLikeTheirCloseButton) {
    const Screen screens[] = {
        {"start menu", {"--scale", "1", "--window", "640x480", "--lobby-script", "shot,wait:100000", "--lobby-shot", "m"},
         "lobby picture saved to m_0.png", "] session ended cleanly\r\n", "] level "},
        // The game files are present: leaving the screen would start the game, a stop ends the program.
        {"setup screen", {"--setup", "--setup-script", "shot,wait:100000", "--setup-shot", "s"},
         "setup picture saved to s_0.png", "", "graphics:"},
    };
    for (const Screen& screen : screens) {
        for (const int signal : {SIGINT, SIGTERM}) {
            SCOPED_TRACE(std::string(screen.name) + (signal == SIGINT ? " SIGINT" : " SIGTERM"));
            std::vector<std::string> arguments = {folder.str("bin/Zorbo2"), folder.str("bin/data")};
            arguments.insert(arguments.end(), screen.options.begin(), screen.options.end());
            const StoppedRun run = stopWhenShown(arguments, screen.shownLine, signal);
            ASSERT_TRUE(run.shown) << run.hung << "\n" << testsupport::slurp(folder.str("run.out"));
            // At once, not after the script's wait.
            ASSERT_TRUE(run.ended) << run.hung;
            EXPECT_EQ(run.exitCode, 0);
            EXPECT_FALSE(anyLock());
            const std::string log = testsupport::slurp(folder.str("bin/zt2-session.log"));
            EXPECT_NE(log.find(screen.logged), std::string::npos) << log;
            EXPECT_EQ(log.find(screen.notLogged), std::string::npos) << log;
            fs::remove(folder.path("bin/zt2-session.log"));
        }
    }
}

}  // namespace
