// The R3000A processor state and its interpreter.
#pragma once
#include <cstring>
#include <functional>
#include <vector>

#include "console/gte/gte_types.h"
#include "console/types.h"

namespace r3000 {

constexpr u32 kScratchpadBase = 0x1F800000;
constexpr u32 kScratchpadSize = 0x1000;
constexpr u32 kIoBase = 0x1F801000;
constexpr u32 kIoEnd = 0x1F803000;  // exclusive
constexpr u32 kPhysMask = 0x1FFFFFFF;
constexpr u32 kSrIsolateCache = 1u << 16;

// Little-endian loads and stores of 1, 2 or 4 bytes.
inline u32 loadLe(const u8* p, int size) {
    if (size == 1) return p[0];
    if (size == 2) {
        u16 v;
        std::memcpy(&v, p, 2);
        return v;
    }
    u32 v;
    std::memcpy(&v, p, 4);
    return v;
}

inline void storeLe(u8* p, u32 value, int size) {
    if (size == 1) {
        p[0] = static_cast<u8>(value);
    } else if (size == 2) {
        const u16 v = static_cast<u16>(value);
        std::memcpy(p, &v, 2);
    } else {
        std::memcpy(p, &value, 4);
    }
}

struct PendingLoad {
    u32 reg = 0;  // 0 = none
    u32 value = 0;
};

struct Cpu {
    u32 gpr[32] = {};
    u32 hi = 0, lo = 0;
    u32 pc = 0;
    u32 nextPc = 4;
    u32 cop0[32] = {};
    u32 gteData[32] = {};
    u32 gteControl[32] = {};
    u8* ram = nullptr;
    u32 ramMask = 0x1FFFFF;
    u8 scratchpad[kScratchpadSize] = {};

    // GTE capture attachments, owned elsewhere; null while not attached.
    psx::PreciseVertexMap* preciseVertices = nullptr;
    psx::ProjectedVertexList* projectedPoints = nullptr;
    psx::ProjectedVertexList* captureA = nullptr;
    psx::ProjectedVertexList* captureB = nullptr;
    psx::ProjectedVertex* watchedVertex = nullptr;
    const u32* watchedVertexPcs = nullptr;  // three guest addresses
    u64 watchedVertexHits = 0;

    u64 instructions = 0;
    bool busError = false;
    u32 busErrorAddress = 0;

    std::function<u32(Cpu&, u32 address, int size)> ioRead;
    std::function<void(Cpu&, u32 address, u32 value, int size)> ioWrite;
    std::function<bool(Cpu&, u32 vector)> biosCall;
    std::function<bool(Cpu&, u32 pc)> execHook;

    PendingLoad pendingLoad;

    u32 gtePc = 0;
    u32 gteWatchPc = 0;
    u32 gteWatchHits = 0;
    u32 gteWatchFirstRegs[32] = {};
    std::vector<u32> gteSnapshot;

    // Where the execution hook needs asking: pcs below 0x10000 (BIOS vectors and
    // jump tables), pcs in a span around special addresses (the owner keeps that span
    // around its special addresses) and SYSCALL instructions. Everything else
    // cannot be handled by the hook, so the interpreter skips the call. The span is
    // the execHookBytes bytes from execHookLow.
    u32 execHookLow = 0;
    u32 execHookBytes = 0;  // 0: no span

    // Guest words that translated code was made from, as RAM offsets: a store there (through
    // any mirror) calls codeWritten first. Zero bytes while nothing is translated.
    u32 codeWatchLow = 0;
    u32 codeWatchBytes = 0;
    std::function<void(u32 offset, u32 size)> codeWritten;
    void watchStore(u32 address, u32 size) {
        if ((address & ramMask) - codeWatchLow < codeWatchBytes) codeWritten(address & ramMask, size);
    }

    // End of the RAM window: RAM mirrors up to 8 MiB, or 16 MiB for 16 MiB of RAM.
    u32 ramWindowEnd = 0x800000;

    // Executes one instruction.
    void step();
    // The same, inlined into the interpreter loop (console/cpu/cpu_step_inline.h).
    inline void stepInline();

    // Memory accessors through the memory map; none checks alignment or throws.
    u32 read8(u32 address);
    u32 read16(u32 address);
    u32 read32(u32 address);
    void write8(u32 address, u32 value);
    void write16(u32 address, u32 value);
    void write32(u32 address, u32 value);
    u8* hostPointer(u32 address, u32 size);

    // Routines with the interpreter's semantics, for translated code.
    u32 lwl(u32 address, u32 current);
    u32 lwr(u32 address, u32 current);
    void swl(u32 address, u32 value);
    void swr(u32 address, u32 value);
    void div(i32 dividend, i32 divisor);
    void mult(i32 a, i32 b);

    // GTE (COP2) entry points.
    u32 gteCommand(u32 command);
    u32 gteReadData(u32 reg);
    u32 gteReadControl(u32 reg);
    void gteWriteData(u32 reg, u32 value);
    void gteWriteControl(u32 reg, u32 value);

    // Points the CPU at the machine's RAM (a power of two of 2 to 16 MiB).
    void setRam(u8* data, u32 size) {
        ram = data;
        ramMask = size - 1;
        ramWindowEnd = size >= 0x1000000u ? 0x1000000u : 0x800000u;
    }

    // Fast path shared by the accessors: a pointer into RAM or the scratchpad
    // when all `size` bytes lie inside one of them, else null.
    inline u8* fastPointer(u32 address, u32 size) {
        const u32 p = address & kPhysMask;
        if (p < ramWindowEnd) {
            const u32 offset = p & ramMask;
            if (offset + size - 1 <= ramMask) return ram + offset;
            return nullptr;
        }
        if (p - kScratchpadBase <= kScratchpadSize - size) return scratchpad + (p - kScratchpadBase);
        return nullptr;
    }

    // The same for an access aligned to its size (the interpreter's checked loads and
    // stores): such an access never crosses the end of RAM or of the scratchpad.
    inline u8* alignedPointer(u32 address) {
        const u32 p = address & kPhysMask;
        if (p < ramWindowEnd) return ram + (p & ramMask);
        if (p - kScratchpadBase < kScratchpadSize) return scratchpad + (p - kScratchpadBase);
        return nullptr;
    }
    template <int kSize>
    u32 readAligned(u32 address) {
        if (u8* p = alignedPointer(address)) return loadLe(p, kSize);
        return slowRead(address, kSize);
    }
    template <int kSize>
    void writeAligned(u32 address, u32 value) {
        if (cop0[12] & kSrIsolateCache) return;
        watchStore(address, kSize);
        if (u8* p = alignedPointer(address)) return storeLe(p, value, kSize);
        slowWrite(address, value, kSize);
    }

    // Records a miss of the memory map.
    void noteBusError(u32 address) {
        if (!busError) busErrorAddress = address;
        busError = true;
    }

private:
    u32 slowRead(u32 address, int size);
    void slowWrite(u32 address, u32 value, int size);
    [[noreturn]] void fault(const char* format, u32 a, u32 b = 0);
    [[noreturn]] void busFault(u32 pc);
    bool specialEntry(u32 pc);
    bool syscallEntry(u32 pc, const PendingLoad& taken);
    [[noreturn]] void alignFault(u32 address, u32 pc);
    void executeSpecial(u32 word, u32 pc, u32 loadReg);
    void executeCop0(u32 word, u32 pc);
    void executeCop2(u32 word, u32 pc);
};

// The inline accessor paths.

inline u32 Cpu::read32(u32 address) {
    if (u8* p = fastPointer(address, 4)) return loadLe(p, 4);
    return slowRead(address, 4);
}

inline u32 Cpu::read16(u32 address) {
    if (u8* p = fastPointer(address, 2)) return loadLe(p, 2);
    return slowRead(address, 2);
}

inline u32 Cpu::read8(u32 address) {
    if (u8* p = fastPointer(address, 1)) return *p;
    return slowRead(address, 1);
}

inline void Cpu::write32(u32 address, u32 value) {
    if (cop0[12] & kSrIsolateCache) return;
    watchStore(address, 4);
    if (u8* p = fastPointer(address, 4)) return storeLe(p, value, 4);
    slowWrite(address, value, 4);
}

inline void Cpu::write16(u32 address, u32 value) {
    if (cop0[12] & kSrIsolateCache) return;
    watchStore(address, 2);
    if (u8* p = fastPointer(address, 2)) return storeLe(p, value, 2);
    slowWrite(address, value, 2);
}

inline void Cpu::write8(u32 address, u32 value) {
    if (cop0[12] & kSrIsolateCache) return;
    watchStore(address, 1);
    if (u8* p = fastPointer(address, 1)) return storeLe(p, value, 1);
    slowWrite(address, value, 1);
}

inline void Cpu::div(i32 dividend, i32 divisor) {
    if (divisor == 0) {
        lo = dividend < 0 ? 1u : 0xFFFFFFFFu;
        hi = static_cast<u32>(dividend);
    } else if (static_cast<u32>(dividend) == 0x80000000u && divisor == -1) {
        lo = 0x80000000u;
        hi = 0;
    } else {
        lo = static_cast<u32>(dividend / divisor);
        hi = static_cast<u32>(dividend % divisor);
    }
}

inline void Cpu::mult(i32 a, i32 b) {
    const u64 product = static_cast<u64>(static_cast<i64>(a) * static_cast<i64>(b));
    lo = static_cast<u32>(product);
    hi = static_cast<u32>(product >> 32);
}

}  // namespace r3000
