// Picture aspect, letterbox and menu rectangles for window sizes.
#include <gtest/gtest.h>

#include "app/viewports.h"

namespace {

using zt::Viewport;

// Each case fixes a window size and the widescreen flag, then checks three results: the aspect
// from pictureAspect, the letterbox drawn at that aspect, and the menu rectangle, which is a 4:3
// letterbox for both flags. For example, 4000x1000 widescreen is held to 2.4. That gives a
// 2400-wide picture at x = (4000 - 2400) / 2 = 800. The menu there is 1000 * 4 / 3 = 1333 wide, at
// x = (4000 - 1333) / 2 = 1333. A 1280x1024 window is narrower than 4:3, so even widescreen gets
// 4:3, with 32 rows above and below.
TEST(Viewports, AspectLetterboxAndMenuRectangles) {
    struct Case {
        int w, h;
        bool widescreen;
        float aspect;
        Viewport picture;
        Viewport menu;
    };
    const Case cases[] = {
        {1920, 1080, true, 16.0f / 9.0f, {0, 0, 1920, 1080}, {240, 0, 1440, 1080}},
        {1920, 1080, false, 4.0f / 3.0f, {240, 0, 1440, 1080}, {240, 0, 1440, 1080}},
        {3440, 1440, true, 3440.0f / 1440.0f, {0, 0, 3440, 1440}, {760, 0, 1920, 1440}},
        {4000, 1000, true, 2.4f, {800, 0, 2400, 1000}, {1333, 0, 1333, 1000}},
        {1280, 1024, true, 4.0f / 3.0f, {0, 32, 1280, 960}, {0, 32, 1280, 960}},
        {1280, 1024, false, 4.0f / 3.0f, {0, 32, 1280, 960}, {0, 32, 1280, 960}},
        {800, 0, true, 4.0f / 3.0f, {400, 0, 0, 0}, {400, 0, 0, 0}},  // minimised window
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " widescreen " << c.widescreen);
        // The last argument false means no in-between capture; when it is true the aspect is
        // always 4:3.
        const float aspect = zt::pictureAspect(c.w, c.h, c.widescreen, false);
        EXPECT_FLOAT_EQ(aspect, c.aspect);
        EXPECT_EQ(zt::letterboxViewport(c.w, c.h, aspect), c.picture);
        EXPECT_EQ(zt::menuViewport(c.w, c.h), c.menu);
    }
    // Capturing the in-between picture always draws 4:3.
    EXPECT_FLOAT_EQ(zt::pictureAspect(1920, 1080, true, true), 4.0f / 3.0f);
    // The widescreen squeeze of a 16:9 picture.
    EXPECT_FLOAT_EQ((4.0f / 3.0f) / zt::pictureAspect(1920, 1080, true, false), 0.75f);
}

// The letterbox in whole numbers for the aspect p / q.
Viewport exactLetterbox(long w, long h, long p, long q) {
    // Whole-number reference: try the full width first, with height w * q / p truncated. If that
    // is too tall, take the full height with width h * p / q. For example, 1920x1080 at 4:3 gives
    // a height of 2560, which is more than 1080, so the width is 1440 and x is 240.
    long vw = w;
    long vh = w * q / p;
    if (vh > h) {
        vh = h;
        vw = h * p / q;
    }
    return {static_cast<int>((w - vw) / 2), static_cast<int>((h - vh) / 2), static_cast<int>(vw),
            static_cast<int>(vh)};
}

TEST(Viewports, LetterboxOfEveryWindowSizeMatchesWholeNumberArithmetic) {
    int wrong = 0;
    // Every height from 1 to 1200 is tried. Widths go one by one up to 300, then in steps of 7 up
    // to 3000.
    for (int h = 1; h <= 1200; ++h) {
        for (int w = 1; w <= 3000; w += (w < 300 ? 1 : 7)) {
            // The window's own aspect, limited to [4/3, 2.4], in whole numbers.
            long p = w, q = h;
            // If w / h is below 4/3 the expected aspect is 4:3. If it is above 12/5 (2.4) it is
            // 12:5. Otherwise it is the window's own w:h, so the picture fills the window.
            if (3L * w < 4L * h) p = 4, q = 3;
            if (5L * w > 12L * h) p = 12, q = 5;
            const Viewport widescreen = zt::letterboxViewport(w, h, zt::pictureAspect(w, h, true, false));
            const Viewport fourThree = zt::letterboxViewport(w, h, zt::pictureAspect(w, h, false, false));
            // Only the first mismatch is reported with its size, but every mismatch is counted,
            // and the count is checked after the loops.
            if (!(widescreen == exactLetterbox(w, h, p, q)) && wrong++ == 0) {
                ADD_FAILURE() << "widescreen " << w << "x" << h;
            }
            if (!(fourThree == exactLetterbox(w, h, 4, 3)) && wrong++ == 0) ADD_FAILURE() << "4:3 " << w << "x" << h;
        }
    }
    EXPECT_EQ(wrong, 0);
}

// The result is the first argument divided by the second, rounded up, and never below 1. For
// example, 960 / 240 = 4 exactly, while 961 / 240 rounds up to 5. A zero in either argument gives
// 1.
TEST(Viewports, PrescaleRoundsUpAndNeverFallsBelowOne) {
    EXPECT_EQ(zt::prescaleFor(960, 240), 4.0f);
    EXPECT_EQ(zt::prescaleFor(961, 240), 5.0f);
    EXPECT_EQ(zt::prescaleFor(720, 960), 1.0f);  // scaled picture taller than the window
    EXPECT_EQ(zt::prescaleFor(0, 240), 1.0f);
    EXPECT_EQ(zt::prescaleFor(720, 0), 1.0f);  // display height 0
}

}  // namespace
