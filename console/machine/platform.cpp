// Construction, RAM size, guest memory access and hooks of the machine.
#include <algorithm>
#include <cstdio>

#include "console/machine/platform.h"

namespace psx {

// Includes the instruction counter, so a restore also rewinds the clock callGuest derives from it.
void CpuStateGuard::save(const r3000::Cpu& cpu) {
    std::copy(std::begin(cpu.gpr), std::end(cpu.gpr), gpr);
    hi = cpu.hi;
    lo = cpu.lo;
    pc = cpu.pc;
    nextPc = cpu.nextPc;
    pendingLoad = cpu.pendingLoad;
    sr = cpu.cop0[12];
    instructions = cpu.instructions;
}

void CpuStateGuard::restore(r3000::Cpu& cpu) const {
    std::copy(std::begin(gpr), std::end(gpr), cpu.gpr);
    cpu.hi = hi;
    cpu.lo = lo;
    cpu.pc = pc;
    cpu.nextPc = nextPc;
    cpu.pendingLoad = pendingLoad;
    cpu.cop0[12] = sr;
    cpu.instructions = instructions;
}

// setRam must come before writeBiosTables, whose writes go through the CPU's memory access.
Platform::Platform() : ram(2u << 20, 0) {
    cpu.setRam(ram.data(), ramSize());
    release = &kReleaseNtscU;
    for (u32 address : kReleaseNtscU.returnZeroRoutines) stubbedFunctions[address] = 0;
    cpu.cop0[12] = 0x00000400;
    bindCpu();
    refreshExecHookSpan();
    writeBiosTables();
}

void Platform::bindCpu() {
    cpu.ioRead = [this](r3000::Cpu&, u32 address, int size) { return ioRead(address, size); };
    cpu.ioWrite = [this](r3000::Cpu&, u32 address, u32 value, int size) { ioWrite(address, value, size); };
    // The BIOS function number is taken from t1 (gpr[9]). The lambdas hold this, which the deleted
    // copy operations keep from being duplicated.
    cpu.biosCall = [this](r3000::Cpu& c, u32 vector) { return biosCall(vector, c.gpr[9]); };
    cpu.execHook = [this](r3000::Cpu&, u32 pc) { return interceptExecution(pc); };
}

// The CPU asks its execution hook only where it can answer: keep the span of
// the stubbed routines up to date.
void Platform::refreshExecHookSpan() {
    if (stubbedFunctions.empty()) {
        cpu.execHookLow = 0;
        cpu.execHookBytes = 0;
        return;
    }
    // std::map keeps its keys ordered, so the span runs from the lowest to the highest stub plus
    // one word. For example, stubs at 0x80010000 and 0x80010100 give a span of 0x104 bytes.
    cpu.execHookLow = stubbedFunctions.begin()->first;
    cpu.execHookBytes = stubbedFunctions.rbegin()->first - cpu.execHookLow + 4;
}

void Platform::writeBiosTables() {
    struct Table {
        u32 at;
        u32 base;
    };
    for (const Table t : {Table{0x200, 0x80001000}, Table{0x874, 0x80001400}, Table{0x674, 0x80001800}}) {
        // Each of the three tables gets 256 words, where entry n holds base + 4n.
        for (u32 n = 0; n < 256; ++n) write32(t.at + 4 * n, t.base + 4 * n);
    }
}

// Below 3 MB the result is 2 MB. Otherwise it starts at 4 and doubles until it reaches the request
// or 16, so 5 gives 8 and 20 gives 16. resize may move the buffer, hence the new setRam.
void Platform::setRamSize(unsigned megabytes) {
    u32 size = 2;
    if (megabytes >= 3) {
        size = 4;
        while (size < megabytes && size < 16) size *= 2;
    }
    ram.resize(static_cast<size_t>(size) << 20, 0);
    cpu.setRam(ram.data(), ramSize());
    bigRamStackTop = 0x80000000u + ramSize() - 16;
}

void Platform::addHook(u32 address, Hook hook) {
    // The flags are sized on first use to one byte per RAM word.
    if (hookFlags.empty()) hookFlags.assign(ramSize() / 4, 0);
    auto it = hooks.find(address);
    if (it == hooks.end()) {
        hooks.emplace(address, std::move(hook));
    } else {
        // A second hook at the same address is chained after the first, so both run in the order
        // they were added.
        it->second = [first = std::move(it->second), second = std::move(hook)](Platform& m) {
            first(m);
            second(m);
        };
    }
    // The index is wrapped by the word count, and the generation bump invalidates the cached
    // plain-stop table.
    hookFlags[(address >> 2) & (ramSize() / 4 - 1)] = 1;
    ++hookGeneration;
}

u32 Platform::read32(u32 address) { return cpu.read32(address); }

void Platform::write32(u32 address, u32 value) { cpu.write32(address, value); }

std::string Platform::readGuestString(u32 address) {
    std::string text;
    // Reading stops at a NUL or after 4096 bytes.
    for (u32 i = 0; i < 4096; ++i) {
        const u32 c = cpu.read8(address + i);
        if (c == 0) break;
        text.push_back(static_cast<char>(c));
    }
    return text;
}

void Platform::tty(const std::string& text) {
    // biosTty off silences all output. Otherwise ttyOutput takes the text, or stdout is written
    // and flushed on each call.
    if (!biosTty) return;
    if (ttyOutput) {
        ttyOutput(text);
    } else {
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fflush(stdout);
    }
}

}  // namespace psx
