// The in-between matcher on a pair of 4000-triangle frames (3000 scenery triangles moving
// together, 1000 equal particles), and the in-between picture at scale 4 (glFinish each;
// needs a display: scripts/bench.sh starts Xvfb).
#include <benchmark/benchmark.h>

#include <glad/gl.h>

#include "render/frame_interpolator.h"
#include "render/gl_renderer.h"
#include "tests/support/gl_context.h"

namespace {

psx::GpuCmd displayStart(i16 y, u32 vblank) {
    psx::GpuCmd r = psx::GpuCmd::blank(psx::GpuCmdKind::kDisplayStart);
    r.rect = {0, y, 320, 240};
    // The vblank value is carried in rectColor.
    r.rectColor = vblank;
    return r;
}

// One frame drawn at origin (0, top), the scenery moved by `scroll` and the particles by `drift`.
std::vector<psx::GpuCmd> frame(float top, float scroll, float drift) {
    std::vector<psx::GpuCmd> list;
    // The seed is reset on every call, so both frames get the same particle sequence and differ
    // only by drift.
    u32 seed = 777;
    // A linear congruential step: the state's bits from 16 up, modulo range, give the value.
    const auto next = [&seed](u32 range) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % range;
    };
    // 1500 quads in 30 rows of 50, spaced 7 pixels across and 8 down but 12 wide, so neighbours
    // overlap. scroll moves them right, and up by 0.3 times scroll.
    for (int quad = 0; quad < 1500; ++quad) {
        const float x = static_cast<float>(quad % 50) * 7.0f - 20.0f + scroll, y = static_cast<float>(quad / 50) * 8.0f;
        const float u = static_cast<float>(quad % 16) * 12.0f, v = static_cast<float>(quad / 16 % 16) * 12.0f;
        const float xs[4] = {x, x + 12, x, x + 12}, ys[4] = {y, y, y + 12, y + 12};
        const float us[4] = {u, u + 12, u, u + 12}, vs[4] = {v, v, v + 12, v + 12};
        // first 0 takes corners 0, 1, 2 and first 1 takes corners 1, 2, 3, which are the two
        // halves of the quad.
        for (int first = 0; first < 2; ++first) {
            psx::GpuCmd r = psx::GpuCmd::blank(psx::GpuCmdKind::kTriangle);
            for (int i = 0; i < 3; ++i) {
                r.x[i] = xs[first + i], r.y[i] = ys[first + i] + top - scroll * 0.3f;
                r.u[i] = us[first + i], r.v[i] = vs[first + i];
                r.color[i][0] = r.color[i][1] = r.color[i][2] = 128;
            }
            r.textured = 1;
            // Texture page x runs from 8 to 13 as quad / 256 goes from 0 to 5.
            r.texPageX = static_cast<u8>(8 + quad / 256);
            r.drawArea[2] = 319, r.drawArea[3] = 511;
            list.push_back(r);
        }
    }
    for (int p = 0; p < 1000; ++p) {
        // Particles fall in 0..299 by 0..219 before drift, which moves them right by drift and
        // down by half of drift.
        const float x = static_cast<float>(next(300)) + drift, y = static_cast<float>(next(220)) + top + drift * 0.5f;
        psx::GpuCmd r = psx::GpuCmd::blank(psx::GpuCmdKind::kTriangle);
        const float xs[3] = {x, x + 5, x}, ys[3] = {y, y, y + 5};
        for (int i = 0; i < 3; ++i) {
            r.x[i] = xs[i], r.y[i] = ys[i];
            r.color[i][0] = 255, r.color[i][1] = 200, r.color[i][2] = 40;
        }
        r.semiTransparent = 1;
        r.blendMode = 1;
        r.drawArea[2] = 319, r.drawArea[3] = 511;
        list.push_back(r);
    }
    return list;
}

FrameInterpolator& pair() {
    // Built once, so every match run works on the same pair of frames.
    static FrameInterpolator matcher = [] {
        FrameInterpolator m;
        // Frame a sits at top 240. Frame b sits at top 0, with the scenery scrolled 3 and the
        // particles drifted 2. Each frame ends with its own display start.
        std::vector<psx::GpuCmd> a = frame(240, 0, 0), b = frame(0, 3, 2);
        a.push_back(displayStart(240, 10));
        b.push_back(displayStart(0, 12));
        m.addCommands(a, {});
        m.addCommands(b, {});
        return m;
    }();
    return matcher;
}

void BM_Match4000Triangles(benchmark::State& state) {
    FrameInterpolator& m = pair();
    for (auto _ : state) {
        m.match();
        benchmark::DoNotOptimize(m.stats.matched);
    }
    state.counters["matched"] = static_cast<double>(m.stats.matched);
    state.counters["particlesMatched"] = static_cast<double>(m.stats.semiMatched);
}
BENCHMARK(BM_Match4000Triangles)->Unit(benchmark::kMillisecond);

void BM_InBetweenPictureScale4(benchmark::State& state) {
    if (!testsupport::glContextReady()) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    static GlRenderer renderer;
    // The renderer and its init result are kept across runs, so init(4) happens only once.
    static bool ready = renderer.init(4);
    psx::Gpu gpu;
    gpu.displayWidth = 320;
    gpu.displayHeight = 240;
    gpu.drawList = pair().current.items;
    // Renders the current frame before the in-between picture is made and drawn.
    renderer.renderFrame(gpu);
    std::vector<psx::GpuCmd> items;
    std::vector<std::string> texts;
    // Makes the picture halfway between the frames, at 0.5.
    pair().makePicture(0.5f, items, texts, nullptr);
    for (auto _ : state) {
        if (!ready || !renderer.renderInBetween(items, texts, 320, 240, 0, 0)) {
            state.SkipWithError("no in-between picture");
            return;
        }
        // Waits for the GPU so the timing includes its work.
        glFinish();
    }
}
BENCHMARK(BM_InBetweenPictureScale4)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
