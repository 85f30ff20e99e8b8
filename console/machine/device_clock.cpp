// The device clock: advancing the devices, vertical blank, the devices' next events and the
// delay-loop skip.
#include <algorithm>

#include "console/machine/platform.h"

namespace psx {

// Timers and the CD-ROM advance by the cycles elapsed since the last call. The SPU makes one
// sample pair per 768 cycles and carries the remainder. Example: a rest of 2000 makes 2 pairs and
// leaves 464.
void Platform::updateDevices() {
    const u64 elapsed = cycles - lastDeviceUpdate;
    lastDeviceUpdate = cycles;
    advanceTimers(elapsed);
    cdrom.tick(elapsed);

    spuCycleRest += elapsed;
    if (spuCycleRest >= 768) {
        spu.generate(static_cast<u32>(spuCycleRest / 768));
        spuCycleRest %= 768;
    }
    // The SPU and CD-ROM interrupts are raised only on a rising edge, so a line held high is not
    // raised again.
    const bool spuIrq = spu.irqFlag();
    if (spuIrq && !lastSpuIrq) raiseIrq(IrqLine::kSpu);
    lastSpuIrq = spuIrq;
    const bool cdIrq = cdrom.irqLine;
    if (cdIrq && !lastCdIrq) raiseIrq(IrqLine::kCdRom);
    lastCdIrq = cdIrq;

    // nextVblank advances by one period rather than restarting from cycles, so vblank timing does
    // not drift. Only one vblank is handled per call.
    if (cycles >= nextVblank) {
        nextVblank += vblankPeriod;
        raiseIrq(IrqLine::kVblank);
        gpu.oddLine ^= 1;
        ++gpu.vblankCount;
        ++frameCount;
        writePadBuffers();
        if (onVblank) onVblank();
        if (yieldAtVblank) vblankYield = true;
    }
    // Bit 10 of cop0 register 13 mirrors whether any unmasked interrupt is pending.
    if (irqStatus & irqMask) {
        cpu.cop0[13] |= 0x400;
    } else {
        cpu.cop0[13] &= ~0x400u;
    }
}

// While SPU control bit 6 is set, only spuIrqArmed is reported. Otherwise the result holds cycles
// until vblank, the CD-ROM and each root counter, never below 0.
DeviceEvents Platform::nextDeviceEvents() const {
    DeviceEvents events;
    if (spu.control() & 0x40) {
        events.spuIrqArmed = true;
        return events;
    }
    // The CD-ROM and the root counters stand at the last device update.
    const u64 lag = cycles - lastDeviceUpdate;
    // Device estimates count from the last update, so lag is subtracted to measure them from now.
    events.vblank = nextVblank > cycles ? nextVblank - cycles : 0;
    if (const std::optional<u64> cd = cdrom.cyclesToNextEvent()) events.cdrom = *cd > lag ? *cd - lag : 0;
    for (int n = 0; n < 3; ++n) events.timers[n] = nextRootCounterEvents(timers[n], n, lag);
    return events;
}

// The skip applies only when no load is pending, v1 is 0xFFFFFFFF, more than 312 cycles remain to
// the next interrupt, the counter at sp + 16 is above 2, the word at vsync is below a0, and the
// code at the loop address matches. Each pass counts as 14 instructions, or 28 cycles. Example: a
// counter of 1000, 10000 cycles to the event and a budget of 7000 give min(998, 348, 500) = 348
// passes, so the counter becomes 652 and 4872 instructions are returned.
u64 Platform::skipDelayLoop(u64 budget) {
    const u32 loop = release->delayLoop;
    const u32 vsync = release->vsyncCounter;
    if (cpu.pendingLoad.reg != 0 || cpu.gpr[3] != 0xFFFFFFFF) return 0;
    const u64 toEvent = nextDeviceEvents().toInterrupt();
    if (toEvent <= 312) return 0;
    const u32 sp = cpu.gpr[29];
    const i32 counter = static_cast<i32>(read32(sp + 16));
    if (counter <= 2) return 0;
    if (static_cast<i32>(read32(vsync)) >= static_cast<i32>(cpu.gpr[4])) return 0;
    const u64 passes = std::min({static_cast<u64>(counter - 2), (toEvent - 256) / 28, budget / 14});
    if (passes == 0) return 0;

    struct Expected {
        u32 offset;
        u32 word;
    };
    // Each listed word must match at its offset. The words at 76 and 80 are built from the vsync
    // address, so the loop must reference that same counter.
    const Expected shape[] = {
        {0, 0x8FA20010},  {4, 0},          {8, 0x2442FFFF},
        {12, 0xAFA20010}, {16, 0x8FA20010}, {20, 0},
        {24, 0x1443000C}, {28, 0},          {76, 0x3C020000u | (((vsync + 0x8000) >> 16) & 0xFFFF)},
        {80, 0x8C420000u | (vsync & 0xFFFF)}, {84, 0}, {88, 0x0044102A},
        {92, 0x1440FFE8}, {96, 0},
    };
    for (const Expected& e : shape) {
        if (read32(loop + e.offset) != e.word) return 0;
    }
    if (cpu.busError) return 0;

    write32(sp + 16, static_cast<u32>(counter - static_cast<i32>(passes)));
    // v0 is set to 1 and the instruction count is advanced to stand for the passes skipped. cycles
    // then follows the same two-per-instruction rule used elsewhere.
    cpu.gpr[2] = 1;
    cpu.instructions += 14 * passes;
    cycles = cpu.instructions * 2;
    return 14 * passes;
}

}  // namespace psx
