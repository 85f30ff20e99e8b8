// GTE command throughput: the per-vertex commands, bare and with the precise map attached.
#include <benchmark/benchmark.h>

#include <memory>

#include "console/cpu/cpu.h"

namespace {

std::unique_ptr<r3000::Cpu> makeScene() {
    auto cpu = std::make_unique<r3000::Cpu>();
    const u32 control[][2] = {{0, 0x00000DDB}, {1, 0xF8000800}, {2, 0x00001000}, {3, 0x00000800}, {4, 0x0DDB},
                              {7, 3000}, {8, 0x10000800}, {16, 0x0C000800}, {13, 0x100}, {24, 160 << 16},
                              {25, 120 << 16}, {26, 300}, {27, 0xFE00}, {28, 0x1400000}, {29, 0x155}};
    // Each pair is a control register index and the value written to it. These values set up the
    // scene and stay fixed for the whole run.
    for (const auto& [reg, value] : control) cpu->gteWriteControl(reg, value);
    cpu->gteWriteData(6, 0x30808080);
    cpu->gteWriteData(8, 0x800);
    return cpu;
}

void moveVertices(r3000::Cpu& cpu, u32 i) {
    // The masks keep each input coordinate bounded while i changes it on every iteration, so
    // successive commands see different vertices.
    cpu.gteWriteData(0, ((i & 0x3FF) << 16) | (i & 0x1FF));
    cpu.gteWriteData(1, i & 0x7FF);
    cpu.gteWriteData(2, ((i * 3) & 0x3FF) | 0x1000000);
    cpu.gteWriteData(4, ((i * 5) & 0x3FF) << 16);
}

void runCommand(benchmark::State& state, u32 command, bool precise) {
    auto cpu = makeScene();
    // The map lives for the whole run and is attached only when precise is set. The bare and
    // precise runs of the same command therefore differ only by the map.
    psx::PreciseVertexMap map;
    if (precise) cpu->preciseVertices = &map;
    u32 i = 0;
    for (auto _ : state) {
        // Vertices are rewritten before every command; i starts at 1.
        moveVertices(*cpu, ++i);
        // The result is kept so the command's work cannot be dropped.
        benchmark::DoNotOptimize(cpu->gteCommand(command));
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_Rtps(benchmark::State& state) { runCommand(state, 0x0180001, false); }
void BM_Rtpt(benchmark::State& state) { runCommand(state, 0x0280030, false); }
void BM_RtptPrecise(benchmark::State& state) { runCommand(state, 0x0280030, true); }
void BM_Ncds(benchmark::State& state) { runCommand(state, 0x0E80413, false); }
void BM_Nclip(benchmark::State& state) { runCommand(state, 0x1400006, false); }
void BM_Mvmva(benchmark::State& state) { runCommand(state, 0x0480012, false); }

BENCHMARK(BM_Rtps);
BENCHMARK(BM_Rtpt);
BENCHMARK(BM_RtptPrecise);
BENCHMARK(BM_Ncds);
BENCHMARK(BM_Nclip);
BENCHMARK(BM_Mvmva);

}  // namespace

BENCHMARK_MAIN();
