// The main loop's diagnostics behind one observer: the "[frame]" lines (ZT2_FRAMELOG), the
// "[perf]" lines with the guest pc histogram (ZT2_PERF, ZT2_PCHIST), the "[pages]" line
// (ZT2_PAGEREFS), the "[cmd]" lines (ZT2_CMDLOG), the flip line of "[smooth]" (ZT2_SMOOTHLOG),
// the flicker readback of the window (ZT2_FLICKER) and the end of the GTE dump's frame
// (ZT2_GTEDUMP). The loop calls it at fixed points of each iteration; with no switch set a
// call tests a flag and returns.
#pragma once
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "app/environment.h"
#include "app/native_world_pass.h"
#include "console/machine/platform.h"
#include "console/machine/release.h"
#include "contracts/online_session_service.h"

// The parts of an iteration whose times are summed.
enum class LoopStage { Emulate, Render, Swap };

class LoopDiagnostics {
public:
    // What the diagnostics read; everything outlives the observer.
    struct Sources {
        psx::Platform& machine;
        const psx::GameRelease& release;
        const EnvironmentSwitches& switches;
        const Environment& environment;
        OnlineSessionService* online = nullptr;
    };

    explicit LoopDiagnostics(const Sources& sources);

    // Adds the time from its making to its end to the stage's sum.
    class Timed {
    public:
        explicit Timed(double& sum) : sum_(sum), start_(std::chrono::steady_clock::now()) {}
        ~Timed();
        Timed(const Timed&) = delete;
        Timed& operator=(const Timed&) = delete;

    private:
        double& sum_;
        std::chrono::steady_clock::time_point start_;
    };
    [[nodiscard]] Timed timed(LoopStage stage);

    // The GTE diagnostics the native world pass collects for.
    const GteSwitches& gteSwitches() const { return gte_; }

    // At the start of an iteration, after the live state is published.
    void iterationStarts();
    // After the in-between slices of a frame, given the vertical blank's flip and instruction counts.
    void afterFlipSlices(std::uint64_t flipsAtVblank, std::uint64_t instructionsAtVblank);
    // After the emulated frames: the GTE dump's frame is past, and the run ends.
    bool dumpFramePassed() const { return gte_.dumpFrame && machine_.frameCount > *gte_.dumpFrame; }
    // After the draw list was handed to the renderer.
    void drawListHandedOver();
    // After the picture, the menu and the overlay were drawn, before the swap.
    void pictureDrawn(int width, int height, bool menuOpen, bool inBetweenDrawn, float inBetweenFraction);
    // After the swap.
    void swapped() { ++picturesPresented_; }
    // Every 60 emulated frames, before the title changes.
    void sixtyFrames();

private:
    struct Sums {
        std::chrono::steady_clock::time_point time{};
        std::uint64_t frame = 0;
        std::uint64_t sectors = 0;
        std::uint64_t instructions = 0;
        double emulateMs = 0.0, renderMs = 0.0, swapMs = 0.0;
        double manageMs = 0.0, tagsMs = 0.0, pumpMs = 0.0;
        std::uint64_t pumpCalls = 0, created = 0, removed = 0;
    };
    struct PerfBaseline {
        bool started = false;
        std::uint64_t frame = 0;
        std::uint64_t pictures = 0;
        double emulateMs = 0.0, renderMs = 0.0, swapMs = 0.0;
        std::chrono::steady_clock::time_point time{};
    };
    struct Flicker {
        bool checked = false;
        std::string folder;
        int presents = 0;
        int darkWritten = 0;
        std::vector<std::uint8_t> small;  // the reduced picture, kept between calls
        std::vector<std::uint8_t> previous;
        unsigned texture = 0;
        unsigned framebuffer = 0;
    };

    void pageReferences();
    void perfLines();
    void pcHistogramLines();

    psx::Platform& machine_;
    const psx::GameRelease& release_;
    const EnvironmentSwitches& switches_;
    const Environment& environment_;
    OnlineSessionService* online_;
    GteSwitches gte_;
    double emulateMs_ = 0.0;
    double renderMs_ = 0.0;
    double swapMs_ = 0.0;
    std::uint64_t picturesPresented_ = 0;
    Sums frameLog_;
    PerfBaseline perf_;
    Flicker flicker_;
};
