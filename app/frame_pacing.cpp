// The pacing rule of the main loop.
#include "app/frame_pacing.h"

#include <algorithm>

namespace zt {

double monitorRefreshRate(std::optional<double> fakeHz, int configured, int monitorHz) {
    // ZT2_FAKEHZ wins whenever it is set, even at 0 or below.
    if (fakeHz) return *fakeHz;
    if (configured > 0) return configured;
    if (monitorHz > 0) return monitorHz;
    return 60.0;
}

PacingDecision FramePacer::decide(double now, std::uint64_t frame, bool unpaced, bool inBetweenWanted) {
    PacingDecision decision;
    const double due = unpaced ? static_cast<double>(kMaxFramesPerIteration) : framesDue(now, frame);
    if (due < 1.0 && !inBetweenWanted) {
        decision.idle = true;
        // At 60 frames per second, a due of 0.8 leaves 0.2 / 60, about 3.3 ms, so the loop sleeps.
        decision.sleepOneMs = (1.0 - due) / frameRate_ > 0.0025;
        return decision;
    }
    if (due > kMaxBacklog || unpaced) restart(now, frame);
    // A due of 2.7 runs 2 frames; a due of 6 runs 4, and the rest stays due for the next
    // iteration.
    decision.framesToRun = due < 1.0 ? 0 : static_cast<int>(std::min(due, static_cast<double>(kMaxFramesPerIteration)));
    return decision;
}

}  // namespace zt
