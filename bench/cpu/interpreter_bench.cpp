// Interpreter throughput in guest instructions per second on a mixed integer workload.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "console/machine/platform.h"

namespace {

const std::string kProgram = std::string(ZT_GUEST_DIR) + "/bench_mix.exe";
constexpr u64 kSlice = 20000;

void runWorkload(benchmark::State& state, bool withHooks) {
    psx::Platform m;
    m.biosTty = false;
    if (withHooks) {
        // Hooks elsewhere in RAM: the loop pays the flag check, never the map lookup.
        for (u32 a = 0x80030000; a < 0x80030100; a += 4) m.addHook(a, [](psx::Platform&) {});
    }
    if (!m.loadExecutableFile(kProgram)) {
        state.SkipWithError(("cannot load " + kProgram).c_str());
        return;
    }
    const u64 start = m.cpu.instructions;
    for (auto _ : state) {
        const std::string stop = m.run(kSlice);
        if (!stop.empty()) {
            state.SkipWithError(stop.c_str());
            return;
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(m.cpu.instructions - start));
    state.counters["MIPS"] = benchmark::Counter(static_cast<double>(m.cpu.instructions - start) / 1e6,
                                                benchmark::Counter::kIsRate);
}

void BM_InterpreterMixed(benchmark::State& state) { runWorkload(state, false); }
void BM_InterpreterMixedWithHooks(benchmark::State& state) { runWorkload(state, true); }

BENCHMARK(BM_InterpreterMixed);
BENCHMARK(BM_InterpreterMixedWithHooks);

}  // namespace

BENCHMARK_MAIN();
