// The interrupt controller and interrupts taken natively through the game's hook buffer.
#include <algorithm>
#include <bit>

#include "console/machine/platform.h"

namespace psx {

// Lines are counted by their bit position.
void Platform::raiseIrq(IrqLine line) {
    irqStatus |= irqBit(line);
    ++irqCounts[std::countr_zero(irqBit(line))];
}

void Platform::enterInterrupt() {
    // The delayed load is committed first, so the saved registers include it.
    if (cpu.pendingLoad.reg != 0) cpu.gpr[cpu.pendingLoad.reg] = cpu.pendingLoad.value;
    cpu.pendingLoad = {};
    cpu.gpr[0] = 0;

    ExceptionContext& ctx = exceptionContext;
    std::copy(std::begin(cpu.gpr), std::end(cpu.gpr), ctx.gpr);
    ctx.hi = cpu.hi;
    ctx.lo = cpu.lo;
    ctx.returnPc = cpu.pc;
    ctx.sr = cpu.cop0[12];
    ctx.inException = 1;
    // Clearing the enable bit and setting inException stops interruptDue from firing again while
    // this runs; neither is undone here.
    cpu.cop0[12] &= ~1u;

    // Jump buffer: ra, sp, fp, s0-s7, gp.
    u32 buffer[12];
    // The word at index 1 is the saved sp, and event handlers run on that stack.
    for (u32 i = 0; i < 12; ++i) buffer[i] = read32(exitHandler + 4 * i);
    const u32 stackTop = buffer[1];

    // Timer bits are acknowledged before delivery, but the vblank bit is left in irqStatus.
    for (u32 n = 0; n < 3; ++n) {
        const u32 bit = irqBit(timerIrqLine(static_cast<int>(n)));
        if (irqStatus & irqMask & bit) {
            irqStatus &= ~bit;
            deliverEvent(0xF2000000 + n, 2, stackTop);
        }
    }
    if (irqStatus & irqMask & irqBit(IrqLine::kVblank)) deliverEvent(0xF2000003, 2, stackTop);

    // Resumes at the saved ra with the callee-saved registers restored and v0 set to 1.
    cpu.gpr[31] = buffer[0];
    cpu.gpr[29] = buffer[1];
    cpu.gpr[30] = buffer[2];
    for (u32 i = 0; i < 8; ++i) cpu.gpr[16 + i] = buffer[3 + i];
    cpu.gpr[28] = buffer[11];
    cpu.gpr[2] = 1;
    cpu.pc = buffer[0];
    cpu.nextPc = cpu.pc + 4;
}

}  // namespace psx
