// The moved picture: t = 0 is the newer frame, t = 0.5 halfway with the outward push.
#include <cmath>

#include "tests/render_interpolator/interpolator_support.h"

namespace {

using namespace interptest;

TEST(InterpolatorPicture, ZeroGivesTheNewerFrame) {
    const psx::GpuCmd tri = texturedTriangle({10, 10}, {40, 10}, {10, 40});
    FrameInterpolator f;
    feedPair(f, {tri, label(5, 5, 0)}, {shifted(tri, 6, -2), label(8, 9, 0)}, {"P1"}, {"P1"});
    std::vector<psx::GpuCmd> items;
    std::vector<std::string> texts;
    MatchStats stats;
    f.makePicture(0.0f, items, texts, &stats);
    EXPECT_TRUE(f.matched);
    EXPECT_EQ(stats.matched, 1u);
    ASSERT_EQ(items.size(), f.current.items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(items[i].x[k], f.current.items[i].x[k]);
            EXPECT_EQ(items[i].y[k], f.current.items[i].y[k]);
        }
    }
    EXPECT_EQ(texts, std::vector<std::string>{"P1"});
}

TEST(InterpolatorPicture, HalfwayWithThePush) {
    // Corners (16, 8), (46, 8), (16, 38) now, 6 further right and 2 higher than before.
    const psx::GpuCmd tri = texturedTriangle({10, 10}, {40, 10}, {10, 40});
    // A thin one whose third corner lies within 1 pixel of its centre.
    const psx::GpuCmd thin = texturedTriangle({100, 100}, {130, 100}, {115, 100.5f}, {0, 50});
    FrameInterpolator f;
    feedPair(f, {tri, thin, label(5, 5, 0)}, {shifted(tri, 6, -2), shifted(thin, 6, -2), label(8, 9, 0)}, {"P1"},
             {"P1"});
    std::vector<psx::GpuCmd> items;
    std::vector<std::string> texts;
    f.makePicture(0.5f, items, texts, nullptr);

    // Halfway: (13, 9), (43, 9), (13, 39); centroid (23, 19); each corner pushed 0.35 away from it.
    const float halfway[3][2] = {{13, 9}, {43, 9}, {13, 39}};
    for (int k = 0; k < 3; ++k) {
        const float vx = halfway[k][0] - 23.0f, vy = halfway[k][1] - 19.0f;
        const float d = std::hypot(vx, vy);
        EXPECT_NEAR(items[0].x[k], halfway[k][0] + vx / d * 0.35f, 1e-4f) << k;
        EXPECT_NEAR(items[0].y[k], halfway[k][1] + vy / d * 0.35f, 1e-4f) << k;
    }
    // The thin triangle: its corner near the centre stays where the motion put it.
    EXPECT_FLOAT_EQ(items[1].x[2], 118.0f);
    EXPECT_FLOAT_EQ(items[1].y[2], 99.5f);
    EXPECT_NEAR(items[1].x[0], 103.0f - 0.35f * (15.0f / std::hypot(15.0f, 1.0f / 6)), 1e-4f);
    // The label moved halfway, not pushed.
    EXPECT_FLOAT_EQ(items[2].x[0], 6.5f);
    EXPECT_FLOAT_EQ(items[2].y[0], 7.0f);
}

TEST(InterpolatorPicture, NoPushForSemiTransparentFadedOrWithoutMargin) {
    const psx::GpuCmd tri = texturedTriangle({10, 10}, {40, 10}, {10, 40});
    psx::GpuCmd semiTri = tri;
    semiTri.semiTransparent = 1;
    psx::GpuCmd faded = tri;
    faded.opacity = 200;
    for (const psx::GpuCmd& r : {semiTri, faded}) {
        FrameInterpolator f;
        feedPair(f, {r}, {shifted(r, 6, -2)});
        std::vector<psx::GpuCmd> items;
        std::vector<std::string> texts;
        f.makePicture(0.5f, items, texts, nullptr);
        EXPECT_FLOAT_EQ(items[0].x[0], 13.0f);
        EXPECT_FLOAT_EQ(items[0].y[0], 9.0f);
    }
    FrameInterpolator f;
    f.margin = 0.0f;
    feedPair(f, {tri}, {shifted(tri, 6, -2)});
    std::vector<psx::GpuCmd> items;
    std::vector<std::string> texts;
    f.makePicture(1.0f, items, texts, nullptr);
    EXPECT_FLOAT_EQ(items[0].x[1], 40.0f);
    EXPECT_FLOAT_EQ(items[0].y[1], 10.0f);
}

}  // namespace
