// Pacing of emulated frames to the release's frame rate, independent of the monitor.
#pragma once
#include <cstdint>
#include <optional>

namespace zt {

// What one main-loop iteration does about emulated frames.
struct PacingDecision {
    int framesToRun = 0;          // 0..4
    bool idle = false;            // nothing due: poll, then sleep or yield
    bool sleepOneMs = false;      // idle and the next frame is more than 2.5 ms away
};

// The display refresh rate the loop assumes: ZT2_FAKEHZ when set, else the configured rate
// when above 0, else the monitor's when known (above 0), else 60.
double monitorRefreshRate(std::optional<double> fakeHz, int configured, int monitorHz);

class FramePacer {
public:
    static constexpr int kMaxFramesPerIteration = 4;
    static constexpr double kMaxBacklog = 8.0;

    explicit FramePacer(double frameRate) : frameRate_(frameRate) {}

    // Starts counting due frames afresh from `now` at emulator frame `frame`.
    void restart(double now, std::uint64_t frame) {
        startTime_ = now;
        startFrame_ = frame;
    }

    // Frames due at `now` when the emulator is at `frame`: elapsed time times the frame rate,
    // less the frames run since the clock started.
    double framesDue(double now, std::uint64_t frame) const {
        return (now - startTime_) * frameRate_ - static_cast<double>(frame - startFrame_);
    }

    // Paced iterations run what is due (at most 4; a backlog above 8 is dropped); unpaced
    // ones run 4 and keep the clock at now. An iteration that only wants an in-between
    // picture runs no frame but is not idle.
    PacingDecision decide(double now, std::uint64_t frame, bool unpaced, bool inBetweenWanted);

    double frameRate() const { return frameRate_; }

private:
    double frameRate_;
    double startTime_ = 0.0;
    std::uint64_t startFrame_ = 0;
};

}  // namespace zt
