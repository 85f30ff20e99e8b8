// Sample pairs per second from generate with all 24 voices playing, with and without reverb.
#include <benchmark/benchmark.h>

#include <vector>

#include "console/spu/spu.h"

namespace {

// The sample's start position in every register that takes it is kSampleBase divided by 8, here
// 0x200, so the uploaded bytes and the voice start registers agree.
constexpr u32 kSampleBase = 0x1000;
constexpr u32 kBlocks = 64;
constexpr u32 kPairsPerFrame = 735;  // 44100 / 60

// 64 blocks of varied ADPCM (all filters and shifts), the last looping back to the first.
void loadSample(psx::Spu& spu) {
    // 64 blocks of 16 bytes make 1024 sample bytes, kept in a host buffer until the one transfer
    // at the end.
    std::vector<u8> bytes(kBlocks * 16);
    u32 seed = 12345;
    for (u32 b = 0; b < kBlocks; ++b) {
        u8* block = &bytes[b * 16];
        // The high nibble cycles 0..4 and the low nibble 4..11; block 7, for example, gets (2 <<
        // 4) | 11 = 0x2B.
        block[0] = static_cast<u8>((b % 5) << 4 | (4 + b % 8));
        block[1] = b == 0 ? 4 : b == kBlocks - 1 ? 3 : 0;
        for (u32 k = 2; k < 16; ++k) {
            // A fixed seed makes the data bytes the same on every run, so timings stay comparable.
            // Unsigned overflow wraps modulo 2^32, and each byte takes bits 16 to 23 of the new
            // seed.
            seed = seed * 1103515245 + 12345;
            block[k] = static_cast<u8>(seed >> 16);
        }
    }
    spu.writeRegister(0x1A6, kSampleBase / 8);
    spu.writeTransfer(bytes.data(), static_cast<u32>(bytes.size()));
}

void setUpReverb(psx::Spu& spu) {
    // A hall-like set of offsets and factors over a 0x10000-byte work area.
    const u16 values[32] = {0x00E3, 0x00A9, 0x6F60, 0x4FA8, 0xBCE0, 0x4510, 0xBEF0, 0xB4C0, 0x5280, 0x4EC0, 0x0904,
                            0x076B, 0x0824, 0x065F, 0x07A2, 0x0616, 0x076C, 0x05ED, 0x05EC, 0x042E, 0x050F, 0x0305,
                            0x0462, 0x02B7, 0x042F, 0x0265, 0x0264, 0x01B2, 0x0100, 0x0080, 0x8000, 0x8000};
    for (u32 k = 0; k < 32; ++k) spu.writeRegister(0x1C0 + 2 * k, values[k]);
    spu.writeRegister(0x184, 0x3000);
    spu.writeRegister(0x186, 0x3000);
    spu.writeRegister(0x1A2, 0xE000);
    spu.writeRegister(0x198, 0xFFFF);
    spu.writeRegister(0x19A, 0x00FF);
}

// Everything is set up before the timed loop, so each iteration measures one generate call of 735
// pairs and nothing else.
void allVoices(benchmark::State& state, bool reverb) {
    psx::Spu spu;
    loadSample(spu);
    if (reverb) setUpReverb(spu);
    spu.writeRegister(0x180, 0x3FFF);
    spu.writeRegister(0x182, 0x3FFF);
    spu.writeRegister(0x1AA, reverb ? 0xC080 : 0xC000);
    i64 checksum = 0;
    // The sink adds up every pair so the output is used; DoNotOptimize below keeps the sum alive.
    spu.sampleSink = [&checksum](i16 left, i16 right) { checksum += left - right; };
    for (u32 n = 0; n < psx::kSpuVoiceCount; ++n) {
        spu.writeRegister(n * 16 + 0x0, 0x0800);
        spu.writeRegister(n * 16 + 0x2, 0x0800);
        // The pitches run from 0x0C00 for voice 0 up to 0x0C00 + 23 * 0x0123 = 0x2625 for voice
        // 23, so no two voices share a pitch.
        spu.writeRegister(n * 16 + 0x4, static_cast<u16>(0x0C00 + n * 0x0123));  // fractional pitches
        spu.writeRegister(n * 16 + 0x6, kSampleBase / 8);
        spu.writeRegister(n * 16 + 0x8, 0x28FF);  // quick attack, slow decay, full sustain
        spu.writeRegister(n * 16 + 0xA, 0x1FC0);
    }
    // Together these writes set 16 + 8 = 24 bits, the same pattern as the reverb writes at the end
    // of setUpReverb.
    spu.writeRegister(0x188, 0xFFFF);
    spu.writeRegister(0x18A, 0x00FF);
    for (auto _ : state) spu.generate(kPairsPerFrame);
    benchmark::DoNotOptimize(checksum);
    // For example, 600 iterations give 441000 pairs. That is 10 seconds of audio at 44100 pairs
    // per second, so one second of run time reports realtime_x = 10.
    const auto pairs = static_cast<double>(state.iterations()) * kPairsPerFrame;
    state.SetItemsProcessed(static_cast<int64_t>(pairs));
    state.counters["realtime_x"] = benchmark::Counter(pairs / 44100.0, benchmark::Counter::kIsRate);
}

void BM_SpuAllVoicesReverb(benchmark::State& state) { allVoices(state, true); }
void BM_SpuAllVoicesDry(benchmark::State& state) { allVoices(state, false); }

// This has no sample, no voice settings and no reverb, so it measures the fixed cost of generate.
void BM_SpuSilent(benchmark::State& state) {
    psx::Spu spu;
    spu.sampleSink = [](i16, i16) {};
    for (auto _ : state) spu.generate(kPairsPerFrame);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kPairsPerFrame);
}

}  // namespace

BENCHMARK(BM_SpuAllVoicesReverb);
BENCHMARK(BM_SpuAllVoicesDry);
BENCHMARK(BM_SpuSilent);
BENCHMARK_MAIN();
