// ProgramRun and its WorkBound on small shell programs: a program that loops without end or
// waits for ever is ended, one that is slow but runs is left alone, and what a program started
// in the background ends with it.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/support/run_program.h"
#include "tests/support/temp_folder.h"

namespace {

using testsupport::WorkBound;

// Burns some processor time (tens of milliseconds), then sleeps, for about `seconds` in all:
// slow work that goes on.
std::string slowWork(int seconds) {
    return "end=$(($(date +%s) + " + std::to_string(seconds) +
           ")); while [ $(date +%s) -lt $end ]; do i=0; while [ $i -lt 40000 ]; do i=$((i + 1)); done; sleep 0.2; done";
}

// The process has ended: it is gone, or a zombie nobody has waited for yet.
bool ended(const std::string& id) {
    const std::string stat = testsupport::slurp("/proc/" + id + "/stat");
    const std::size_t close = stat.rfind(')');
    return close == std::string::npos || stat.compare(close, 3, ") Z") == 0;
}

TEST(ProgramRun, ItsBoundEndsAHangWithWhatItStartedAndNeverASlowRun) {
    struct Case {
        const char* what;
        std::string command;  // may start a helper in the background and write its id to "helper"
        WorkBound bound;
        int exitCode;
        std::string out;
        const char* hung;  // the start of the reason, empty: not ended by the test
    };
    const Case cases[] = {
        {"ends by itself", "echo done; exit 3", {}, 3, "done\n", ""},
        {"ends, leaving a helper", "sleep 600 & echo $! > helper; echo done", {}, 0, "done\n", ""},
        {"loops without end", "sleep 600 & echo $! > helper; while :; do :; done", {2, 60}, -1, "",
         "it used more than 2 s of processor time"},
        {"waits for ever", "sleep 600 & echo $! > helper; wait", {60, 2}, -1, "", "no main thread of it ran for 2 s"},
        // Longer than the stall bound, but its main thread runs all along.
        {"slow", slowWork(5) + "; echo slow", {60, 2}, 0, "slow\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::TempFolder folder("zt-run-program");
        const auto r = testsupport::runProgram("cd " + folder.str() + " || exit 9\n" + c.command, folder.str("run"), c.bound);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.hung, c.hung);
        if (*c.hung) {
            EXPECT_NE(r.err.find(std::string("[ended by the test: ") + c.hung + "]"), std::string::npos) << r.err;
        }
        // A helper goes with the program's end.
        if (c.command.find("helper") == std::string::npos) continue;
        std::string helper = testsupport::slurp(folder.str("helper"));
        while (!helper.empty() && helper.back() == '\n') helper.pop_back();
        ASSERT_FALSE(helper.empty());
        for (int i = 0; i < 100 && !ended(helper); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_TRUE(ended(helper)) << testsupport::slurp("/proc/" + helper + "/stat");
    }
}

TEST(ProgramRun, WaitUntilSeesTheOutputOrTheEnd) {
    testsupport::TempFolder folder("zt-run-program");
    {
        testsupport::ProgramRun run("echo ready; sleep 600", folder.str("waits"));
        EXPECT_TRUE(run.waitUntil([&] { return run.out() == "ready\n"; }));
        run.signal(SIGTERM);
        const auto r = run.finish();
        EXPECT_EQ(r.exitCode, -1);
        EXPECT_EQ(r.hung, "");
    }
    testsupport::ProgramRun ends("echo other; exit 4", folder.str("ends"));
    EXPECT_FALSE(ends.waitUntil([&] { return ends.out() == "ready\n"; }));
    EXPECT_EQ(ends.finish().exitCode, 4);
}

}  // namespace
