// FreezeWatchdog: runs of page-allocator calls, snapshots and rewinds, on the machine running
// the test game frame by frame (the game calls its allocator twice per frame while SELECT is
// held and enters level 2 at frame 60).
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "app/environment.h"
#include "app/freeze_watchdog.h"
#include "console/machine/platform.h"

namespace {

// Differs from the idle pad word 0xFFFF that frame() uses by default only in bit 0. While this
// word is held, the test game calls its page allocator twice a frame.
constexpr u16 kSelectHeld = 0xFFFE;
// Folder of the test game built with the project. SetUp loads the executable from it and mounts it
// as the game's files.
const std::string kGame = ZT_BUILD_DIR "/test-game/data";

// Only the gap between two calls decides whether they share a run. Traced: calls at 100 and 130
// give one run of 2 calls from 100. Calls at 100 and 131 start a new run of 1 from 131. Two calls
// at frame 100 (gap 0) count as 2 in the same run. In every case the last call frame is the second
// call's frame.
TEST(FreezeWatchdogRuns, AGapOfThirtyFramesKeepsTheRunThirtyOneStartsANewOne) {
    struct Case {
        u64 gap;
        u64 calls;
        u64 start;
    } cases[] = {{30, 2, 100}, {31, 1, 100 + 31}, {0, 2, 100}};
    for (const Case& c : cases) {
        // Each case gets a fresh watchdog, so no run carries over from the case before.
        FreezeWatchdog w;
        w.onPageAllocatorCall(100);
        w.onPageAllocatorCall(100 + c.gap);
        EXPECT_EQ(w.callsInRun, c.calls) << c.gap;
        EXPECT_EQ(w.runStartFrame, c.start) << c.gap;
        EXPECT_EQ(w.lastCallFrame, 100 + c.gap);
    }
}

// Runs the real test game with the watchdog hooked into its page allocator for the NTSC-U release.
// Every call the tests count comes from guest code, except where a test calls onPageAllocatorCall
// itself.
class Watchdog : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(machine.loadExecutableFile(kGame + "/KBNA_468.21"));
        ASSERT_TRUE(machine.mountFolder(kGame, {}));
        // frame() runs the machine until this callback marks the vertical blank, so one frame() is
        // one emulated frame.
        machine.onVblank = [this] { frameDone = true; };
        // After this, the game's page-allocator calls reach the watchdog along with the machine's
        // frame number.
        watchdog.installHook(machine, psx::kReleaseNtscU);
    }

    // One emulated frame with the pad word, then the loop's step.
    void frame(u16 pad = 0xFFFF, bool menuOpen = false) {
        // The pad word is set before running, so the game reads it during the frame. frameDone is
        // cleared so the loop waits for the next blank, not one already seen.
        machine.padButtons = pad;
        frameDone = false;
        while (!frameDone) ASSERT_EQ(machine.run(20000), "");
        // The watchdog step comes after the frame, so it sees the frame count of the frame just
        // finished.
        step(menuOpen);
    }
    void step(bool menuOpen = false) {
        // A new step is built on each call, tied to the fixture's environment. The resync callback
        // counts how often the watchdog rewound the machine. It also hands the machine's new frame
        // number back to the watchdog.
        WatchdogStep s{machine, psx::kReleaseNtscU, environment};
        s.menuOpen = menuOpen;
        s.resync = [this](const std::vector<u8>&) {
            ++resyncs;
            watchdog.resyncAfterStateLoad(machine.frameCount);
        };
        watchdog.step(s);
    }
    // An ASSERT inside frame() only leaves frame(), so the loop checks for a fatal failure itself
    // instead of spinning on.
    void runTo(u64 last, u16 pad = 0xFFFF) {
        while (machine.frameCount < last && !HasFatalFailure()) frame(pad);
    }
    // Runs with SELECT held until the machine goes back in time or `limit` is reached.
    u64 stallUntilRewind(u64 limit) {
        // The loop ends as soon as the restore count grows, so the returned frame count is the
        // frame of the snapshot gone back to. `limit` stops the loop when no rewind comes.
        const u64 restoresBefore = watchdog.restores;
        while (machine.frameCount < limit && watchdog.restores == static_cast<i32>(restoresBefore) &&
               !HasFatalFailure()) {
            frame(kSelectHeld);
        }
        return machine.frameCount;
    }

    psx::Platform machine;
    FreezeWatchdog watchdog;
    std::map<std::string, std::string> variables;
    // Reads settings from `variables`, so a test sets ZT2_ variables by assigning into the map. A
    // name missing from the map reads as absent.
    Environment environment{[this](const char* name) -> std::optional<std::string> {
        const auto found = variables.find(name);
        if (found == variables.end()) return std::nullopt;
        return found->second;
    }};
    bool frameDone = false;
    int resyncs = 0;
};

// Traced: the start-up calls leave a run of 3, and the first snapshot is at 900. At 1800 the menu
// is open, so the snapshot waits until 1801. SELECT at 2600 makes calls that hold the next
// snapshot back until lastCall + 601, more than 600 frames after the last call. A level byte of
// 0xFF holds snapshots back even after 950 frames. The frame on which the level reads 2 again
// takes one at once.
TEST_F(Watchdog, SnapshotsEveryNineHundredFramesInALevelWithTheMenuClosedAfterQuietFrames) {
    // The game's start-up calls are a short run; the level byte is 0xFF until frame 60.
    runTo(60);
    EXPECT_EQ(watchdog.callsInRun, 3u);
    runTo(899);
    EXPECT_TRUE(watchdog.snapshots.empty());
    frame();
    ASSERT_EQ(watchdog.snapshots.size(), 1u);
    EXPECT_EQ(watchdog.snapshots.back().frame, 900u);

    // Menu open: none; the frame after, with the menu closed: one.
    runTo(1799);
    frame(0xFFFF, true);
    EXPECT_EQ(watchdog.snapshots.size(), 1u);
    frame();
    ASSERT_EQ(watchdog.snapshots.size(), 2u);
    EXPECT_EQ(watchdog.snapshots.back().frame, 1801u);

    // A few allocator calls at 2600: nothing until more than 600 quiet frames have passed.
    runTo(2600);
    frame(kSelectHeld);
    frame();
    const u64 lastCall = watchdog.lastCallFrame;
    ASSERT_GT(lastCall, 2600u);
    runTo(lastCall + 600);
    EXPECT_EQ(watchdog.snapshots.back().frame, 1801u);
    frame();
    EXPECT_EQ(watchdog.snapshots.back().frame, lastCall + 601);
    // Only two snapshots are kept: taking the one at lastCall + 601 dropped the one at 900.
    EXPECT_EQ(watchdog.snapshots.size(), 2u) << "the oldest went";
    EXPECT_EQ(watchdog.snapshots.front().frame, 1801u);

    // Level 0xFF: none until the level is back.
    const u32 level = psx::kReleaseNtscU.currentLevel;
    // Replaces only the low byte of the level word and keeps its other three bytes.
    machine.write32(level, (machine.read32(level) & ~0xFFu) | 0xFF);
    runTo(lastCall + 601 + 950);
    EXPECT_EQ(watchdog.snapshots.back().frame, lastCall + 601);
    machine.write32(level, (machine.read32(level) & ~0xFFu) | 0x02);
    frame();
    EXPECT_EQ(watchdog.snapshots.back().frame, machine.frameCount);
}

// Each case puts the surplus calls at frame 1000, then makes one call a frame. Traced: 300 calls
// over 180 frames is 120 calls at 1000 plus one each from 1001 to 1180, which counts as stuck. 179
// frames, or 299 calls, does not. With no snapshots, a stuck run is reported as having nothing to
// go back to.
TEST_F(Watchdog, StuckNeedsThreeHundredCallsOverOneHundredEightyFrames) {
    struct Case {
        u64 calls;
        u64 frames;
        bool stuck;
    } cases[] = {{300, 180, true}, {300, 179, false}, {299, 180, false}, {1000, 400, true}};
    for (const Case& c : cases) {
        FreezeWatchdog w;
        // Calls at the run's first frame, then one per frame.
        for (u64 i = 0; i < c.calls - c.frames; ++i) w.onPageAllocatorCall(1000);
        for (u64 f = 1; f <= c.frames; ++f) w.onPageAllocatorCall(1000 + f);
        // step() reads the frame from the machine, so setting the count is enough and nothing is
        // run.
        machine.frameCount = 1000 + c.frames;
        testing::internal::CaptureStderr();
        w.step(WatchdogStep{machine, psx::kReleaseNtscU, environment});
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(w.reported, c.stuck) << c.calls << " calls over " << c.frames;
        EXPECT_EQ(err.find("nothing to go back to") != std::string::npos, c.stuck) << err;
    }
}

// runTo(1900) leaves snapshots at 900 and 1800. The first stall goes back to the oldest, 900, and
// drops the one at 1800. Stalls starting at 909 and 908 rewind again, bringing the restore count
// to three. The stall from 907 runs to 1400 with nothing to go back to. That is said once on
// standard error, though the stall lasts hundreds of frames.
TEST_F(Watchdog, GoesBackToTheOldestSnapshotThreeTimesThenSaysOnce) {
    runTo(1900);
    ASSERT_EQ(watchdog.snapshots.size(), 2u);
    const std::vector<u8> oldest = watchdog.snapshots.front().image;

    testing::internal::CaptureStderr();
    EXPECT_EQ(stallUntilRewind(2300), 900u);
    EXPECT_EQ(watchdog.restores, 1);
    EXPECT_EQ(resyncs, 1);
    ASSERT_EQ(watchdog.snapshots.size(), 1u);
    EXPECT_EQ(watchdog.snapshots.front().frame, 900u);
    // Going back copies from the snapshot and leaves its image unchanged, so the same snapshot
    // serves the later rewinds.
    EXPECT_EQ(watchdog.snapshots.front().image, oldest) << "the copy restored from is left alone";

    // Each further stall begins a frame earlier than the one before.
    for (int i = 1; i <= 3; ++i) {
        runTo(900 + 10 - i);
        stallUntilRewind(1400);
    }
    runTo(1500);
    const std::string err = testing::internal::GetCapturedStderr();
    std::size_t wentBack = 0;
    // Counts each occurrence by searching again one character after the previous match.
    for (std::size_t at = err.find("went back to frame 900"); at != std::string::npos;
         at = err.find("went back to frame 900", at + 1)) {
        ++wentBack;
    }
    EXPECT_EQ(wentBack, 3u) << err;
    // The level is printed as two hex digits, followed by the count of other players.
    EXPECT_NE(err.find("freeze watchdog: the game was stuck in its page allocator in level 02 with 0 other player(s); "
                       "went back to frame 900\n"),
              std::string::npos)
        << err;
    const std::string exhausted =
        "freeze watchdog: the game is stuck in its page allocator (level 02, 0 other player(s)) and there is nothing "
        "to go back to\n";
    ASSERT_NE(err.find(exhausted), std::string::npos) << err;
    EXPECT_EQ(err.find(exhausted, err.find(exhausted) + 1), std::string::npos) << "said once";
    EXPECT_EQ(watchdog.restores, 3);
}

// Traced: the snapshot is of frame 2700, and the first stall runs from 3901 to 4081 with two calls
// a frame, 362 calls in all. Going back sets the machine to 2700. The next stalls run 2700–2880,
// 2699–2879 and 2698–2878, all at frame numbers below the first stall's. They still count toward
// the limit of three restores: the third stall rewinds, and the fourth stays at 2878 with "nothing
// to go back to".
TEST_F(Watchdog, TheRestoreWindowCountsFramesRunSoEarlierStallsAfterARewindStayInIt) {
    // A snapshot of frame 2700; the first stall is seen at frame 4080, past the first window,
    // and each later one at a frame before 4080.
    machine.frameCount = 2700;
    RewindSnapshot snapshot;
    std::string error;
    // The image is the machine's own captured state, so restoring it succeeds, unlike the
    // three-byte image in the failed-restore test.
    ASSERT_TRUE(machine.captureState({}, snapshot.image, error)) << error;
    snapshot.frame = 2700;
    watchdog.snapshots.push_back(snapshot);
    machine.frameCount = 3900;
    step();
    testing::internal::CaptureStderr();
    for (int stall = 0; stall < 4; ++stall) {
        const u64 start = machine.frameCount + 1 - static_cast<u64>(stall);  // a frame earlier each time
        for (u64 f = start; f <= start + 180; ++f) {
            watchdog.onPageAllocatorCall(f);
            watchdog.onPageAllocatorCall(f);
        }
        machine.frameCount = start + 180;
        step();
        EXPECT_EQ(watchdog.restores, std::min(stall + 1, 3)) << stall;
        // After each rewind the machine carries the snapshot's frame, 2700. The fourth stall
        // leaves it where that stall ended.
        EXPECT_EQ(machine.frameCount, stall < 3 ? 2700u : start + 180) << stall;
    }
    const std::string err = testing::internal::GetCapturedStderr();
    // find and rfind give the same position only when the text appears at most once.
    EXPECT_EQ(err.find("nothing to go back to"), err.rfind("nothing to go back to")) << err;
    EXPECT_NE(err.find("nothing to go back to"), std::string::npos) << err;
}

// A three-byte image cannot be restored. The watchdog prints why and clears the run's calls below
// the stuck count. It counts no restore, and the game keeps running past frame 1000.
TEST_F(Watchdog, AFailedRestoreSaysWhyAndClearsTheCalls) {
    runTo(1000);
    watchdog.snapshots.clear();
    // The aggregate's order is image, then frame.
    watchdog.snapshots.push_back(RewindSnapshot{{1, 2, 3}, 950});
    testing::internal::CaptureStderr();
    runTo(1200, kSelectHeld);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("freeze watchdog: cannot go back: "), std::string::npos) << err;
    EXPECT_LT(watchdog.callsInRun, FreezeWatchdog::kStuckCalls);
    EXPECT_GT(machine.frameCount, 1000u) << "the game went on";
    EXPECT_EQ(watchdog.restores, 0);
}

TEST_F(Watchdog, FakeFreezeGoesBackOnceAfterItsFrame) {
    // ZT2_FAKEFREEZE names a frame at which the watchdog goes back without any SELECT calls. With
    // ZT2_SNAPLOG set, each snapshot prints a "[snapshot] frame N: ... bytes" line on standard
    // output.
    variables["ZT2_FAKEFREEZE"] = "2000";
    variables["ZT2_SNAPLOG"] = "";
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    runTo(1999);
    const std::string snapshots = testing::internal::GetCapturedStdout();
    EXPECT_EQ(snapshots.rfind("[snapshot] frame 900: ", 0), 0u) << snapshots;
    EXPECT_NE(snapshots.find(" bytes\n[snapshot] frame 1800: "), std::string::npos) << snapshots;
    EXPECT_EQ(watchdog.restores, 0);
    while (watchdog.restores == 0 && machine.frameCount < 2010) frame();
    EXPECT_EQ(machine.frameCount, 900u);
    runTo(2100);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(watchdog.restores, 1) << err;
    EXPECT_NE(err.find("went back to frame 900\n"), std::string::npos) << err;
}

}  // namespace
