// The interpreter's common case: instructions from RAM that touch only registers, RAM
// and the scratchpad, run with pc, the delay slots and the instruction count in host
// registers. Everything else is left to step(), untouched.
#include <cstring>

#include "console/cpu/cpu_step_inline.h"

namespace r3000 {

void Cpu::runPlain(const u8* checks, u32 stopPc, u64 stop) {
    using namespace step_detail;
    u32 at = pc, next = nextPc;
    u64 count = instructions;
    u32 loadReg = pendingLoad.reg, loadValue = pendingLoad.value;
    u8* const base = ram;
    const u32 mask = ramMask, windowEnd = ramWindowEnd;
    // Stores that the execution path must see (isolated cache, translated code's words)
    // are left to step(); nothing in this loop changes SR or the watch.
    const bool storesPlain = (cop0[12] & kSrIsolateCache) == 0;
    const u32 watchLow = codeWatchLow, watchBytes = codeWatchBytes;

    while (count < stop) {
        if (at == stopPc || (at & 3) != 0) break;
        const u32 phys = at & kPhysMask;
        if (phys >= windowEnd) break;
        const u32 offset = phys & mask;
        if (checks[offset >> 2]) break;
        u32 word;
        std::memcpy(&word, base + offset, 4);

        const u32 rs = rsOf(word), rt = rtOf(word);
        u32 after = next + 4;  // nextPc once this instruction is done
        u32 wrote = 0;         // register written (drops a load landing there)
        u32 newLoadReg = 0, newLoadValue = loadValue;  // a taken load keeps its value

#define ZT_SET(r, v)          \
    do {                      \
        const u32 reg_ = (r); \
        gpr[reg_] = (v);      \
        wrote = reg_;         \
    } while (0)
#define ZT_BRANCH(cond) \
    if (cond) after = at + 4 + (immSigned(word) << 2)
// A load from RAM or the scratchpad, aligned; anything else goes to step().
#define ZT_LOAD(alignMask, T)                                             \
    do {                                                                  \
        const u32 address = gpr[rs] + immSigned(word);                    \
        if (address & (alignMask)) goto leave;                            \
        const u8* p = alignedPointer(address);                            \
        if (p == nullptr) goto leave;                                     \
        T v;                                                              \
        std::memcpy(&v, p, sizeof v);                                     \
        newLoadReg = rt;                                                  \
        newLoadValue = static_cast<u32>(v);                               \
        wrote = rt;                                                       \
    } while (0)
#define ZT_STORE(alignMask, T)                                                              \
    do {                                                                                    \
        const u32 address = gpr[rs] + immSigned(word);                                      \
        if (!storesPlain || (address & (alignMask)) || (address & mask) - watchLow < watchBytes) \
            goto leave;                                                                     \
        u8* p = alignedPointer(address);                                                    \
        if (p == nullptr) goto leave;                                                       \
        const T v = static_cast<T>(gpr[rt]);                                                \
        std::memcpy(p, &v, sizeof v);                                                       \
    } while (0)

        switch (word >> 26) {
        case 0: {  // SPECIAL
            const u32 rd = rdOf(word);
            const u32 a = gpr[rs], b = gpr[rt];
            switch (word & 63) {
            case 0: ZT_SET(rd, b << saOf(word)); break;
            case 2: ZT_SET(rd, b >> saOf(word)); break;
            case 3: ZT_SET(rd, static_cast<u32>(static_cast<i32>(b) >> saOf(word))); break;
            case 4: ZT_SET(rd, b << (a & 31)); break;
            case 6: ZT_SET(rd, b >> (a & 31)); break;
            case 7: ZT_SET(rd, static_cast<u32>(static_cast<i32>(b) >> (a & 31))); break;
            case 8: after = a; break;
            case 9:
                after = a;
                ZT_SET(rd, at + 8);
                break;
            case 16: ZT_SET(rd, hi); break;
            case 17: hi = a; break;
            case 18: ZT_SET(rd, lo); break;
            case 19: lo = a; break;
            case 24: mult(static_cast<i32>(a), static_cast<i32>(b)); break;
            case 25: multu(a, b); break;
            case 26: div(static_cast<i32>(a), static_cast<i32>(b)); break;
            case 27: divu(a, b); break;
            case 32: {
                const u32 r = a + b;
                if (~(a ^ b) & (a ^ r) & 0x80000000u) goto leave;
                ZT_SET(rd, r);
                break;
            }
            case 33: ZT_SET(rd, a + b); break;
            case 34: {
                const u32 r = a - b;
                if ((a ^ b) & (a ^ r) & 0x80000000u) goto leave;
                ZT_SET(rd, r);
                break;
            }
            case 35: ZT_SET(rd, a - b); break;
            case 36: ZT_SET(rd, a & b); break;
            case 37: ZT_SET(rd, a | b); break;
            case 38: ZT_SET(rd, a ^ b); break;
            case 39: ZT_SET(rd, ~(a | b)); break;
            case 42: ZT_SET(rd, static_cast<i32>(a) < static_cast<i32>(b) ? 1u : 0u); break;
            case 43: ZT_SET(rd, a < b ? 1u : 0u); break;
            default: goto leave;  // SYSCALL, BREAK, invalid
            }
            break;
        }
        case 1: {  // REGIMM
            const bool cond = (rt & 1) ? static_cast<i32>(gpr[rs]) >= 0 : static_cast<i32>(gpr[rs]) < 0;
            if ((rt & 0x1E) == 0x10) ZT_SET(31, at + 8);
            ZT_BRANCH(cond);
            break;
        }
        case 2: after = ((at + 4) & 0xF0000000u) | ((word & 0x03FFFFFF) << 2); break;
        case 3:
            after = ((at + 4) & 0xF0000000u) | ((word & 0x03FFFFFF) << 2);
            ZT_SET(31, at + 8);
            break;
        case 4: ZT_BRANCH(gpr[rs] == gpr[rt]); break;
        case 5: ZT_BRANCH(gpr[rs] != gpr[rt]); break;
        case 6: ZT_BRANCH(static_cast<i32>(gpr[rs]) <= 0); break;
        case 7: ZT_BRANCH(static_cast<i32>(gpr[rs]) > 0); break;
        case 8: {
            const u32 a = gpr[rs], b = immSigned(word), r = a + b;
            if (~(a ^ b) & (a ^ r) & 0x80000000u) goto leave;
            ZT_SET(rt, r);
            break;
        }
        case 9: ZT_SET(rt, gpr[rs] + immSigned(word)); break;
        case 10: ZT_SET(rt, static_cast<i32>(gpr[rs]) < static_cast<i32>(immSigned(word)) ? 1u : 0u); break;
        case 11: ZT_SET(rt, gpr[rs] < immSigned(word) ? 1u : 0u); break;
        case 12: ZT_SET(rt, gpr[rs] & immZero(word)); break;
        case 13: ZT_SET(rt, gpr[rs] | immZero(word)); break;
        case 14: ZT_SET(rt, gpr[rs] ^ immZero(word)); break;
        case 15: ZT_SET(rt, immZero(word) << 16); break;
        case 32: ZT_LOAD(0, i8); break;
        case 33: ZT_LOAD(1, i16); break;
        case 35: ZT_LOAD(3, u32); break;
        case 36: ZT_LOAD(0, u8); break;
        case 37: ZT_LOAD(1, u16); break;
        case 40: ZT_STORE(0, u8); break;
        case 41: ZT_STORE(1, u16); break;
        case 43: ZT_STORE(3, u32); break;
        default: goto leave;  // coprocessors, unaligned loads and stores, invalid
        }
#undef ZT_SET
#undef ZT_BRANCH
#undef ZT_LOAD
#undef ZT_STORE

        at = next;
        next = after;
        ++count;
        if (loadReg != 0 && loadReg != wrote) gpr[loadReg] = loadValue;
        loadReg = newLoadReg;
        loadValue = newLoadValue;
        gpr[0] = 0;
    }
leave:
    pc = at;
    nextPc = next;
    instructions = count;
    pendingLoad.reg = loadReg;
    pendingLoad.value = loadValue;
}

}  // namespace r3000
