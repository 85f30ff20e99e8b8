// The three root counters: registers and counting.
#include <algorithm>

#include "console/machine/platform.h"

namespace psx {

namespace {

u64 wrapPoint(const RootCounter& c) { return (c.mode & 0x8) ? c.target : 0xFFFF; }

bool irqAllowed(const RootCounter& c) { return c.irqLatch == 0 || (c.mode & 0x40) != 0; }

}  // namespace

u32 Platform::timerRead(u32 address) {
    const u32 p = address & r3000::kPhysMask;
    RootCounter& c = timers[(p >> 4) & 3];
    switch (p & 0xC) {
    case 0x0: return c.value;
    case 0x4: {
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
            if (rest >= divisor) ticks = rest / divisor, rest %= divisor;
            break;
        }
        if (ticks == 0) continue;
        const u64 wrapAt = wrapPoint(c);
        u64 next = c.value + ticks;
        if (c.target != 0 && c.value < c.target && next >= c.target) {
            c.mode |= 0x800;
            if ((c.mode & 0x10) && irqAllowed(c)) {
                c.irqLatch = 1;
                raiseIrq(0x10u << n);
            }
        }
        if (next > wrapAt) {
            if (!(c.mode & 0x8) || c.target == 0) {
                c.mode |= 0x1000;
                if ((c.mode & 0x20) && irqAllowed(c)) {
                    c.irqLatch = 1;
                    raiseIrq(0x10u << n);
                }
            }
            next %= wrapAt + 1;
        }
        c.value = static_cast<u32>(next);
    }
}

// Cycles, right after a device update, until a counter next reaches its target or wraps,
// its interrupt on or not; the limit when that is later.
u64 Platform::cyclesToTimerEdge(u64 limit) const {
    u64 result = limit;
    for (int n = 0; n < 3; ++n) {
        const RootCounter& c = timers[n];
        const u64 wrapAt = wrapPoint(c);
        u64 ticks = c.value <= wrapAt ? wrapAt + 1 - c.value : 1;
        if (c.target != 0 && c.value < c.target) ticks = std::min<u64>(ticks, c.target - c.value);
        const u64 due = ticks * rootCounterDivisor(n, c.mode);
        result = std::min(result, due > c.prescalerRest ? due - c.prescalerRest : 0);
    }
    return result;
}

// Cycles until the next root-counter interrupt, `lag` cycles after the last device
// update; the limit when no counter will raise one.
u64 Platform::cyclesToTimerIrq(u64 lag, u64 limit) const {
    u64 result = limit;
    for (int n = 0; n < 3; ++n) {
        const RootCounter& c = timers[n];
        if (!(c.mode & 0x30) || !irqAllowed(c)) continue;
        bool known = false;
        u64 ticks = 0;
        if ((c.mode & 0x10) && c.target != 0 && c.value < c.target) {
            ticks = c.target - c.value;
            known = true;
        }
        if (c.mode & 0x20) {
            const u64 wrapAt = wrapPoint(c);
            const u64 toWrap = wrapAt + 1 > c.value ? wrapAt + 1 - c.value : 0;
            ticks = known ? std::min(ticks, toWrap) : toWrap;
            known = true;
        }
        if (!known) continue;
        u64 due = ticks * rootCounterDivisor(n, c.mode);
        due = due > c.prescalerRest ? due - c.prescalerRest : 0;
        due = due > lag ? due - lag : 0;
        result = std::min(result, due);
    }
    return result;
}

}  // namespace psx
