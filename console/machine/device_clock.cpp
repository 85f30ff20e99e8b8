// The device clock: advancing the devices, vertical blank, and the delay-loop skip.
#include <algorithm>

#include "console/machine/platform.h"

namespace psx {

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
    const bool spuIrq = spu.irqFlag();
    if (spuIrq && !lastSpuIrq) raiseIrq(0x200);
    lastSpuIrq = spuIrq;
    const bool cdIrq = cdrom.irqLine;
    if (cdIrq && !lastCdIrq) raiseIrq(0x004);
    lastCdIrq = cdIrq;

    if (cycles >= nextVblank) {
        nextVblank += vblankPeriod;
        raiseIrq(0x001);
        gpu.oddLine ^= 1;
        ++gpu.vblankCount;
        ++frameCount;
        writePadBuffers();
        if (onVblank) onVblank();
        if (yieldAtVblank) vblankYield = true;
    }
    if (irqStatus & irqMask) {
        cpu.cop0[13] |= 0x400;
    } else {
        cpu.cop0[13] &= ~0x400u;
    }
}

u64 Platform::cyclesToNextEvent() const {
    if (spu.control() & 0x40) return 0;
    const u64 lag = cycles - lastDeviceUpdate;
    const u64 vb = nextVblank > cycles ? nextVblank - cycles : 0;
    u64 result = vb;
    // The CD-ROM counts on its own clock, which stands at the last device update.
    if (const std::optional<u64> cd = cdrom.cyclesToNextEvent()) {
        const u64 cdLeft = *cd > lag ? *cd - lag : 0;
        if (cdLeft < vb) result = cdLeft;
    }
    return cyclesToTimerIrq(lag, result);
}

// Cycles after a device update before any device raises an interrupt, sets a flag, wraps
// or delivers something: the vertical blank, the CD-ROM's next event or sector, each root
// counter's target or wrap, and no span at all while the SPU may hit its IRQ address.
u64 Platform::quietCycles() const {
    if (spu.control() & 0x40) return 0;
    u64 quiet = nextVblank > cycles ? nextVblank - cycles : 0;
    if (const std::optional<u64> cd = cdrom.cyclesToNextEvent()) quiet = std::min(quiet, *cd);
    return cyclesToTimerEdge(quiet);
}

u64 Platform::skipDelayLoop(u64 budget) {
    const u32 loop = release->delayLoop;
    const u32 vsync = release->vsyncCounter;
    if (cpu.pendingLoad.reg != 0 || cpu.gpr[3] != 0xFFFFFFFF) return 0;
    const u64 toEvent = cyclesToNextEvent();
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
    cpu.gpr[2] = 1;
    cpu.instructions += 14 * passes;
    cycles = cpu.instructions * 2;
    return 14 * passes;
}

}  // namespace psx
