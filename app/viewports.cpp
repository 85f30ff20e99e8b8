// Presentation rectangles: picture aspect, letterbox, menu viewport, pre-scale.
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
    int vw = width;
    int vh = static_cast<int>(std::floor(static_cast<float>(width) / aspect));
    if (vh > height) {
        vh = height;
        vw = static_cast<int>(std::floor(static_cast<float>(height) * aspect));
    }
    return {(width - vw) / 2, (height - vh) / 2, vw, vh};
}

Viewport menuViewport(int width, int height) {
    int vw = width;
    int vh = width * 3 / 4;
    if (vh > height) {
        vh = height;
        vw = height * 4 / 3;
    }
    return {(width - vw) / 2, (height - vh) / 2, vw, vh};
}

float prescaleFor(int viewportHeight, int pictureHeight) {
    if (pictureHeight <= 0) return 1.0f;
    const int steps = (viewportHeight + pictureHeight - 1) / pictureHeight;
    return static_cast<float>(std::max(1, steps));
}

}  // namespace zt
