// OpenGL renderer at scale 4 on a heavy list: whole frames (glFinish each), and the list walk
// with batch building alone. Needs a display (scripts/bench.sh starts Xvfb).
#include <benchmark/benchmark.h>

#include <cstdio>

#include "render/gl_renderer.h"
#include "tests/support/gl_context.h"

namespace {

// 4000 triangles: 2000 quads of a 4-bit page, 16 to 48 pixels wide, one in eight
// semi-transparent; background and panel fills; one name label.
struct HeavyFrame {
    psx::Gpu gpu;
    std::vector<psx::GpuCmd> list;
    std::vector<std::string> texts{"PLAYER 2"};

    HeavyFrame() {
        for (u32 y = 0; y < 256; ++y) {
            for (u32 x = 0; x < 64; ++x) gpu.vram[y * 1024 + 640 + x] = static_cast<u16>(0x1234 + x * 7 + y * 13);
        }
        // Same page as in the rasteriser benchmark, except that odd colour-table entries also get
        // the top bit set.
        for (u32 i = 0; i < 16; ++i) gpu.vram[480 * 1024 + i] = static_cast<u16>(0x4210 + i * 0x0421 + (i & 1) * 0x8000);
        list.push_back(fill(0, 0, 320, 240, 0x402010));
        u32 seed = 12345;
        const auto next = [&seed](u32 range) {
            seed = seed * 1103515245u + 12345u;
            return (seed >> 16) % range;
        };
        for (int quad = 0; quad < 2000; ++quad) {
            // Widths and heights run 16..48 and positions -16..303 by -16..223, so some quads
            // cross the screen edges. Texture spans are always 40.
            const float width = 16.0f + static_cast<float>(next(33));
            const float height = 16.0f + static_cast<float>(next(33));
            const float x = static_cast<float>(next(320)) - 16.0f, y = static_cast<float>(next(240)) - 16.0f;
            const float u = static_cast<float>(next(200)), v = static_cast<float>(next(200));
            const float xs[4] = {x, x + width, x, x + width}, ys[4] = {y, y, y + height, y + height};
            const float us[4] = {u, u + 40, u, u + 40}, vs[4] = {v, v, v + 40, v + 40};
            for (int first = 0; first < 2; ++first) {
                psx::GpuCmd r = psx::GpuCmd::blank(psx::GpuCmdKind::kTriangle);
                for (int i = 0; i < 3; ++i) {
                    r.x[i] = xs[first + i], r.y[i] = ys[first + i], r.u[i] = us[first + i], r.v[i] = vs[first + i];
                    // Each vertex gets its own grey level from 100 to 159.
                    r.color[i][0] = r.color[i][1] = r.color[i][2] = static_cast<u8>(100 + next(60));
                }
                r.textured = 1;
                r.texPageX = 10;
                r.clutY = 480;
                // Both triangles of every eighth quad are semi-transparent.
                r.semiTransparent = quad % 8 == 0;
                r.blendMode = 1;
                r.drawArea[2] = 319, r.drawArea[3] = 239;
                list.push_back(r);
            }
            // Adds a panel fill after quads 499, 999, 1499 and 1999, four in all, placed between
            // the triangles.
            if (quad % 500 == 499) list.push_back(fill(0, 200, 320, 8, 0x102040));
        }
        psx::GpuCmd label = psx::GpuCmd::blank(psx::GpuCmdKind::kLabel);
        label.x[0] = 160, label.y[0] = 100, label.rectColor = 0x00FFFF;
        list.push_back(label);
    }
    static psx::GpuCmd fill(int x, int y, int w, int h, u32 color) {
        psx::GpuCmd r = psx::GpuCmd::blank(psx::GpuCmdKind::kFill);
        // The position narrows to i16 and the width and height to u16.
        r.rect = {static_cast<i16>(x), static_cast<i16>(y), static_cast<u16>(w), static_cast<u16>(h)};
        r.rectColor = color;
        return r;
    }
};

void wholeFrames(benchmark::State& state) {
    HeavyFrame frame;
    GlRenderer renderer;
    if (!renderer.init(4)) {
        state.SkipWithError("renderer could not be made");
        return;
    }
    const auto drawOne = [&] {
        // The list and label texts are assigned again before each render.
        frame.gpu.drawList = frame.list;
        frame.gpu.labelTexts = frame.texts;
        renderer.renderFrame(frame.gpu);
        // Waits for the GPU so each frame's time covers its drawing.
        glFinish();
    };
    drawOne();  // the driver compiles its shader variants on first use
    for (auto _ : state) drawOne();
    // Frames per second, measured against real time because of UseRealTime.
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(wholeFrames)->Unit(benchmark::kMillisecond)->UseRealTime();

void listWalkAndBatches(benchmark::State& state) {
    HeavyFrame frame;
    GlRenderer renderer;
    // The renderer is not initialised. scale is set directly and drawing is turned off, so
    // drawList walks the list and builds batches without drawing.
    renderer.scale = 4;
    renderer.drawing = false;
    // An empty pixel vector is passed to drawList.
    const std::vector<u16> noPixels;
    for (auto _ : state) {
        renderer.drawList(frame.list, frame.texts, &noPixels);
        benchmark::DoNotOptimize(renderer.batchesDrawn);
    }
    // Reports batchesDrawn divided by the iteration count.
    state.counters["batches"] =
        benchmark::Counter(static_cast<double>(renderer.batchesDrawn) / static_cast<double>(state.iterations()));
}
BENCHMARK(listWalkAndBatches)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Parses the benchmark flags before the context check.
    benchmark::Initialize(&argc, argv);
    if (!testsupport::glContextReady()) {
        std::fprintf(stderr, "render_bench: no OpenGL 3.3 context (no display?); skipped\n");
        // Without a context the program prints the message and exits 0, so a missing display does
        // not count as a failure.
        return 0;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
