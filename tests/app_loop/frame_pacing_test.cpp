// The pacing rule on a fake clock: due frames, the cap of 4, the dropped backlog, idling.
#include <gtest/gtest.h>

#include "app/frame_pacing.h"

namespace {

constexpr double kNtsc = 60000.0 / 1001.0;

// Runs the loop on a fake clock that advances `step` seconds per iteration; returns the
// frames run over `seconds` and the number of iterations that presented (ran frames).
struct LoopRun {
    std::uint64_t frames = 0;
    int presented = 0;
    int idle = 0;
};

LoopRun simulate(zt::FramePacer& pacer, double seconds, double step) {
    LoopRun run;
    std::uint64_t frame = 0;
    pacer.restart(0.0, 0);
    for (double now = step; now <= seconds + 1e-9; now += step) {
        const zt::PacingDecision d = pacer.decide(now, frame, false, false);
        if (d.idle) {
            ++run.idle;
            continue;
        }
        frame += static_cast<std::uint64_t>(d.framesToRun);
        ++run.presented;
    }
    run.frames = frame;
    return run;
}

TEST(FramePacing, MonitorRateDoesNotChangeTheGameRate) {
    for (double hz : {144.0, 60.0, 30.0}) {
        zt::FramePacer pacer(kNtsc);
        const LoopRun run = simulate(pacer, 10.0, 1.0 / hz);
        SCOPED_TRACE(hz);
        EXPECT_NEAR(static_cast<double>(run.frames), 10.0 * kNtsc, 2.0);
        if (hz > 100) {
            EXPECT_GT(run.idle, run.presented);                  // most iterations sleep
            EXPECT_NEAR(run.presented, 10.0 * kNtsc, 2.0);      // about 60 pictures a second
        }
    }
    zt::FramePacer pal(50.0);
    EXPECT_NEAR(static_cast<double>(simulate(pal, 10.0, 1.0 / 144.0).frames), 500.0, 2.0);
}

TEST(FramePacing, CapsAndBacklog) {
    zt::FramePacer pacer(50.0);
    pacer.restart(0.0, 0);
    // 5.5 frames due: 4 run, the clock keeps counting (no restart below a backlog of 8).
    zt::PacingDecision d = pacer.decide(0.11, 0, false, false);
    EXPECT_EQ(d.framesToRun, 4);
    EXPECT_FALSE(d.idle);
    EXPECT_NEAR(pacer.framesDue(0.11, 4), 1.5, 1e-9);
    // A 2-second stall: 100 frames due, 4 run and the backlog is dropped.
    d = pacer.decide(2.11, 4, false, false);
    EXPECT_EQ(d.framesToRun, 4);
    EXPECT_NEAR(pacer.framesDue(2.11, 8), -4.0, 1e-9);
    // Unpaced: always 4; the clock restarts at the frame before they run.
    d = pacer.decide(2.12, 8, true, false);
    EXPECT_EQ(d.framesToRun, 4);
    EXPECT_NEAR(pacer.framesDue(2.12, 12), -4.0, 1e-9);
}

TEST(FramePacing, IdleSleepsOnlyWhenTheNextFrameIsFar) {
    zt::FramePacer pacer(50.0);
    pacer.restart(0.0, 0);
    zt::PacingDecision d = pacer.decide(0.001, 0, false, false);  // 19 ms to go
    EXPECT_TRUE(d.idle);
    EXPECT_TRUE(d.sleepOneMs);
    d = pacer.decide(0.0190, 0, false, false);  // 1 ms to go: yield
    EXPECT_TRUE(d.idle);
    EXPECT_FALSE(d.sleepOneMs);
    // Nothing due but an in-between picture wanted: no frame, not idle.
    d = pacer.decide(0.0190, 0, false, true);
    EXPECT_FALSE(d.idle);
    EXPECT_EQ(d.framesToRun, 0);
}

TEST(FramePacing, RefreshRateChoice) {
    EXPECT_EQ(zt::monitorRefreshRate(144.5, 75, 60), 144.5);
    EXPECT_EQ(zt::monitorRefreshRate(std::nullopt, 75, 60), 75.0);
    EXPECT_EQ(zt::monitorRefreshRate(std::nullopt, 0, 165), 165.0);
    EXPECT_EQ(zt::monitorRefreshRate(std::nullopt, 0, 0), 60.0);
}

}  // namespace
