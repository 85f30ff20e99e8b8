// Random instruction words with registers pointing at RAM, the scratchpad and the I/O
// window: every device register gets random writes, every instruction random operands.
// Under the sanitizers any undefined behaviour or out-of-bounds access ends the test;
// the guest itself may only ever stop with a stop text.
#include <gtest/gtest.h>

#include <iterator>
#include <cstdio>
#include <random>
#include <string>

#include "console/machine/platform.h"

namespace {

constexpr u32 kCode = 0x80010000;
constexpr u32 kCodeWords = 0x4000;

u32 randomRegisterValue(std::mt19937& random) {
    static const u32 bases[] = {0x80000000, 0x80100000, 0x1F800000, 0x1F801000, 0x1F801800,
                                0x1F801C00, 0x1F801080, 0x1F801100, 0x00000000, 0xFFFFFFFF};
    switch (random() % 4) {
    case 0: return static_cast<u32>(random());
    case 1: return bases[random() % std::size(bases)] + (random() % 0x400);
    case 2: return random() % 64;
    default: return bases[random() % std::size(bases)];
    }
}

// Mostly valid instructions, so that runs go on long enough to reach the devices.
u32 randomInstruction(std::mt19937& random) {
    static const u32 specialFuncts[] = {0, 2, 3, 4, 6, 7, 8, 9, 16, 17, 18, 19, 24, 25, 26, 27,
                                        32, 33, 34, 35, 36, 37, 38, 39, 42, 43};
    static const u32 opcodes[] = {1, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 32, 33, 34, 35,
                                  36, 37, 38, 40, 41, 42, 43, 46, 50, 58};
    const u32 bits = static_cast<u32>(random());
    switch (random() % 8) {
    case 0:
    case 1: return (bits & 0x03FFFFC0) | specialFuncts[random() % std::size(specialFuncts)];
    case 2: return (18u << 26) | (bits & 0x03FFFFFF);                      // COP2: commands and moves
    case 3: return (16u << 26) | ((random() % 2) ? 0u : (4u << 21)) | (bits & 0x001FF800);  // MFC0 / MTC0
    case 4: return bits;                                                    // anything at all
    default: return (opcodes[random() % std::size(opcodes)] << 26) | (bits & 0x03FFFFFF);
    }
}

TEST(RandomCode, NeverHarmsTheHost) {
    std::mt19937 random(20261214);
    int stops = 0;
    u64 executed = 0;
    for (int round = 0; round < 32; ++round) {
        psx::Platform m;
        m.biosTty = false;
        m.gpu.hostRenderer = (round % 2) == 0;
        for (u32 i = 0; i < kCodeWords; ++i) m.write32(kCode + 4 * i, randomInstruction(random));
        for (int attempt = 0; attempt < 150; ++attempt) {
            for (u32 r = 1; r < 32; ++r) m.cpu.gpr[r] = randomRegisterValue(random);
            m.cpu.gpr[29] = 0x801F0000;
            m.cpu.cop0[12] = 0x400;
            m.cpu.busError = false;
            m.cpu.pendingLoad = {};
            m.cpu.pc = kCode + 4 * (random() % kCodeWords);
            m.cpu.nextPc = m.cpu.pc + 4;
            m.guestError.clear();
            const u64 before = m.cpu.instructions;
            const std::string stop = m.run(5000);
            executed += m.cpu.instructions - before;
            if (!stop.empty()) ++stops;
        }
    }
    EXPECT_GT(stops, 0);
    EXPECT_GT(executed, 20000u) << "the random programs ran long enough to matter";
    std::printf("random code: %llu instructions, %d stops\n", static_cast<unsigned long long>(executed), stops);
}

}  // namespace
