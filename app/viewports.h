// Rectangles of the window that the picture and the menu are drawn into.
#pragma once

namespace zt {

struct Viewport {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const Viewport&) const = default;
};

// Aspect of the OpenGL picture for a framebuffer of w x h: w / h within [4/3, 2.4], or 4/3
// when widescreen is off or the in-between picture is captured.
float pictureAspect(int width, int height, bool widescreen, bool captureInBetween);
// The largest rectangle of `aspect` centred in the framebuffer.
Viewport letterboxViewport(int width, int height, float aspect);
// The largest 4:3 rectangle centred in the framebuffer, in integer arithmetic.
Viewport menuViewport(int width, int height);
// Window pixels per picture texel, rounded up, at least 1.
float prescaleFor(int viewportHeight, int pictureHeight);

}  // namespace zt
