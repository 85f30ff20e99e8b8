// The menu script on a given clock: waits, the unknown-step line and "exit".
#include <gtest/gtest.h>

#include "app/command_line.h"
#include "app/unattended.h"
#include "console/machine/platform.h"

namespace {

// The script does nothing before frame menuAt (5). The wait:10 step begins on the call at frame 5
// with clock 1.0, and from then on only the clock argument ends it: it still holds at 1.159 and
// lets go at 1.161, with frameCount unchanged.
TEST(MenuScript, WaitHoldsTheScriptForItsTimeWhateverTheFrames) {
    LaunchOptions launch;
    launch.menuScript = {"wait:10", "frobnicate", "exit"};
    launch.menuAt = 5;
    psx::Platform machine;
    UnattendedRun run(launch);
    EXPECT_EQ(run.menuScript(machine, nullptr, 1.0), UnattendedRun::Step::GoOn);  // before "--menu-at"
    machine.frameCount = 5;
    EXPECT_EQ(run.menuScript(machine, nullptr, 1.0), UnattendedRun::Step::GoOn);  // wait:10
    testing::internal::CaptureStderr();
    EXPECT_EQ(run.menuScript(machine, nullptr, 1.159), UnattendedRun::Step::GoOn);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "still waiting";
    testing::internal::CaptureStderr();
    // Once the wait is over, the unknown step is reported on stderr and skipped, and the call
    // still returns GoOn. The next call reaches exit and returns End without marking the run
    // failed.
    EXPECT_EQ(run.menuScript(machine, nullptr, 1.161), UnattendedRun::Step::GoOn);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "unknown menu script step: frobnicate\n");
    EXPECT_EQ(run.menuScript(machine, nullptr, 1.162), UnattendedRun::Step::End);
    EXPECT_FALSE(run.failed());
}

}  // namespace
