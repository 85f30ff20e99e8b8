// Out-of-line entry of the interpreter step and its fault texts.
#include <cstdio>
#include <stdexcept>

#include "console/cpu/cpu_step_inline.h"

namespace r3000 {

void Cpu::step() { stepInline(); }

bool Cpu::specialEntry(u32 pc0) {
    if (execHook && execHook(*this, pc0)) return true;
    const u32 phys = pc0 & kPhysMask;
    return (phys == 0xA0 || phys == 0xB0 || phys == 0xC0) && biosCall && biosCall(*this, phys);
}

bool Cpu::syscallEntry(u32 pc0, const PendingLoad& taken) {
    if (!execHook) return false;
    // Back to the state before the instruction: the hook sees the SYSCALL at pc0.
    const u32 advancedPc = pc, advancedNext = nextPc;
    nextPc = pc;
    pc = pc0;
    --instructions;
    const PendingLoad inFlight = pendingLoad;
    pendingLoad = taken;
    if (execHook(*this, pc0)) {
        ++instructions;
        return true;
    }
    pc = advancedPc;
    nextPc = advancedNext;
    ++instructions;
    pendingLoad = inFlight;
    return false;
}

void Cpu::fault(const char* format, u32 a, u32 b) {
    char text[96];
    std::snprintf(text, sizeof text, format, a, b);
    throw std::runtime_error(text);
}

void Cpu::busFault(u32 pc) { fault("access to unmapped address %08x at %08x", busErrorAddress, pc); }

void Cpu::alignFault(u32 address, u32 pc) { fault("unaligned access %08x at %08x", address, pc); }

}  // namespace r3000
