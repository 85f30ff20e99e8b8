// The run loop: hooks, guest calls from hooks, stop texts.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "console/machine/platform.h"
#include "tests/support/mips.h"

using namespace mips;

namespace {

constexpr u32 kCode = 0x80010000;

void place(psx::Platform& m, u32 at, const std::vector<u32>& words) {
    for (size_t n = 0; n < words.size(); ++n) m.write32(at + 4 * static_cast<u32>(n), words[n]);
}

// pc and nextPc are set together because the loop runs pc and then moves to nextPc. A stale nextPc
// would act like a pending branch.
void startAt(psx::Platform& m, u32 pc) {
    m.cpu.pc = pc;
    m.cpu.nextPc = pc + 4;
}

// Each instruction adds 2 to cycles, and run(n) executes at most n instructions.
TEST(RunLoop, RunZeroExecutesNothing) {
    psx::Platform m;
    place(m, kCode, {addiu(t0, t0, 1)});
    startAt(m, kCode);
    EXPECT_EQ(m.run(0), "");
    EXPECT_EQ(m.cpu.instructions, 0u);
    EXPECT_EQ(m.run(1), "");
    EXPECT_EQ(m.cpu.instructions, 1u);
    EXPECT_EQ(m.cycles, 2u);
}

// Hooks on one pc run in the order they were added, before that pc's instruction, so the first
// hook sees t0=1. The hook at 0x00010004 names the same RAM word in another segment and never
// fires: hooks match the exact pc.
TEST(RunLoop, HooksRunInOrderBeforeTheInstruction) {
    psx::Platform m;
    place(m, kCode, {addiu(t0, zero, 1), addiu(t0, t0, 1), nop()});
    startAt(m, kCode);
    std::vector<std::string> log;
    m.addHook(kCode + 4, [&](psx::Platform& p) { log.push_back("first t0=" + std::to_string(p.cpu.gpr[t0])); });
    m.addHook(kCode + 4, [&](psx::Platform&) { log.push_back("second"); });
    m.addHook(0x00010004, [&](psx::Platform&) { log.push_back("other segment"); });
    EXPECT_EQ(m.run(3), "");
    EXPECT_EQ(log, (std::vector<std::string>{"first t0=1", "second"}));
    EXPECT_EQ(m.cpu.gpr[t0], 2u);
}

TEST(RunLoop, HookInDelaySlotNeverRuns) {
    psx::Platform m;
    // The branch goes to kCode+16. The delay slot executes, but its hook does not run.
    place(m, kCode, {beq(zero, zero, 3), addiu(t0, zero, 1), nop(), nop(), nop()});
    startAt(m, kCode);
    int runs = 0;
    m.addHook(kCode + 4, [&](psx::Platform&) { ++runs; });
    EXPECT_EQ(m.run(3), "");
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(m.cpu.gpr[t0], 1u);
}

TEST(RunLoop, HookSkipsAFunction) {
    psx::Platform m;
    const u32 fn = kCode + 0x100;
    place(m, kCode, {jal(fn), nop(), addiu(t1, zero, 7), nop()});
    place(m, fn, {addiu(t0, zero, 0x55), jr(ra), nop()});
    // The hook runs before fn's first word, sets v0 and returns to ra (kCode+8). The third counted
    // instruction is therefore the addiu at the return site, and fn's own addiu never runs.
    m.addHook(fn, [](psx::Platform& p) {
        p.cpu.gpr[v0] = 42;
        p.cpu.pc = p.cpu.gpr[ra];
        p.cpu.nextPc = p.cpu.pc + 4;
    });
    startAt(m, kCode);
    EXPECT_EQ(m.run(3), "");  // jal, delay slot, then the hook moves pc and the return site runs
    EXPECT_EQ(m.cpu.gpr[t0], 0u);
    EXPECT_EQ(m.cpu.gpr[v0], 42u);
    EXPECT_EQ(m.cpu.gpr[t1], 7u);
}

TEST(RunLoop, StopTextCarriesRegisterSuffix) {
    psx::Platform m;
    m.cpu.gpr[t0] = kCode + 6;
    m.cpu.gpr[ra] = 0x11;
    m.cpu.gpr[a0] = 0x22;
    m.cpu.gpr[a2] = 0x33;
    m.cpu.gpr[v0] = 0x44;
    place(m, kCode, {jr(t0), nop()});
    startAt(m, kCode);
    const std::string stop = m.run(10);
    // The stop text is the message followed by pc, ra, a0, a2 and v0 in eight hex digits each; run
    // returns it and also keeps it in guestError.
    EXPECT_EQ(stop, "unaligned pc 80010006 (pc=80010006 ra=00000011 a0=00000022 a2=00000033 v0=00000044)");
    EXPECT_EQ(m.guestError, stop);
}

TEST(RunLoop, ThrowingHookEndsTheSlice) {
    psx::Platform m;
    place(m, kCode, {nop(), nop()});
    startAt(m, kCode);
    m.addHook(kCode + 4, [](psx::Platform&) { throw std::runtime_error("hook failed"); });
    const std::string stop = m.run(10);
    // An exception thrown by a hook becomes the stop text with the same register suffix, and
    // inHook is cleared.
    EXPECT_EQ(stop.rfind("hook failed (pc=80010004 ", 0), 0u) << stop;
    EXPECT_FALSE(m.inHook);
}

TEST(RunLoop, VerticalBlankEveryFramePeriod) {
    psx::Platform m;
    place(m, kCode, {j(kCode), nop()});
    startAt(m, kCode);
    int frames = 0;
    m.onVblank = [&] { ++frames; };
    // At 2 cycles per instruction this is 1693568 cycles, 128 past three periods of 564480
    // (1693440). That is enough for the third vblank but not a fourth.
    EXPECT_EQ(m.run(564480 / 2 * 3 + 64), "");
    EXPECT_EQ(frames, 3);
    EXPECT_EQ(m.frameCount, 3u);
    EXPECT_EQ(m.irqStatus & 1, 1u);
}

class GuestCall : public ::testing::Test {
protected:
    psx::Platform m;
    const u32 fn = kCode + 0x200;

    // Every register gets a distinct value, 0x1000+r, so any value left behind by a guest call
    // shows up. SR bit 0 is set and a load is pending on t5, so the tests can see both restored.
    void SetUp() override {
        place(m, kCode, {nop(), nop()});
        startAt(m, kCode);
        m.cpu.gpr[sp] = 0x801FFF00;
        for (u32 r = 1; r < 32; ++r) {
            if (r != sp) m.cpu.gpr[r] = 0x1000 + r;
        }
        m.cpu.hi = 0xAAAA;
        m.cpu.lo = 0xBBBB;
        m.cpu.cop0[12] = 0x401;
        m.cpu.pendingLoad = {t5, 0x77};
    }
    void expectStateBack(const psx::CpuStateGuard& before) {
        for (u32 r = 0; r < 32; ++r) EXPECT_EQ(m.cpu.gpr[r], before.gpr[r]) << "r" << r;
        EXPECT_EQ(m.cpu.hi, before.hi);
        EXPECT_EQ(m.cpu.lo, before.lo);
        EXPECT_EQ(m.cpu.pc, before.pc);
        EXPECT_EQ(m.cpu.nextPc, before.nextPc);
        EXPECT_EQ(m.cpu.cop0[12], before.sr);
        EXPECT_EQ(m.cpu.instructions, before.instructions);
        EXPECT_EQ(m.cpu.pendingLoad.reg, before.pendingLoad.reg);
    }
};

// The function adds a0, a1 and a3 to the words at sp+16 and sp+20, which hold the two stack
// arguments. Its delay slot stores SR to 0x100, showing bit 0 cleared during the call. All nine
// words run, giving a cost of 9. Cycles are first set to 2 per instruction, so an unchanged value
// proves the call charged none.
TEST_F(GuestCall, ReturnsV0AndPutsTheStateBack) {
    // v0 = a0 + a1 + a3 + first stack argument + second stack argument; also reads SR.
    place(m, fn, {addu(v0, a0, a1), addu(v0, v0, a3), lw(t0, sp, 16), lw(t1, sp, 20), mfc0(t2, 12), addu(v0, v0, t0),
                  addu(v0, v0, t1), jr(ra), sw(t2, zero, 0x100)});
    psx::CpuStateGuard before;
    before.save(m.cpu);
    m.cycles = 2 * m.cpu.instructions;
    const u32 result = m.callGuest(fn, {1, 2, 3, 4, 99}, {100, 200});
    EXPECT_EQ(result, 1u + 2 + 4 + 100 + 200);
    EXPECT_EQ(m.lastGuestCallCost, 9u);
    EXPECT_EQ(m.read32(0x100) & 1, 0u) << "interrupts are off inside the call";
    expectStateBack(before);
    EXPECT_EQ(m.cycles, 2 * before.instructions);
}

// The jump loops forever, so the 1000-instruction budget runs out and callGuest throws. The state
// comes back and the old cost stays.
TEST_F(GuestCall, EndlessLoopFailsAfterTheBudget) {
    place(m, fn, {j(fn), addiu(s0, s0, 1)});
    m.guestCallBudget = 1000;
    m.lastGuestCallCost = 5;
    psx::CpuStateGuard before;
    before.save(m.cpu);
    try {
        m.callGuest(fn, {}, {});
        FAIL() << "no failure";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "guest function called from a hook did not return");
    }
    expectStateBack(before);
    EXPECT_EQ(m.lastGuestCallCost, 5u) << "not changed by a failed call";
}

TEST_F(GuestCall, FaultInsideTheCallRestoresAndClearsBusError) {
    // The load from 0x80900000 lies past the RAM window. The resulting bus error makes callGuest
    // throw, and it is cleared along with the restored state.
    place(m, fn, {lui(t0, 0x8090), lw(t1, t0, 0), jr(ra), nop()});
    psx::CpuStateGuard before;
    before.save(m.cpu);
    EXPECT_THROW(m.callGuest(fn, {}, {}), std::runtime_error);
    expectStateBack(before);
    EXPECT_FALSE(m.cpu.busError);
}

TEST_F(GuestCall, FromAHookTakesNoEmulatedTime) {
    place(m, fn, {addiu(v0, zero, 5), jr(ra), nop()});
    u32 seen = 0;
    // The call from inside the hook adds neither instructions nor cycles: two counted instructions
    // give exactly 4 cycles.
    m.addHook(kCode + 4, [&](psx::Platform& p) { seen = p.callGuest(fn, {}, {}); });
    EXPECT_EQ(m.run(2), "");
    EXPECT_EQ(seen, 5u);
    EXPECT_EQ(m.cpu.instructions, 2u);
    EXPECT_EQ(m.cycles, 4u);
}

}  // namespace
