// BIOS calls done natively: how calls arrive (vectors, jump tables, SYSCALL) and the dispatch.
#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "console/machine/bios.h"
#include "console/machine/platform.h"

namespace psx {

// Checks run in a fixed order: the kernel area throws, a stubbed address returns its stored value,
// the vector windows dispatch a BIOS call, and a SYSCALL word is handled. Anything else returns
// false. A true result means pc and nextPc have already been set here.
bool Platform::interceptExecution(u32 pc) {
    const u32 p = pc & r3000::kPhysMask;
    // Execution anywhere in masked addresses 0x1C00..0xFFFF is fatal. The message carries both pc
    // and ra so the guest caller can be found.
    if (p >= 0x1C00 && p <= 0xFFFF) {
        char text[96];
        std::snprintf(text, sizeof text, "execution entered the BIOS kernel area at %08x (ra=%08x)", pc, cpu.gpr[31]);
        throw std::runtime_error(text);
    }
    // Stubs are checked before the vector windows, so a stub can take over any address, a vector
    // included. v0 gets the stored value and control goes straight back to ra.
    if (!stubbedFunctions.empty()) {
        auto it = stubbedFunctions.find(pc);
        if (it != stubbedFunctions.end()) {
            cpu.gpr[2] = it->second;
            cpu.pc = cpu.gpr[31];
            cpu.nextPc = cpu.pc + 4;
            return true;
        }
    }
    // Each 0x400-byte window from 0x1000 is one vector: 0x1000 gives 0xA0, 0x1400 gives 0xB0,
    // 0x1800 gives 0xC0. The function is bits 2..9 of pc. Example: pc 0x80001404 gives p 0x1404;
    // (0x404 >> 10) = 1, so the vector is 0xB0, and (pc >> 2) & 0xFF = 0x01.
    if (p >= 0x1000 && p <= 0x1BFF && (pc & 3) == 0) {
        return biosCall(0xA0 + 0x10 * ((p - 0x1000) >> 10), (pc >> 2) & 0xFF);
    }
    // SYSCALL: enter or exit a critical section.
    const u32 word = cpu.read32(pc);
    // A word is taken as SYSCALL only if the read at pc raised no bus error. Bits 6..25 of the
    // word go to syscall as its code.
    if ((word & 0xFC00003F) == 0x0000000C && !cpu.busError) {
        syscall((word >> 6) & 0xFFFFF, pc);
        // Moving on to nextPc steps over the SYSCALL, so the next step does not run it again.
        cpu.pc = cpu.nextPc;
        cpu.nextPc = cpu.pc + 4;
        return true;
    }
    return false;
}

// Only a ReturnToRa ending writes v0 and jumps to ra. The other two endings leave pc and nextPc
// where callBios left them. The result is always true, because every key counts as handled.
bool Platform::biosCall(u32 vector, u32 function) {
    const BiosOutcome outcome = callBios((vector << 8) | function);
    switch (outcome.ending) {
    case BiosEnding::ReturnToRa:
        cpu.gpr[2] = outcome.v0;
        cpu.pc = cpu.gpr[31];
        cpu.nextPc = cpu.pc + 4;
        break;
    case BiosEnding::StayAtEntry:
    case BiosEnding::PcSet: break;
    }
    return true;
}

// The C library, event and card families are tried in that order, and the first one that returns a
// value wins. Keys that none of the families knows fall through to the switch below. An unknown
// key there returns 0 with a ReturnToRa ending.
BiosOutcome Platform::callBios(u32 key) {
    if (const auto r = cLibraryFunction(key)) return *r;
    if (const auto r = eventFunction(key)) return *r;
    if (const auto r = cardFunction(key)) return *r;
    const u32 a0 = cpu.gpr[4], a1 = cpu.gpr[5], a2 = cpu.gpr[6], a3 = cpu.gpr[7];
    switch (key) {
    case biosKey(0xA0, 0x3C):
    case biosKey(0xB0, 0x3D): tty(std::string(1, static_cast<char>(a0 & 0xFF))); return {0};
    case biosKey(0xA0, 0x3E):
    case biosKey(0xB0, 0x3F): tty(readGuestString(a0) + "\n"); return {0};
    case biosKey(0xA0, 0x3F): {
        const std::string text = formatGuestPrintf(*this, a0, a1);
        tty(text);
        // The result is the length of the formatted text.
        return {static_cast<u32>(text.size())};
    }
    case biosKey(0xA0, 0x49): gpu.writeGp0(a0); return {0};
    case biosKey(0xB0, 0x12):
        padBuffers.port1 = a0;
        padBuffers.size1 = a1;
        padBuffers.port2 = a2;
        padBuffers.size2 = a3;
        return {1};
    case biosKey(0xB0, 0x13): padBuffers.started = true; return {1};
    case biosKey(0xB0, 0x14): padBuffers.started = false; return {1};
    case biosKey(0xB0, 0x56): return {0x200};
    case biosKey(0xB0, 0x57): return {0x874};
    default: return {0};  // no effect
    }
}

// updateDevices calls this at each vertical blank. Port 1 gets four bytes: 0x00, 0x41, then the
// low and high bytes of padButtons, with the rest zeroed. Port 2 is filled with 0xFF. Each size is
// clamped to 34 bytes.
void Platform::writePadBuffers() {
    if (!padBuffers.started || padBuffers.port1 == 0) return;
    const u8 pad[4] = {0x00, 0x41, static_cast<u8>(padButtons & 0xFF), static_cast<u8>(padButtons >> 8)};
    const u32 size1 = std::min<u32>(padBuffers.size1, 34);
    for (u32 i = 0; i < size1; ++i) cpu.write8(padBuffers.port1 + i, i < 4 ? pad[i] : 0);
    if (padBuffers.port2 != 0) {
        const u32 size2 = std::min<u32>(padBuffers.size2, 34);
        cpu.write8(padBuffers.port2, 0xFF);
        for (u32 i = 1; i < size2; ++i) cpu.write8(padBuffers.port2 + i, 0xFF);
    }
}

}  // namespace psx
