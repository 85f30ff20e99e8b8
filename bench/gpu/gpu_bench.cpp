// Software rasteriser throughput: triangles and sprites fed through GP0.
#include <benchmark/benchmark.h>

#include "console/gpu/gpu.h"

namespace {

// Packs a vertex word with x in the low 16 bits and y in the high 16, each cut to 11 bits, so
// xy(-1, 2) gives 0x000207FF.
u32 xy(int x, int y) { return (static_cast<u32>(y) & 0x7FF) << 16 | (static_cast<u32>(x) & 0x7FF); }

// A GPU with a 4-bit texture page at x 640 and its colour table at (0, 480).
psx::Gpu texturedGpu() {
    psx::Gpu gpu;
    for (u32 y = 0; y < 256; ++y) {
        // VRAM rows are 1024 words apart. This fills 64 words in each of 256 rows, starting at
        // column 640, with varying values so that texel lookups differ.
        for (u32 x = 0; x < 64; ++x) gpu.vram[y * 1024 + 640 + x] = static_cast<u16>(0x1234 + x * 7 + y * 13);
    }
    // Writes sixteen colour-table entries at row 480, column 0, each with a different value.
    for (u32 i = 0; i < 16; ++i) gpu.vram[480 * 1024 + i] = static_cast<u16>(0x4210 + i * 0x0421);
    return gpu;
}

// Triangles of about 32 x 32 pixels (about 512 drawn pixels each), spread over the screen.
template <u32 kOp>
void triangles(benchmark::State& state) {
    psx::Gpu gpu = texturedGpu();
    const bool textured = kOp & 0x04;
    const bool shaded = kOp & 0x10;
    const u32 clut = 480u << 22;
    const u32 page = 0x000Au << 16;  // page x 10 (column 640), 4-bit
    int n = 0;
    for (auto _ : state) {
        // Positions step through 0..279 and 0..199, so with the 32-pixel extent every triangle
        // stays inside 312 x 232; n = 10 gives (90, 130).
        const int x = (n * 37) % 280, y = (n * 53) % 200;
        ++n;
        // The command word carries the first colour. The words after it depend on the kOp bits and
        // run from 4 words (flat) to 9 (shaded and textured).
        gpu.writeGp0(kOp << 24 | 0x808080);
        gpu.writeGp0(xy(x, y));
        if (textured) gpu.writeGp0(clut | 0x0000);
        if (shaded) gpu.writeGp0(0x20C040);
        gpu.writeGp0(xy(x + 32, y + 3));
        if (textured) gpu.writeGp0(page | 0x0420);
        if (shaded) gpu.writeGp0(0x4080C0);
        gpu.writeGp0(xy(x + 5, y + 32));
        if (textured) gpu.writeGp0(0x2004);
    }
    // One triangle counts as one item per iteration.
    state.SetItemsProcessed(state.iterations());
    // Keeps VRAM observable so the drawing work cannot be discarded.
    benchmark::DoNotOptimize(gpu.vram.data());
}

void sprites(benchmark::State& state) {
    psx::Gpu gpu = texturedGpu();
    // This is written once before the loop, so every sprite drawn in the loop uses this setting.
    gpu.writeGp0(0xE100000A);
    int n = 0;
    for (auto _ : state) {
        const int x = (n * 37) % 300, y = (n * 53) % 220;
        ++n;
        // Each sprite takes three words: the command with its colour, the position, then texture
        // coordinates with the colour-table row in the high bits.
        gpu.writeGp0(0x7C808080);
        gpu.writeGp0(xy(x, y));
        gpu.writeGp0(480u << 22 | 0x1010);
    }
    state.SetItemsProcessed(state.iterations());
    benchmark::DoNotOptimize(gpu.vram.data());
}

}  // namespace

BENCHMARK_TEMPLATE(triangles, 0x20)->Name("flat_triangle_32px");
BENCHMARK_TEMPLATE(triangles, 0x30)->Name("shaded_triangle_32px");
BENCHMARK_TEMPLATE(triangles, 0x24)->Name("textured_triangle_32px");
BENCHMARK_TEMPLATE(triangles, 0x34)->Name("shaded_textured_triangle_32px");
BENCHMARK(sprites)->Name("textured_sprite_16px");

BENCHMARK_MAIN();
