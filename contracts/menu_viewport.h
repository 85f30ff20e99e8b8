// Where the menus' 640 x 480 canvas lies in the window: the largest 4:3 rectangle centred in
// the framebuffer, in integer arithmetic. The program draws the menus into it and maps the
// mouse through it; the menus' own loops do the same.
#pragma once

namespace zt {

struct Viewport {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const Viewport&) const = default;
};

inline Viewport menuViewport(int width, int height) {
    int vw = width;
    int vh = width * 3 / 4;
    if (vh > height) {
        vh = height;
        vw = height * 4 / 3;
    }
    return {(width - vw) / 2, (height - vh) / 2, vw, vh};
}

}  // namespace zt
