// When the main loop draws in-between pictures and at which fraction: feeding the matcher,
// the timed scheme (displays of 90 Hz and more) and the fixed one, and the presentation wait.
// Clock, refresh rate and yield are passed in, so the rules run on virtual time in tests.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "contracts/frame_interpolator_service.h"
#include "contracts/gl_renderer_service.h"
#include "console/gpu/gpu.h"

namespace zt {

// A refresh rate that is not a finite number above 0 counts as 60 Hz.
double usableRefreshRate(double hz);

// What one iteration knows for the in-between decisions.
struct InBetweenView {
    bool smooth = false;       // the smooth option
    bool renderer = false;     // an OpenGL renderer exists
    bool glPictureOn = false;  // and its picture is shown
    bool captureMid = false;   // "--capture-mid"
    bool paced = true;         // the iteration is paced
    double refreshRate = 60.0;
    std::uint64_t frame = 0;       // emulator frame
    double pacedPosition = 0.0;    // pacing start frame + elapsed time x frame rate
};

// Draw an in-between picture at t, or not.
struct InBetweenChoice {
    bool draw = false;
    float t = 0.0f;
    bool fixed = false;  // the fixed scheme's picture (its match counts are logged)
};

class InBetweenSchedule {
public:
    static constexpr float kSkipBelow = 0.002f;  // t at or below: the real picture is shown
    static constexpr double kTimedFromHz = 90.0;
    static constexpr double kLateSlack = 0.002;  // the wait target never lies further in the past

    // `matcher` may be null: no in-between pictures.
    InBetweenSchedule(std::unique_ptr<FrameInterpolatorService> matcher, float fixedFraction, bool continuous,
                      bool smoothLog, float margin);

    // The timed scheme applies (armed and paced aside).
    bool timedScheme(const InBetweenView& view) const;
    // At pacing: a timed sequence is running, so the loop renders and presents every iteration.
    bool wanted(const InBetweenView& view) const { return timedScheme(view) && armed && view.paced; }
    // Before the renderer draws the frame: gives the matcher the draw list when `on`, else
    // forgets its frames. True when the list closed a new game picture.
    bool feed(bool on, const psx::Gpu& gpu);
    // After the renderer drew the frame: the choice of the table (the caller draws it).
    InBetweenChoice decide(const InBetweenView& view, bool newPicture, bool possible, bool complete);
    // The whole step: decide, make the moved list and draw it. Sets drawn.
    void decideAndDraw(const InBetweenView& view, bool newPicture, const psx::Gpu& gpu, GlRendererService* renderer);
    // Before the swap when no vertical sync paces it: waits for the next display period.
    void paceWait(double refreshRate, const std::function<double()>& clock, const std::function<void()>& yield);
    // After a state load or a rewind: a fresh matcher with the same margin.
    void resetMatcher();
    // Why the last new picture got no in-between picture ("" when it got one).
    const std::string& reason() const { return reason_; }

    bool armed = false;
    std::uint64_t armedFrame = 0;
    float fraction = 0.0f;  // of the last timed picture
    // The native world's camera blended to a fraction, for the in-between picture; may be empty.
    std::function<WorldCamera(float)> cameraAt;
    bool drawn = false;     // an in-between picture was drawn in this iteration
    float fixedFraction = 0.5f;
    double waitTarget = 0.0;

private:
    std::unique_ptr<FrameInterpolatorService> matcher_;
    bool continuous_;
    bool smoothLog_;
    bool drawFailed_ = false;  // the renderer cannot draw in-between pictures
    std::string reason_ = "no picture yet";
    std::vector<psx::GpuCmd> commands_;
    std::vector<std::string> labels_;
};

}  // namespace zt
