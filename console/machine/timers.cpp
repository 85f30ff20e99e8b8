// The three root counters: registers and counting.
#include <algorithm>

#include "console/machine/platform.h"

namespace psx {

namespace {

// With mode bit 3 set, the count resets after it reaches the target, for example 0..100 for target
// 100. Otherwise it resets after 0xFFFF.
u64 wrapPoint(const RootCounter& c) { return (c.mode & 0x8) ? c.target : 0xFFFF; }

// Once an interrupt has latched, another one needs mode bit 6. Writing the mode register clears
// the latch.
bool irqAllowed(const RootCounter& c) { return c.irqLatch == 0 || (c.mode & 0x40) != 0; }

}  // namespace

u32 Platform::timerRead(u32 address) {
    const u32 p = address & r3000::kPhysMask;
    // Bits 4-5 of the physical address pick the counter, and bits 2-3 pick the register.
    RootCounter& c = timers[(p >> 4) & 3];
    switch (p & 0xC) {
    case 0x0: return c.value;
    case 0x4: {
        // The value is returned before bits 11 and 12 (target reached, wrapped) are cleared, so
        // each flag is reported once per setting.
        const u32 mode = c.mode;
        c.mode &= ~0x1800u;
        return mode;
    }
    case 0x8: return c.target;
    default: return 0;
    }
}

void Platform::timerWrite(u32 address, u32 value) {
    const u32 p = address & r3000::kPhysMask;
    RootCounter& c = timers[(p >> 4) & 3];
    switch (p & 0xC) {
    case 0x0: c.value = value & 0xFFFF; break;
    case 0x4:
        // A mode write keeps the low 10 bits, sets bit 10, and restarts the count, the prescaler
        // remainder and the interrupt latch.
        c.mode = (value & 0x3FF) | 0x400;
        c.value = 0;
        c.prescalerRest = 0;
        c.irqLatch = 0;
        break;
    case 0x8: c.target = value & 0xFFFF; break;
    default: break;
    }
}

void Platform::advanceTimers(u64 elapsedCycles) {
    for (int n = 0; n < 3; ++n) {
        RootCounter& c = timers[n];
        // Cycles not yet turned into ticks carry over. For counter 1 with divisor 2146, calls of
        // 64 cycles add up until 2146 have been collected.
        c.prescalerRest += elapsedCycles;
        // Divisions by the known divisors, as constants (this runs every 64 cycles).
        u64& rest = c.prescalerRest;
        u64 ticks = 0;
        const u64 divisor = rootCounterDivisor(n, c.mode);
        switch (divisor) {
        case 1: ticks = rest, rest = 0; break;
        case 6: ticks = rest / 6, rest %= 6; break;
        case 8: ticks = rest / 8, rest %= 8; break;
        default:
            // Only divisor 2146 reaches this case, and it divides only once enough cycles have
            // been collected.
            if (rest >= divisor) ticks = rest / divisor, rest %= divisor;
            break;
        }
        if (ticks == 0) continue;
        const u64 wrapAt = wrapPoint(c);
        u64 next = c.value + ticks;
        // The target flag is set only when this advance goes from below the target to at or past
        // it.
        if (c.target != 0 && c.value < c.target && next >= c.target) {
            c.mode |= 0x800;
            if ((c.mode & 0x10) && irqAllowed(c)) {
                c.irqLatch = 1;
                raiseIrq(timerIrqLine(n));
            }
        }
        // The wrap flag is set only for wraps at 0xFFFF or with target 0. Example: value 0xFFF0
        // plus 32 ticks, bit 3 clear, gives 0x10010, which sets bit 12, and the modulo leaves
        // 0x10.
        if (next > wrapAt) {
            if (!(c.mode & 0x8) || c.target == 0) {
                c.mode |= 0x1000;
                if ((c.mode & 0x20) && irqAllowed(c)) {
                    c.irqLatch = 1;
                    raiseIrq(timerIrqLine(n));
                }
            }
            next %= wrapAt + 1;
        }
        c.value = static_cast<u32>(next);
    }
}

// Ticks are turned into cycles with the divisor, less the cycles already held in prescalerRest
// plus `lag`. Example: divisor 8, rest 3, lag 10, 2 ticks gives 16 - 13 = 3 cycles.
RootCounterEvents nextRootCounterEvents(const RootCounter& c, int n, u64 lag) {
    const u64 divisor = rootCounterDivisor(n, c.mode);
    // Cycles from now until the counter has counted `ticks` more.
    auto after = [&](u64 ticks) {
        const u64 due = ticks * divisor;
        const u64 counted = c.prescalerRest + lag;
        return due > counted ? due - counted : 0;
    };
    const u64 wrapAt = wrapPoint(c);
    // A count past its wrap point (a target set below it) resets at the next tick; the
    // interrupt takes that as due now.
    const u64 toWrap = c.value <= wrapAt ? wrapAt + 1 - c.value : 0;
    const bool targetAhead = c.target != 0 && c.value < c.target;
    RootCounterEvents events;
    // The edge is at least one tick away, so a count already past its wrap point still gets its
    // reset tick.
    u64 edgeTicks = std::max<u64>(toWrap, 1);
    if (targetAhead) edgeTicks = std::min<u64>(edgeTicks, c.target - c.value);
    events.edge = after(edgeTicks);
    if (irqAllowed(c)) {
        std::optional<u64> ticks;
        if ((c.mode & 0x10) && targetAhead) ticks = c.target - c.value;
        // With both bits 4 and 5 set, the earlier of the target and the wrap is taken.
        if (c.mode & 0x20) ticks = ticks ? std::min(*ticks, toWrap) : toWrap;
        if (ticks) events.irq = after(*ticks);
    }
    return events;
}

}  // namespace psx
