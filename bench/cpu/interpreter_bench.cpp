// Guest instructions per second on a mixed integer workload: the interpreter, and the
// workload's translated code on the guest thread; and the interpreter on a loop-heavy one.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "console/machine/platform.h"

namespace {

const std::string kGuestDir = ZT_GUEST_DIR;
constexpr u64 kSlice = 20000;

bool installTranslation(psx::Platform& m, benchmark::State& state) {
    for (const psx::TranslatedProgram* p = psx::translatedPrograms(); p->name; ++p) {
        if (std::string(p->name) == "bench_mix" && m.installNativeCode(p->table())) return true;
    }
    state.SkipWithError("no translation of bench_mix in this build");
    return false;
}

void runWorkload(benchmark::State& state, bool withHooks, bool native = false, u64 slice = kSlice,
                 const std::string& program = "bench_mix") {
    const std::string path = kGuestDir + "/" + program + ".exe";
    psx::Platform m;
    m.biosTty = false;
    if (withHooks) {
        // Hooks elsewhere in RAM: the loop pays the flag check, never the map lookup.
        for (u32 a = 0x80030000; a < 0x80030100; a += 4) m.addHook(a, [](psx::Platform&) {});
    }
    if (!m.loadExecutableFile(path)) {
        state.SkipWithError(("cannot load " + path).c_str());
        return;
    }
    if (native && !installTranslation(m, state)) return;
    const u64 start = m.cpu.instructions;
    for (auto _ : state) {
        const std::string stop = m.run(slice);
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
// Slices of 1,000,000 instructions, and of 20,000 (the cost of handing slices over).
void BM_NativeMixed(benchmark::State& state) { runWorkload(state, false, true, static_cast<u64>(state.range(0))); }
void BM_InterpreterMixedWithHooks(benchmark::State& state) { runWorkload(state, true); }
void BM_InterpreterLoops(benchmark::State& state) { runWorkload(state, false, false, kSlice, "bench_loops"); }

BENCHMARK(BM_InterpreterMixed);
BENCHMARK(BM_InterpreterMixedWithHooks);
BENCHMARK(BM_InterpreterLoops);
BENCHMARK(BM_NativeMixed)->Arg(1000000)->Arg(20000)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
