// Helpers for the renderer tests: a GL fixture, pictures read back and reduced, GP0 builders.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/gl_renderer.h"
#include "tests/gpu/gpu_script.h"
#include "tests/support/gl_context.h"

namespace rendertest {

// Every test starts with a current context and no GL error, and ends without one.
class GlTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(testsupport::glContextReady()) << "no OpenGL 3.3 context (is DISPLAY set?)";
        testsupport::glErrors();
    }
    void TearDown() override { EXPECT_EQ(testsupport::glErrors(), 0u) << "OpenGL error flag raised"; }
};

// RGBA8 picture with its size; pixel() gives the red, green and blue bytes.
struct Picture {
    std::vector<u32> pixels;
    int width = 0;
    int height = 0;
    u32 at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
    int channel(int x, int y, int c) const { return static_cast<int>(at(x, y) >> (8 * c) & 0xFF); }
};

// The display area of the renderer's picture.
inline Picture displayPicture(GlRenderer& renderer, const psx::Gpu& gpu) {
    Picture picture;
    renderer.readPixels(gpu, picture.pixels, picture.width, picture.height, false);
    return picture;
}

// Averages each factor x factor block (rounded), back to console resolution.
inline Picture boxDownsample(const Picture& big, int factor) {
    Picture small;
    small.width = big.width / factor;
    small.height = big.height / factor;
    small.pixels.resize(static_cast<std::size_t>(small.width) * small.height);
    const int n = factor * factor;
    for (int y = 0; y < small.height; ++y) {
        for (int x = 0; x < small.width; ++x) {
            u32 value = 0xFF000000u;
            for (int c = 0; c < 3; ++c) {
                int sum = 0;
                for (int dy = 0; dy < factor; ++dy) {
                    for (int dx = 0; dx < factor; ++dx) sum += big.channel(x * factor + dx, y * factor + dy, c);
                }
                value |= static_cast<u32>((sum + n / 2) / n) << (8 * c);
            }
            small.pixels[static_cast<std::size_t>(y) * small.width + x] = value;
        }
    }
    return small;
}

// GP0 helpers beyond tests/gpu/gpu_script.h.
inline u32 drawMode(u32 pageX, u32 pageY, u32 blend, u32 depth) {
    return 0xE1000000u | pageX | pageY << 4 | blend << 5 | depth << 7;
}
inline u32 uvWord(u32 u, u32 v, u32 high = 0) { return high << 16 | (v & 0xFF) << 8 | (u & 0xFF); }
inline u32 clutWord(u32 x, u32 y) { return y << 6 | x / 16; }
inline u32 pageWord(u32 pageX, u32 pageY, u32 blend, u32 depth) { return pageX | pageY << 4 | blend << 5 | depth << 7; }

}  // namespace rendertest
