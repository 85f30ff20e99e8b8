// Services of translated code: tick, dispatch, BREAK, SYSCALL, the guest thread's step
// and interpreter, and the native wait for vertical blank.
#include <cstdio>
#include <stdexcept>

#include "console/machine/platform.h"

namespace psx {

namespace {

// The destructor restores the nesting count even when a routine leaves by an exception such as
// NativeUnwind or a fault.
struct DepthGuard {
    Platform& machine;
    explicit DepthGuard(Platform& m) : machine(m) { ++machine.nativeDepth; }
    ~DepthGuard() { --machine.nativeDepth; }
};

// The held-back load is committed before control leaves the interpreter, and r0 is forced back to
// zero.
void flushPendingLoad(r3000::Cpu& cpu) {
    if (cpu.pendingLoad.reg != 0) cpu.gpr[cpu.pendingLoad.reg] = cpu.pendingLoad.value;
    cpu.pendingLoad = {};
    cpu.gpr[0] = 0;
}

}  // namespace

void Platform::tick() {
    // Cycles are counted at two per instruction. Before quietUntil, device work is only marked as
    // owed. With deferred updates, an update at cycle 1000 with the next event 300 cycles away
    // sets quietUntil to 1300.
    cycles = 2 * cpu.instructions;
    if (cycles < quietUntil) {
        devicesBehind = true;
    } else {
        devicesBehind = false;
        updateDevices();
        quietUntil = deferDeviceUpdates ? cycles + nextDeviceEvents().toAnyEvent() : 0;
    }
    if (cpu.busError) {
        char text[64];
        std::snprintf(text, sizeof text, "access to unmapped address %08x", cpu.busErrorAddress);
        throw std::runtime_error(text);
    }
    if (interruptDue()) {
        // Devices are brought up to date before the handler runs. quietUntil is reset afterwards
        // because the handler may have changed them.
        settleDevices();
        runInterrupt();
        quietUntil = 0;
    }
    nextCheck = cpu.instructions + 32;
    // At the end of the slice or on a vertical-blank yield, the guest thread pauses here and later
    // resumes from this point.
    if (cpu.instructions < sliceEnd && !vblankYield) return;
    vblankYield = false;
    settleDevices();
    pauseGuest();
}

// The handler is stepped until it throws ExceptionReturn. exceptionDepth is restored on every
// exit, and any other exception is rethrown.
void Platform::runInterrupt() {
    ++exceptionDepth;
    try {
        enterInterrupt();
        for (;;) step();
    } catch (const ExceptionReturn&) {
        --exceptionDepth;
    } catch (...) {
        --exceptionDepth;
        throw;
    }
}

void Platform::dispatch(u32 target) {
    const u32 index = (target - kNativeLow) >> 2;
    // The native path needs an aligned address in range, a filled slot and room under the depth
    // limit. Otherwise the call is interpreted up to the return address in r31.
    if ((target & 3) == 0 && index < kNativeSlotCount && nativeSlots[index] && nativeDepth < kNativeDepthLimit) {
        DepthGuard depth(*this);
        nativeSlots[index](*this);
        return;
    }
    interpretUntilReturn(target, cpu.gpr[31]);
    flushPendingLoad(cpu);
}

void Platform::interpretUntilReturn(u32 target, u32 returnAddress) {
    cpu.pc = target;
    cpu.nextPc = target + 4;
    cpu.pendingLoad = {};
    while (!(cpu.pc == returnAddress && cpu.nextPc == returnAddress + 4)) step();
}

void Platform::step() {
    // The native path is taken only when no branch is pending. The routine stands for the whole
    // call, so execution goes on at r31 afterwards.
    if (nativeMode && cpu.nextPc == cpu.pc + 4) {
        if (cpu.instructions >= nextCheck) tick();
        const u32 pc = cpu.pc;
        const u32 index = (pc - kNativeLow) >> 2;
        if ((pc & 3) == 0 && index < kNativeSlotCount && nativeSlots[index] && nativeDepth < kNativeDepthLimit) {
            flushPendingLoad(cpu);
            {
                DepthGuard depth(*this);
                nativeSlots[index](*this);
            }
            cpu.pc = cpu.gpr[31];
            cpu.nextPc = cpu.pc + 4;
            return;
        }
    }
    settleDevices();  // interpreted code may reach the devices through the BIOS
    cpu.step();
}

void Platform::raiseBreak(u32 code, u32 pc) {
    char text[64];
    std::snprintf(text, sizeof text, "break %x at %08x", code, pc);
    throw std::runtime_error(text);
}

void Platform::syscall(u32 code, u32 pc) {
    // Critical sections; any other SYSCALL goes on (also the interpreter's answer).
    const u32 a0 = cpu.gpr[4];
    // a0 1 puts bit 0 of status register 12 in v0 and clears that bit; a0 2 sets it. Example:
    // status 0x401 gives v0 = 1 and status 0x400.
    if (a0 == 1) {
        cpu.gpr[2] = cpu.cop0[12] & 1;
        cpu.cop0[12] &= ~1u;
    } else if (a0 == 2) {
        cpu.cop0[12] |= 1;
    }
}

void nativeVsyncWait(Platform& m) {
    // The counter is compared with a0 as signed values. Each pass charges 32 instructions and
    // forces tick, so devices advance until the vertical blank raises the counter. The routine
    // returns 0 in v0.
    while (static_cast<i32>(m.read32(m.release->vsyncCounter)) < static_cast<i32>(m.cpu.gpr[4])) {
        m.cpu.instructions += 32;
        m.nextCheck = 0;
        m.tick();
    }
    m.cpu.gpr[2] = 0;
}

void nativeCall(Platform& m, u32 target) {
    // Through the slot: a stub, the native wait or changed guest words answer instead.
    const NativeEntryFunction slot = m.nativeSlots[(target - kNativeLow) >> 2];
    // When the depth limit is reached or the slot is empty, dispatch decides between native code
    // and the interpreter.
    if (m.nativeDepth >= kNativeDepthLimit || slot == nullptr) {
        m.dispatch(target);
        return;
    }
    DepthGuard depth(m);
    slot(m);
}

void nativeFault(Platform& m, u64 rest, const char* format, u32 a, u32 b) {
    // The instructions of the block that never ran are taken off the count before the error is
    // thrown.
    m.cpu.instructions -= rest;
    char text[96];
    std::snprintf(text, sizeof text, format, a, b);
    throw std::runtime_error(text);
}

void nativeCheckBus(Platform& m, u64 rest, u32 pc) {
    if (m.cpu.busError) nativeFault(m, rest, "access to unmapped address %08x at %08x", m.cpu.busErrorAddress, pc);
}

void nativeLeave(Platform& m, u32 target) {
    // The guest state is set to resume at `target`. guestThreadMain catches NativeUnwind, resets
    // nativeDepth, and interprets from there.
    m.cpu.pc = target;
    m.cpu.nextPc = target + 4;
    m.cpu.pendingLoad = {};
    throw NativeUnwind{};
}

}  // namespace psx
