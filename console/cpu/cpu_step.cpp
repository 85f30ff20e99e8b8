// Out-of-line entry of the interpreter step and its fault texts.
#include <cstdio>
#include <stdexcept>

#include "console/cpu/cpu_step_inline.h"

namespace r3000 {

void Cpu::step() { stepInline(); }

void Cpu::fault(const char* format, u32 a, u32 b) {
    char text[96];
    std::snprintf(text, sizeof text, format, a, b);
    throw std::runtime_error(text);
}

void Cpu::busFault(u32 pc) { fault("access to unmapped address %08x at %08x", busErrorAddress, pc); }

void Cpu::alignFault(u32 address, u32 pc) { fault("unaligned access %08x at %08x", address, pc); }

}  // namespace r3000
