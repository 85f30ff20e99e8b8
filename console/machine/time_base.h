// Records of the machine's time base and BIOS state: root counters, DMA registers,
// BIOS event slots, pad buffers and the BIOS heap.
#pragma once
#include "console/types.h"

namespace psx {

struct RootCounter {
    u32 value = 0;
    u32 mode = 0;
    u32 target = 0;
    u32 reserved = 0;
    u64 prescalerRest = 0;
    u8 irqLatch = 0;
};

struct DmaRegisters {
    u32 madr[7] = {};
    u32 bcr[7] = {};
    u32 chcr[7] = {};
    u32 dpcr = 0x07654321;
    u32 dicr = 0;
};

struct BiosEvent {
    u32 eventClass = 0;
    u32 spec = 0;
    u32 mode = 0;
    u32 handler = 0;
    u32 status = 0;
    u8 inUse = 0;
};

struct PadBuffers {
    u32 port1 = 0;
    u32 port2 = 0;
    u32 size1 = 0;
    u32 size2 = 0;
    bool started = false;
};

struct BiosHeap {
    u32 start = 0;
    u32 end = 0;
    u32 next = 0;
};

constexpr u32 kEventSlots = 64;

// Clock cycles per tick of root counter n in the given mode.
inline u64 rootCounterDivisor(int n, u32 mode) {
    if (n == 0) return (mode & 0x100) ? 6 : 1;
    if (n == 1) return (mode & 0x100) ? 2146 : 1;
    return (mode & 0x200) ? 8 : 1;
}

}  // namespace psx
