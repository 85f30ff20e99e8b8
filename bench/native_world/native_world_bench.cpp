// The native world's per-frame work and level decoding. The frame pass needs a display
// (scripts/bench.sh starts Xvfb).
#include <benchmark/benchmark.h>

#include <random>

#include "render/native_world.h"
#include "render/world_claim.h"
#include "tests/support/gl_context.h"
#include "tests/support/level_writer.h"

using namespace testsupport;

namespace {

// About 2 MiB of compressed chunks: texture pages of noisy texels.
const Bytes& compressedLevel() {
    // Built once on first use; the fixed seed makes every run decode the same file.
    static const Bytes file = [] {
        std::vector<Bytes> pages;
        std::mt19937 random(5);
        for (int p = 0; p < 36; ++p) {
            Bytes page = levelPage(1, static_cast<std::uint32_t>(p));
            // The first 16 bytes of each page stay as levelPage made them. After those, one byte
            // in five takes any value and the rest only 0 to 3.
            for (std::size_t i = 16; i < page.size(); ++i)
                page[i] = static_cast<std::uint8_t>(i % 5 == 0 ? random() : random() & 3);
            pages.push_back(page);
        }
        return levelFile(pages);
    }();
    return file;
}

void BM_DecodeLevel(benchmark::State& state) {
    const Bytes& file = compressedLevel();
    for (auto _ : state) benchmark::DoNotOptimize(decodeLevelFile(file).pageCount);
    // Reports the compressed size in MiB, that is the file's byte count divided by 2^20.
    state.counters["MiB"] = static_cast<double>(file.size()) / (1 << 20);
}
BENCHMARK(BM_DecodeLevel)->Unit(benchmark::kMillisecond);

// A level of 50,000 vertices in 25 sections of 2,000, triangles over runs of them.
struct BigLevel {
    NativeWorld world;
    std::vector<SectionSpec::Vertex> all;
    std::vector<std::array<u32, 3>> triangles;  // level vertex indices into `all`

    BigLevel() {
        std::mt19937 random(9);
        std::vector<EntrySpec> entries;
        std::vector<Bytes> pages;
        for (int s = 0; s < 25; ++s) {
            SectionSpec section;
            section.id = static_cast<std::uint32_t>(s);
            section.colours = {0x808080};
            for (int i = 0; i < 2000; ++i) {
                // x and z fall in -2000..1999 and y in -200..199. Each vertex is also appended to
                // all, in section order.
                section.vertices.push_back({static_cast<std::int32_t>(random() % 4000) - 2000,
                                            static_cast<std::int32_t>(random() % 400) - 200,
                                            static_cast<std::int32_t>(random() % 4000) - 2000, 0});
                all.push_back(section.vertices.back());
            }
            // Takes vertices in threes while i + 2 < 2000. That gives 666 triangles per section (i
            // up to 1995), leaves vertices 1998 and 1999 in no triangle, and makes 16,650
            // triangles in the whole level.
            for (std::uint32_t i = 0; i + 2 < 2000; i += 3) {
                section.triangles.push_back({{i, i + 1, i + 2, 0}, 0, false});
                // A section-local index plus s * 2000 gives the index into all; for example,
                // section 3's vertex 6 is all[6006].
                const u32 base = static_cast<u32>(s * 2000);
                triangles.push_back({base + i, base + i + 1, base + i + 2});
            }
            entries.push_back(worldSection(section));
            // Each page holds two sections, so 25 sections give 12 full pages, and the check after
            // the loop flushes the last, single section.
            if (entries.size() == 2) {
                pages.push_back(entryPage(entries));
                entries.clear();
            }
        }
        if (!entries.empty()) pages.push_back(entryPage(entries));
        world.build(levelFile(pages, false), 1);
    }
};

void BM_FramePass(benchmark::State& state) {
    if (!glContextReady()) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    // Built on the first run and then kept. The check below skips the run instead of timing a
    // world that failed to build.
    static BigLevel level;
    if (!level.world.isReady()) {
        state.SkipWithError("level not built");
        return;
    }
    const Offset3 camera = {4800, -160, -3200};
    // 3,000 scenery vertices in groups of 1,000 taken from the level, 4,000 game triangles.
    std::vector<std::array<i32, 3>> group;
    std::vector<ScreenVertex> screen;
    std::vector<psx::GpuCmd> list;
    for (std::size_t t = 0; t < 1000; ++t) {
        // Walks the level's triangles in steps of 7, modulo their count, and takes 1,000 of them.
        // Their 3,000 vertices are scaled by 16 and made relative to the camera.
        const auto& tri = level.triangles[t * 7 % level.triangles.size()];
        for (int k = 0; k < 3; ++k) {
            const auto& v = level.all[tri[k]];
            group.push_back({16 * v.x - static_cast<i32>(camera[0]), 16 * v.y - static_cast<i32>(camera[1]),
                             16 * v.z - static_cast<i32>(camera[2])});
        }
    }
    for (std::size_t i = 0; i < 4000; ++i) {
        psx::GpuCmd cmd = psx::GpuCmd::blank(psx::GpuCmdKind::kTriangle);
        for (int k = 0; k < 3; ++k) {
            const std::size_t v = (3 * i + static_cast<std::size_t>(k)) % group.size();
            // Game vertex positions use the same formula as the screen entries pushed below, so
            // each one lands on a screen entry; for example, v = 700 gives (30, 0.5).
            cmd.x[k] = static_cast<float>(v % 640) * 0.5f;
            cmd.y[k] = static_cast<float>(v / 640) * 0.5f;
        }
        list.push_back(cmd);
    }
    // The game's position sits 30 off the camera on x and -40 on z.
    const float game[3] = {static_cast<float>(camera[0] + 30), static_cast<float>(camera[1]),
                           static_cast<float>(camera[2] - 40)};
    u32 token = 0;
    for (auto _ : state) {
        screen.clear();
        for (int g = 0; g < 3; ++g) {
            float offset[3];
            std::vector<u64> keys;
            // Each of the three passes locates the camera against the whole group and adds one
            // screen entry per vertex, reading keys by the same index. screen therefore ends with
            // three times group.size() entries.
            level.world.locateCamera(group, game, offset, keys);
            for (std::size_t i = 0; i < group.size(); ++i)
                screen.push_back({static_cast<float>(i % 640) * 0.5f, static_cast<float>(i / 640) * 0.5f, keys[i]});
        }
        // The claim works on a fresh copy, so every frame starts from the same list.
        std::vector<psx::GpuCmd> frame = list;
        std::vector<std::pair<i32, i32>> offsets = {{0, 0}};
        std::pair<i32, i32> first{0, 0};
        // Each frame gets a new token, used for both the claim and the commit.
        ++token;
        const TriangleClaim claim = claimWorldTriangle(level.world, token, token);
        benchmark::DoNotOptimize(claimGameTriangles(frame, offsets, screen, claim, &first));
        const float position[3] = {static_cast<float>(camera[0]), static_cast<float>(camera[1]),
                                   static_cast<float>(camera[2])};
        level.world.commitFrame(token, true, position, 8000);
    }
}
BENCHMARK(BM_FramePass)->Unit(benchmark::kMillisecond);

void BM_RunThatFitsNowhere(benchmark::State& state) {
    if (!glContextReady()) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    // This level is separate from the frame pass's level and is built here on first use; this run
    // does not check isReady.
    static BigLevel level;
    std::mt19937 random(3);
    std::vector<std::array<i32, 3>> run;
    // Makes 64 points with each coordinate in 0..2999, fixed by the seed.
    for (int i = 0; i < 64; ++i)
        run.push_back({static_cast<i32>(random() % 3000), static_cast<i32>(random() % 3000),
                       static_cast<i32>(random() % 3000)});
    Offset3 out{};
    for (auto _ : state) benchmark::DoNotOptimize(level.world.searchOffset(run, {0, 0, 0}, 1200, out));
}
BENCHMARK(BM_RunThatFitsNowhere)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
