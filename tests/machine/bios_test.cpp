// The BIOS done natively: how calls arrive, the C library, the heap, events, pads and cards.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "console/machine/platform.h"
#include "tests/support/mips.h"

using namespace mips;

namespace {

// Put in ra before each call, so a test can see that a BIOS call returned.
constexpr u32 kReturn = 0x80010000;

class Bios : public ::testing::Test {
protected:
    psx::Platform m;
    std::string tty;
    void SetUp() override {
        m.ttyOutput = [this](const std::string& s) { tty += s; };
        // The stack pointer needs a valid address, since printf reads its later arguments from the
        // stack.
        m.cpu.gpr[sp] = 0x801FF000;
    }
    // Calls vector:function with up to four arguments; returns v0.
    u32 call(u32 vector, u32 function, std::initializer_list<u32> args = {}) {
        // Arguments fill a0 onward, t1 picks the function, and one step at the vector runs the
        // whole call natively and jumps to ra.
        u32 r = a0;
        for (u32 a : args) m.cpu.gpr[r++] = a;
        m.cpu.gpr[t1] = function;
        m.cpu.gpr[ra] = kReturn;
        m.cpu.pc = vector;
        m.cpu.nextPc = vector + 4;
        m.cpu.step();
        return m.cpu.gpr[v0];
    }
    void putString(u32 at, const std::string& s) {
        // The index runs one past the end so the terminating zero is written too.
        for (size_t i = 0; i <= s.size(); ++i) m.cpu.write8(at + static_cast<u32>(i), i < s.size() ? s[i] : 0);
    }
    std::string getString(u32 at) { return m.readGuestString(at); }
};

TEST_F(Bios, CallsThroughTheJumpTables) {
    // A0 table entry 0x3F is printf; B table word 0 now leads to C0:80, which does nothing.
    putString(0x3000, "x=%d");
    m.cpu.gpr[a0] = 0x3000;
    m.cpu.gpr[a1] = 5;
    m.cpu.gpr[ra] = kReturn;
    // The A0 table starts at 0x200, four bytes per entry.
    const u32 target = m.read32(0x200 + 4 * 0x3F);
    EXPECT_EQ(target, 0x800010FCu);
    m.cpu.pc = target;
    m.cpu.nextPc = target + 4;
    m.cpu.step();
    EXPECT_EQ(tty, "x=5");
    EXPECT_EQ(m.cpu.pc, kReturn);
    const u32 b0 = m.read32(0x874);
    // v0 is set beforehand so the test can see the call clear it to 0.
    m.cpu.gpr[v0] = 77;
    m.cpu.pc = b0;
    m.cpu.nextPc = b0 + 4;
    m.cpu.step();
    EXPECT_EQ(m.cpu.gpr[v0], 0u);
    // B0:56 and B0:57 return the addresses of the A0 table and of the B table.
    EXPECT_EQ(call(0xB0, 0x56), 0x200u);
    EXPECT_EQ(call(0xB0, 0x57), 0x874u);
    EXPECT_EQ(call(0xB0, 0x13D), 0u) << "t1 is taken whole: no such key";
}

TEST_F(Bios, PrintfCase) {
    putString(0x3000, "%5d|%-3x|%c|%s|%%|%q");
    putString(0x3100, "hi");
    // The format, 42, 10 and 'A' fill a0 to a3; the next argument is read at sp + 16.
    m.write32(m.cpu.gpr[sp] + 16, 0x3100);  // the fourth argument lies on the stack
    // The return value is the number of characters printed, 19 here; the unknown conversion %q is
    // printed as it stands.
    EXPECT_EQ(call(0xA0, 0x3F, {0x3000, 42, 10, 'A'}), 19u);
    EXPECT_EQ(tty, "   42|a  |A|hi|%|%q");
    tty.clear();
    putString(0x3200, "%999999999d|%.99999999s|%");
    call(0xA0, 0x3F, {0x3200, 7, 0x3100});
    // The 999999999 width gives 511 characters, the huge precision still prints just "hi", and the
    // lone % at the end prints nothing.
    EXPECT_EQ(tty.size(), 511u + 1 + 2 + 1) << "widths clamped, trailing % dropped";
}

TEST_F(Bios, StringFunctions) {
    putString(0x3000, "hello");
    putString(0x3100, " world");
    EXPECT_EQ(call(0xA0, 0x1B, {0x3000}), 5u);
    EXPECT_EQ(call(0xA0, 0x15, {0x3000, 0x3100}), 0x3000u);
    EXPECT_EQ(getString(0x3000), "hello world");
    // The strings first differ at 'h' against ' ', and the result is their difference; a length of
    // 0 compares nothing and gives 0.
    EXPECT_EQ(call(0xA0, 0x17, {0x3000, 0x3100}), static_cast<u32>('h' - ' '));
    EXPECT_EQ(call(0xA0, 0x18, {0x3000, 0x3100, 0}), 0u);
    EXPECT_EQ(call(0xA0, 0x1E, {0x3000, 'o'}), 0x3004u);
    // The first 'o' of "hello world" is at offset 4 and the last at offset 7; searching for 0
    // finds the terminator at offset 11.
    EXPECT_EQ(call(0xA0, 0x1F, {0x3000, 'o'}), 0x3007u);
    EXPECT_EQ(call(0xA0, 0x1E, {0x3000, 0}), 0x300Bu) << "the terminator matches 0";
    // "world" is found at offset 6; an empty needle returns the start of the string.
    EXPECT_EQ(call(0xA0, 0x24, {0x3000, 0x3100 + 1}), 0x3006u);
    putString(0x3200, "");
    EXPECT_EQ(call(0xA0, 0x24, {0x3000, 0x3200}), 0x3000u);
    putString(0x3300, "leh");
    // The leading "hell" is made only of 'l', 'e' and 'h', so the span is 4; since 'h' is in the
    // set, the other count is 0.
    EXPECT_EQ(call(0xA0, 0x21, {0x3000, 0x3300}), 4u);
    EXPECT_EQ(call(0xA0, 0x22, {0x3000, 0x3300}), 0u);
    for (u32 i = 0; i < 8; ++i) m.cpu.write8(0x3400 + i, 0xEE);
    // A 6-byte copy of "leh" writes its three letters and then zeros up to byte 5, leaving byte 6
    // as 0xEE.
    call(0xA0, 0x1A, {0x3400, 0x3300, 6});
    EXPECT_EQ(getString(0x3400), "leh");
    EXPECT_EQ(m.cpu.read8(0x3405), 0u) << "strncpy pads with zeros";
    EXPECT_EQ(m.cpu.read8(0x3406), 0xEEu);
    // 'q' becomes 'Q'; 0x141 is not a lower-case letter as a whole, so it comes back unchanged.
    EXPECT_EQ(call(0xA0, 0x25, {'q'}), static_cast<u32>('Q'));
    EXPECT_EQ(call(0xA0, 0x26, {0x141}), 0x141u) << "the whole value is compared";
}

TEST_F(Bios, NumberParser) {
    struct Case {
        u32 function;
        const char* text;
        u32 base;
        u32 value;
        u32 endOffset;
    };
    // Each case gives the value and where the end pointer stored at 0x3800 stops: base 0 reads a
    // "0x" prefix as hex and a leading 0 as octal, base 16 accepts "0X", leading white space and a
    // sign are skipped, and base 36 reads "zz" as 1295.
    const std::vector<Case> cases = {
        {0x0D, " -0x1F", 0, static_cast<u32>(-31), 6},
        {0x0C, "0777z", 0, 0777, 4},
        {0x0C, "ff", 16, 0xFF, 2},
        {0x0C, "0XfF", 16, 0xFF, 4},
        {0x0D, "\t+12ab", 10, 12, 4},
        {0x0C, "zz", 36, 36 * 35 + 35, 2},
    };
    for (const Case& c : cases) {
        putString(0x3000, c.text);
        EXPECT_EQ(call(0xA0, c.function, {0x3000, 0x3800, c.base}), c.value) << c.text;
        EXPECT_EQ(m.read32(0x3800), 0x3000 + c.endOffset) << c.text;
    }
    putString(0x3000, " 42x");
    EXPECT_EQ(call(0xA0, 0x10, {0x3000}), 42u);
    // 0x80000000 has no positive counterpart in 32 bits, so 0x0E returns it unchanged, while 0x0F
    // turns -9 into 9.
    EXPECT_EQ(call(0xA0, 0x0E, {0x80000000}), 0x80000000u);
    EXPECT_EQ(call(0xA0, 0x0F, {static_cast<u32>(-9)}), 9u);
}

TEST_F(Bios, MemoryFunctionsAndUnmappedLengths) {
    for (u32 i = 0; i < 16; ++i) m.cpu.write8(0x3000 + i, static_cast<u8>(i));
    // Byte 0x300B ends up holding 7, the original value of 0x3007, so overlapping bytes are read
    // before they are overwritten.
    EXPECT_EQ(call(0xA0, 0x2A, {0x3004, 0x3000, 8}), 0x3004u);  // overlapping copy
    EXPECT_EQ(m.cpu.read8(0x300B), 7u);
    // Only the low byte 0xAB of 0x1AB is written.
    EXPECT_EQ(call(0xA0, 0x2B, {0x3000, 0x1AB, 3}), 0x3000u);
    EXPECT_EQ(m.cpu.read8(0x3002), 0xABu);
    // The first bytes differ as 0xAB against 0, copied there from 0x3000 by the overlapping copy,
    // and the result is their difference.
    EXPECT_EQ(call(0xA0, 0x2D, {0x3000, 0x3004, 3}), static_cast<u32>(0xAB - 0));
    EXPECT_EQ(call(0xA0, 0x2E, {0x3000, 0xAB, 4}), 0x3000u);
    call(0xA0, 0x27, {0x3000, 0x3100, 4});  // bcopy(src, dst)
    EXPECT_EQ(m.cpu.read8(0x3101), 0xABu);
    call(0xA0, 0x28, {0x3100, 2});
    EXPECT_EQ(m.cpu.read8(0x3101), 0u);

    // Lengths that run out of the memory map stop there: no hang, no huge host buffer.
    m.cpu.busError = false;
    // Copying 0xFFFFFFFF bytes runs past the end of RAM, which stops the copy and sets busError.
    call(0xA0, 0x2A, {0x80100000, 0x80000000, 0xFFFFFFFF});
    EXPECT_TRUE(m.cpu.busError);
    m.cpu.busError = false;
    call(0xA0, 0x2B, {0x80700000, 0, 0xFFFFFFFF});
    EXPECT_TRUE(m.cpu.busError);
    m.cpu.busError = false;
    for (u32 i = 0; i < 16; ++i) m.cpu.write8(0x807FFFF0 + i, 'a');
    // The 16 letters reach 0x80800000, which ends the length count at 16.
    EXPECT_EQ(call(0xA0, 0x1B, {0x807FFFF0}), 16u) << "the end of the RAM window ends the string";
    EXPECT_TRUE(m.cpu.busError);
}

TEST_F(Bios, Heap) {
    EXPECT_EQ(call(0xA0, 0x33, {16}), 0u) << "no heap yet";
    // A 64-byte heap at 0x100000: the 20-byte request is rounded up to 24, stored in the word
    // before the block, and the block starts 8 bytes in.
    call(0xA0, 0x39, {0x100000, 64});
    EXPECT_EQ(call(0xA0, 0x33, {20}), 0x100008u);
    EXPECT_EQ(m.read32(0x100000), 24u);
    // After the first block 32 bytes are left, too few for 40 bytes plus its 8-byte header.
    EXPECT_EQ(call(0xA0, 0x33, {40}), 0u);
    EXPECT_EQ(call(0xA0, 0x33, {0xFFFFFFF8}), 0u) << "a size that would wrap does not fit";
    // 0x10000 * 0x10001 does not fit in 32 bits, so calloc returns 0 instead of a wrapped small
    // size.
    EXPECT_EQ(call(0xA0, 0x37, {0x10000, 0x10001}), 0u) << "calloc checks its product";
    for (u32 i = 0; i < 8; ++i) m.cpu.write8(0x100020 + i, 0xFF);
    // The second block follows the first at 0x100028, and calloc clears the 0xFF bytes put there.
    EXPECT_EQ(call(0xA0, 0x37, {2, 4}), 0x100028u);
    EXPECT_EQ(m.read32(0x100028), 0u);
    call(0xA0, 0x39, {0x100000, 0x1000});
    const u32 first = call(0xA0, 0x33, {8});
    m.write32(first, 0x11223344);
    // The resized block keeps the old contents, and the free call returns 0 in v0.
    const u32 moved = call(0xA0, 0x38, {first, 16});
    EXPECT_EQ(m.read32(moved), 0x11223344u);
    EXPECT_EQ(call(0xA0, 0x34, {first}), 0u);
}

TEST_F(Bios, SetjmpLongjmpAndRand) {
    m.cpu.gpr[s0] = 0x5050;
    m.cpu.gpr[fp] = 0x6060;
    call(0xA0, 0x13, {0x3000});
    // The first word of the buffer holds the return address; the other saved registers are checked
    // after the jump back.
    EXPECT_EQ(m.read32(0x3000), kReturn);
    m.cpu.gpr[s0] = 0;
    m.cpu.gpr[sp] = 0;
    m.cpu.gpr[ra] = 0;
    // A longjmp value of 0 comes back as 1, and s0, fp and sp return to their saved values.
    EXPECT_EQ(call(0xA0, 0x14, {0x3000, 0}), 1u);
    EXPECT_EQ(m.cpu.gpr[s0], 0x5050u);
    EXPECT_EQ(m.cpu.gpr[fp], 0x6060u);
    EXPECT_EQ(m.cpu.gpr[sp], 0x801FF000u);
    call(0xA0, 0x30, {1});
    // With seed 1 the next value is one step of the 1103515245 * x + 12345 generator, bits 16 to
    // 30.
    EXPECT_EQ(call(0xA0, 0x2F), ((1u * 1103515245u + 12345u) >> 16) & 0x7FFF);
}

TEST_F(Bios, EventsLifecycle) {
    const u32 handle = call(0xB0, 0x08, {0xF2000003, 2, 0x2000, 0});
    // Handles are 0xF1000000 plus the slot number; the first open takes slot 0.
    EXPECT_EQ(handle, 0xF1000000u);
    EXPECT_EQ(call(0xB0, 0x0B, {handle}), 0u);
    m.deliverEvent(0xF2000003, 2, 0x801F0000);
    EXPECT_EQ(call(0xB0, 0x0B, {handle}), 0u) << "disabled events are not delivered";
    call(0xB0, 0x0C, {handle});
    m.deliverEvent(0xF2000003, 2, 0x801F0000);
    EXPECT_EQ(call(0xB0, 0x0B, {handle}), 1u);
    // A delivered event tests as ready once, and the test itself clears it.
    EXPECT_EQ(call(0xB0, 0x0B, {handle}), 0u);
    m.deliverEvent(0xF2000003, 2, 0x801F0000);
    call(0xB0, 0x20, {0xF2000003, 2});
    EXPECT_EQ(call(0xB0, 0x0B, {handle}), 0u) << "undelivered";

    // WaitEvent on a waiting event stays at its entry; once delivered it returns 1.
    call(0xB0, 0x0A, {handle});
    // WaitEvent on an event that is not ready leaves pc on the vector, so the next step runs the
    // call again.
    EXPECT_EQ(m.cpu.pc, 0xB0u);
    m.deliverEvent(0xF2000003, 2, 0x801F0000);
    m.cpu.step();
    EXPECT_EQ(m.cpu.pc, kReturn);
    EXPECT_EQ(m.cpu.gpr[v0], 1u);

    // Handles beyond the table reach nothing.
    EXPECT_EQ(call(0xB0, 0x0C, {0xF1000040}), 1u);
    // Handles past the 64 slots, including 0xF1FFFFFF, are accepted without touching any slot.
    EXPECT_EQ(call(0xB0, 0x0B, {0xF1FFFFFF}), 0u);
    EXPECT_EQ(call(0xB0, 0x09, {0xF1000040}), 1u);
    for (u32 i = 1; i < 64; ++i) EXPECT_EQ(call(0xB0, 0x08, {1, 1, 0x2000, 0}), 0xF1000000u | i);
    // Slot 0 is still open, so 63 more opens fill the table and the next one returns 0.
    EXPECT_EQ(call(0xB0, 0x08, {1, 1, 0x2000, 0}), 0u) << "all 64 slots in use";
    call(0xB0, 0x09, {0xF1000005});
    // After slot 5 is closed, the next open takes it again.
    EXPECT_EQ(call(0xB0, 0x08, {1, 1, 0x2000, 0}), 0xF1000005u);
}

TEST_F(Bios, EventHandlerRunsNested) {
    const u32 handler = 0x80020000;
    // handler: sw a0,0x100(zero); sw ra,0x104(zero); addiu v1,v1,1; jr ra; lw t7,0x104(zero)
    const std::vector<u32> code = {sw(a0, zero, 0x100), sw(ra, zero, 0x104), addiu(v1, v1, 1), jr(ra),
                                   lw(t7, zero, 0x104)};
    // The handler stores a0 and ra, increments v1, and places a load of t7 in the delay slot of
    // its return jump.
    for (size_t i = 0; i < code.size(); ++i) m.write32(handler + 4 * static_cast<u32>(i), code[i]);
    m.write32(0x100, 0xDEAD);
    m.cpu.gpr[s3] = 0x33;
    m.cpu.gpr[t7] = 0x77;
    const u32 handle = call(0xB0, 0x08, {0xF0000011, 4, 0x1000, handler});
    call(0xB0, 0x0C, {handle});
    call(0xB0, 0x07, {0xF0000011, 4});
    call(0xB0, 0x07, {0xF0000011, 4});
    EXPECT_EQ(m.read32(0x100), 0u) << "a0 = 0";
    // The handler is called with a0 = 0 and a return address of 0x7FFFFFF0, not the caller's ra.
    EXPECT_EQ(m.read32(0x104), 0x7FFFFFF0u);
    EXPECT_EQ(m.cpu.gpr[v1], 0u) << "DeliverEvent puts the registers back";
    EXPECT_EQ(m.cpu.gpr[s3], 0x33u);
    m.cpu.step();  // one more instruction: the handler's last load must not land here
    EXPECT_EQ(m.cpu.gpr[t7], 0x77u);
    EXPECT_EQ(call(0xB0, 0x0B, {handle}), 0u) << "a handler event never becomes ready";

    // A handler that never returns ends the run with its text.
    m.write32(handler, j(handler));
    // A handler that jumps to itself never returns; run reports this with a message whose text
    // starts with the pc.
    m.write32(handler + 4, nop());
    m.cpu.gpr[a0] = 0xF0000011;
    m.cpu.gpr[a1] = 4;
    m.cpu.gpr[t1] = 0x07;
    m.cpu.gpr[ra] = kReturn;
    m.cpu.pc = 0xB0;
    m.cpu.nextPc = 0xB4;
    EXPECT_EQ(m.run(1).rfind("event handler did not return (pc=", 0), 0u);
}

TEST_F(Bios, ReturnFromExceptionOutsideAnInterrupt) {
    m.cpu.gpr[v0] = 0x42;
    // Called outside an interrupt, this returns to ra and does not write v0.
    call(0xB0, 0x17);
    EXPECT_EQ(m.cpu.pc, kReturn);
    EXPECT_EQ(m.cpu.gpr[v0], 0x42u) << "v0 untouched";
    call(0xB0, 0x19, {0x3000});
    // The exit handler address is stored by 0x19 and cleared back to 0 by 0x18.
    EXPECT_EQ(m.exitHandler, 0x3000u);
    call(0xB0, 0x18);
    EXPECT_EQ(m.exitHandler, 0u);
}

TEST_F(Bios, PadBuffersAtVerticalBlank) {
    // Both pad buffers are 34 bytes long; pad polling is started after this.
    call(0xB0, 0x12, {0x3000, 34, 0x3100, 34});
    call(0xB0, 0x13);
    for (u32 i = 0; i < 40; ++i) m.cpu.write8(0x3000 + i, 0x77);
    m.padButtons = 0xBFFE;
    // Setting cycles to the next vertical blank makes updateDevices do the blank's pad work.
    m.cycles = m.nextVblank;
    m.updateDevices();
    // Read low byte first, the buffer begins with status 0x00, id 0x41 and the buttons 0xFE, 0xBF.
    EXPECT_EQ(m.read32(0x3000), 0xBFFE4100u);
    for (u32 i = 4; i < 34; ++i) EXPECT_EQ(m.cpu.read8(0x3000 + i), 0u) << i;
    EXPECT_EQ(m.cpu.read8(0x3000 + 34), 0x77u) << "no more than 34 bytes";
    // The second buffer is filled with 0xFF for all 34 bytes.
    for (u32 i = 0; i < 34; ++i) EXPECT_EQ(m.cpu.read8(0x3100 + i), 0xFFu) << i;
}

TEST_F(Bios, CardStatusEventsAndSectors) {
    const u32 done = call(0xB0, 0x08, {0xF0000011, 4, 0x2000, 0});
    const u32 fresh = call(0xB0, 0x08, {0xF4000001, 0x2000, 0x2000, 0});
    const u32 noCard = call(0xB0, 0x08, {0xF0000011, 0x100, 0x2000, 0});
    for (u32 h : {done, fresh, noCard}) call(0xB0, 0x0C, {h});
    // Port 0 makes both the class 0xF0000011 spec 4 event and the spec 0x2000 event ready; 16
    // makes the spec 0x100 event ready.
    EXPECT_EQ(call(0xA0, 0xAB, {0}), 1u);
    EXPECT_EQ(call(0xB0, 0x0B, {done}), 1u);
    EXPECT_EQ(call(0xB0, 0x0B, {fresh}), 1u) << "the card counts as new";
    EXPECT_EQ(call(0xA0, 0xAB, {16}), 1u);
    EXPECT_EQ(call(0xB0, 0x0B, {noCard}), 1u);
    // After 0x50 the card no longer counts as new, so the spec 0x2000 event stays not ready.
    call(0xB0, 0x50);
    call(0xA0, 0xAB, {0});
    EXPECT_EQ(call(0xB0, 0x0B, {fresh}), 0u) << "no longer new";

    for (u32 i = 0; i < 128; ++i) m.cpu.write8(0x3000 + i, static_cast<u8>(i));
    // Sector 1023 is the last 128-byte sector of the card image; 1024 is past the end.
    EXPECT_EQ(call(0xB0, 0x4E, {0, 1023, 0x3000}), 1u);
    EXPECT_EQ(m.memoryCard.image[1023 * 128 + 127], 127);
    EXPECT_EQ(call(0xB0, 0x4F, {0, 1023, 0x3200}), 1u);
    EXPECT_EQ(m.cpu.read8(0x3200 + 5), 5u);
    EXPECT_EQ(call(0xB0, 0x4F, {0, 1024, 0x3200}), 0u) << "no sector 1024";
    // "bu" is followed by the port digit and a second digit, and a colon must follow; any other
    // device gives -1.
    EXPECT_EQ(psx::parseCardDevice("bu00:X"), 0);
    EXPECT_EQ(psx::parseCardDevice("bu10:X"), 1);
    EXPECT_EQ(psx::parseCardDevice("bu00"), -1);
    EXPECT_EQ(psx::parseCardDevice("cdrom:X"), -1);
}

}  // namespace
