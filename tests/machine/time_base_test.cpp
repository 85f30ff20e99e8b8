// Root counters, DMA and DICR, interrupt entry and the delay-loop skip.
#include <gtest/gtest.h>

#include <bit>
#include <functional>
#include <string>
#include <vector>

#include "console/machine/platform.h"
#include "tests/support/mips.h"

using namespace mips;

namespace {

constexpr u32 kCode = 0x80010000;

void advance(psx::Platform& m, u64 cyclesToAdd) {
    m.cycles += cyclesToAdd;
    m.updateDevices();
}

TEST(RootCounters, ModesAsATable) {
    struct Case {
        const char* name;
        int counter;
        u32 mode;
        u32 target;
        u64 stepCycles;
        int steps;
        u32 irqsExpected;  // raises of the counter's bit over all steps
        u32 valueAfter;
    };
    const std::vector<Case> cases = {
        // Counter 1 on the line clock, reset at target 10, IRQ at target, repeat: one IRQ per 11 lines.
        {"repeat at target", 1, 0x158, 10, 11 * 2146, 5, 5, 0},
        {"one-shot at target", 1, 0x118, 10, 11 * 2146, 5, 1, 0},
        {"wrap at 0xFFFF with IRQ", 0, 0x020, 0, 0x10000, 3, 1, 0},
        {"wrap repeat", 0, 0x060, 0, 0x10000, 3, 3, 0},
        {"free running without IRQ", 2, 0x000, 0, 1000, 3, 0, 3000},
        {"counter 2 divides by 8", 2, 0x200, 0, 80, 10, 0, 100},
        {"counter 0 divides by 6", 0, 0x100, 0, 7, 6, 0, 7},
        {"reset at target 0 stays 0", 0, 0x008, 0, 5, 4, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        psx::Platform m;
        const u32 base = 0x1F801100 + 0x10 * c.counter;
        m.write32(base + 8, c.target);
        m.write32(base + 4, c.mode);
        m.lastDeviceUpdate = m.cycles;
        for (int i = 0; i < c.steps; ++i) advance(m, c.stepCycles);
        EXPECT_EQ(m.irqCounts[4 + c.counter], c.irqsExpected);
        EXPECT_EQ(m.read32(base), c.valueAfter);
    }
}

TEST(RootCounters, ReachedBitsReadOnce) {
    psx::Platform m;
    m.write32(0x1F801104, 0);  // counter 0, no reset at target: counts to 0xFFFF and wraps
    m.write32(0x1F801108, 0x100);
    m.lastDeviceUpdate = m.cycles;
    advance(m, 0x10005);
    EXPECT_EQ(m.read32(0x1F801100), 5u);
    const u32 mode = m.read32(0x1F801104);
    EXPECT_EQ(mode & 0x1800, 0x1800u) << "target and wrap reached";
    EXPECT_EQ(mode & 0x400, 0x400u) << "set by the mode write";
    EXPECT_EQ(m.read32(0x1F801104) & 0x1800, 0u) << "cleared by the read";
    m.write32(0x1F80110C, 0x1234);
    EXPECT_EQ(m.read32(0x1F80110C), 0u);
}

TEST(Dma, DicrAsATable) {
    struct Case {
        u32 before;
        u32 write;
        u32 after;
    };
    // Flags 24-30 are acknowledged by writing 1; bits 0-23 are taken as written.
    const std::vector<Case> cases = {
        {0x04840000, 0x04840000, 0x00840000},
        {0x04840000, 0x00840000, 0x04840000},
        {0x7F000000, 0x12FFFFFF, 0x6DFFFFFF},
        {0x00000000, 0xFFFFFFFF, 0x00FFFFFF},
    };
    for (const Case& c : cases) {
        psx::Platform m;
        m.dma.dicr = c.before;
        m.write32(0x1F8010F4, c.write);
        EXPECT_EQ(m.dma.dicr, c.after) << std::hex << c.before << " " << c.write;
    }
    psx::Platform m;
    m.dma.dicr = 0x8000;
    EXPECT_EQ(m.read32(0x1F8010F4), 0x80008000u) << "bit 15 forces bit 31";
    EXPECT_EQ(m.read32(0x1F8010F0), 0x07654321u);
}

TEST(Dma, LinkedListToTheGpuRaisesItsFlag) {
    psx::Platform m;
    int lists = 0;
    m.onDisplayList = [&] { ++lists; };
    // Two nodes: one with a GP0 fill of 16x16 red at (0,0), one empty end marker.
    m.write32(0x1000, 0x04002000);
    m.write32(0x1004, 0x020000FF);
    m.write32(0x1008, 0x00000000);
    m.write32(0x100C, 0x00100010);
    m.write32(0x1010, 0);
    m.write32(0x2000, 0x00FFFFFF);
    m.write32(0x1F8010F4, 0x00840000);
    m.write32(0x1F8010A0, 0x1000);
    m.write32(0x1F8010A8, 0x01000401);
    EXPECT_EQ(lists, 1);
    EXPECT_EQ(m.read32(0x1F8010A8) & 0x11000000, 0u) << "busy bits cleared";
    EXPECT_EQ(m.read32(0x1F8010F4), 0x84840000u);
    EXPECT_EQ(m.irqStatus & 0x8, 0x8u);
    EXPECT_EQ(m.gpu.vram[0], 0x001F) << "the fill reached VRAM";
    EXPECT_EQ(m.gpu.vram[15 * 1024 + 15], 0x001F);
    m.write32(0x1F8010F4, 0x04840000);
    EXPECT_EQ(m.dma.dicr, 0x00840000u);
}

TEST(Dma, LoopingListAndHugeBlocksEnd) {
    psx::Platform m;
    m.write32(0x1000, 0x00001000);  // a node that links to itself
    int lists = 0;
    m.onDisplayList = [&] { ++lists; };
    m.write32(0x1F8010A0, 0x1000);
    m.write32(0x1F8010A8, 0x01000401);
    EXPECT_EQ(lists, 1);

    // Block mode with 0xFFFF x 0xFFFF words to GPUREAD: bounded by RAM's size.
    m.write32(0x1F8010A4, 0xFFFFFFFF);
    m.write32(0x1F8010A8, 0x01000200);
    EXPECT_EQ(m.read32(0x1F8010A8) & 0x01000000, 0u);
}

TEST(Dma, OrderingTableClearAndStartRule) {
    psx::Platform m;
    m.write32(0x1F8010E0, 0x1000);
    m.write32(0x1F8010E4, 3);
    m.write32(0x1F8010E8, 0x01000000);  // sync mode 0 without bit 28: channel 6 still starts
    EXPECT_EQ(m.read32(0x1000), 0xFFCu);
    EXPECT_EQ(m.read32(0xFFC), 0xFF8u);
    EXPECT_EQ(m.read32(0xFF8), 0xFFFFFFu);

    m.write32(0x3000, 0x04FFFFFF);
    int lists = 0;
    m.onDisplayList = [&] { ++lists; };
    m.write32(0x1F8010A0, 0x3000);
    m.write32(0x1F8010A8, 0x01000000);  // channel 2 in sync mode 0: stored only
    EXPECT_EQ(lists, 0);
    EXPECT_EQ(m.read32(0x1F8010A8), 0x01000000u);
}

u64 raises(const psx::Platform& m, psx::IrqLine line) { return m.irqCounts[std::countr_zero(psx::irqBit(line))]; }

// Everything a device does that a device update can show: frames, interrupts, the root
// counters' reached bits, the CD-ROM's flags.
std::vector<u64> happenings(const psx::Platform& m) {
    std::vector<u64> seen(std::begin(m.irqCounts), std::end(m.irqCounts));
    seen.push_back(m.frameCount);
    for (const psx::RootCounter& c : m.timers) seen.push_back(c.mode & 0x1800);
    seen.push_back(m.cdrom.irqFlags);
    return seen;
}

u64 allRaises(const psx::Platform& m) {
    u64 total = 0;
    for (u64 count : m.irqCounts) total += count;
    return total;
}

// The devices' next events: for a machine whose nearest event is one device's, the answer
// is that event; nothing happens one cycle before it, and it happens on the cycle. The
// next interrupt likewise. From a device update and from some cycles after one.
TEST(DeviceEvents, TheNearestEventIsAnsweredAndLandedOn) {
    using psx::IrqLine;
    using Setup = std::function<void(psx::Platform&)>;
    using Seen = std::function<bool(const psx::Platform&)>;
    // Without a change every counter wraps at 0x10000 cycles, with no interrupt.
    constexpr u64 kWrap = 0x10000;
    constexpr u64 kVblank = 564480;
    // Root counter n as the guest sets it up, then its prescaler and interrupt latch.
    auto counter = [](int n, u32 mode, u32 target, u32 value, u64 rest = 0, u8 latch = 0) -> Setup {
        return [=](psx::Platform& m) {
            m.write32(0x1F801108 + 16 * n, target);
            m.write32(0x1F801104 + 16 * n, mode);
            m.write32(0x1F801100 + 16 * n, value);
            m.timers[n].prescalerRest = rest;
            m.timers[n].irqLatch = latch;
        };
    };
    auto raised = [](IrqLine line) -> Seen { return [=](const psx::Platform& m) { return raises(m, line) == 1; }; };
    auto reachedTarget = [](int n) -> Seen {
        return [=](const psx::Platform& m) { return (m.timers[n].mode & 0x800) != 0; };
    };
    struct Case {
        const char* name;
        Setup setup;
        u64 anyEvent;
        u64 interrupt;
        Seen happened;  // the nearest event, once landed on; null: nothing to land on
    };
    const std::vector<Case> cases = {
        {"vertical blank", [](psx::Platform& m) { m.nextVblank = 1000; }, 1000, 1000,
         [](const psx::Platform& m) { return m.frameCount == 1 && raises(m, IrqLine::kVblank) == 1; }},
        {"CD-ROM response", [](psx::Platform& m) { m.cdrom.scheduleEvent(700, 3, {0x02}, -1); }, 700, 700,
         [](const psx::Platform& m) { return raises(m, IrqLine::kCdRom) == 1 && m.cdrom.irqFlags == 3; }},
        {"CD-ROM sector",
         [](psx::Platform& m) {
             m.cdrom.reading = true;
             m.cdrom.nextSectorTime = 900;
         },
         900, 900, [](const psx::Platform& m) { return raises(m, IrqLine::kCdRom) == 1 && m.cdrom.sectorsRead == 1; }},
        {"counter 0 target without interrupt", counter(0, 0x000, 300, 0), 300, kVblank, reachedTarget(0)},
        {"counter 0 target, then its wrap interrupt", counter(0, 0x020, 0x100, 0), 0x100, kWrap, reachedTarget(0)},
        {"counter 0 target interrupt at 1/6 with a prescaler rest", counter(0, 0x110, 50, 10, 4), 40 * 6 - 4,
         40 * 6 - 4, raised(IrqLine::kTimer0)},
        {"counter 1 interrupts at target and wrap: the target first", counter(1, 0x030, 700, 0), 700, 700,
         raised(IrqLine::kTimer1)},
        {"counter 1 target interrupt on the line clock", counter(1, 0x118, 3, 0), 3 * 2146, 3 * 2146,
         raised(IrqLine::kTimer1)},
        {"counter 2 wrap interrupt at 1/8", counter(2, 0x220, 0, 0xFFF0, 3), 16 * 8 - 3, 16 * 8 - 3,
         raised(IrqLine::kTimer2)},
        {"counter 1 latched one-shot: its target without interrupt", counter(1, 0x010, 500, 0, 0, 1), 500, kVblank,
         reachedTarget(1)},
        // Past its wrap point the count resets at the next tick; the interrupt counts as due.
        {"counter 2 past its wrap point", counter(2, 0x028, 0, 5), 1, 0, raised(IrqLine::kTimer2)},
        {"SPU interrupt armed", [](psx::Platform& m) { m.write32(0x1F801DAA, 0x40); }, 0, 0, nullptr},
    };
    for (const Case& c : cases) {
        for (const u64 lag : {u64{0}, u64{40}}) {
            if (lag > 0 && c.anyEvent <= lag) continue;
            SCOPED_TRACE(std::string(c.name) + (lag ? " (after a lag)" : ""));
            psx::Platform m;
            c.setup(m);
            m.cycles += lag;
            const psx::DeviceEvents events = m.nextDeviceEvents();
            const u64 any = c.anyEvent - lag;
            const u64 interrupt = c.interrupt > lag ? c.interrupt - lag : 0;
            ASSERT_EQ(events.toAnyEvent(), any);
            ASSERT_EQ(events.toInterrupt(), interrupt);
            if (!c.happened) continue;

            const std::vector<u64> before = happenings(m);
            advance(m, any - 1);
            EXPECT_EQ(happenings(m), before) << "nothing before the event";
            advance(m, 1);
            EXPECT_TRUE(c.happened(m)) << "the event on its cycle";
            if (interrupt > any) {
                const u64 raised = allRaises(m);
                advance(m, interrupt - any - 1);
                EXPECT_EQ(allRaises(m), raised) << "no interrupt before the next one";
                advance(m, 1);
                EXPECT_EQ(allRaises(m), raised + 1) << "the interrupt on its cycle";
            }
        }
    }
}

// A guest with an interrupt hook: setjmp buffer pointing at a handler that
// records t0 and returns through ReturnFromException.
class InterruptEntry : public ::testing::Test {
protected:
    psx::Platform m;
    const u32 handler = kCode + 0x400;
    const u32 buffer = 0x80030000;
    void SetUp() override {
        // Handler: copy t0 to 0x100, acknowledge I_STAT, then B0:17.
        const std::vector<u32> code = {sw(t0, zero, 0x100), lui(t1, 0x1F80), sw(zero, t1, 0x1070),
                                       addiu(t2, zero, 0xB0), jr(t2), addiu(t1, zero, 0x17)};
        for (size_t i = 0; i < code.size(); ++i) m.write32(handler + 4 * static_cast<u32>(i), code[i]);
        m.write32(buffer, handler);
        m.write32(buffer + 4, 0x801F0000);
        m.exitHandler = buffer;
        m.irqMask = 1;
        m.cpu.cop0[12] = 0x401;
    }
};

TEST_F(InterruptEntry, TakenAndReturnedWithEveryRegister) {
    // Main code: a loop of ADDIUs to t0 with a load in flight when the interrupt comes.
    const std::vector<u32> code = {lw(t3, zero, 0x200), addiu(t0, t0, 1), j(kCode + 4), nop()};
    for (size_t i = 0; i < code.size(); ++i) m.write32(kCode + 4 * static_cast<u32>(i), code[i]);
    m.write32(0x200, 0xABCD);
    m.cpu.pc = kCode;
    m.cpu.nextPc = kCode + 4;
    m.cpu.gpr[t0] = 7;
    m.cpu.gpr[t9] = 0x99;
    m.cpu.hi = 0x1234;
    m.cpu.step();  // the load is now in flight
    m.raiseIrq(psx::IrqLine::kVblank);
    m.enterInterrupt();
    EXPECT_EQ(m.cpu.pc, handler);
    EXPECT_EQ(m.cpu.gpr[v0], 1u);
    EXPECT_EQ(m.cpu.gpr[sp], 0x801F0000u);
    EXPECT_EQ(m.cpu.cop0[12] & 1, 0u);
    EXPECT_EQ(m.exceptionContext.gpr[t3], 0xABCDu) << "the load in flight completed first";
    for (int i = 0; i < 7; ++i) m.cpu.step();  // six handler instructions, then the BIOS call
    EXPECT_EQ(m.read32(0x100), 7u);
    EXPECT_EQ(m.cpu.pc, kCode + 4) << "back at the interrupted instruction";
    EXPECT_EQ(m.cpu.gpr[t0], 7u);
    EXPECT_EQ(m.cpu.gpr[t1], 0u) << "temporaries restored too";
    EXPECT_EQ(m.cpu.gpr[t9], 0x99u);
    EXPECT_EQ(m.cpu.hi, 0x1234u);
    EXPECT_EQ(m.cpu.cop0[12] & 1, 1u);
    EXPECT_EQ(m.exceptionContext.inException, 0u);
}

TEST_F(InterruptEntry, NotTakenInDelaySlotOrWithoutHookOrDuringOne) {
    const std::vector<u32> code = {j(kCode), nop()};
    for (size_t i = 0; i < code.size(); ++i) m.write32(kCode + 4 * static_cast<u32>(i), code[i]);
    m.cpu.pc = kCode;
    m.cpu.nextPc = kCode + 4;
    m.raiseIrq(psx::IrqLine::kVblank);
    // From a delay slot the interrupt waits for the next instruction.
    m.cpu.step();
    EXPECT_EQ(m.run(1), "");
    EXPECT_EQ(m.cpu.pc, kCode) << "the delay slot ran, no interrupt inside it";
    EXPECT_EQ(m.run(1), "");
    EXPECT_EQ(m.cpu.pc, handler + 4) << "taken before the next instruction";

    psx::Platform idle;
    idle.write32(kCode, j(kCode));
    idle.cpu.pc = kCode;
    idle.cpu.nextPc = kCode + 4;
    idle.irqMask = 1;
    idle.cpu.cop0[12] = 0x401;
    idle.raiseIrq(psx::IrqLine::kVblank);
    EXPECT_EQ(idle.run(100), "");
    EXPECT_EQ(idle.irqStatus & 1, 1u) << "stays pending without a hook buffer";
    EXPECT_EQ(idle.exceptionContext.inException, 0u);
}

// The game's delay loop, as the skip expects it, placed at the release's address.
void placeDelayLoop(psx::Platform& m) {
    const u32 l = m.release->delayLoop;
    const u32 v = m.release->vsyncCounter;
    const std::vector<std::pair<u32, u32>> words = {
        {0, 0x8FA20010},  {4, 0},          {8, 0x2442FFFF},
        {12, 0xAFA20010}, {16, 0x8FA20010}, {20, 0},
        {24, 0x1443000C}, {28, 0},          {76, 0x3C020000u | (((v + 0x8000) >> 16) & 0xFFFF)},
        {80, 0x8C420000u | (v & 0xFFFF)}, {84, 0}, {88, 0x0044102A},
        {92, 0x1440FFE8}, {96, 0},
    };
    for (const auto& [offset, word] : words) m.write32(l + offset, word);
}

TEST(DelayLoop, SkipsWholePassesAndKeepsTheTimeout) {
    psx::Platform m;
    placeDelayLoop(m);
    const u32 sp0 = 0x801FF000;
    m.cpu.gpr[sp] = sp0;
    m.cpu.gpr[v1] = 0xFFFFFFFF;
    m.cpu.gpr[a0] = 5;
    m.write32(sp0 + 16, 100000);
    m.write32(m.release->vsyncCounter, 0);
    m.cpu.pc = m.release->delayLoop;
    m.cpu.nextPc = m.cpu.pc + 4;
    const u64 skipped = m.skipDelayLoop(1000000);
    ASSERT_GT(skipped, 0u);
    EXPECT_EQ(skipped % 14, 0u);
    EXPECT_EQ(m.read32(sp0 + 16), 100000 - skipped / 14);
    EXPECT_GE(m.read32(sp0 + 16), 2u);
    EXPECT_LE(m.cycles + 256, m.nextVblank) << "stops short of the next event";
    EXPECT_EQ(m.cpu.pc, m.release->delayLoop);

    struct Refusal {
        const char* name;
        std::function<void(psx::Platform&)> change;
    };
    const std::vector<Refusal> refusals = {
        {"load pending", [](psx::Platform& p) { p.cpu.pendingLoad = {t0, 1}; }},
        {"v1 not -1", [](psx::Platform& p) { p.cpu.gpr[v1] = 0; }},
        {"counter at 2", [&](psx::Platform& p) { p.write32(sp0 + 16, 2); }},
        {"vsync reached", [](psx::Platform& p) { p.write32(p.release->vsyncCounter, 5); }},
        {"other code", [](psx::Platform& p) { p.write32(p.release->delayLoop + 8, 0); }},
        {"SPU IRQ enabled", [](psx::Platform& p) { p.write32(0x1F801DAA, 0x40); }},
        {"event too close", [](psx::Platform& p) { p.cycles = p.nextVblank - 300; }},
    };
    for (const Refusal& r : refusals) {
        psx::Platform n;
        placeDelayLoop(n);
        n.cpu.gpr[sp] = sp0;
        n.cpu.gpr[v1] = 0xFFFFFFFF;
        n.cpu.gpr[a0] = 5;
        n.write32(sp0 + 16, 100000);
        r.change(n);
        EXPECT_EQ(n.skipDelayLoop(1000000), 0u) << r.name;
    }
}

}  // namespace
