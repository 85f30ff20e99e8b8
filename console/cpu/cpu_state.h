// Save-state fields of the CPU (registers, COP0, GTE, scratchpad), both directions.
#pragma once
#include "console/cpu/cpu.h"
#include "console/state/state_io.h"

namespace r3000 {

template <class Io>
void transferState(Io& io, Cpu& c) {
    io.array(c.gpr);
    io.value(c.hi);
    io.value(c.lo);
    io.value(c.pc);
    io.value(c.nextPc);
    io.array(c.cop0);
    io.array(c.gteData);
    io.array(c.gteControl);
    io.array(c.scratchpad);
    io.value(c.instructions);
    io.flag(c.busError);
    io.value(c.busErrorAddress);
    io.value(c.pendingLoad.reg);
    io.value(c.pendingLoad.value);
    io.require(c.pendingLoad.reg < 32);
}

}  // namespace r3000
