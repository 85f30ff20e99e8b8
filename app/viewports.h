// Rectangles of the window that the picture and the menu are drawn into.
#pragma once
#include "contracts/menu_viewport.h"

namespace zt {

// Aspect of the OpenGL picture for a framebuffer of w x h: w / h within [4/3, 2.4], or 4/3
// when widescreen is off or the in-between picture is captured.
float pictureAspect(int width, int height, bool widescreen, bool captureInBetween);
// The largest rectangle of `aspect` centred in the framebuffer.
Viewport letterboxViewport(int width, int height, float aspect);
// Window pixels per picture texel, rounded up, at least 1.
float prescaleFor(int viewportHeight, int pictureHeight);

}  // namespace zt
