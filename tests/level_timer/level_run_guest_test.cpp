// The level timer on the level-run guest program: its hooks fire on the guest's own calls.
#include <gtest/gtest.h>

#include "console/machine/platform.h"
#include "console/machine/release.h"
#include "tests/support/temp_folder.h"
#include "ui/run_timer.h"

namespace {

// ZT_BUILD_DIR is joined to the literal at compile time, so the test reads the guest program and
// its files from the build tree.
const std::string kFolder = ZT_BUILD_DIR "/testgames/level-run";

class LevelRunGuest : public testing::Test {
protected:
    // The current release is a free-standing setting outside the fixture, so SetUp keeps the old
    // one and TearDown puts it back; otherwise the NTSC-U choice would reach later tests.
    void SetUp() override {
        previous_ = psx::currentRelease();
        psx::setCurrentRelease(&psx::kReleaseNtscU);
        ASSERT_TRUE(machine.loadExecutableFile(kFolder + "/KBNA_468.21"));
        ASSERT_TRUE(machine.mountFolder(kFolder, {}));
        machine.biosTty = false;
        // The hooks are in place before any frame runs, so the guest's first level open, within
        // the first five frames, already reaches the timer.
        timer.installHooks();
    }
    void TearDown() override { psx::setCurrentRelease(previous_); }
    // Runs the machine in slices of 2000 until frameCount reaches the frame; run returns an empty
    // string when nothing went wrong, and any text fails the assertion and ends the loop.
    void runInto(u64 frame) {
        while (machine.frameCount < frame) ASSERT_EQ(machine.run(2000), "");
    }
    const psx::GameRelease* previous_ = nullptr;
    testsupport::TempFolder folder;
    psx::Platform machine;
    // The records file goes into the temporary folder, and the message callback throws every text
    // away.
    RunTimer timer{machine, folder.str("records.txt"), [](const std::string&) {}};
};

TEST_F(LevelRunGuest, OpensLevelsAndStartsTheClock) {
    runInto(5);
    EXPECT_EQ(timer.currentLevel, 0x02);
    EXPECT_TRUE(timer.running);
    runInto(30);
    EXPECT_EQ(timer.currentLevel, 0x1E);
    EXPECT_EQ(timer.clock().cameFrom, 0x02);
    ASSERT_TRUE(timer.running);
    // The guest's player starts moving at frame 20 or 21; the bounds allow for either.
    const u64 start = timer.clock().startFrame;
    EXPECT_GE(start, 20u);
    EXPECT_LE(start, 21u);
    std::vector<RunEvent> events;
    timer.takeEvents(events);
    EXPECT_TRUE(events.empty());  // the guest's own request for 0x1E ended nothing

    runInto(start + 60);
    // Sixty NTSC frames give 60 * 1001 / 60 = 1001 ms.
    EXPECT_EQ(timer.currentRunMs(), 1001u);
    // Level 0x3B is the failing request, so this ends the run unfinished and counts one attempt on
    // 0x1E.
    timer.onLevelRequest(0x3B);
    timer.takeEvents(events);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_FALSE(events[0].finished);
    EXPECT_EQ(events[0].ms, 1001u);
    EXPECT_EQ(timer.records.find(0x1E)->attempts, 1u);

    // A state without the timer's bytes: the guest's level byte (0x1E) wins.
    timer.restoreRunState({});
    EXPECT_EQ(timer.currentLevel, 0x1E);
    // With no timer bytes, there is no came-from level (255) and the clock stays stopped, even
    // though the level itself comes from guest memory.
    EXPECT_EQ(timer.clock().cameFrom, 255);
    EXPECT_FALSE(timer.running);
}

}  // namespace
