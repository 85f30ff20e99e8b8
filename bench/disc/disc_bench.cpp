// Disc reads: streaming a file sector by sector through the block cache, cache hits alone,
// and building the disc from a folder of many files.
#include <benchmark/benchmark.h>

#include "console/disc/virtual_disc.h"
#include "tests/disc/disc_test_support.h"

namespace {

using disctest::TempFolder;

// Each pass reads all 4096 sectors of one file, then clears the block cache so the next pass
// misses again.
void BM_StreamFile(benchmark::State& state) {
    TempFolder tmp;
    const u32 sectors = 4096;  // 8 MiB: every block is read once per pass
    disctest::writeFile(tmp.path("LEVEL.KPX"), disctest::patterned(1, sectors * 2048));
    psx::VirtualDisc disc;
    disc.launchWarmer = nullptr;
    disc.buildFromFolder(tmp.str(), {}, "ZORBO2");
    // The first sector of the file, found through its root path in pathIndex.
    const u32 extent = disc.entries[disc.pathIndex.at("\\LEVEL.KPX")].extent;
    std::vector<u8> raw(psx::VirtualDisc::kRawSectorSize);
    for (auto _ : state) {
        for (u32 s = 0; s < sectors; ++s) disc.readSector(extent + s, raw.data());
        disc.blockCache.clear();
        benchmark::DoNotOptimize(raw.data());
    }
    // Bytes counted as 2048 per sector: 4096 × 2048 = 8 MiB for each iteration.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * sectors * 2048);
}
BENCHMARK(BM_StreamFile)->Unit(benchmark::kMillisecond);

void BM_CachedSector(benchmark::State& state) {
    TempFolder tmp;
    disctest::writeFile(tmp.path("A.BIN"), disctest::patterned(1, 8 << 20));
    psx::VirtualDisc disc;
    disc.launchWarmer = nullptr;
    disc.buildFromFolder(tmp.str(), {}, "ZORBO2");
    const u32 extent = disc.entries[disc.pathIndex.at("\\A.BIN")].extent;
    std::vector<u8> raw(psx::VirtualDisc::kRawSectorSize);
    // 4096 / 32 = 128 reads, one every 32 sectors.
    for (u32 s = 0; s < 4096; s += 32) disc.readSector(extent + s, raw.data());  // fill all 128 slots
    u32 s = 0;
    for (auto _ : state) {
        disc.readSector(extent + s, raw.data());
        // 33 is odd, so it shares no factor with 4096, and the index visits every sector of the
        // range before repeating.
        s = (s + 33) % 4096;
        benchmark::DoNotOptimize(raw.data());
    }
}
BENCHMARK(BM_CachedSector);

void BM_BuildFromFolder(benchmark::State& state) {
    TempFolder tmp;
    // 20 folders × 100 files = 2000 files of 10 bytes each.
    for (int d = 0; d < 20; ++d) {
        for (int f = 0; f < 100; ++f) {
            disctest::writeFile(tmp.path(disctest::numbered("S", d, 2, disctest::numbered("/F", f, 4, ".KPX"))),
                                disctest::patterned(f, 10));
        }
    }
    for (auto _ : state) {
        // A fresh disc each iteration, so every build starts with nothing reused from the last.
        psx::VirtualDisc disc;
        benchmark::DoNotOptimize(disc.buildFromFolder(tmp.str(), {}, "ZORBO2"));
    }
}
BENCHMARK(BM_BuildFromFolder)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
