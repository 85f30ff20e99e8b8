// The interpreter's common case: instructions from RAM that touch only registers, RAM
// and the scratchpad, run with pc, the delay slots and the instruction count in host
// registers. Everything else is left to step(), untouched.
#include <cstring>

#include "console/cpu/cpu_plain.h"
#include "console/cpu/cpu_step_inline.h"

namespace r3000 {

namespace {

// The loop's registers: pc, nextPc, the instruction count and the load in flight.
struct PlainRegs {
    u32 at, next;
    u64 count;
    u32 loadReg, loadValue;
};

// What stays fixed while the loop runs.
struct PlainEnv {
    u32 mask;
    // Stores that the full step must see (isolated cache, translated code's words) are
    // left to it; nothing in this loop changes SR or the watch.
    bool storesPlain;
    u32 watchLow, watchBytes;
};

// One instruction, or false (nothing changed) when it needs the full step. kInFlight:
// a load is in flight (r.loadReg != 0).
template <bool kInFlight>
__attribute__((always_inline)) inline bool plainStep(Cpu& c, PlainRegs& r, const PlainEnv& e, u32 word) {
    using namespace step_detail;
    const u32 rs = rsOf(word), rt = rtOf(word);
    const u32 at = r.at;
    u32* const gpr = c.gpr;
    u32 after = r.next + 4;  // nextPc once this instruction is done
    u32 wrote = 0;           // register written (drops a load landing there)
    u32 newLoadReg = 0, newLoadValue = r.loadValue;  // a taken load keeps its value

#define ZT_SET(reg, v)          \
    do {                        \
        const u32 reg_ = (reg); \
        gpr[reg_] = (v);        \
        wrote = reg_;           \
    } while (0)
#define ZT_BRANCH(cond) \
    if (cond) after = at + 4 + (immSigned(word) << 2)
// A load from RAM or the scratchpad, aligned; anything else goes to the full step.
#define ZT_LOAD(alignMask, T)                           \
    do {                                                \
        const u32 address = gpr[rs] + immSigned(word);  \
        if (address & (alignMask)) return false;        \
        const u8* p = c.alignedPointer(address);        \
        if (p == nullptr) return false;                 \
        T v;                                            \
        std::memcpy(&v, p, sizeof v);                   \
        newLoadReg = rt;                                \
        newLoadValue = static_cast<u32>(v);             \
        wrote = rt;                                     \
    } while (0)
#define ZT_STORE(alignMask, T)                                                                 \
    do {                                                                                       \
        const u32 address = gpr[rs] + immSigned(word);                                         \
        if (!e.storesPlain || (address & (alignMask)) || (address & e.mask) - e.watchLow < e.watchBytes) \
            return false;                                                                      \
        u8* p = c.alignedPointer(address);                                                     \
        if (p == nullptr) return false;                                                        \
        const T v = static_cast<T>(gpr[rt]);                                                   \
        std::memcpy(p, &v, sizeof v);                                                          \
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
        case 33: ZT_SET(rd, a + b); break;
        case 35: ZT_SET(rd, a - b); break;
        case 36: ZT_SET(rd, a & b); break;
        case 37: ZT_SET(rd, a | b); break;
        case 38: ZT_SET(rd, a ^ b); break;
        case 39: ZT_SET(rd, ~(a | b)); break;
        case 42: ZT_SET(rd, static_cast<i32>(a) < static_cast<i32>(b) ? 1u : 0u); break;
        case 43: ZT_SET(rd, a < b ? 1u : 0u); break;
        case 8: after = a; break;
        case 9:
            after = a;
            ZT_SET(rd, at + 8);
            break;
        case 16: ZT_SET(rd, c.hi); break;
        case 17: c.hi = a; break;
        case 18: ZT_SET(rd, c.lo); break;
        case 19: c.lo = a; break;
        case 24: c.mult(static_cast<i32>(a), static_cast<i32>(b)); break;
        case 25: multuInto(c.hi, c.lo, a, b); break;
        case 26: c.div(static_cast<i32>(a), static_cast<i32>(b)); break;
        case 27: divuInto(c.hi, c.lo, a, b); break;
        case 32: {
            const u32 sum = a + b;
            if (~(a ^ b) & (a ^ sum) & 0x80000000u) return false;
            ZT_SET(rd, sum);
            break;
        }
        case 34: {
            const u32 difference = a - b;
            if ((a ^ b) & (a ^ difference) & 0x80000000u) return false;
            ZT_SET(rd, difference);
            break;
        }
        default: return false;  // SYSCALL, BREAK, invalid
        }
        break;
    }
    case 1: {  // REGIMM
        const bool cond = (rt & 1) ? static_cast<i32>(gpr[rs]) >= 0 : static_cast<i32>(gpr[rs]) < 0;
        if ((rt & 0x1E) == 0x10) ZT_SET(31, at + 8);
        ZT_BRANCH(cond);
        break;
    }
    case 2: after = jumpTarget(at, word); break;
    case 3:
        after = jumpTarget(at, word);
        ZT_SET(31, at + 8);
        break;
    case 4: ZT_BRANCH(gpr[rs] == gpr[rt]); break;
    case 5: ZT_BRANCH(gpr[rs] != gpr[rt]); break;
    case 6: ZT_BRANCH(static_cast<i32>(gpr[rs]) <= 0); break;
    case 7: ZT_BRANCH(static_cast<i32>(gpr[rs]) > 0); break;
    case 8: {
        const u32 a = gpr[rs], b = immSigned(word), sum = a + b;
        if (~(a ^ b) & (a ^ sum) & 0x80000000u) return false;
        ZT_SET(rt, sum);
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
    default: return false;  // coprocessors, unaligned loads and stores, invalid
    }
#undef ZT_SET
#undef ZT_BRANCH
#undef ZT_LOAD
#undef ZT_STORE

    r.at = r.next;
    r.next = after;
    ++r.count;
    if (kInFlight && r.loadReg != wrote) gpr[r.loadReg] = r.loadValue;
    r.loadReg = newLoadReg;
    r.loadValue = newLoadValue;
    gpr[0] = 0;
    return true;
}

}  // namespace

void runPlain(Cpu& c, const PlainLimits& limits) {
    PlainRegs r{c.pc, c.nextPc, c.instructions, c.pendingLoad.reg, c.pendingLoad.value};
    const PlainEnv e{c.ramMask, (c.cop0[12] & kSrIsolateCache) == 0, c.codeWatchLow, c.codeWatchBytes};
    u8* const base = c.ram;
    const u32 windowEnd = c.ramWindowEnd;
    const u32 execLow = c.execHookLow, execBytes = c.execHookBytes;
    const u8* const flags = limits.hookFlags;
    const u32 flaggedBytes = flags ? limits.hookBytes : 0;
    while (r.count < limits.stop) {
        const u32 at = r.at;
        const u32 phys = at & kPhysMask;
        // The step's own special cases (low memory, the execution hook's span, alignment,
        // fetches outside RAM) and the caller's (hooks, stopPc) take the full pass.
        if (at == limits.stopPc || (at & 3) != 0 || phys >= windowEnd || phys < 0x10000 ||
            at - execLow < execBytes || (phys < flaggedBytes && flags[phys >> 2])) {
            break;
        }
        u32 word;
        std::memcpy(&word, base + (phys & e.mask), 4);
        if (!(r.loadReg != 0 ? plainStep<true>(c, r, e, word) : plainStep<false>(c, r, e, word))) break;
    }
    c.pc = r.at;
    c.nextPc = r.next;
    c.instructions = r.count;
    c.pendingLoad.reg = r.loadReg;
    c.pendingLoad.value = r.loadValue;
}

}  // namespace r3000
