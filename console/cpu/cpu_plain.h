// The interpreter's common case, run in one go: see runPlain.
#pragma once
#include "console/cpu/cpu.h"

namespace r3000 {

// Where runPlain must leave an instruction to the caller's full pass.
struct PlainLimits {
    u64 stop = 0;                    // instruction count to stop at
    u32 stopPc = 0xFFFFFFFF;         // a pc the caller handles itself
    const u8* hookFlags = nullptr;   // one byte per RAM word below hookBytes; null: none
    u32 hookBytes = 0;
};

// Runs instructions while each would only step: a word-aligned pc in the RAM window,
// outside low memory (below 0x10000) and the execution hook's span, not flagged in
// hookFlags, not stopPc; and an instruction that touches only registers, RAM and the
// scratchpad without faulting. Stops before anything else (I/O, coprocessors, SYSCALL,
// faults, ...) or when the instruction count reaches limits.stop, leaving that
// instruction to Cpu::step untouched. The caller makes sure that no interrupt is due and
// that the bus-error flag is clear: nothing run here can change either.
void runPlain(Cpu& cpu, const PlainLimits& limits);

}  // namespace r3000
