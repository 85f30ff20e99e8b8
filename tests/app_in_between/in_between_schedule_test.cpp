// The in-between schedule on virtual time: a game that shows a new picture every second frame,
// a loop paced to the release and presenting at the display's rate.
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "app/frame_pacing.h"
#include "app/in_between_schedule.h"

namespace {

constexpr double kNtsc = 59.94005994;

// What the loop presented: per presentation the fraction drawn, or -1 for the real picture.
struct Presented {
    std::vector<double> fractions;
    std::vector<bool> newPicture;
};

struct Scenario {
    double refreshRate = 144.0;
    double frameRate = kNtsc;
    bool continuous = false;
    bool paced = true;
    double seconds = 2.0;
};

// Runs the loop's order on a virtual clock: pacing (with the wanted test), the frames, the
// decision, the pacing wait (no vertical sync), the swap.
Presented simulate(const Scenario& run) {
    zt::InBetweenSchedule schedule(nullptr, 0.5f, run.continuous, false, 0.35f);
    zt::FramePacer pacer(run.frameRate);
    double now = 0.0;
    std::uint64_t frame = 0;
    pacer.restart(now, frame);
    Presented out;
    while (now < run.seconds) {
        zt::InBetweenView view;
        view.smooth = view.renderer = view.glPictureOn = true;
        view.paced = run.paced;
        view.refreshRate = run.refreshRate;
        view.frame = frame;
        const bool wanted = schedule.wanted(view);
        const zt::PacingDecision decision = pacer.decide(now, frame, !run.paced, wanted);
        if (decision.idle) {
            now += 0.001;
            continue;
        }
        bool newPicture = false;
        for (int i = 0; i < decision.framesToRun; ++i) {
            ++frame;
            if (frame % 2 == 0) newPicture = true;
        }
        now += 0.0002;  // emulation and drawing
        view.frame = frame;
        view.pacedPosition = static_cast<double>(frame) + pacer.framesDue(now, frame);
        const zt::InBetweenChoice choice = schedule.decide(view, newPicture, true, true);
        out.fractions.push_back(choice.draw ? choice.t : -1.0);
        out.newPicture.push_back(newPicture);
        if (wanted) schedule.paceWait(run.refreshRate, [&] { return now; }, [&] { now += 0.00005; });
        if (!run.paced) now += 0.004;
    }
    return out;
}

// Mean fall of t between consecutive in-between pictures of one game picture, and the mean
// number of in-between pictures per game picture.
void timedFigures(const Presented& p, double& fall, double& perPicture) {
    double falls = 0.0;
    int fallCount = 0, pictures = 0, drawn = 0;
    for (std::size_t i = 0; i < p.fractions.size(); ++i) {
        if (p.newPicture[i]) ++pictures;
        if (p.fractions[i] < 0.0) continue;
        ++drawn;
        if (i > 0 && !p.newPicture[i] && p.fractions[i - 1] >= 0.0) {
            falls += p.fractions[i - 1] - p.fractions[i];
            ++fallCount;
        }
    }
    fall = fallCount ? falls / fallCount : 0.0;
    perPicture = pictures ? static_cast<double>(drawn) / pictures : 0.0;
}

TEST(InBetweenSchedule, TimedAt144HzAgainstBothReleases) {
    struct Case {
        double frameRate;
        double fall;
    } const cases[] = {{kNtsc, kNtsc / 144.0 * 0.5}, {50.0, 50.0 / 144.0 * 0.5}};
    for (const Case& c : cases) {
        Scenario run;
        run.frameRate = c.frameRate;
        const Presented p = simulate(run);
        double fall = 0.0, perPicture = 0.0;
        timedFigures(p, fall, perPicture);
        EXPECT_NEAR(fall, c.fall, 0.01) << c.frameRate;
        // Two frame times of the game at 144 Hz, t from 1 down to above 0.002.
        const double expected = 2.0 / c.frameRate * 144.0;
        EXPECT_NEAR(perPicture, expected, 0.6) << c.frameRate;
        // Roughly the display's rate of presentations.
        EXPECT_NEAR(static_cast<double>(p.fractions.size()) / run.seconds, 144.0, 6.0) << c.frameRate;
    }
}

TEST(InBetweenSchedule, FixedAt60HzShowsHalfwayThenTheRealPicture) {
    Scenario run;
    run.refreshRate = 60.0;
    const Presented p = simulate(run);
    ASSERT_GT(p.fractions.size(), 100u);
    for (std::size_t i = 0; i < p.fractions.size(); ++i) {
        EXPECT_DOUBLE_EQ(p.fractions[i], p.newPicture[i] ? 0.5 : -1.0) << i;
    }
}

TEST(InBetweenSchedule, ContinuousAt60HzIsTimed) {
    Scenario run;
    run.refreshRate = 60.0;
    run.continuous = true;
    const Presented p = simulate(run);
    double fall = 0.0, perPicture = 0.0;
    timedFigures(p, fall, perPicture);
    bool other = false;
    for (double t : p.fractions) other = other || (t >= 0.0 && std::fabs(t - 0.5) > 0.05);
    EXPECT_TRUE(other) << "only fixed fractions";
    EXPECT_NEAR(fall, kNtsc / 60.0 * 0.5, 0.04);
    EXPECT_NEAR(perPicture, 2.0, 0.2);
}

TEST(InBetweenSchedule, UnpacedAt144HzFallsBackToFixed) {
    Scenario run;
    run.paced = false;
    const Presented p = simulate(run);
    ASSERT_GT(p.fractions.size(), 10u);
    for (std::size_t i = 0; i < p.fractions.size(); ++i) {
        EXPECT_DOUBLE_EQ(p.fractions[i], p.newPicture[i] ? 0.5 : -1.0) << i;
    }
}

TEST(InBetweenSchedule, TableRows) {
    zt::InBetweenSchedule s(nullptr, 0.25f, false, false, 0.35f);
    zt::InBetweenView timed;
    timed.smooth = timed.renderer = timed.glPictureOn = true;
    timed.refreshRate = 144.0;
    timed.frame = 100;
    timed.pacedPosition = 100.5;
    zt::InBetweenView fixed = timed;
    fixed.refreshRate = 60.0;
    // New picture, timed, complete: armed at this frame.
    zt::InBetweenChoice c = s.decide(timed, true, true, true);
    EXPECT_TRUE(s.armed);
    EXPECT_EQ(s.armedFrame, 100u);
    EXPECT_FLOAT_EQ(c.t, 0.75f);
    // No new picture, armed: timed with the earlier frame.
    timed.pacedPosition = 101.0;
    c = s.decide(timed, false, true, true);
    EXPECT_FLOAT_EQ(c.t, 0.5f);
    EXPECT_FLOAT_EQ(s.fraction, 0.5f);
    // New picture not complete, still armed: timed with the earlier frame.
    timed.frame = 102;
    timed.pacedPosition = 101.998;
    c = s.decide(timed, true, true, false);
    EXPECT_EQ(s.armedFrame, 100u);
    EXPECT_FALSE(c.draw);  // t = 0.001
    // New picture that cannot be matched: disarmed, the fixed action has nothing complete.
    c = s.decide(timed, true, false, false);
    EXPECT_FALSE(s.armed);
    EXPECT_FALSE(c.draw);
    // No new picture, not armed: nothing.
    EXPECT_FALSE(s.decide(timed, false, true, true).draw);
    // Fixed scheme: the fixed fraction only for a complete new picture.
    c = s.decide(fixed, true, true, true);
    EXPECT_TRUE(c.draw && c.fixed);
    EXPECT_FLOAT_EQ(c.t, 0.25f);
    EXPECT_FALSE(s.decide(fixed, false, true, true).draw);
    // A capture of the in-between picture never uses the timed scheme.
    zt::InBetweenView capture = timed;
    capture.captureMid = true;
    EXPECT_FALSE(s.timedScheme(capture));
    EXPECT_TRUE(s.decide(capture, true, true, true).fixed);
}

// A matcher whose answers the test sets.
class FakeMatcher : public FrameInterpolatorService {
public:
    bool possible = true;
    std::string why;
    bool addCommands(const std::vector<psx::GpuCmd>&, const std::vector<std::string>&) override { return true; }
    void reset() override { ++resets; }
    bool inBetweenPossible() const override { return possible; }
    std::string noInBetweenReason() const override { return why; }
    u32 flipStamp() const override { return 0; }
    void makePicture(float, std::vector<psx::GpuCmd>&, std::vector<std::string>&, MatchStats*) override {}
    int resets = 0;
};

TEST(InBetweenSchedule, AnUploadDisarmsAndLogsItsReasonOnce) {
    auto owned = std::make_unique<FakeMatcher>();
    FakeMatcher* matcher = owned.get();
    zt::InBetweenSchedule s(std::move(owned), 0.5f, false, true, 0.35f);
    EXPECT_FLOAT_EQ(matcher->margin, 0.35f);
    auto other = std::make_unique<FakeMatcher>();
    FakeMatcher* odd = other.get();
    zt::InBetweenSchedule notANumber(std::move(other), 0.5f, false, false, std::nanf(""));
    EXPECT_FLOAT_EQ(odd->margin, 0.35f);
    psx::Gpu gpu;
    zt::InBetweenView view;
    view.smooth = view.renderer = view.glPictureOn = true;
    view.refreshRate = 144.0;
    view.frame = 40;
    view.pacedPosition = 40.2;
    s.decideAndDraw(view, true, gpu, nullptr);
    EXPECT_TRUE(s.armed);
    matcher->possible = false;
    matcher->why = "frame has uploads";
    testing::internal::CaptureStdout();
    view.frame = 42;
    s.decideAndDraw(view, true, gpu, nullptr);
    view.frame = 43;
    s.decideAndDraw(view, false, gpu, nullptr);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(s.armed);
    EXPECT_FALSE(s.drawn);
    EXPECT_EQ(printed, "[smooth] frame 42: no in-between picture (frame has uploads)\n");
    EXPECT_EQ(s.reason(), "frame has uploads");
    EXPECT_TRUE(s.feed(true, gpu));
    EXPECT_FALSE(s.feed(false, gpu));
    s.resetMatcher();
    EXPECT_EQ(matcher->resets, 2);
}

// A renderer whose in-between framebuffer could not be made.
class NoInBetweenRenderer : public GlRendererService {
public:
    bool init(i32) override { return true; }
    void renderFrame(psx::Gpu&) override {}
    bool renderInBetween(const std::vector<psx::GpuCmd>&, const std::vector<std::string>&, i32, i32, i32,
                         i32) override {
        ++calls;
        return false;
    }
    void readPixels(const psx::Gpu&, std::vector<u32>&, int&, int&, bool) override {}
    int calls = 0;
};

TEST(InBetweenSchedule, ARendererThatCannotDrawThemIsAskedOnceAndTheRealPictureShows) {
    zt::InBetweenSchedule s(std::make_unique<FakeMatcher>(), 0.5f, false, false, 0.35f);
    NoInBetweenRenderer renderer;
    psx::Gpu gpu;
    zt::InBetweenView view;
    view.smooth = view.renderer = view.glPictureOn = true;
    view.refreshRate = 60.0;
    for (int picture = 0; picture < 3; ++picture) {
        s.decideAndDraw(view, true, gpu, &renderer);
        EXPECT_FALSE(s.drawn);
    }
    EXPECT_EQ(renderer.calls, 1);
    EXPECT_EQ(s.reason(), "the renderer cannot draw in-between pictures");
}

TEST(InBetweenSchedule, WaitKeepsTheDisplayPeriodWithoutDriftOrBurst) {
    zt::InBetweenSchedule s(nullptr, 0.5f, false, false, 0.35f);
    double now = 1.0;
    std::vector<double> swaps;
    const auto wait = [&](double hz) {
        s.paceWait(hz, [&] { return now; }, [&] { now += 0.00001; });
        swaps.push_back(now);
    };
    for (int i = 0; i < 1000; ++i) {
        wait(144.0);
        now += 0.001;
    }
    // From the third swap on (the first target starts in the past) the period holds exactly.
    EXPECT_NEAR(swaps.back() - swaps[2], 997.0 / 144.0, 0.0005);
    now += 0.05;  // a late picture
    const double late = now;
    const std::size_t first = swaps.size();
    for (int i = 0; i < 4; ++i) wait(144.0);
    // At most one quick swap catches up; then the display's period again.
    int quick = 0;
    for (std::size_t i = first; i < swaps.size(); ++i) quick += swaps[i] - late < 0.004 ? 1 : 0;
    EXPECT_LE(quick, 2);
    EXPECT_NEAR(swaps[first + 2] - late, 1.0 / 144.0 - 0.002, 0.0001);
    EXPECT_NEAR(swaps[first + 3] - swaps[first + 2], 1.0 / 144.0, 0.0001);
}

TEST(InBetweenSchedule, RatesThatAreNoRateCountAs60Hz) {
    for (double hz : {0.0, -5.0, std::nan(""), static_cast<double>(INFINITY)}) {
        zt::InBetweenSchedule s(nullptr, 0.5f, false, false, 0.35f);
        double now = 0.0;
        int yields = 0;
        const auto yield = [&] {
            now += 0.0001;
            if (++yields > 1000000) throw std::runtime_error("waits forever");
        };
        s.paceWait(hz, [&] { return now; }, yield);
        s.paceWait(hz, [&] { return now; }, yield);
        EXPECT_NEAR(now, 1.0 / 60.0, 0.0002) << hz;
    }
    EXPECT_DOUBLE_EQ(zt::usableRefreshRate(144.0), 144.0);
}

}  // namespace
