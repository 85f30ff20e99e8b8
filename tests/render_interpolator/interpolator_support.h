// Builders of draw records and frames for the matcher tests. Frames alternate their display
// origin between (0, 0) and (0, 240) so that positions are compared display-relative.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/frame_interpolator.h"

namespace interptest {

struct Point {
    float x, y;
};

inline psx::GpuCmd triangle(Point a, Point b, Point c) {
    psx::GpuCmd r = psx::GpuCmd::blank(psx::GpuCmdKind::kTriangle);
    const Point p[3] = {a, b, c};
    for (int k = 0; k < 3; ++k) {
        r.x[k] = p[k].x;
        r.y[k] = p[k].y;
        r.color[k][0] = r.color[k][1] = r.color[k][2] = 128;
    }
    return r;
}

// Textured, with texture coordinates equal to the positions relative to `uvOrigin` (a look of its own).
inline psx::GpuCmd texturedTriangle(Point a, Point b, Point c, Point uvOrigin = {0, 0}) {
    psx::GpuCmd r = triangle(a, b, c);
    r.textured = 1;
    const Point p[3] = {a, b, c};
    for (int k = 0; k < 3; ++k) {
        r.u[k] = p[k].x - uvOrigin.x;
        r.v[k] = p[k].y - uvOrigin.y;
    }
    return r;
}

inline psx::GpuCmd shifted(psx::GpuCmd r, float dx, float dy) {
    for (int k = 0; k < 3; ++k) {
        r.x[k] += dx;
        r.y[k] += dy;
    }
    return r;
}

inline psx::GpuCmd label(float x, float y, u32 index) {
    psx::GpuCmd r = psx::GpuCmd::blank(psx::GpuCmdKind::kLabel);
    r.x[0] = x;
    r.y[0] = y;
    r.index = index;
    return r;
}

inline psx::GpuCmd displayStart(i16 x, i16 y, u32 vblank, u16 width = 320, u16 height = 240) {
    psx::GpuCmd r = psx::GpuCmd::blank(psx::GpuCmdKind::kDisplayStart);
    r.rect = {x, y, width, height};
    r.rectColor = vblank;
    return r;
}

inline psx::GpuCmd upload() {
    psx::GpuCmd r = psx::GpuCmd::blank(psx::GpuCmdKind::kUpload);
    r.rect = {0, 0, 1, 1};
    return r;
}

// Feeds two frames: `before` drawn at display origin (0, 240) and closed at vertical blank 10,
// then `after` at origin (0, 0) closed at 12. Positions given are display-relative.
inline void feedPair(FrameInterpolator& f, const std::vector<psx::GpuCmd>& before,
                     const std::vector<psx::GpuCmd>& after, const std::vector<std::string>& beforeTexts = {},
                     const std::vector<std::string>& afterTexts = {}) {
    std::vector<psx::GpuCmd> first;
    for (psx::GpuCmd r : before) {
        if (r.kind == psx::GpuCmdKind::kTriangle) r = shifted(r, 0, 240);
        if (r.kind == psx::GpuCmdKind::kLabel) r.y[0] += 240;
        first.push_back(r);
    }
    first.push_back(displayStart(0, 240, 10));
    std::vector<psx::GpuCmd> second = after;
    second.push_back(displayStart(0, 0, 12));
    f.addCommands(first, beforeTexts);
    ASSERT_TRUE(f.addCommands(second, afterTexts));
    ASSERT_TRUE(f.inBetweenPossible()) << f.noInBetweenReason();
}

}  // namespace interptest
