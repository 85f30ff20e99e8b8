// Save-state fields of the machine itself: interrupts, clock, exceptions, root counters,
// DMA, device timing, BIOS events, pad buffers and heap. Both directions.
#pragma once
#include "console/machine/platform.h"
#include "console/state/state_io.h"

namespace psx {

template <class Io>
void transferState(Io& io, RootCounter& c, int n) {
    io.value(c.value);
    io.value(c.mode);
    io.value(c.target);
    io.value(c.reserved);
    io.value(c.prescalerRest);
    io.value(c.irqLatch);
    io.padding(7);
    // Registers hold 16 bits, the mode 13; the prescaler never holds a whole tick.
    io.require(c.value <= 0xFFFF && c.target <= 0xFFFF && c.mode < 0x2000 && c.irqLatch <= 1 &&
               c.prescalerRest < rootCounterDivisor(n, c.mode));
}

template <class Io>
void transferState(Io& io, BiosEvent& e) {
    io.value(e.eventClass);
    io.value(e.spec);
    io.value(e.mode);
    io.value(e.handler);
    io.value(e.status);
    io.value(e.inUse);
    io.padding(3);
}

template <class Io>
void transferMachineFields(Io& io, Platform& m) {
    io.value(m.irqStatus);
    io.value(m.irqMask);
    io.require(m.irqStatus <= kIrqLineBits && m.irqMask <= kIrqLineBits);
    io.array(m.irqCounts);
    io.value(m.cycles);
    io.value(m.frameCount);
    io.value(m.padButtons);
    // Between run slices the clock stands at two cycles per instruction.
    io.require(m.cpu.instructions <= kStateClockLimit / 2 && m.cycles == 2 * m.cpu.instructions &&
               m.frameCount <= kStateClockLimit);

    ExceptionContext& x = m.exceptionContext;
    io.array(x.gpr);
    io.value(x.hi);
    io.value(x.lo);
    io.value(x.returnPc);
    io.value(x.sr);
    io.value(x.inException);
    io.value(m.exitHandler);

    for (int n = 0; n < 3; ++n) transferState(io, m.timers[n], n);
    io.array(m.dma.madr);
    io.array(m.dma.bcr);
    io.array(m.dma.chcr);
    io.value(m.dma.dpcr);
    io.value(m.dma.dicr);
    // Sizes need no check: a transfer never moves more than RAM holds.
    for (u32 address : m.dma.madr) io.require((address & ~(m.cpu.ramMask | 0xFFFFFF)) == 0);
    io.require((m.dma.dicr & 0x80000000u) == 0);

    io.value(m.spuCycleRest);
    io.require(m.spuCycleRest < 768);
    io.flag(m.lastSpuIrq);
    u32 cdLine = m.lastCdIrq ? 1 : 0;
    io.value(cdLine);
    m.lastCdIrq = cdLine != 0;
    io.value(m.lastDeviceUpdate);
    io.value(m.nextVblank);
    // The vertical blank is never more than a frame ahead of the last update.
    io.require(m.lastDeviceUpdate <= m.cycles && m.nextVblank <= m.lastDeviceUpdate + m.vblankPeriod);

    // The table has exactly 64 slots.
    u64 slots = kEventSlots;
    io.value(slots);
    io.require(slots == kEventSlots);
    if (slots == kEventSlots) {
        for (BiosEvent& e : m.events) transferState(io, e);
    }

    io.value(m.padBuffers.port1);
    io.value(m.padBuffers.port2);
    io.value(m.padBuffers.size1);
    io.value(m.padBuffers.size2);
    io.flag(m.padBuffers.started);
    io.value(m.heap.start);
    io.value(m.heap.end);
    io.value(m.heap.next);
    io.value(m.randState);
}

}  // namespace psx
