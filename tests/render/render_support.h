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

namespace rendertest {

inline psx::GpuCmd fillRecord(int x, int y, int width, int height, u32 color) {
    psx::GpuCmd record = psx::GpuCmd::blank(psx::GpuCmdKind::kFill);
    record.rect = {static_cast<i16>(x), static_cast<i16>(y), static_cast<u16>(width), static_cast<u16>(height)};
    record.rectColor = color;
    return record;
}

// The two triangles of an axis-aligned quad, as the GPU records a rectangle: untextured grey,
// whole VRAM as drawing area. Callers set texture, blend and colour fields on both.
inline std::vector<psx::GpuCmd> quadRecords(float left, float top, float right, float bottom, float u0 = 0,
                                            float v0 = 0, float u1 = 0, float v1 = 0) {
    const float xs[4] = {left, right, left, right}, ys[4] = {top, top, bottom, bottom};
    const float us[4] = {u0, u1, u0, u1}, vs[4] = {v0, v0, v1, v1};
    std::vector<psx::GpuCmd> records;
    for (int first = 0; first < 2; ++first) {
        psx::GpuCmd record = psx::GpuCmd::blank(psx::GpuCmdKind::kTriangle);
        for (int i = 0; i < 3; ++i) {
            record.x[i] = xs[first + i];
            record.y[i] = ys[first + i];
            record.u[i] = us[first + i];
            record.v[i] = vs[first + i];
            for (int c = 0; c < 3; ++c) record.color[i][c] = 128;
        }
        record.drawArea[2] = 1023;
        record.drawArea[3] = 511;
        records.push_back(record);
    }
    return records;
}

// Sets a field on every record of a list.
template <typename Change>
std::vector<psx::GpuCmd> with(std::vector<psx::GpuCmd> records, Change change) {
    for (psx::GpuCmd& record : records) change(record);
    return records;
}

// Draws the records over the GPU's VRAM and reads back the display area (x, y, width, height).
inline Picture drawRecords(GlRenderer& renderer, psx::Gpu& gpu, const std::vector<psx::GpuCmd>& records, u32 x,
                           u32 y, u32 width, u32 height) {
    gpu.drawList = records;
    gpu.displayX = x;
    gpu.displayY = y;
    gpu.displayWidth = width;
    gpu.displayHeight = height;
    renderer.renderFrame(gpu);
    return displayPicture(renderer, gpu);
}

inline u32 rgb8(int r, int g, int b) { return static_cast<u32>(r) | static_cast<u32>(g) << 8 | static_cast<u32>(b) << 16; }

}  // namespace rendertest
