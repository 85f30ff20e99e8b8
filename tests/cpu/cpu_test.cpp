// The interpreter: delay slots, arithmetic edge results, partial-word accesses, fault texts.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "console/machine/platform.h"
#include "tests/support/mips.h"

using namespace mips;

namespace {

// The tests write code and data to these addresses, and the fault texts below print them as
// 80010000 and 80020000.
constexpr u32 kCode = 0x80010000;
constexpr u32 kData = 0x80020000;

// gtest builds a new Platform for each test. Within a test, cases reuse it, so each case resets
// the registers and memory it relies on.
class CpuTest : public ::testing::Test {
protected:
    psx::Platform m;

    // Setting nextPc to at + 4 makes the first step run at `at` with no branch pending. Memory
    // after the given words is left as it was.
    void load(const std::vector<u32>& words, u32 at = kCode) {
        for (size_t n = 0; n < words.size(); ++n) m.write32(at + 4 * static_cast<u32>(n), words[n]);
        m.cpu.pc = at;
        m.cpu.nextPc = at + 4;
    }
    void steps(int n) {
        for (int k = 0; k < n; ++k) m.cpu.step();
    }
    u32& reg(u32 r) { return m.cpu.gpr[r]; }
    // The function returns the runtime_error text, or an empty string when all count steps finish.
    // Registers written before the throw keep their values.
    std::string faultOf(const std::vector<u32>& words, int count) {
        load(words);
        try {
            steps(count);
        } catch (const std::runtime_error& e) {
            return e.what();
        }
        return "";
    }
};

TEST_F(CpuTest, LoadDelaySlot) {
    struct Case {
        const char* name;
        std::vector<u32> code;
        int steps;
        u32 reg;
        u32 expected;
    };
    const u32 loaded = 0x11223344;
    // With t0 = 5 beforehand, the instruction right after a load still reads 5, and addiu turns it
    // into 6 while dropping the pending load. The LWL case merges the lowest byte 0xDD of the next
    // word into the top of 0x11223344, which is still in flight.
    const std::vector<Case> cases = {
        {"next instruction sees the old value", {lw(t0, s0, 0), addu(t1, t0, zero)}, 2, t1, 5},
        {"one instruction later sees the loaded value", {lw(t0, s0, 0), nop(), addu(t1, t0, zero)}, 3, t1, loaded},
        {"a write to the loading register drops the load", {lw(t0, s0, 0), addiu(t0, t0, 1), nop()}, 3, t0, 6},
        {"LWL merges into the value still in flight", {lw(t0, s0, 0), lwl(t0, s0, 4), nop()}, 3, t0,
         0xDD223344},
        {"a load into r0 changes nothing", {lw(zero, s0, 0), nop(), addu(t1, zero, zero)}, 3, zero, 0},
        {"a second load to the same register wins", {lw(t0, s0, 0), lw(t0, s0, 8), nop()}, 3, t0, 0x0BADF00D},
    };
    // Memory and registers are restored on every pass, because earlier cases overwrite them.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m.write32(kData, loaded);
        m.write32(kData + 4, 0xAABBCCDD);
        m.write32(kData + 8, 0x0BADF00D);
        reg(s0) = kData;
        reg(t0) = 5;
        reg(t1) = 0;
        load(c.code);
        steps(c.steps);
        EXPECT_EQ(reg(c.reg), c.expected);
    }
}

// MFC0 lands one instruction late, so t2 gets the old 7 and t3 gets 0x404. RFE turns 0x3C into
// 0x3F: bits 2-5 (1111) move into bits 0-3, and bits 4-5 stay set.
TEST_F(CpuTest, Mfc0IsDelayedMtc0AndRfeAreImmediate) {
    m.cpu.cop0[12] = 0x404;
    reg(t1) = 0x3C;
    load({mfc0(t0, 12), addu(t2, t0, zero), addu(t3, t0, zero), mtc0(t1, 12), rfe()});
    reg(t0) = 7;
    steps(3);
    EXPECT_EQ(reg(t2), 7u);
    EXPECT_EQ(reg(t3), 0x404u);
    steps(1);
    EXPECT_EQ(m.cpu.cop0[12], 0x3Cu);
    steps(1);
    EXPECT_EQ(m.cpu.cop0[12], 0x3Fu);  // mode stack popped: bits 2-5 shifted down
}

TEST_F(CpuTest, BranchInDelaySlotRunsFirstTargetOnceThenSecond) {
    // 0: j A; 4: j B; ... A: addiu t0,t0,1 ; A+4: addiu t0,t0,100 ; B: addiu t1,t1,1
    const u32 a = kCode + 0x100, b = kCode + 0x200;
    // Step 1 jumps to A, and step 2 runs j(b) in the delay slot. Step 3 runs A, and step 4 runs B
    // instead of A+4, so t0 gets only the +1.
    load({j(a), j(b)});
    m.write32(a, addiu(t0, t0, 1));
    m.write32(a + 4, addiu(t0, t0, 100));
    m.write32(b, addiu(t1, t1, 1));
    steps(4);
    EXPECT_EQ(reg(t0), 1u);
    EXPECT_EQ(reg(t1), 1u);
    EXPECT_EQ(m.cpu.pc, b + 4);
}

TEST_F(CpuTest, RegimmAndLinkRules) {
    struct Case {
        const char* name;
        u32 word;
        u32 rs;
        bool taken;
        bool links;
    };
    // The offset 8 targets kCode + 4 + 32. Not taken, the two steps end at kCode + 8. The AL forms
    // write kCode + 8 to ra whether or not the branch is taken, and 0x80000000 counts as negative.
    const std::vector<Case> cases = {
        {"BLTZAL not taken still links", bltzal(t0, 8), 1, false, true},
        {"BLTZAL taken", bltzal(t0, 8), 0xFFFFFFFF, true, true},
        {"BGEZAL taken on zero", bgezal(t0, 8), 0, true, true},
        {"BLTZ", bltz(t0, 8), 0x80000000, true, false},
        {"BGEZ not taken", bgez(t0, 8), 0x80000000, false, false},
        {"rt=2 behaves as BLTZ", regimm(t0, 2, 8), 0xFFFFFFFF, true, false},
        {"rt=3 behaves as BGEZ", regimm(t0, 3, 8), 5, true, false},
        {"rt=0x12 is a plain BLTZ", regimm(t0, 0x12, 8), 0xFFFFFFFF, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reg(ra) = 0x1234;
        reg(t0) = c.rs;
        load({c.word, nop()});
        steps(2);
        EXPECT_EQ(m.cpu.pc, c.taken ? kCode + 4 + 8 * 4 : kCode + 8);
        EXPECT_EQ(reg(ra), c.links ? kCode + 8 : 0x1234u);
    }
}

// The target is read before the link write, so the jump uses the old t0 while t0 itself ends up
// holding the return address kCode + 8.
TEST_F(CpuTest, JalrWithRdEqualRsJumpsToOldValue) {
    reg(t0) = kCode + 0x40;
    load({jalr(t0, t0), nop()});
    steps(2);
    EXPECT_EQ(m.cpu.pc, kCode + 0x40);
    EXPECT_EQ(reg(t0), kCode + 8);
}

TEST_F(CpuTest, MultiplyAndDivideResults) {
    struct Case {
        u32 word;
        u32 a, b;
        u32 lo, hi;
    };
    // Dividing by zero gives lo = -1 for a non-negative dividend and 1 for a negative one, with hi
    // = dividend. 0x80000000 / -1 gives lo 0x80000000 and hi 0 without a trap. -7 / 2 truncates,
    // giving lo -3 and hi -1. multu of 0xFFFFFFFF squared is 0xFFFFFFFE00000001.
    const std::vector<Case> cases = {
        {div(t0, t1), 7, 0, 0xFFFFFFFF, 7},
        {div(t0, t1), static_cast<u32>(-7), 0, 1, static_cast<u32>(-7)},
        {div(t0, t1), 0x80000000, 0xFFFFFFFF, 0x80000000, 0},
        {div(t0, t1), static_cast<u32>(-7), 2, static_cast<u32>(-3), static_cast<u32>(-1)},
        {divu(t0, t1), 7, 0, 0xFFFFFFFF, 7},
        {divu(t0, t1), 0xFFFFFFFF, 2, 0x7FFFFFFF, 1},
        {mult(t0, t1), 0xFFFFFFFF, 0xFFFFFFFF, 1, 0},
        {multu(t0, t1), 0xFFFFFFFF, 0xFFFFFFFF, 1, 0xFFFFFFFE},
        {mult(t0, t1), 0x80000000, 2, 0, 0xFFFFFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.word << " " << c.a << " " << c.b);
        reg(t0) = c.a;
        reg(t1) = c.b;
        load({c.word, mflo(t2), mfhi(t3)});
        steps(3);
        EXPECT_EQ(reg(t2), c.lo);
        EXPECT_EQ(reg(t3), c.hi);
    }
}

// 0x7FFFFFFF + 1 and 0x80000000 - 1 both overflow as signed values. Each fault text carries the
// address of the failing instruction, which is 80010004 for the addi that follows a nop.
TEST_F(CpuTest, OverflowTrapsAndWrappingForms) {
    reg(t0) = 0x7FFFFFFF;
    reg(t1) = 1;
    reg(t2) = 0x80000000;
    EXPECT_EQ(faultOf({add(t3, t0, t1)}, 1), "add overflow at 80010000");
    EXPECT_EQ(faultOf({nop(), addi(t3, t0, 1)}, 2), "addi overflow at 80010004");
    EXPECT_EQ(faultOf({sub(t3, t2, t1)}, 1), "sub overflow at 80010000");
    reg(t3) = 0x55;
    EXPECT_EQ(faultOf({add(t3, t0, t1)}, 1), "add overflow at 80010000");
    EXPECT_EQ(reg(t3), 0x55u) << "the destination is left alone";
    // The same operands wrap without a trap when they go through addu, subu and addiu.
    EXPECT_EQ(faultOf({addu(t3, t0, t1), subu(t4, t2, t1), addiu(t5, t0, 1)}, 3), "");
    EXPECT_EQ(reg(t3), 0x80000000u);
    EXPECT_EQ(reg(t4), 0x7FFFFFFFu);
    EXPECT_EQ(reg(t5), 0x80000000u);
}

// Byte-level reference of the partial-word accesses, independent of the shift formulas.
u32 refLwl(const u8* mem, u32 offset, u32 reg) {
    // The function copies the low offset + 1 bytes of the aligned word into the top of the
    // register. For example, offset 1 with register 0xAABBCCDD gives 0x2211CCDD.
    u8 b[4];
    for (int k = 0; k < 4; ++k) b[k] = static_cast<u8>(reg >> (8 * k));
    for (u32 k = 0; k <= offset; ++k) b[3 - offset + k] = mem[k];
    return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<u32>(b[3]) << 24);
}
// The function copies the bytes from the offset to the end of the word into the bottom of the
// register. For example, offset 1 gives 0xAA443322.
u32 refLwr(const u8* mem, u32 offset, u32 reg) {
    u8 b[4];
    for (int k = 0; k < 4; ++k) b[k] = static_cast<u8>(reg >> (8 * k));
    for (u32 k = offset; k < 4; ++k) b[k - offset] = mem[k];
    return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<u32>(b[3]) << 24);
}

TEST_F(CpuTest, PartialWordAccessesAtEveryOffset) {
    const u8 mem[4] = {0x11, 0x22, 0x33, 0x44};
    const u32 memWord = 0x44332211, regValue = 0xAABBCCDD;
    for (u32 offset = 0; offset < 4; ++offset) {
        SCOPED_TRACE(offset);
        m.write32(kData, memWord);
        reg(s0) = kData + offset;
        reg(t0) = regValue;
        reg(t1) = regValue;
        load({lwl(t0, s0, 0), lwr(t1, s0, 0), nop()});
        steps(3);
        EXPECT_EQ(reg(t0), refLwl(mem, offset, regValue));
        EXPECT_EQ(reg(t1), refLwr(mem, offset, regValue));

        // SWL: the register's top (offset+1) bytes go to the bytes up to the address.
        load({swl(t0, s0, 0)});
        // t0 is reset because LWL has just changed it.
        reg(t0) = regValue;
        steps(1);
        u8 expected[4] = {0x11, 0x22, 0x33, 0x44};
        // At offset 0, only byte 0 changes, and it gets the top byte 0xAA. At offset 3, the whole
        // register is stored.
        for (u32 k = 0; k <= offset; ++k) expected[k] = static_cast<u8>(regValue >> (8 * (3 - offset + k)));
        for (u32 k = 0; k < 4; ++k) EXPECT_EQ(m.cpu.read8(kData + k), expected[k]) << "SWL byte " << k;

        // Memory is restored because SWL has just written into it.
        m.write32(kData, memWord);
        load({swr(t0, s0, 0)});
        steps(1);
        u8 expectedR[4] = {0x11, 0x22, 0x33, 0x44};
        // SWR stores the low bytes of the register from the address to the end of the word. At
        // offset 3, only byte 3 gets 0xDD.
        for (u32 k = offset; k < 4; ++k) expectedR[k] = static_cast<u8>(regValue >> (8 * (k - offset)));
        for (u32 k = 0; k < 4; ++k) EXPECT_EQ(m.cpu.read8(kData + k), expectedR[k]) << "SWR byte " << k;
    }
}

TEST_F(CpuTest, ByteAndHalfwordLoadsExtend) {
    // Read little-endian, byte 0 is 0xF1 and the halfword at +2 is 0x8081, so both have the sign
    // bit set.
    m.write32(kData, 0x8081F0F1);
    reg(s0) = kData;
    load({lb(t0, s0, 0), lbu(t1, s0, 0), lh(t2, s0, 2), lhu(t3, s0, 2), nop()});
    steps(5);
    EXPECT_EQ(reg(t0), 0xFFFFFFF1u);
    EXPECT_EQ(reg(t1), 0xF1u);
    EXPECT_EQ(reg(t2), 0xFFFF8081u);
    EXPECT_EQ(reg(t3), 0x8081u);
}

TEST_F(CpuTest, FaultTexts) {
    reg(s0) = kData + 1;
    reg(s1) = 0x80800000;
    reg(t0) = kCode + 2;
    // Plain halfword and word accesses fault when they are unaligned, while LWL, LWR, SWL and SWR
    // do not.
    EXPECT_EQ(faultOf({lh(t1, s0, 0)}, 1), "unaligned access 80020001 at 80010000");
    EXPECT_EQ(faultOf({sw(t1, s0, 1)}, 1), "unaligned access 80020002 at 80010000");
    EXPECT_EQ(faultOf({lwl(t1, s0, 0), lwr(t1, s0, 2), swl(t1, s0, 0), swr(t1, s0, 0)}, 4), "");
    EXPECT_EQ(faultOf({lw(t1, s1, 0)}, 1), "access to unmapped address 80800000 at 80010000");
    // This flag is cleared after the unmapped read, before the next cases run.
    m.cpu.busError = false;
    EXPECT_EQ(faultOf({0x44000000}, 1), "invalid instruction 44000000 at 80010000");  // COP1
    EXPECT_EQ(faultOf({0x7C000000}, 1), "invalid instruction 7c000000 at 80010000");
    EXPECT_EQ(faultOf({brk(0x1C00)}, 1), "break 00001c00 at 80010000");
    // The jump to kCode + 2 faults only on the third step, after the delay slot, and the text
    // names just the bad pc.
    EXPECT_EQ(faultOf({jr(t0), nop(), nop()}, 3), "unaligned pc 80010002");

    m.cpu.pc = 0xBFC00000;
    m.cpu.nextPc = 0xBFC00004;
    try {
        m.cpu.step();
        FAIL() << "no fault";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "instruction fetch from unmapped address bfc00000");
    }
}

TEST_F(CpuTest, BiosVectorsCountOneInstruction) {
    // 0xB0 with t1 = 0x3D prints the character in a0 and returns to ra.
    std::string out;
    // The whole B0 call counts as one instruction. It returns to ra with v0 = 0.
    m.ttyOutput = [&](const std::string& s) { out += s; };
    reg(t1) = 0x3D;
    reg(a0) = 'Q';
    reg(ra) = kCode + 8;
    m.cpu.pc = 0xB0;
    m.cpu.nextPc = 0xB4;
    const u64 before = m.cpu.instructions;
    m.cpu.step();
    EXPECT_EQ(out, "Q");
    EXPECT_EQ(m.cpu.pc, kCode + 8);
    EXPECT_EQ(reg(v0), 0u);
    EXPECT_EQ(m.cpu.instructions, before + 1);

    // 0xD0 is no vector: it fetches from RAM like any address.
    m.write32(0xD0, addiu(t5, zero, 9));
    // Outside the vector addresses, a step fetches and runs the word stored there.
    m.cpu.pc = 0xD0;
    m.cpu.nextPc = 0xD4;
    m.cpu.step();
    EXPECT_EQ(reg(t5), 9u);
}

TEST_F(CpuTest, SyscallEntersAndLeavesCriticalSection) {
    // A syscall with a0 = 1 clears SR bit 0 and a syscall with a0 = 2 sets it again. Each returns
    // to the next instruction, so three steps end at kCode + 12.
    m.cpu.cop0[12] = 0x401;
    reg(a0) = 1;
    load({syscall(), addiu(a0, zero, 2), syscall(), nop()});
    steps(1);
    EXPECT_EQ(reg(v0), 1u);
    EXPECT_EQ(m.cpu.cop0[12] & 1, 0u);
    EXPECT_EQ(m.cpu.pc, kCode + 4);
    steps(2);
    EXPECT_EQ(m.cpu.cop0[12] & 1, 1u);
    EXPECT_EQ(m.cpu.pc, kCode + 12);
}

TEST_F(CpuTest, StubbedRoutineReturnsAtOnce) {
    // Running this routine's first word sets v0 to 0 and returns to ra in a single step.
    const u32 stub = psx::kReleaseNtscU.returnZeroRoutines[1];
    reg(v0) = 99;
    reg(ra) = kCode + 0x20;
    m.cpu.pc = stub;
    m.cpu.nextPc = stub + 4;
    m.cpu.step();
    EXPECT_EQ(reg(v0), 0u);
    EXPECT_EQ(m.cpu.pc, kCode + 0x20);
}

TEST_F(CpuTest, KernelAreaExecutionStops) {
    reg(ra) = 0x80012345;
    // Execution at 0x80002000 throws at once, and the message names both the pc and ra.
    m.cpu.pc = 0x80002000;
    m.cpu.nextPc = 0x80002004;
    try {
        m.cpu.step();
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "execution entered the BIOS kernel area at 80002000 (ra=80012345)");
    }
}

}  // namespace
