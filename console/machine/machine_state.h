// Save-state fields of the machine itself: interrupts, clock, exceptions, root counters,
// DMA, device timing, BIOS events, pad buffers and heap. Both directions.
#pragma once
#include "console/machine/platform.h"
#include "console/state/state_io.h"

namespace psx {

template <class Io>
void transferState(Io& io, RootCounter& c) {
    io.value(c.value);
    io.value(c.mode);
    io.value(c.target);
    io.value(c.reserved);
    io.value(c.prescalerRest);
    io.value(c.irqLatch);
    io.padding(7);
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
    io.require(m.irqMask <= 0x7FF);
    io.array(m.irqCounts);
    io.value(m.cycles);
    io.value(m.frameCount);
    io.value(m.padButtons);

    ExceptionContext& x = m.exceptionContext;
    io.array(x.gpr);
    io.value(x.hi);
    io.value(x.lo);
    io.value(x.returnPc);
    io.value(x.sr);
    io.value(x.inException);
    io.value(m.exitHandler);

    for (RootCounter& c : m.timers) transferState(io, c);
    io.array(m.dma.madr);
    io.array(m.dma.bcr);
    io.array(m.dma.chcr);
    io.value(m.dma.dpcr);
    io.value(m.dma.dicr);

    io.value(m.spuCycleRest);
    io.require(m.spuCycleRest < 768);
    io.flag(m.lastSpuIrq);
    u32 cdLine = m.lastCdIrq ? 1 : 0;
    io.value(cdLine);
    m.lastCdIrq = cdLine != 0;
    io.value(m.lastDeviceUpdate);
    io.value(m.nextVblank);
    io.require(m.lastDeviceUpdate <= m.cycles);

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
