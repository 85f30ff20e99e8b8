// BIOS events: the 64 slots, the event calls, handlers run as nested guest code,
// the interrupt hook buffer and ReturnFromException.
#include <algorithm>
#include <stdexcept>

#include "console/machine/platform.h"

namespace psx {

namespace {
// A handler is called with ra set to kHandlerReturn, and deliverEvent steps the CPU until pc
// reaches that address. The step limit ends a handler that never gets there.
constexpr u32 kHandlerReturn = 0x7FFFFFF0;
constexpr u64 kHandlerSteps = 4000000;
constexpr u32 kDisabled = 0x1000, kEnabled = 0x2000, kReady = 0x4000;
}  // namespace

// Only in-use, enabled events with a matching class and spec are touched. Mode 0x1000 events with
// a handler run it to completion inside this call, with a0 = 0 and sp set to stackTop aligned down
// to 8. Every other match is marked ready for WaitEvent or TestEvent to see. cycles is recomputed
// as twice the instruction count after each step.
void Platform::deliverEvent(u32 eventClass, u32 spec, u32 stackTop) {
    for (BiosEvent& e : events) {
        if (!e.inUse || e.eventClass != eventClass || e.spec != spec || e.status != kEnabled) continue;
        if (e.mode != 0x1000 || e.handler == 0) {
            e.status = kReady;
            continue;
        }
        cpu.gpr[31] = kHandlerReturn;
        cpu.gpr[4] = 0;
        cpu.gpr[29] = stackTop & ~7u;
        cpu.pc = e.handler;
        cpu.nextPc = e.handler + 4;
        for (u64 steps = 0; cpu.pc != kHandlerReturn; ++steps) {
            // After 4,000,000 steps without a return, the handler is treated as stuck.
            if (steps >= kHandlerSteps) throw std::runtime_error("event handler did not return");
            cpu.step();
            cycles = cpu.instructions * 2;
        }
        // A load still in flight when the handler returned was the handler's own.
        cpu.pendingLoad = {};
    }
}

// The handlers run 64 bytes below the caller's sp so they don't overwrite its frame. Spec1 goes to
// class 0xF0000011 and spec2 to class 0xF4000001. The caller's registers are put back afterwards
// because the handlers overwrite them.
void Platform::deliverCardEvents(u32 spec1, u32 spec2) {
    CpuStateGuard saved;
    saved.save(cpu);
    const u32 stackTop = cpu.gpr[29] - 64;
    deliverEvent(0xF0000011, spec1, stackTop);
    deliverEvent(0xF4000001, spec2, stackTop);
    restoreCallerRegisters(saved);
}

// Registers, HI, LO and the caller's load in flight, as they were before the events.
void Platform::restoreCallerRegisters(const CpuStateGuard& saved) {
    // pc is not restored here. For a ReturnToRa ending, biosCall jumps to the restored ra
    // afterwards.
    std::copy(std::begin(saved.gpr), std::end(saved.gpr), cpu.gpr);
    cpu.hi = saved.hi;
    cpu.lo = saved.lo;
    cpu.pendingLoad = saved.pendingLoad;
}

std::optional<BiosOutcome> Platform::eventFunction(u32 key) {
    const u32 a0 = cpu.gpr[4], a1 = cpu.gpr[5];
    // A handle's low 24 bits index the table; larger indexes reach nothing.
    BiosEvent* slot = (a0 & 0xFFFFFF) < kEventSlots ? &events[a0 & 0xFFFFFF] : nullptr;
    switch (key) {
    case biosKey(0xB0, 0x07): {  // DeliverEvent
        CpuStateGuard saved;
        saved.save(cpu);
        deliverEvent(a0, a1, cpu.gpr[29] - 64);
        restoreCallerRegisters(saved);
        return BiosOutcome{0};
    }
    case biosKey(0xB0, 0x08):  // OpenEvent
        for (u32 i = 0; i < kEventSlots; ++i) {
            BiosEvent& e = events[i];
            if (e.inUse) continue;
            // A new event starts disabled. Its handle is 0xF1000000 | slot, so slot 3 gives
            // 0xF1000003, and the low 24 bits lead back to the slot. A full table returns 0.
            e = BiosEvent{a0, a1, cpu.gpr[6], cpu.gpr[7], kDisabled, 1};
            return BiosOutcome{0xF1000000u | i};
        }
        return BiosOutcome{0};
    case biosKey(0xB0, 0x09):  // CloseEvent
        if (slot) slot->inUse = 0;
        return BiosOutcome{1};
    case biosKey(0xB0, 0x0A):  // WaitEvent
        if (slot && slot->status == kReady) {
            slot->status = kEnabled;
            return BiosOutcome{1};
        }
        // StayAtEntry leaves pc at the entry, so WaitEvent repeats each step until a delivery
        // marks the event ready. It then re-enables the event and returns 1.
        return BiosOutcome{0, BiosEnding::StayAtEntry};
    case biosKey(0xB0, 0x0B):  // TestEvent
        // TestEvent consumes a ready state the same way WaitEvent does, but returns 0 at once
        // instead of waiting.
        if (slot && slot->status == kReady) {
            slot->status = kEnabled;
            return BiosOutcome{1};
        }
        return BiosOutcome{0};
    case biosKey(0xB0, 0x0C):
        if (slot) slot->status = kEnabled;
        return BiosOutcome{1};
    case biosKey(0xB0, 0x0D):
        if (slot) slot->status = kDisabled;
        return BiosOutcome{1};
    // With a saved context, ReturnFromException restores registers, HI, LO, SR (cop0 register 12)
    // and the return pc, then clears inException. Without one it returns to ra. Inside host-side
    // exception handling (exceptionDepth > 0) it throws ExceptionReturn to unwind. Otherwise the
    // PcSet ending keeps the pc chosen here.
    case biosKey(0xB0, 0x17): {  // ReturnFromException
        ExceptionContext& ctx = exceptionContext;
        if (ctx.inException) {
            std::copy(std::begin(ctx.gpr), std::end(ctx.gpr), cpu.gpr);
            cpu.hi = ctx.hi;
            cpu.lo = ctx.lo;
            cpu.cop0[12] = ctx.sr;
            ctx.inException = 0;
            cpu.pc = ctx.returnPc;
        } else {
            cpu.pc = cpu.gpr[31];
        }
        cpu.nextPc = cpu.pc + 4;
        if (exceptionDepth > 0) throw ExceptionReturn{};
        return BiosOutcome{0, BiosEnding::PcSet};
    }
    case biosKey(0xB0, 0x18): exitHandler = 0; return BiosOutcome{0};
    case biosKey(0xB0, 0x19): exitHandler = a0; return BiosOutcome{0};
    case biosKey(0xB0, 0x20):  // UnDeliverEvent
        for (BiosEvent& e : events) {
            // Every matching ready event goes back to enabled.
            if (e.inUse && e.eventClass == a0 && e.spec == a1 && e.status == kReady) e.status = kEnabled;
        }
        return BiosOutcome{0};
    default: return std::nullopt;
    }
}

}  // namespace psx
