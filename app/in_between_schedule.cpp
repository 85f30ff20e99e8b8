// The in-between picture decisions of the main loop.
#include "app/in_between_schedule.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace zt {

// NaN, infinity, zero and negative rates become 60 Hz.
double usableRefreshRate(double hz) { return std::isfinite(hz) && hz > 0.0 ? hz : 60.0; }

InBetweenSchedule::InBetweenSchedule(std::unique_ptr<FrameInterpolatorService> matcher, float fixedFraction,
                                     bool continuous, bool smoothLog, float margin)
    : fixedFraction(fixedFraction), matcher_(std::move(matcher)), continuous_(continuous), smoothLog_(smoothLog) {
    // A margin that is no number keeps the default push.
    if (matcher_) matcher_->margin = std::isfinite(margin) ? margin : matcher_->margin;
}

// The timed scheme needs smoothing, a renderer, the OpenGL picture and no capture in progress. It
// also needs a refresh rate of at least kTimedFromHz unless continuous mode is on.
bool InBetweenSchedule::timedScheme(const InBetweenView& view) const {
    return view.smooth && view.renderer && view.glPictureOn && !view.captureMid &&
           (view.refreshRate >= kTimedFromHz || continuous_);
}

// Switching off resets the matcher so that later pictures are not matched against stale commands.
bool InBetweenSchedule::feed(bool on, const psx::Gpu& gpu) {
    if (!matcher_) return false;
    if (!on) {
        matcher_->reset();
        return false;
    }
    return matcher_->addCommands(gpu.drawList, gpu.labelTexts);
}

InBetweenChoice InBetweenSchedule::decide(const InBetweenView& view, bool newPicture, bool possible, bool complete) {
    // A new picture that allows no in-between disarms the timed scheme.
    if (newPicture && !possible) armed = false;
    const bool timed = timedScheme(view);
    enum { kNone, kFixed, kTimed } action = kNone;
    // A new picture without the timed scheme gets a fixed fraction. A complete new picture under
    // the timed scheme arms it at this frame. An incomplete one stays timed only if already armed.
    // Between new pictures, the timed scheme keeps drawing while it is armed.
    if (newPicture && !timed) {
        action = kFixed;
    } else if (newPicture && complete) {
        armed = true;
        armedFrame = view.frame;
        action = kTimed;
    } else if (newPicture) {
        action = armed ? kTimed : kFixed;
    } else if (timed && armed) {
        action = kTimed;
    }
    // Without pacing, the timed choice falls back to fixed on a new picture and to nothing
    // otherwise.
    if (action == kTimed && !view.paced) action = newPicture ? kFixed : kNone;

    InBetweenChoice choice;
    if (action == kTimed) {
        // The fraction falls by half per paced frame since arming. With armedFrame 100 and
        // pacedPosition 100.5, t = 0.75; at 102, t = 0. The result is clamped to 0..1.
        const double t = 1.0 - (view.pacedPosition - static_cast<double>(armedFrame)) * 0.5;
        fraction = static_cast<float>(std::clamp(t, 0.0, 1.0));
        choice.t = fraction;
        choice.draw = fraction > kSkipBelow;
    } else if (action == kFixed && complete) {
        choice.t = fixedFraction;
        choice.draw = fixedFraction > kSkipBelow;
        choice.fixed = true;
    }
    return choice;
}

void InBetweenSchedule::decideAndDraw(const InBetweenView& view, bool newPicture, const psx::Gpu& gpu,
                                      GlRendererService* renderer) {
    drawn = false;
    if (!matcher_) return;
    const bool possible = matcher_->inBetweenPossible();
    if (newPicture && !possible) {
        reason_ = matcher_->noInBetweenReason();
        if (smoothLog_) {
            std::printf("[smooth] frame %llu: no in-between picture (%s)\n",
                        static_cast<unsigned long long>(view.frame), reason_.c_str());
        }
    }
    // The picture is complete when the matcher's flip stamp equals the GPU's vertical-blank count
    // truncated to 32 bits.
    const bool complete = possible && matcher_->flipStamp() == static_cast<std::uint32_t>(gpu.vblankCount);
    if (newPicture && possible && !complete) reason_ = "the picture was not complete at the vertical blank";
    const InBetweenChoice choice = decide(view, newPicture, possible, complete);
    if (!choice.draw || renderer == nullptr) return;
    // drawFailed_ stays set, so after one renderer failure no further in-between picture is
    // attempted.
    if (drawFailed_) {
        reason_ = "the renderer cannot draw in-between pictures";
        return;
    }
    MatchStats stats;
    // Statistics are gathered only for fixed choices, the only ones that are logged.
    matcher_->makePicture(choice.t, commands_, labels_, choice.fixed ? &stats : nullptr);
    // When set, cameraAt supplies the renderer's camera for fraction t.
    if (cameraAt) renderer->inBetweenCamera = cameraAt(choice.t);
    drawn = renderer->renderInBetween(commands_, labels_, static_cast<i32>(gpu.displayWidth),
                                      static_cast<i32>(gpu.displayHeight), static_cast<i32>(gpu.displayX),
                                      static_cast<i32>(gpu.displayY));
    if (!drawn) {
        drawFailed_ = true;
        reason_ = "the renderer cannot draw in-between pictures";
        return;
    }
    // A successful draw clears the reason.
    reason_.clear();
    if (choice.fixed && smoothLog_) {
        std::printf("[smooth] frame %llu: %zu triangles, %zu matched, semi-transparent %zu of which matched %zu\n",
                    static_cast<unsigned long long>(view.frame), static_cast<std::size_t>(stats.triangles),
                    static_cast<std::size_t>(stats.matched), static_cast<std::size_t>(stats.semiTransparent),
                    static_cast<std::size_t>(stats.semiMatched));
    }
}

// Yields until the clock reaches waitTarget. The next target is one refresh period later, but
// never earlier than now minus kLateSlack, so a late wake does not trigger catch-up waits of zero.
// At 60 Hz with target 1.0, the next target is max(now - kLateSlack, about 1.0167).
void InBetweenSchedule::paceWait(double refreshRate, const std::function<double()>& clock,
                                 const std::function<void()>& yield) {
    double now = clock();
    while (now < waitTarget) {
        yield();
        now = clock();
    }
    waitTarget = std::max(now - kLateSlack, waitTarget + 1.0 / usableRefreshRate(refreshRate));
}

void InBetweenSchedule::resetMatcher() {
    if (matcher_) matcher_->reset();
}

}  // namespace zt
