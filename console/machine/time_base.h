// Records of the machine's time base and BIOS state: interrupt lines, root counters, DMA
// registers, BIOS event slots, pad buffers and the BIOS heap.
#pragma once
#include <algorithm>
#include <optional>

#include "console/types.h"

namespace psx {

// Lines of the interrupt controller, as bits of its status and mask registers.
enum class IrqLine : u32 {
    kVblank = 1u << 0,
    kGpu = 1u << 1,
    kCdRom = 1u << 2,
    kDma = 1u << 3,
    kTimer0 = 1u << 4,
    kTimer1 = 1u << 5,
    kTimer2 = 1u << 6,
    kPadCard = 1u << 7,
    kSerial = 1u << 8,
    kSpu = 1u << 9,
    kLightPen = 1u << 10,
};

constexpr int kIrqLineCount = 11;
constexpr u32 kIrqLineBits = (1u << kIrqLineCount) - 1;

constexpr u32 irqBit(IrqLine line) { return static_cast<u32>(line); }

// The line of root counter n.
constexpr IrqLine timerIrqLine(int n) { return static_cast<IrqLine>(irqBit(IrqLine::kTimer0) << n); }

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

// A root counter's next events, in cycles from now.
struct RootCounterEvents {
    u64 edge = 0;            // reaches its target or wraps, its interrupt on or not
    std::optional<u64> irq;  // raises its interrupt; empty when it will not
};

// Root counter n, `lag` cycles after the last device update.
RootCounterEvents nextRootCounterEvents(const RootCounter& c, int n, u64 lag);

// The next event of each device, in cycles from now. Both the delay-loop skip (the next
// interrupt) and the deferred device updates of translated code (the next event of any
// kind) take their span from this one answer.
struct DeviceEvents {
    // The SPU may reach its IRQ address at any sample: every cycle counts, and nothing
    // below is worked out.
    bool spuIrqArmed = false;
    u64 vblank = 0;
    std::optional<u64> cdrom;  // the next queued event or sector; empty when neither
    RootCounterEvents timers[3];

    // Cycles until a device may raise an interrupt.
    u64 toInterrupt() const {
        if (spuIrqArmed) return 0;
        u64 result = cdrom ? std::min(vblank, *cdrom) : vblank;
        for (const RootCounterEvents& t : timers) {
            if (t.irq) result = std::min(result, *t.irq);
        }
        return result;
    }
    // Cycles until a device raises, sets, wraps or delivers anything.
    u64 toAnyEvent() const {
        if (spuIrqArmed) return 0;
        u64 result = cdrom ? std::min(vblank, *cdrom) : vblank;
        for (const RootCounterEvents& t : timers) result = std::min(result, t.edge);
        return result;
    }
};

}  // namespace psx
