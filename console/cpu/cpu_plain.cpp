// The interpreter's common case: instructions from RAM that touch only registers, RAM
// and the scratchpad, run with pc, the delay slots and the instruction count in host
// registers. Each instruction's code ends in its own dispatch of the next (threaded
// code, GCC's labels as values), which the host predicts far better than one shared
// jump. Everything else is left to step(), untouched.
//
// Every instruction has two forms: N, no load in flight; F, a load lands after it. The F
// form reads its operands, lands the load, then writes its result, so a result in the
// loaded register wins, as in the step. Loads go on in F, everything else in N.
#include <bit>
#include <cstring>

#include "console/cpu/cpu_plain.h"
#include "console/cpu/cpu_step_inline.h"

namespace r3000 {

// The CPU state is copied into locals, and instructions run until a dispatch finds count at
// limits.stop, a pc outside RAM's first copy, a word marked in limits.stops, or an opcode the
// tables send to leave. An instruction body that cannot finish here jumps to leave before writing
// any register, memory or pending load, so step() can run that same instruction afresh. In every
// case the locals are written back at leave.
void runPlain(Cpu& c, const PlainLimits& limits) {
    using namespace step_detail;
    // at is the instruction being dispatched and next is the one after it. A branch or jump puts
    // its target in next, so the delay slot (the old next) runs first.
    u32 at = c.pc, next = c.nextPc;
    u64 count = c.instructions;
    // A nonzero loadReg means a load lands after the next instruction, which is why the first
    // dispatch then uses kF.
    u32 loadReg = c.pendingLoad.reg, loadValue = c.pendingLoad.value;
    u32* const gpr = c.gpr;
    u8* const ram = c.ram;
    u8* const scratchpad = c.scratchpad;
    const u32 mask = c.ramMask;
    // stops and the dispatch range check count in words. With 2 MiB of RAM, mask 0x1FFFFF gives
    // 0x80000 words. pc 0x80010000 maps to 0x10000 and then to index 0x4000, which runs. The
    // mirror at 0x00210000 gives index 0x84000, which leaves. An unaligned 0x80010002 rotates to
    // 0x80004000, which also leaves.
    const u32 ramWords = (mask >> 2) + 1;
    const u32 windowEnd = c.ramWindowEnd;
    const u8* const stops = limits.stops;
    const u64 stop = limits.stop;
    // Stores the full step must see (an isolated cache, translated code's words) leave;
    // nothing here changes SR or the watch.
    const bool isolated = (c.cop0[12] & kSrIsolateCache) != 0;
    const u32 watchLow = isolated ? 0 : c.codeWatchLow;
    // With watchLow 0 and watchBytes 0xFFFFFFFF, every masked address is below watchBytes. Every
    // store therefore leaves, and step() handles it with the cache isolated.
    const u32 watchBytes = isolated ? 0xFFFFFFFFu : c.codeWatchBytes;
    u32 word = 0;

// Entry 0 is never used, because opcode 0 (SPECIAL) dispatches to 64 plus its function code.
// Coprocessor, unaligned, exception and unlisted opcodes all map to leave.
#define ZT_TABLE(V)                                                                                           \
    {&&leave,    &&V##REGIMM, &&V##J,     &&V##JAL,   &&V##BEQ,   &&V##BNE,   &&V##BLEZ,  &&V##BGTZ,          \
     &&V##ADDI,  &&V##ADDIU,  &&V##SLTI,  &&V##SLTIU, &&V##ANDI,  &&V##ORI,   &&V##XORI,  &&V##LUI,           \
     &&leave,    &&leave,     &&leave,    &&leave,    &&leave,    &&leave,    &&leave,    &&leave,            \
     &&leave,    &&leave,     &&leave,    &&leave,    &&leave,    &&leave,    &&leave,    &&leave,            \
     &&V##LB,    &&V##LH,     &&leave,    &&V##LW,    &&V##LBU,   &&V##LHU,   &&leave,    &&leave,            \
     &&V##SB,    &&V##SH,     &&leave,    &&V##SW,    &&leave,    &&leave,    &&leave,    &&leave,            \
     &&leave,    &&leave,     &&leave,    &&leave,    &&leave,    &&leave,    &&leave,    &&leave,            \
     &&leave,    &&leave,     &&leave,    &&leave,    &&leave,    &&leave,    &&leave,    &&leave,            \
     &&V##SLL,   &&leave,     &&V##SRL,   &&V##SRA,   &&V##SLLV,  &&leave,    &&V##SRLV,  &&V##SRAV,          \
     &&V##JR,    &&V##JALR,   &&leave,    &&leave,    &&leave,    &&leave,    &&leave,    &&leave,            \
     &&V##MFHI,  &&V##MTHI,   &&V##MFLO,  &&V##MTLO,  &&leave,    &&leave,    &&leave,    &&leave,            \
     &&V##MULT,  &&V##MULTU,  &&V##DIV,   &&V##DIVU,  &&leave,    &&leave,    &&leave,    &&leave,            \
     &&V##ADD,   &&V##ADDU,   &&V##SUB,   &&V##SUBU,  &&V##AND,   &&V##OR,    &&V##XOR,   &&V##NOR,           \
     &&leave,    &&leave,     &&V##SLT,   &&V##SLTU,  &&leave,    &&leave,    &&leave,    &&leave,            \
     &&leave,    &&leave,     &&leave,    &&leave,    &&leave,    &&leave,    &&leave,    &&leave,            \
     &&leave,    &&leave,     &&leave,    &&leave,    &&leave,    &&leave,    &&leave,    &&leave}
    // Opcodes 0-63, then SPECIAL's function codes at 64-127.
    static const void* const kN[128] = ZT_TABLE(N_);
    // kF has the same layout but points at the F forms. The next instruction is dispatched through
    // it while a load is in flight.
    static const void* const kF[128] = ZT_TABLE(F_);
#undef ZT_TABLE

#define ZT_RS ((word >> 21) & 31)
#define ZT_RT ((word >> 16) & 31)
#define ZT_RD ((word >> 11) & 31)
#define ZT_SA ((word >> 6) & 31)
#define ZT_SIMM immSigned(word)
#define ZT_ZIMM (word & 0xFFFF)
// The next instruction: a word-aligned pc in RAM's first copy, not marked, below the stop.
// An unaligned pc rotates its low bits to the top and so fails the range check too.
#define ZT_DISPATCH(table)                                                              \
    do {                                                                                \
        if (count >= stop) goto leave;                                                  \
        const u32 phys_ = at & kPhysMask;                                               \
        const u32 index_ = std::rotr(phys_, 2);                                         \
        if (index_ >= ramWords || stops[index_]) goto leave;                            \
        std::memcpy(&word, ram + phys_, 4);                                             \
        const u32 op_ = word >> 26;                                                     \
        goto*(table)[op_ != 0 ? op_ : 64 + (word & 63)];                                 \
    } while (0)
// after is evaluated before at and next move, because branch targets are computed from the
// branch's own at and JAL/JALR link at + 8, past the delay slot. Both forms continue with kN
// because the load has landed by then. Only loads continue with kF.
#define ZT_GO(after, table)       \
    do {                          \
        const u32 after_ = after; \
        at = next;                \
        next = after_;            \
        ++count;                  \
        ZT_DISPATCH(table);       \
    } while (0)
// A load into r0 leaves loadReg at 0 while still dispatching through kF. The landing then writes
// gpr[0], which the following gpr[0] = 0 in each form undoes.
#define ZT_LAND()                    \
    do {                             \
        gpr[loadReg] = loadValue;    \
        loadReg = 0;                 \
    } while (0)
// Both forms of an instruction: `body` computes and may leave; `result` writes.
#define ZT_OP(name, body, result, after)  \
    N_##name : {                          \
        body;                             \
        result;                           \
        gpr[0] = 0;                       \
        ZT_GO(after, kN);                 \
    }                                     \
    F_##name : {                          \
        body;                             \
        ZT_LAND();                        \
        result;                           \
        gpr[0] = 0;                       \
        ZT_GO(after, kN);                 \
    }
// a and b are read before ZT_LAND in the F form, so an instruction right after a load sees the
// loaded register's old value. For example, LW r2 followed by ADDU r3, r2, r2 adds the old r2,
// while a result written to r2 overwrites the landed value.
#define ZT_TO_RD(name, expr) ZT_OP(name, const u32 a = gpr[ZT_RS]; const u32 b = gpr[ZT_RT]; const u32 v = (expr); (void)a; (void)b, gpr[ZT_RD] = v, next + 4)
#define ZT_TO_RT(name, expr) ZT_OP(name, const u32 a = gpr[ZT_RS]; const u32 v = (expr); (void)a, gpr[ZT_RT] = v, next + 4)
// The offset counts from the delay slot, at + 4. A branch at 0x80001000 with offset -1 targets
// 0x80001000 itself. Not taken, next + 4 skips past the delay slot, which still runs.
#define ZT_BRANCH(name, cond) \
    ZT_OP(name, const u32 a = gpr[ZT_RS]; const u32 b = gpr[ZT_RT]; const bool taken = (cond); (void)b, (void)0, taken ? at + 4 + (ZT_SIMM << 2) : next + 4)
// The host address of an aligned access to RAM or the scratchpad, else leave.
#define ZT_HOST(address, host)                                                  \
    const u32 p_ = (address) & kPhysMask;                                       \
    u8* host;                                                                   \
    if (p_ < windowEnd) {                                                       \
        host = ram + (p_ & mask);                                               \
    } else if (p_ - kScratchpadBase < kScratchpadSize) {                        \
        host = scratchpad + (p_ - kScratchpadBase);                             \
    } else {                                                                    \
        goto leave;                                                             \
    }
// An aligned load from RAM or the scratchpad into v, else leave.
#define ZT_LOAD_VALUE(alignMask, T)                                             \
    const u32 address = gpr[ZT_RS] + ZT_SIMM;                                   \
    if (address & (alignMask)) goto leave;                                      \
    ZT_HOST(address, host)                                                      \
    T v;                                                                        \
    std::memcpy(&v, host, sizeof v);
// Both forms leave before touching the pending load if the address is unaligned or outside RAM and
// the scratchpad. In the F form the older load lands first, unless it targets the same register,
// in which case the new load replaces it and the old value is never written. RAM accesses are
// masked, so mirrors are served here.
#define ZT_LOAD(name, alignMask, T)                                             \
    N_##name : {                                                                \
        ZT_LOAD_VALUE(alignMask, T)                                             \
        loadReg = ZT_RT;                                                        \
        loadValue = static_cast<u32>(v);                                        \
        ZT_GO(next + 4, kF);                                                    \
    }                                                                           \
    F_##name : {                                                                \
        ZT_LOAD_VALUE(alignMask, T)                                             \
        const u32 rt = ZT_RT;                                                   \
        if (loadReg != rt) gpr[loadReg] = loadValue; /* else the new load wins */ \
        gpr[0] = 0;                                                             \
        loadReg = rt;                                                           \
        loadValue = static_cast<u32>(v);                                        \
        ZT_GO(next + 4, kF);                                                    \
    }
// The watch test matches Cpu::watchStore, and the unsigned wrap makes addresses below watchLow
// fail it. Scratchpad addresses are masked and tested too, so a scratchpad store whose masked
// offset falls in the watch also leaves. Nothing is written before either test passes.
#define ZT_STORE(name, alignMask, T)                                                                 \
    ZT_OP(name,                                                                                      \
          const u32 address = gpr[ZT_RS] + ZT_SIMM;                                                  \
          if ((address & (alignMask)) || (address & mask) - watchLow < watchBytes) goto leave;       \
          ZT_HOST(address, host) const T v = static_cast<T>(gpr[ZT_RT]); std::memcpy(host, &v, sizeof v), \
          (void)0, next + 4)
// Signed overflow happens when the operands share a sign and the sum's sign differs. For
// 0x7FFFFFFF + 1 = 0x80000000, ~(a ^ b) and a ^ sum both have bit 31 set, so ADD and ADDI leave
// and step() runs them.
#define ZT_OVERFLOWS(a, b, sum) ((~((a) ^ (b)) & ((a) ^ (sum)) & 0x80000000u) != 0)

    // The first instruction goes through the table that matches whether a load was pending on
    // entry.
    ZT_DISPATCH(loadReg != 0 ? kF : kN);

    // SPECIAL
    ZT_TO_RD(SLL, b << ZT_SA)
    ZT_TO_RD(SRL, b >> ZT_SA)
    ZT_TO_RD(SRA, static_cast<u32>(static_cast<i32>(b) >> ZT_SA))
    ZT_TO_RD(SLLV, b << (a & 31))
    ZT_TO_RD(SRLV, b >> (a & 31))
    ZT_TO_RD(SRAV, static_cast<u32>(static_cast<i32>(b) >> (a & 31)))
    ZT_OP(JR, const u32 a = gpr[ZT_RS], (void)0, a)
    ZT_OP(JALR, const u32 a = gpr[ZT_RS], gpr[ZT_RD] = at + 8, a)
    ZT_TO_RD(MFHI, c.hi)
    ZT_OP(MTHI, const u32 a = gpr[ZT_RS], c.hi = a, next + 4)
    ZT_TO_RD(MFLO, c.lo)
    ZT_OP(MTLO, const u32 a = gpr[ZT_RS], c.lo = a, next + 4)
    ZT_OP(MULT, const u32 a = gpr[ZT_RS]; const u32 b = gpr[ZT_RT], c.mult(static_cast<i32>(a), static_cast<i32>(b)), next + 4)
    ZT_OP(MULTU, const u32 a = gpr[ZT_RS]; const u32 b = gpr[ZT_RT], multuInto(c.hi, c.lo, a, b), next + 4)
    ZT_OP(DIV, const u32 a = gpr[ZT_RS]; const u32 b = gpr[ZT_RT], c.div(static_cast<i32>(a), static_cast<i32>(b)), next + 4)
    ZT_OP(DIVU, const u32 a = gpr[ZT_RS]; const u32 b = gpr[ZT_RT], divuInto(c.hi, c.lo, a, b), next + 4)
    ZT_OP(ADD, const u32 a = gpr[ZT_RS]; const u32 b = gpr[ZT_RT]; const u32 v = a + b;
          if (ZT_OVERFLOWS(a, b, v)) goto leave, gpr[ZT_RD] = v, next + 4)
    ZT_TO_RD(ADDU, a + b)
    ZT_OP(SUB, const u32 a = gpr[ZT_RS]; const u32 b = gpr[ZT_RT]; const u32 v = a - b;
          if ((a ^ b) & (a ^ v) & 0x80000000u) goto leave, gpr[ZT_RD] = v, next + 4)
    ZT_TO_RD(SUBU, a - b)
    ZT_TO_RD(AND, a & b)
    ZT_TO_RD(OR, a | b)
    ZT_TO_RD(XOR, a ^ b)
    ZT_TO_RD(NOR, ~(a | b))
    ZT_TO_RD(SLT, static_cast<i32>(a) < static_cast<i32>(b) ? 1u : 0u)
    ZT_TO_RD(SLTU, a < b ? 1u : 0u)

    // REGIMM: BLTZ, BGEZ and their linking forms, decoded as the step does.
    ZT_OP(REGIMM, const u32 rt = ZT_RT; const i32 a = static_cast<i32>(gpr[ZT_RS]);
          const bool taken = (rt & 1) ? a >= 0 : a < 0,
          if ((rt & 0x1E) == 0x10) gpr[31] = at + 8, taken ? at + 4 + (ZT_SIMM << 2) : next + 4)
    ZT_OP(J, (void)0, (void)0, jumpTarget(at, word))
    ZT_OP(JAL, (void)0, gpr[31] = at + 8, jumpTarget(at, word))
    ZT_BRANCH(BEQ, a == b)
    ZT_BRANCH(BNE, a != b)
    ZT_BRANCH(BLEZ, static_cast<i32>(a) <= 0)
    ZT_BRANCH(BGTZ, static_cast<i32>(a) > 0)
    ZT_OP(ADDI, const u32 a = gpr[ZT_RS]; const u32 b = ZT_SIMM; const u32 v = a + b;
          if (ZT_OVERFLOWS(a, b, v)) goto leave, gpr[ZT_RT] = v, next + 4)
    ZT_TO_RT(ADDIU, a + ZT_SIMM)
    ZT_TO_RT(SLTI, static_cast<i32>(a) < static_cast<i32>(ZT_SIMM) ? 1u : 0u)
    ZT_TO_RT(SLTIU, a < ZT_SIMM ? 1u : 0u)
    ZT_TO_RT(ANDI, a & ZT_ZIMM)
    ZT_TO_RT(ORI, a | ZT_ZIMM)
    ZT_TO_RT(XORI, a ^ ZT_ZIMM)
    ZT_TO_RT(LUI, ZT_ZIMM << 16)
    ZT_LOAD(LB, 0, i8)
    ZT_LOAD(LH, 1, i16)
    ZT_LOAD(LW, 3, u32)
    ZT_LOAD(LBU, 0, u8)
    ZT_LOAD(LHU, 1, u16)
    ZT_STORE(SB, 0, u8)
    ZT_STORE(SH, 1, u16)
    ZT_STORE(SW, 3, u32)

#undef ZT_RS
#undef ZT_RT
#undef ZT_RD
#undef ZT_SA
#undef ZT_SIMM
#undef ZT_ZIMM
#undef ZT_DISPATCH
#undef ZT_GO
#undef ZT_LAND
#undef ZT_OP
#undef ZT_TO_RD
#undef ZT_TO_RT
#undef ZT_BRANCH
#undef ZT_HOST
#undef ZT_LOAD_VALUE
#undef ZT_LOAD
#undef ZT_STORE
#undef ZT_OVERFLOWS

leave:
    // at is the first instruction not run here, and the pending load goes back unlanded, so step()
    // continues exactly where this loop stopped.
    c.pc = at;
    c.nextPc = next;
    c.instructions = count;
    c.pendingLoad.reg = loadReg;
    c.pendingLoad.value = loadValue;
}

}  // namespace r3000
