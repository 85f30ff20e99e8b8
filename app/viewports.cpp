// Presentation rectangles: picture aspect, letterbox, pre-scale.
#include "app/viewports.h"

#include <algorithm>
#include <cmath>

namespace zt {

float pictureAspect(int width, int height, bool widescreen, bool captureInBetween) {
    constexpr float kFourThirds = 4.0f / 3.0f;
    if (!widescreen || captureInBetween) return kFourThirds;
    float aspect = height > 0 ? static_cast<float>(width) / static_cast<float>(height) : kFourThirds;
    return std::min(std::max(aspect, kFourThirds), 2.4f);
}

Viewport letterboxViewport(int width, int height, float aspect) {
    // A hundredth of a pixel absorbs the rounding of an aspect taken from the window's own
    // size (w / (w / h) can come out just below h); real fractions here are far larger.
    constexpr double kSlack = 0.01;
    int vw = width;
    int vh = static_cast<int>(std::floor(width / static_cast<double>(aspect) + kSlack));
    if (vh > height) {
        vh = height;
        vw = static_cast<int>(std::floor(height * static_cast<double>(aspect) + kSlack));
    }
    return {(width - vw) / 2, (height - vh) / 2, vw, vh};
}

float prescaleFor(int viewportHeight, int pictureHeight) {
    if (pictureHeight <= 0) return 1.0f;
    const int steps = (viewportHeight + pictureHeight - 1) / pictureHeight;
    return static_cast<float>(std::max(1, steps));
}

}  // namespace zt
