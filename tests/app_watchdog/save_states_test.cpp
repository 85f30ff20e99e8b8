// StateKeeper: slot paths, saves and loads of the test game's machine, failures, and the
// resync after a load through recording fakes of the level timer and the props.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/freeze_watchdog.h"
#include "app/save_states.h"
#include "contracts/prop_set_service.h"
#include "contracts/run_timer_service.h"
#include "console/machine/platform.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
// Same test-game folder as the watchdog tests use.
const std::string kGame = ZT_BUILD_DIR "/test-game/data";

// Traced: program folder "/p", release 0 and slot 1 give "/p/states/slot1.zt2state". Release 1
// adds a "pal-" prefix to the file name.
TEST(StateSlots, PathsBesideTheProgramByRelease) {
    struct Case {
        int release;
        int slot;
        const char* path;
    } cases[] = {{0, 1, "/p/states/slot1.zt2state"}, {0, 4, "/p/states/slot4.zt2state"},
                 {1, 2, "/p/states/pal-slot2.zt2state"}};
    for (const Case& c : cases) EXPECT_EQ(stateSlotPath("/p", c.release, c.slot), c.path);
}

// Records each blob the keeper restores. The saved blob is fixed, so the test can check that the
// blob restored matches the one saved byte for byte.
class FakeTimer : public RunTimerService {
public:
    void installHooks() override {}
    void onLevelRequest(i32) override {}
    void takeEvents(std::vector<RunEvent>&) override {}
    std::vector<u8> saveRunState() const override { return {7, 0, 0, 0, 2, 0, 0, 0}; }
    void restoreRunState(const std::vector<u8>& blob) override { restored.push_back(blob); }
    u32 bestMs(i32) const override { return 0; }
    u32 currentRunMs() const override { return 0; }
    std::vector<std::vector<u8>> restored;
};

// Counts box clears. boxLevel, crateLevel and cameraStamp, which the test checks, are fields it
// gets from PropSetService.
class FakeProps : public PropSetService {
public:
    void clearLevelBoxes() override { ++cleared; }
    void installHooks() override {}
    i32 loadFile(const std::string&) override { return 0; }
    void modelSlot(psx::Gpu&, i32, const std::vector<u16>&) override {}
    void draw() override {}
    int cleared = 0;
};

class States : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(machine.loadExecutableFile(kGame + "/KBNA_468.21"));
        ASSERT_TRUE(machine.mountFolder(kGame, {}));
        // These counters show that the keeper calls each hook exactly once on a load and never on
        // a failed one.
        keeper.restartPacing = [this] { ++pacingRestarts; };
        keeper.armReleaseLatch = [this] { ++latches; };
    }
    void runTo(u64 frame) {
        while (machine.frameCount < frame) ASSERT_EQ(machine.run(20000), "");
    }

    testsupport::TempFolder folder{"zt-states"};
    psx::Platform machine;
    FakeTimer timer;
    FakeProps props;
    FreezeWatchdog watchdog;
    // The third service is passed as null, and the saves and loads below still go through.
    StateKeeper keeper{machine, &timer, nullptr, &props, &watchdog};
    int pacingRestarts = 0;
    int latches = 0;
};

// Traced: the state is saved at frame 120 or just after, then the machine runs on to 300 and the
// watchdog gets a snapshot, a run and a report. The load goes back to the saved frame and prints
// nothing. It restores the timer's blob once, clears the props and resets their markers, restarts
// pacing and arms the latch. It also empties the watchdog's snapshots and run and counts snapshot
// time from the loaded frame, but keeps the restore count.
TEST_F(States, SaveThenLoadGoesBackAndResyncsEverythingOutsideTheMachine) {
    runTo(120);
    const std::string path = stateSlotPath(folder.str("program"), 0, 1);
    testing::internal::CaptureStderr();
    ASSERT_TRUE(keeper.saveState(path).ok);
    // The states folder under the program folder did not exist before; saveState creates it.
    EXPECT_TRUE(fs::exists(path)) << "the states folder is made";
    const u64 saved = machine.frameCount;
    runTo(300);
    watchdog.snapshots.push_back(RewindSnapshot{{1}, 200});
    watchdog.onPageAllocatorCall(299);
    watchdog.reported = true;
    watchdog.restores = 2;

    const StateResult loaded = keeper.loadState(path);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_TRUE(loaded.ok) << loaded.error;
    EXPECT_EQ(machine.frameCount, saved);
    ASSERT_EQ(timer.restored.size(), 1u);
    EXPECT_EQ(timer.restored[0], timer.saveRunState());
    EXPECT_EQ(props.cleared, 1);
    EXPECT_EQ(props.boxLevel, -1);
    EXPECT_EQ(props.crateLevel, -1);
    EXPECT_EQ(props.cameraStamp, ~u64{0});
    EXPECT_EQ(pacingRestarts, 1);
    EXPECT_EQ(latches, 1);
    EXPECT_TRUE(watchdog.snapshots.empty());
    EXPECT_EQ(watchdog.callsInRun, 0u);
    EXPECT_EQ(watchdog.lastCallFrame, 0u);
    EXPECT_EQ(watchdog.lastSnapshotFrame, saved);
    EXPECT_FALSE(watchdog.reported);
    EXPECT_EQ(watchdog.restores, 2) << "the restore count stays";
}

// Covers three failures: a missing file, a file holding the header text and nothing after it, and
// a folder in the way of a save. Each returns an error and prints a line starting with its prefix.
// The machine's frame, the timer and the pacing stay untouched.
TEST_F(States, FailuresSayWhyAndResetNothing) {
    runTo(30);
    const u64 frame = machine.frameCount;
    std::ofstream(folder.path("damaged.zt2state")) << "ZT2STATE but nothing more";
    // A directory sits at the save path, so no file can be opened there for writing.
    fs::create_directories(folder.path("taken.zt2state"));
    struct Case {
        bool save;
        std::string path;
        const char* line;
    } cases[] = {{false, folder.str("missing.zt2state"), "load state: no saved state at "},
                 {false, folder.str("damaged.zt2state"), "load state: "},
                 {true, folder.str("taken.zt2state"), "save state: cannot write "}};
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        const StateResult r = c.save ? keeper.saveState(c.path) : keeper.loadState(c.path);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(r.ok) << c.path;
        EXPECT_FALSE(r.error.empty());
        EXPECT_EQ(err.rfind(c.line, 0), 0u) << err;
    }
    EXPECT_TRUE(timer.restored.empty());
    EXPECT_EQ(pacingRestarts, 0);
    EXPECT_EQ(machine.frameCount, frame);
}

}  // namespace
