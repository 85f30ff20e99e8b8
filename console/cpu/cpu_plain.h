// The interpreter's common case, run in one go: see runPlain.
#pragma once
#include "console/cpu/cpu.h"

namespace r3000 {

// Where runPlain must leave an instruction to the caller's full pass.
struct PlainLimits {
    u64 stop = 0;               // instruction count to stop at
    const u8* stops = nullptr;  // one byte per word of RAM (its first copy): nonzero = leave
};

// Runs instructions while each would only step: a word-aligned pc in the first copy of
// RAM (through any segment) whose word is not marked in limits.stops, and an
// instruction that touches only registers, RAM and the scratchpad without faulting.
// Stops before anything else (I/O, coprocessors, SYSCALL, faults, ...) or when the
// instruction count reaches limits.stop, leaving that instruction to Cpu::step
// untouched. The caller marks in stops every word the step treats specially (low
// memory, the execution hook's span) and every word its own pass must see; it makes sure
// that no interrupt is due and that the bus-error flag is clear: nothing run here can
// change either.
void runPlain(Cpu& cpu, const PlainLimits& limits);

}  // namespace r3000
