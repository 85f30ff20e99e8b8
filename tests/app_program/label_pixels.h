// Pixels of the online test game's pictures: name labels and figures.
#pragma once
#include <algorithm>
#include <functional>

#include "tests/gpu/gpu_png.h"

namespace labeltest {

// The label colour of slot 1, (96, 224, 96).
inline bool isLabelGreen(const unsigned char* p) { return p[0] == 96 && p[1] == 224 && p[2] == 96; }

// The figures' oranges (224, 112, 40) and (176, 88, 32), give or take the colour depth.
inline bool isFigure(const unsigned char* p) {
    return p[0] >= 160 && p[1] >= 72 && p[1] <= 128 && p[2] >= 16 && p[2] <= 56;
}

struct Box {
    int count = 0;
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
};

// The pixels that pass `test` within [x0, x1) x [y0, y1) (the whole picture by default).
inline Box boxOf(const gputest::Picture& p, const std::function<bool(const unsigned char*)>& test, int x0 = 0,
                 int y0 = 0, int x1 = -1, int y1 = -1) {
    if (x1 < 0) x1 = p.width;
    if (y1 < 0) y1 = p.height;
    Box b;
    for (int y = std::max(y0, 0); y < std::min(y1, p.height); ++y) {
        for (int x = std::max(x0, 0); x < std::min(x1, p.width); ++x) {
            if (!test(p.at(x, y))) continue;
            ++b.count;
            b.left = std::min(b.left, x);
            b.top = std::min(b.top, y);
            b.right = std::max(b.right, x);
            b.bottom = std::max(b.bottom, y);
        }
    }
    return b;
}

}  // namespace labeltest
