// BIOS calls done natively: how calls arrive (vectors, jump tables, SYSCALL) and the function table.
#include <cstdio>
#include <stdexcept>

#include "console/machine/platform.h"

namespace psx {

namespace {

constexpr u32 key(u32 vector, u32 function) { return (vector << 8) | function; }

}  // namespace

bool Platform::interceptExecution(u32 pc) {
    const u32 p = pc & r3000::kPhysMask;
    if (p >= 0x1C00 && p <= 0xFFFF) {
        char text[96];
        std::snprintf(text, sizeof text, "execution entered the BIOS kernel area at %08x (ra=%08x)", pc, cpu.gpr[31]);
        throw std::runtime_error(text);
    }
    if (!stubbedFunctions.empty()) {
        auto it = stubbedFunctions.find(pc);
        if (it != stubbedFunctions.end()) {
            cpu.gpr[2] = it->second;
            cpu.pc = cpu.gpr[31];
            cpu.nextPc = cpu.pc + 4;
            return true;
        }
    }
    if (p >= 0x1000 && p <= 0x1BFF && (pc & 3) == 0) {
        return biosCall(0xA0 + 0x10 * ((p - 0x1000) >> 10), (pc >> 2) & 0xFF);
    }
    // SYSCALL: enter or exit a critical section.
    const u32 word = cpu.read32(pc);
    if ((word & 0xFC00003F) == 0x0000000C && !cpu.busError) {
        const u32 a0 = cpu.gpr[4];
        if (a0 == 1) {
            cpu.gpr[2] = cpu.cop0[12] & 1;
            cpu.cop0[12] &= ~1u;
        } else if (a0 == 2) {
            cpu.cop0[12] |= 1;
        }
        cpu.pc = cpu.nextPc;
        cpu.nextPc = cpu.pc + 4;
        return true;
    }
    return false;
}

bool Platform::biosCall(u32 vector, u32 function) {
    u32& v0 = cpu.gpr[2];
    const u32 a0 = cpu.gpr[4];
    u32 result = 0;
    switch (key(vector, function)) {
    case key(0xA0, 0x3C):
    case key(0xB0, 0x3D):
        tty(std::string(1, static_cast<char>(a0 & 0xFF)));
        break;
    case key(0xA0, 0x3E):
    case key(0xB0, 0x3F):
        tty(readGuestString(a0) + "\n");
        break;
    case key(0xA0, 0x3F): {
        const std::string text = formatGuestPrintf(*this, a0, cpu.gpr[5]);
        tty(text);
        result = static_cast<u32>(text.size());
        break;
    }
    case key(0xB0, 0x56): result = 0x200; break;
    case key(0xB0, 0x57): result = 0x874; break;
    default: break;
    }
    v0 = result;
    cpu.pc = cpu.gpr[31];
    cpu.nextPc = cpu.pc + 4;
    return true;
}

}  // namespace psx
