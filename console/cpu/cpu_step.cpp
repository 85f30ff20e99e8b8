// The interpreter: one instruction with its branch and load delay slots.
#include <cstdio>
#include <stdexcept>

#include "console/cpu/cpu.h"

namespace r3000 {

namespace {

constexpr u32 kSyscallMask = 0xFC00003F;
constexpr u32 kSyscallWord = 0x0000000C;

inline u32 rsOf(u32 w) { return (w >> 21) & 31; }
inline u32 rtOf(u32 w) { return (w >> 16) & 31; }
inline u32 rdOf(u32 w) { return (w >> 11) & 31; }
inline u32 saOf(u32 w) { return (w >> 6) & 31; }
inline u32 immSigned(u32 w) { return static_cast<u32>(static_cast<i32>(static_cast<i16>(w & 0xFFFF))); }
inline u32 immZero(u32 w) { return w & 0xFFFF; }

}  // namespace

void Cpu::fault(const char* format, u32 a, u32 b) {
    char text[96];
    std::snprintf(text, sizeof text, format, a, b);
    throw std::runtime_error(text);
}

void Cpu::step() {
    const u32 pc0 = pc;
    const u32 phys = pc0 & kPhysMask;

    if (execHook) {
        const bool ask = phys < 0x10000 ||
                         (execHookHigh >= execHookLow && pc0 - execHookLow <= execHookHigh - execHookLow);
        if (ask && execHook(*this, pc0)) {
            ++instructions;
            return;
        }
    }
    if (phys <= 0xC0 && (phys == 0xA0 || phys == 0xB0 || phys == 0xC0) && biosCall && biosCall(*this, phys)) {
        ++instructions;
        return;
    }
    if (pc0 & 3) fault("unaligned pc %08x", pc0);

    u32 word;
    if (u8* p = fastPointer(pc0, 4)) {
        std::memcpy(&word, p, 4);
    } else {
        word = slowRead(pc0, 4);
    }
    if (busError) fault("instruction fetch from unmapped address %08x", pc0);

    // SYSCALL is answered by the execution hook before it would run.
    if ((word & kSyscallMask) == kSyscallWord && execHook && execHook(*this, pc0)) {
        ++instructions;
        return;
    }

    pc = nextPc;
    nextPc += 4;
    ++instructions;

    const PendingLoad taken = pendingLoad;
    pendingLoad.reg = 0;

    // Register written by this instruction (drops a load landing in the same register).
    u32 wrote = 0;
    const u32 rs = rsOf(word);
    const u32 rt = rtOf(word);

    auto set = [&](u32 r, u32 v) {
        gpr[r] = v;
        wrote = r;
    };
    auto load = [&](u32 r, u32 v) {
        pendingLoad.reg = r;
        pendingLoad.value = v;
        wrote = r;
    };
    auto checkBus = [&]() {
        if (busError) fault("access to unmapped address %08x at %08x", busErrorAddress, pc0);
    };
    auto align = [&](u32 address, u32 mask) {
        if (address & mask) fault("unaligned access %08x at %08x", address, pc0);
    };
    auto branch = [&](bool taken) {
        if (taken) nextPc = pc0 + 4 + (immSigned(word) << 2);
    };

    switch (word >> 26) {
    case 0: {  // SPECIAL
        const u32 rd = rdOf(word);
        const u32 a = gpr[rs], b = gpr[rt];
        switch (word & 63) {
        case 0: set(rd, b << saOf(word)); break;
        case 2: set(rd, b >> saOf(word)); break;
        case 3: set(rd, static_cast<u32>(static_cast<i32>(b) >> saOf(word))); break;
        case 4: set(rd, b << (a & 31)); break;
        case 6: set(rd, b >> (a & 31)); break;
        case 7: set(rd, static_cast<u32>(static_cast<i32>(b) >> (a & 31))); break;
        case 8: nextPc = a; break;
        case 9:
            nextPc = a;
            set(rd, pc0 + 8);
            break;
        case 12: fault("syscall %08x at %08x", (word >> 6) & 0xFFFFF, pc0);
        case 13: fault("break %08x at %08x", (word >> 6) & 0xFFFFF, pc0);
        case 16: set(rd, hi); break;
        case 17: hi = a; break;
        case 18: set(rd, lo); break;
        case 19: lo = a; break;
        case 24: mult(static_cast<i32>(a), static_cast<i32>(b)); break;
        case 25: {
            const u64 product = static_cast<u64>(a) * b;
            lo = static_cast<u32>(product);
            hi = static_cast<u32>(product >> 32);
            break;
        }
        case 26: div(static_cast<i32>(a), static_cast<i32>(b)); break;
        case 27:
            if (b == 0) {
                lo = 0xFFFFFFFF;
                hi = a;
            } else {
                lo = a / b;
                hi = a % b;
            }
            break;
        case 32: {
            const u32 r = a + b;
            if (~(a ^ b) & (a ^ r) & 0x80000000u) fault("add overflow at %08x", pc0);
            set(rd, r);
            break;
        }
        case 33: set(rd, a + b); break;
        case 34: {
            const u32 r = a - b;
            if ((a ^ b) & (a ^ r) & 0x80000000u) fault("sub overflow at %08x", pc0);
            set(rd, r);
            break;
        }
        case 35: set(rd, a - b); break;
        case 36: set(rd, a & b); break;
        case 37: set(rd, a | b); break;
        case 38: set(rd, a ^ b); break;
        case 39: set(rd, ~(a | b)); break;
        case 42: set(rd, static_cast<i32>(a) < static_cast<i32>(b) ? 1u : 0u); break;
        case 43: set(rd, a < b ? 1u : 0u); break;
        default: fault("invalid instruction %08x at %08x", word, pc0);
        }
        break;
    }
    case 1: {  // REGIMM
        const bool cond = (rt & 1) ? static_cast<i32>(gpr[rs]) >= 0 : static_cast<i32>(gpr[rs]) < 0;
        if ((rt & 0x1E) == 0x10) set(31, pc0 + 8);
        branch(cond);
        break;
    }
    case 2: nextPc = ((pc0 + 4) & 0xF0000000u) | ((word & 0x03FFFFFF) << 2); break;
    case 3:
        nextPc = ((pc0 + 4) & 0xF0000000u) | ((word & 0x03FFFFFF) << 2);
        set(31, pc0 + 8);
        break;
    case 4: branch(gpr[rs] == gpr[rt]); break;
    case 5: branch(gpr[rs] != gpr[rt]); break;
    case 6: branch(static_cast<i32>(gpr[rs]) <= 0); break;
    case 7: branch(static_cast<i32>(gpr[rs]) > 0); break;
    case 8: {
        const u32 a = gpr[rs], b = immSigned(word), r = a + b;
        if (~(a ^ b) & (a ^ r) & 0x80000000u) fault("addi overflow at %08x", pc0);
        set(rt, r);
        break;
    }
    case 9: set(rt, gpr[rs] + immSigned(word)); break;
    case 10: set(rt, static_cast<i32>(gpr[rs]) < static_cast<i32>(immSigned(word)) ? 1u : 0u); break;
    case 11: set(rt, gpr[rs] < immSigned(word) ? 1u : 0u); break;
    case 12: set(rt, gpr[rs] & immZero(word)); break;
    case 13: set(rt, gpr[rs] | immZero(word)); break;
    case 14: set(rt, gpr[rs] ^ immZero(word)); break;
    case 15: set(rt, immZero(word) << 16); break;
    case 16: {  // COP0
        const u32 rd = rdOf(word);
        if (rs == 0) {
            load(rt, cop0[rd]);
        } else if (rs == 4) {
            cop0[rd] = gpr[rt];
        } else if (rs == 16 && (word & 63) == 16) {
            cop0[12] = (cop0[12] & ~0xFu) | ((cop0[12] >> 2) & 0xF);
        } else {
            fault("invalid instruction %08x at %08x", word, pc0);
        }
        break;
    }
    case 18: {  // COP2
        const u32 rd = rdOf(word);
        if (word & (1u << 25)) {
            gtePc = pc0;
            gteCommand(word & 0x1FFFFFF);
        } else if (rs == 0) {
            load(rt, gteReadData(rd));
        } else if (rs == 2) {
            load(rt, gteReadControl(rd));
        } else if (rs == 4) {
            gteWriteData(rd, gpr[rt]);
        } else if (rs == 6) {
            gteWriteControl(rd, gpr[rt]);
        } else {
            fault("invalid instruction %08x at %08x", word, pc0);
        }
        break;
    }
    case 32: {
        const u32 v = read8(gpr[rs] + immSigned(word));
        checkBus();
        load(rt, static_cast<u32>(static_cast<i32>(static_cast<i8>(v))));
        break;
    }
    case 36: {
        const u32 v = read8(gpr[rs] + immSigned(word));
        checkBus();
        load(rt, v);
        break;
    }
    case 33: {
        const u32 address = gpr[rs] + immSigned(word);
        align(address, 1);
        const u32 v = read16(address);
        checkBus();
        load(rt, static_cast<u32>(static_cast<i32>(static_cast<i16>(v))));
        break;
    }
    case 37: {
        const u32 address = gpr[rs] + immSigned(word);
        align(address, 1);
        const u32 v = read16(address);
        checkBus();
        load(rt, v);
        break;
    }
    case 35: {
        const u32 address = gpr[rs] + immSigned(word);
        align(address, 3);
        const u32 v = read32(address);
        checkBus();
        load(rt, v);
        break;
    }
    case 34: {
        const u32 old = taken.reg == rt ? taken.value : gpr[rt];
        const u32 v = lwl(gpr[rs] + immSigned(word), old);
        checkBus();
        load(rt, v);
        break;
    }
    case 38: {
        const u32 old = taken.reg == rt ? taken.value : gpr[rt];
        const u32 v = lwr(gpr[rs] + immSigned(word), old);
        checkBus();
        load(rt, v);
        break;
    }
    case 40:
        write8(gpr[rs] + immSigned(word), gpr[rt]);
        checkBus();
        break;
    case 41: {
        const u32 address = gpr[rs] + immSigned(word);
        align(address, 1);
        write16(address, gpr[rt]);
        checkBus();
        break;
    }
    case 43: {
        const u32 address = gpr[rs] + immSigned(word);
        align(address, 3);
        write32(address, gpr[rt]);
        checkBus();
        break;
    }
    case 42:
        swl(gpr[rs] + immSigned(word), gpr[rt]);
        checkBus();
        break;
    case 46:
        swr(gpr[rs] + immSigned(word), gpr[rt]);
        checkBus();
        break;
    case 50: {
        const u32 address = gpr[rs] + immSigned(word);
        align(address, 3);
        const u32 v = read32(address);
        checkBus();
        gteWriteData(rt, v);
        break;
    }
    case 58: {
        const u32 address = gpr[rs] + immSigned(word);
        align(address, 3);
        write32(address, gteReadData(rt));
        checkBus();
        break;
    }
    default: fault("invalid instruction %08x at %08x", word, pc0);
    }

    if (taken.reg != 0 && taken.reg != wrote) gpr[taken.reg] = taken.value;
    gpr[0] = 0;
}

}  // namespace r3000
