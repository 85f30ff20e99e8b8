// The interpreter: one instruction with its branch and load delay slots.
// Included where the interpreter loop runs so that the step inlines into it.
#pragma once
#include <cstring>

#include "console/cpu/cpu.h"

namespace r3000 {

namespace step_detail {

// Field extractors of the 32-bit instruction word: rs is bits 21–25, rt bits 16–20, rd bits 11–15
// and the shift amount bits 6–10; each yields 0..31, so it can index gpr directly.
inline u32 rsOf(u32 w) { return (w >> 21) & 31; }
inline u32 rtOf(u32 w) { return (w >> 16) & 31; }
inline u32 rdOf(u32 w) { return (w >> 11) & 31; }
inline u32 saOf(u32 w) { return (w >> 6) & 31; }
// Sign-extends the low 16 bits: 0xFFFC gives 0xFFFFFFFC (-4), and 0x7FFF stays 0x00007FFF.
inline u32 immSigned(u32 w) { return static_cast<u32>(static_cast<i32>(static_cast<i16>(w & 0xFFFF))); }
// Zero-extends, as ANDI, ORI, XORI and LUI need: 0xFFFC gives 0x0000FFFC.
inline u32 immZero(u32 w) { return w & 0xFFFF; }

// MULTU and DIVU into HI and LO (also used by the plain run, console/cpu/cpu_plain.cpp).
inline void multuInto(u32& hi, u32& lo, u32 a, u32 b) {
    // The full 64-bit product is split across the two registers: 0xFFFFFFFF * 2 = 0x1FFFFFFFE
    // gives hi 1 and lo 0xFFFFFFFE.
    const u64 product = static_cast<u64>(a) * b;
    lo = static_cast<u32>(product);
    hi = static_cast<u32>(product >> 32);
}
inline void divuInto(u32& hi, u32& lo, u32 a, u32 b) {
    // Division by zero does not fault: lo becomes all ones and hi keeps the dividend, so 7 / 0
    // gives lo 0xFFFFFFFF and hi 7.
    if (b == 0) {
        lo = 0xFFFFFFFF;
        hi = a;
    } else {
        lo = a / b;
        hi = a % b;
    }
}

// J and JAL at pc0.
inline u32 jumpTarget(u32 pc0, u32 w) { return ((pc0 + 4) & 0xF0000000u) | ((w & 0x03FFFFFF) << 2); }

}  // namespace step_detail

// Runs one instruction using a pc/nextPc pair and a one-step pendingLoad, which model the branch
// and load delay slots; each fault path throws, so a faulting instruction never reaches the
// write-back at the end.
__attribute__((always_inline)) inline void Cpu::stepInline() {
    using namespace step_detail;
    const u32 pc0 = pc;
    const u32 phys = pc0 & kPhysMask;

    // Low memory (BIOS vectors, jump tables) and the span of stubbed routines go the slow way.
    if ((phys < 0x10000 || pc0 - execHookLow < execHookBytes) && specialEntry(pc0)) {
        // The hook or BIOS call has handled the instruction: only the count advances, and pc and
        // nextPc stay as the handler left them.
        ++instructions;
        return;
    }
    // fault throws, so nothing below runs for a misaligned pc.
    if (pc0 & 3) fault("unaligned pc %08x", pc0);

    u32 word;
    // pc is word-aligned here, so a fetch inside the RAM window never crosses RAM's end.
    if (phys < ramWindowEnd) {
        std::memcpy(&word, ram + (phys & ramMask), 4);
    } else if (u8* p = fastPointer(pc0, 4)) {
        std::memcpy(&word, p, 4);
    } else {
        // This is the fallback for addresses with neither the RAM window nor a direct pointer; an
        // unmapped fetch shows up as busError, checked next.
        word = slowRead(pc0, 4);
    }
    if (busError) fault("instruction fetch from unmapped address %08x", pc0);

    // Moving pc to nextPc before executing creates the delay slot, because a branch only rewrites
    // nextPc. For a taken BEQ at 0x100 to 0x200, pc becomes 0x104 here and nextPc 0x200, so 0x104
    // runs before 0x200.
    pc = nextPc;
    nextPc += 4;
    ++instructions;

    // The previous instruction's load is held in taken and lands only at the end, so this
    // instruction still reads the register's old value. Clearing pendingLoad lets a load issued
    // now become the next pending one.
    const PendingLoad taken = pendingLoad;
    pendingLoad.reg = 0;

    // Register written by this instruction (drops a load landing in the same register).
    u32 wrote = 0;
    const u32 rs = rsOf(word);
    const u32 rt = rtOf(word);

// ZT_SET writes at once; ZT_LOAD defers the value by one step. Both record the register in wrote,
// so an older pending load into the same register is dropped.
#define ZT_SET(r, v)                 \
    do {                             \
        const u32 reg_ = (r);        \
        gpr[reg_] = (v);             \
        wrote = reg_;                \
    } while (0)
#define ZT_LOAD(r, v)                \
    do {                             \
        const u32 reg_ = (r);        \
        pendingLoad.value = (v);     \
        pendingLoad.reg = reg_;      \
        wrote = reg_;                \
    } while (0)
// The memory access raises busError itself; checking right after it turns that flag into a fault
// that names pc0.
#define ZT_CHECK_BUS() \
    if (busError) busFault(pc0)
// The mask is 1 for halfwords and 3 for words: address 0x1002 passes with mask 1 but faults with
// mask 3.
#define ZT_ALIGN(address, mask) \
    if ((address) & (mask)) alignFault(address, pc0)
// The offset counts from the delay slot: immediate 0xFFFF (-1) at pc0 0x100 gives 0x104 - 4 =
// 0x100, a branch to itself.
#define ZT_BRANCH(cond) \
    if (cond) nextPc = pc0 + 4 + (immSigned(word) << 2)

    switch (word >> 26) {
    case 0: {  // SPECIAL
        const u32 rd = rdOf(word);
        const u32 a = gpr[rs], b = gpr[rt];
        switch (word & 63) {
        case 0: ZT_SET(rd, b << saOf(word)); break;
        case 2: ZT_SET(rd, b >> saOf(word)); break;
        // The cast to signed makes the shift arithmetic: 0x80000000 shifted by 4 gives 0xF8000000,
        // while SRL (case 2) gives 0x08000000.
        case 3: ZT_SET(rd, static_cast<u32>(static_cast<i32>(b) >> saOf(word))); break;
        // Variable shifts use only the low 5 bits of rs, so an amount of 33 shifts by 1.
        case 4: ZT_SET(rd, b << (a & 31)); break;
        case 6: ZT_SET(rd, b >> (a & 31)); break;
        case 7: ZT_SET(rd, static_cast<u32>(static_cast<i32>(b) >> (a & 31))); break;
        // JR and JALR only set nextPc, so their delay slot still runs. JALR links pc0 + 8, the
        // instruction after the slot; a is read before the link, so rd == rs jumps to the old
        // value.
        case 8: nextPc = a; break;
        case 9:
            nextPc = a;
            ZT_SET(rd, pc0 + 8);
            break;
        case 12:
            // The execution hook answers SYSCALL as if asked before the instruction.
            if (syscallEntry(pc0, taken)) return;
            // syscallEntry has restored pc, nextPc and pendingLoad after a declined hook, so the
            // fault sees the state after this step. fault throws, so case 12 never falls into case
            // 13.
            fault("syscall %08x at %08x", (word >> 6) & 0xFFFFF, pc0);
        case 13: fault("break %08x at %08x", (word >> 6) & 0xFFFFF, pc0);
        case 16: ZT_SET(rd, hi); break;
        case 17: hi = a; break;
        case 18: ZT_SET(rd, lo); break;
        case 19: lo = a; break;
        case 24: mult(static_cast<i32>(a), static_cast<i32>(b)); break;
        case 25: multuInto(hi, lo, a, b); break;
        case 26: div(static_cast<i32>(a), static_cast<i32>(b)); break;
        case 27: divuInto(hi, lo, a, b); break;
        case 32: {
            const u32 r = a + b;
            // Signed overflow happens when both operands share a sign and the result's sign
            // differs: 0x7FFFFFFF + 1 faults, while ADDU (case 33) wraps to 0x80000000.
            if (~(a ^ b) & (a ^ r) & 0x80000000u) fault("add overflow at %08x", pc0);
            ZT_SET(rd, r);
            break;
        }
        case 33: ZT_SET(rd, a + b); break;
        case 34: {
            const u32 r = a - b;
            // Subtraction overflows only when the operands differ in sign: 0x80000000 - 1 faults.
            if ((a ^ b) & (a ^ r) & 0x80000000u) fault("sub overflow at %08x", pc0);
            ZT_SET(rd, r);
            break;
        }
        case 35: ZT_SET(rd, a - b); break;
        case 36: ZT_SET(rd, a & b); break;
        case 37: ZT_SET(rd, a | b); break;
        case 38: ZT_SET(rd, a ^ b); break;
        case 39: ZT_SET(rd, ~(a | b)); break;
        // SLT compares signed and SLTU unsigned: 0xFFFFFFFF against 1 gives 1 for SLT and 0 for
        // SLTU.
        case 42: ZT_SET(rd, static_cast<i32>(a) < static_cast<i32>(b) ? 1u : 0u); break;
        case 43: ZT_SET(rd, a < b ? 1u : 0u); break;
        default: fault("invalid instruction %08x at %08x", word, pc0);
        }
        break;
    }
    case 1: {  // REGIMM
        // Bit 0 of rt chooses ">= 0" over "< 0". The test reads gpr[rs] before any link is
        // written, so a linking form with rs = 31 still tests the old value.
        const bool cond = (rt & 1) ? static_cast<i32>(gpr[rs]) >= 0 : static_cast<i32>(gpr[rs]) < 0;
        // rt 0x10 and 0x11 are the linking forms: both store the address after the delay slot in
        // r31, taken or not.
        if ((rt & 0x1E) == 0x10) ZT_SET(31, pc0 + 8);
        ZT_BRANCH(cond);
        break;
    }
    // The jump keeps the top 4 bits of the delay slot's address: pc0 0x80010000 with index 0x40
    // gives 0x80000100.
    case 2: nextPc = jumpTarget(pc0, word); break;
    case 3:
        nextPc = jumpTarget(pc0, word);
        ZT_SET(31, pc0 + 8);
        break;
    case 4: ZT_BRANCH(gpr[rs] == gpr[rt]); break;
    case 5: ZT_BRANCH(gpr[rs] != gpr[rt]); break;
    // BLEZ and BGTZ compare rs alone with zero, as signed; rt is ignored.
    case 6: ZT_BRANCH(static_cast<i32>(gpr[rs]) <= 0); break;
    case 7: ZT_BRANCH(static_cast<i32>(gpr[rs]) > 0); break;
    case 8: {
        const u32 a = gpr[rs], b = immSigned(word), r = a + b;
        if (~(a ^ b) & (a ^ r) & 0x80000000u) fault("addi overflow at %08x", pc0);
        ZT_SET(rt, r);
        break;
    }
    case 9: ZT_SET(rt, gpr[rs] + immSigned(word)); break;
    case 10: ZT_SET(rt, static_cast<i32>(gpr[rs]) < static_cast<i32>(immSigned(word)) ? 1u : 0u); break;
    // SLTIU sign-extends the immediate and then compares unsigned, so immediate 0xFFFF compares
    // against 0xFFFFFFFF.
    case 11: ZT_SET(rt, gpr[rs] < immSigned(word) ? 1u : 0u); break;
    case 12: ZT_SET(rt, gpr[rs] & immZero(word)); break;
    case 13: ZT_SET(rt, gpr[rs] | immZero(word)); break;
    case 14: ZT_SET(rt, gpr[rs] ^ immZero(word)); break;
    case 15: ZT_SET(rt, immZero(word) << 16); break;
    case 16: {  // COP0
        const u32 rd = rdOf(word);
        if (rs == 0) {
            // Reads from COP0 go through the load delay like a memory load; writes (rs 4) take
            // effect at once.
            ZT_LOAD(rt, cop0[rd]);
        } else if (rs == 4) {
            cop0[rd] = gpr[rt];
        } else if (rs == 16 && (word & 63) == 16) {
            // Status bits 0–3 take bits 2–5, and bits 4 and up stay, so low bits 0b111100 become
            // 0b111111.
            cop0[12] = (cop0[12] & ~0xFu) | ((cop0[12] >> 2) & 0xF);
        } else {
            fault("invalid instruction %08x at %08x", word, pc0);
        }
        break;
    }
    case 18: {  // COP2
        const u32 rd = rdOf(word);
        // Bit 25 marks a GTE command; gtePc records the issuing instruction before the command
        // runs.
        if (word & (1u << 25)) {
            gtePc = pc0;
            gteCommand(word & 0x1FFFFFF);
        } else if (rs == 0) {
            // Reads from GTE registers are delayed like loads; writes (rs 4 and 6) happen
            // immediately.
            ZT_LOAD(rt, gteReadData(rd));
        } else if (rs == 2) {
            ZT_LOAD(rt, gteReadControl(rd));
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
        // A failing access throws in ZT_CHECK_BUS before ZT_LOAD, so nothing is queued for it.
        const u32 v = readAligned<1>(gpr[rs] + immSigned(word));
        ZT_CHECK_BUS();
        // LB sign-extends (byte 0x80 gives 0xFFFFFF80); LBU (case 36) keeps 0x00000080.
        ZT_LOAD(rt, static_cast<u32>(static_cast<i32>(static_cast<i8>(v))));
        break;
    }
    case 36: {
        const u32 v = readAligned<1>(gpr[rs] + immSigned(word));
        ZT_CHECK_BUS();
        ZT_LOAD(rt, v);
        break;
    }
    case 33: {
        // The alignment check comes before the read, so a misaligned address never reaches memory.
        const u32 address = gpr[rs] + immSigned(word);
        ZT_ALIGN(address, 1);
        const u32 v = readAligned<2>(address);
        ZT_CHECK_BUS();
        ZT_LOAD(rt, static_cast<u32>(static_cast<i32>(static_cast<i16>(v))));
        break;
    }
    case 37: {
        const u32 address = gpr[rs] + immSigned(word);
        ZT_ALIGN(address, 1);
        const u32 v = readAligned<2>(address);
        ZT_CHECK_BUS();
        ZT_LOAD(rt, v);
        break;
    }
    case 35: {
        const u32 address = gpr[rs] + immSigned(word);
        ZT_ALIGN(address, 3);
        const u32 v = readAligned<4>(address);
        ZT_CHECK_BUS();
        ZT_LOAD(rt, v);
        break;
    }
    case 34: {
        // LWL and LWR merge into rt. If the previous instruction's load into rt is still pending,
        // its value is merged instead of the stale register, so a back-to-back LWL/LWR pair builds
        // one word.
        const u32 old = taken.reg == rt ? taken.value : gpr[rt];
        const u32 v = lwl(gpr[rs] + immSigned(word), old);
        ZT_CHECK_BUS();
        ZT_LOAD(rt, v);
        break;
    }
    case 38: {
        const u32 old = taken.reg == rt ? taken.value : gpr[rt];
        const u32 v = lwr(gpr[rs] + immSigned(word), old);
        ZT_CHECK_BUS();
        ZT_LOAD(rt, v);
        break;
    }
    case 40:
        // Stores take gpr[rt] as it stands now; a load pending into rt from the previous
        // instruction has not landed yet.
        writeAligned<1>(gpr[rs] + immSigned(word), gpr[rt]);
        ZT_CHECK_BUS();
        break;
    case 41: {
        const u32 address = gpr[rs] + immSigned(word);
        ZT_ALIGN(address, 1);
        writeAligned<2>(address, gpr[rt]);
        ZT_CHECK_BUS();
        break;
    }
    case 43: {
        const u32 address = gpr[rs] + immSigned(word);
        ZT_ALIGN(address, 3);
        writeAligned<4>(address, gpr[rt]);
        ZT_CHECK_BUS();
        break;
    }
    case 42:
        // SWL and SWR take no alignment check; their address may fall anywhere within a word.
        swl(gpr[rs] + immSigned(word), gpr[rt]);
        ZT_CHECK_BUS();
        break;
    case 46:
        swr(gpr[rs] + immSigned(word), gpr[rt]);
        ZT_CHECK_BUS();
        break;
    case 50: {
        const u32 address = gpr[rs] + immSigned(word);
        ZT_ALIGN(address, 3);
        const u32 v = readAligned<4>(address);
        ZT_CHECK_BUS();
        // LWC2 writes the GTE data register rt at once, with no load delay; SWC2 (case 58) stores
        // GTE data register rt.
        gteWriteData(rt, v);
        break;
    }
    case 58: {
        const u32 address = gpr[rs] + immSigned(word);
        ZT_ALIGN(address, 3);
        writeAligned<4>(address, gteReadData(rt));
        ZT_CHECK_BUS();
        break;
    }
    default: fault("invalid instruction %08x at %08x", word, pc0);
    }

    // The delayed load lands now, unless this instruction wrote the same register itself, in which
    // case that newer value stays. reg 0 means no load is pending.
    if (taken.reg != 0 && taken.reg != wrote) gpr[taken.reg] = taken.value;
    // Forcing r0 back to zero undoes any write an instruction aimed at it.
    gpr[0] = 0;
#undef ZT_SET
#undef ZT_LOAD
#undef ZT_CHECK_BUS
#undef ZT_ALIGN
#undef ZT_BRANCH
}

}  // namespace r3000
