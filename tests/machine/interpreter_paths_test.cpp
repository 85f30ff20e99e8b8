// The run loop's two ways through an instruction: passes that only step run without the
// per-instruction checks. Guest words rewritten by any path run as the new instruction,
// and random code ends in the same machine state whichever way it ran.
#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "console/machine/platform.h"
#include "tests/support/mips.h"

using namespace mips;

namespace {

constexpr u32 kCode = 0x80010000;
constexpr u32 kOld = 0x24020001;  // addiu v0, zero, 1
constexpr u32 kNew = 0x24020002;  // addiu v0, zero, 2
constexpr u32 kSource = 0x80020000;

void place(psx::Platform& m, u32 at, const std::vector<u32>& words) {
    for (size_t n = 0; n < words.size(); ++n) m.write32(at + 4 * static_cast<u32>(n), words[n]);
}

struct Rewrite {
    const char* name;
    std::vector<u32> code;  // rewrites the word at kCode; may use t1-t4 and a0-a3
};

// The word at kCode runs, the rewrite runs, the loop goes back to kCode once more.
std::string runRewrite(const Rewrite& rewrite, psx::Platform& m) {
    std::vector<u32> code = {kOld, bne(s0, zero, static_cast<u32>(rewrite.code.size() + 3)), addiu(s0, s0, 1)};
    code.insert(code.end(), rewrite.code.begin(), rewrite.code.end());
    code.push_back(j(kCode));
    code.push_back(nop());
    for (int n = 0; n < 4; ++n) code.push_back(nop());  // the exit
    place(m, kCode, code);
    m.write32(kSource, kNew);
    m.cpu.gpr[t1] = kNew;
    m.cpu.pc = kCode;
    m.cpu.nextPc = kCode + 4;
    // A BIOS call counts one instruction more; the exit's nops take what is left.
    const u64 budget = 3 + rewrite.code.size() + 2 + 3 + 1;
    return m.run(budget);
}

TEST(CodeRewrite, WordExecutedRewrittenAndExecutedAgainRunsTheNewInstruction) {
    auto store = [](u32 mirror, u32 op) {
        return std::vector<u32>{lui(t2, mirror >> 16), ori(t2, t2, mirror & 0xFFFF), op};
    };
    const Rewrite rewrites[] = {
        {"word store, cached segment", store(0x80010000, sw(t1, t2, 0))},
        {"word store, physical segment", store(0x00010000, sw(t1, t2, 0))},
        {"word store, uncached segment", store(0xA0010000, sw(t1, t2, 0))},
        {"word store, RAM repeat", store(0x80210000, sw(t1, t2, 0))},
        {"word store, high RAM repeat", store(0xA0610000, sw(t1, t2, 0))},
        {"halfword store, RAM repeat", store(0x00410000, sh(t1, t2, 0))},
        {"byte store, uncached segment", store(0xA0010000, sb(t1, t2, 0))},
        {"BIOS copy", {lui(a0, 0xA001), lui(a1, kSource >> 16), addiu(a2, zero, 4), addiu(t1, zero, 0x2A),
                       addiu(t3, zero, 0xA0), jalr(ra, t3), nop()}},
        {"BIOS copy through bcopy", {lui(a1, 0x0001), lui(a0, kSource >> 16), addiu(a2, zero, 4),
                                     addiu(t1, zero, 0x27), addiu(t3, zero, 0xA0), jalr(ra, t3), nop()}},
    };
    for (const Rewrite& rewrite : rewrites) {
        SCOPED_TRACE(rewrite.name);
        psx::Platform m;
        const std::string stop = runRewrite(rewrite, m);
        EXPECT_EQ(stop, "");
        EXPECT_EQ(m.read32(kCode), kNew);
        EXPECT_EQ(m.cpu.gpr[v0], 2u) << "the rewritten word ran";
        EXPECT_EQ(m.cpu.gpr[s0], 2u) << "both passes ran";
    }
}

TEST(CodeRewrite, WordRewrittenByDmaRunsAsTheNewInstruction) {
    // The ordering-table clear writes 0x00FFFFFF over the word: an invalid instruction.
    const Rewrite dma = {"DMA", {lui(t3, 0x1F80), lui(t4, 0x0001), sw(t4, t3, 0x10E0), addiu(t4, zero, 1),
                                 sw(t4, t3, 0x10E4), lui(t4, 0x1100), sw(t4, t3, 0x10E8)}};
    psx::Platform m;
    const std::string stop = runRewrite(dma, m);
    EXPECT_EQ(stop.rfind("invalid instruction 00ffffff at 80010000", 0), 0u) << stop;
    EXPECT_EQ(m.cpu.gpr[v0], 1u);
}

// ---- random code, run both ways ----

u32 randomRegisterValue(std::mt19937& random) {
    static const u32 bases[] = {0x80100000, 0x80010000, 0x00110000, 0xA0110000, 0x80310000, 0x1F800000,
                                0x80120000, 0x1F801070, 0x1F801100, 0x00100000, 0x80000000};
    switch (random() % 4) {
    case 0: return static_cast<u32>(random());
    case 1: return bases[random() % std::size(bases)] + (random() % 0x400);
    case 2: return random() % 64;
    default: return bases[random() % std::size(bases)];
    }
}

// Mostly plain instructions, with branches kept short so that runs stay in the code.
u32 randomInstruction(std::mt19937& random) {
    static const u32 specialFuncts[] = {0, 2, 3, 4, 6, 7, 8, 9, 12, 13, 16, 17, 18, 19, 24, 25, 26, 27,
                                        32, 33, 34, 35, 36, 37, 38, 39, 42, 43, 63};
    static const u32 opcodes[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 18, 32, 33, 34, 35,
                                  36, 37, 38, 40, 41, 42, 43, 46, 50, 58, 17};
    const u32 bits = static_cast<u32>(random());
    switch (random() % 10) {
    case 0:
    case 1:
    case 2: return (bits & 0x03FFFFC0) | specialFuncts[random() % std::size(specialFuncts)];
    case 3: return (random() % 2 ? 4u : 5u) << 26 | (bits & 0x03FF0000) | (random() % 16);  // short branch
    case 4: return random() % 8 ? (bits & 0x03FFFFC0) | 33 : bits;  // ADDU, or anything at all
    default: {
        const u32 op = opcodes[random() % std::size(opcodes)];
        if (op == 2 || op == 3) return (op << 26) | (((kCode & 0x0FFFFFFF) >> 2) + random() % 0x1000);
        return (op << 26) | (bits & 0x03FFFFFF);
    }
    }
}

// Code that runs long, so that loads in flight meet every kind of instruction: registers
// zero to a3 only, loads and stores through s0 (RAM) and s1 (the scratchpad), short
// branches; now and then an unaligned access, a store into the code (s3) or an instruction
// the plain run leaves to the step (I/O through s2, coprocessors, LWL, SYSCALL).
u32 longRunningInstruction(std::mt19937& random) {
    static const u32 functs[] = {0, 2, 3, 4, 6, 7, 16, 17, 18, 19, 24, 25, 26, 27,
                                 32, 33, 34, 35, 36, 37, 38, 39, 42, 43};
    static const u32 loads[] = {32, 33, 35, 36, 37};
    static const u32 stores[] = {40, 41, 43};
    static const u32 links[] = {0, 1, 0x10, 0x11};
    auto reg = [&] { return static_cast<u32>(random() % 8); };
    auto base = [&] { return random() % 4 ? u32{s0} : u32{s1}; };
    auto offset = [&] { return static_cast<u32>(random() % 0x100) * 4 + (random() % 24 == 0 ? 1u : 0u); };
    const u32 kind = random() % 100;
    if (kind < 28) return r(functs[random() % std::size(functs)], reg(), reg(), reg(), random() % 32);
    if (kind < 46) return i(8 + random() % 8, reg(), reg(), static_cast<u32>(random()));
    if (kind < 68) return i(loads[random() % std::size(loads)], base(), reg(), offset());
    if (kind < 80) return i(stores[random() % std::size(stores)], base(), reg(), offset());
    if (kind < 92) {
        const u32 distance = random() % 6 ? 1 + random() % 8 : 0xFFFF - random() % 4;
        if (random() % 5 == 0) return regimm(reg(), links[random() % 4], distance);
        return i(4 + random() % 4, reg(), reg(), distance);
    }
    if (kind < 95) return (random() % 2 ? jal(0) : j(0)) | (((kCode & 0x0FFFFFFF) >> 2) + random() % 0x1000);
    if (kind < 96) return random() % 2 ? jr(ra) : jalr(reg(), ra);
    if (kind < 97) return sw(reg(), s3, (random() % 0x1000) * 4);
    switch (random() % 5) {
    case 0: return lw(reg(), s2, 0x70);  // the interrupt status
    case 1: return mfc0(reg(), 12);
    case 2: return lwl(reg(), s0, offset());
    case 3: return syscall();
    default: return (18u << 26) | (reg() << 16) | (random() % 32 << 11);  // MFC2
    }
}

struct Outcome {
    std::vector<std::string> stops;
    std::vector<u8> state;
    std::vector<u8> ram;
    u64 instructions = 0;
    std::vector<u32> hookLog;
    std::vector<u32> registers;  // after every run: r0-r31, HI, LO, pc, nextPc, the pending load
};

// How random code is made and run: the instruction mix; long-running code also starts in
// any segment, and between slices gains a hook and a stubbed routine and loses the
// delay-loop skip.
struct RandomCode {
    u32 (*instruction)(std::mt19937&) = randomInstruction;
    bool longRunning = false;
};

Outcome runRandom(u32 seed, bool everyCheck, const RandomCode& code = {}) {
    std::mt19937 random(seed);
    psx::Platform m;
    m.biosTty = false;
    std::unordered_map<u32, u64> histogram;
    if (everyCheck) m.pcHistogram = &histogram;
    Outcome out;
    for (u32 n = 0; n < 0x1000; ++n) m.write32(kCode + 4 * n, code.instruction(random));
    // Hooks inside the code: one that only looks, one that moves a register.
    for (int n = 0; n < 8; ++n) {
        const u32 at = kCode + 4 * (random() % 0x1000);
        m.addHook(at, [&out, at](psx::Platform& p) {
            out.hookLog.push_back(at);
            p.cpu.gpr[8] ^= at;
        });
    }
    for (int attempt = 0; attempt < 60; ++attempt) {
        if (code.longRunning && attempt == 20) {
            const u32 at = kCode + 4 * (random() % 0x1000);
            m.addHook(at, [&out, at](psx::Platform&) { out.hookLog.push_back(at); });
            m.stubbedFunctions[kCode + 4 * (random() % 0x1000)] = 0;
            m.refreshExecHookSpan();
        }
        if (code.longRunning && attempt == 40) m.idleSkip = false;
        for (u32 r = 1; r < 32; ++r) m.cpu.gpr[r] = randomRegisterValue(random);
        m.cpu.gpr[29] = 0x801F0000;
        m.cpu.cop0[12] = (random() % 4 == 0) ? 0x401u : 0x400u;
        m.cpu.busError = false;
        m.cpu.pendingLoad = {};
        m.cpu.pc = kCode + 4 * (random() % 0x1000);
        if (code.longRunning) {
            static constexpr u32 kSegments[] = {0, 0x80000000, 0xA0000000};
            m.cpu.pc = (m.cpu.pc & 0x1FFFFFFF) + kSegments[random() % 3];
            m.cpu.gpr[s0] = 0x80100000;
            m.cpu.gpr[s1] = r3000::kScratchpadBase;
            m.cpu.gpr[s2] = r3000::kIoBase;
            m.cpu.gpr[s3] = kCode;
            m.cpu.gpr[ra] = kCode + 4 * (random() % 0x1000);
            if (random() % 3 == 0) m.cpu.pendingLoad = {1 + static_cast<u32>(random() % 7), static_cast<u32>(random())};
        }
        m.cpu.nextPc = m.cpu.pc + 4;
        m.guestError.clear();
        out.stops.push_back(m.run(2000 + random() % 3000));
        out.registers.insert(out.registers.end(), std::begin(m.cpu.gpr), std::end(m.cpu.gpr));
        out.registers.insert(out.registers.end(), {m.cpu.hi, m.cpu.lo, m.cpu.pc, m.cpu.nextPc, m.cpu.pendingLoad.reg,
                                                   m.cpu.pendingLoad.value});
    }
    std::vector<u8> blob;
    std::string error;
    EXPECT_TRUE(m.captureState(blob, out.state, error)) << error;
    out.ram = m.ram;
    out.instructions = m.cpu.instructions;
    return out;
}

void expectSame(const Outcome& fast, const Outcome& checked) {
    EXPECT_EQ(fast.stops, checked.stops);
    EXPECT_EQ(fast.instructions, checked.instructions);
    EXPECT_EQ(fast.hookLog, checked.hookLog);
    EXPECT_TRUE(fast.registers == checked.registers);
    EXPECT_TRUE(fast.ram == checked.ram);
    EXPECT_TRUE(fast.state == checked.state);
}

TEST(InterpreterPaths, RandomCodeEndsTheSameWithOrWithoutThePerInstructionChecks) {
    for (u32 seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
        SCOPED_TRACE(seed);
        expectSame(runRandom(seed, false), runRandom(seed, true));
    }
}

TEST(InterpreterPaths, LongRunningRandomCodeEndsTheSameWithOrWithoutThePerInstructionChecks) {
    const RandomCode code{longRunningInstruction, true};
    for (u32 seed : {11u, 12u, 13u, 14u}) {
        SCOPED_TRACE(seed);
        const Outcome fast = runRandom(seed, false, code);
        EXPECT_GT(fast.instructions, 60000u) << "the code ran long";
        expectSame(fast, runRandom(seed, true, code));
    }
}

}  // namespace
