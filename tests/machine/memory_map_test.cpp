// The memory map: RAM mirrors and sizes, scratchpad edges, bus errors, isolate cache, I/O window.
#include <gtest/gtest.h>

#include <vector>

#include "console/machine/platform.h"

namespace {

// 2 MiB of RAM repeats through an 8 MiB window and shows in the 0x00, 0x80 and 0xA0 segments;
// 0x80201234 is one repeat up and 0x00601234 is three.
TEST(MemoryMap, RamMirrorsWithTwoMegabytes) {
    psx::Platform m;
    m.write32(0x00001234 & ~3u, 0xCAFEBABE);
    for (u32 address : {0x80001234u & ~3u, 0xA0001234u & ~3u, 0x80201234u & ~3u, 0x00601234u & ~3u}) {
        EXPECT_EQ(m.read32(address), 0xCAFEBABEu) << std::hex << address;
    }
    EXPECT_FALSE(m.cpu.busError);
    // Past the 8 MiB window a read gives 0, sets busError and records the address.
    EXPECT_EQ(m.read32(0x80800000), 0u);
    EXPECT_TRUE(m.cpu.busError);
    EXPECT_EQ(m.cpu.busErrorAddress, 0x80800000u);
    m.read32(0x80900000);
    EXPECT_EQ(m.cpu.busErrorAddress, 0x80800000u) << "the first miss is kept";
}

// The MiB request rounds up to 2, 4, 8 or 16 and caps at 16: 3 gives 4 and 40 gives 16. The stack
// top is 16 bytes below the end, e.g. 0x80400000 - 0x10 = 0x803FFFF0.
TEST(MemoryMap, RamSizes) {
    struct Case {
        unsigned request;
        u32 bytes;
        u32 stackTop;
    };
    for (const Case c : {Case{1, 2u << 20, 0x801FFFF0}, Case{2, 2u << 20, 0x801FFFF0}, Case{3, 4u << 20, 0x803FFFF0},
                         Case{5, 8u << 20, 0x807FFFF0}, Case{8, 8u << 20, 0x807FFFF0},
                         Case{9, 16u << 20, 0x80FFFFF0}, Case{40, 16u << 20, 0x80FFFFF0}}) {
        psx::Platform m;
        m.write32(0x100, 0x5A5A5A5A);
        m.setRamSize(c.request);
        EXPECT_EQ(m.ramSize(), c.bytes) << c.request;
        EXPECT_EQ(m.bigRamStackTop, c.stackTop) << c.request;
        EXPECT_EQ(m.read32(0x100), 0x5A5A5A5Au) << "contents survive a resize";
    }
    psx::Platform big;
    big.setRamSize(16);
    big.write32(0x80FFFFFC, 7);
    EXPECT_EQ(big.read32(0x80FFFFFC), 7u);
    EXPECT_FALSE(big.cpu.busError);
    big.read32(0x81000000);
    EXPECT_TRUE(big.cpu.busError);

    psx::Platform four;
    four.setRamSize(4);
    four.write32(0x80000010, 1);
    // 0x80400010 is 4 MiB above 0x80000010 and reads the same word.
    EXPECT_EQ(four.read32(0x80400010), 1u) << "4 MiB repeats twice in the 8 MiB window";
}

TEST(MemoryMap, ScratchpadEdges) {
    psx::Platform m;
    // The last scratchpad word is at 0x1F800FFC. Its top byte, 0x01, is also readable through the
    // 0x9F800000 segment.
    m.write32(0x1F800FFC, 0x01020304);
    EXPECT_EQ(m.read32(0x1F800FFC), 0x01020304u);
    EXPECT_EQ(m.cpu.read8(0x9F800FFF), 0x01u);
    EXPECT_FALSE(m.cpu.busError);
    EXPECT_EQ(m.read32(0x1F800FFE), 0u);
    EXPECT_TRUE(m.cpu.busError) << "a word running past the scratchpad";
}

TEST(MemoryMap, UnalignedWordAtEndOfRamIsABusError) {
    psx::Platform m;
    // A word starting two bytes before the end of 2 MiB RAM is refused, and hostPointer gives no
    // pointer for that span either.
    EXPECT_EQ(m.read32(0x801FFFFE), 0u);
    EXPECT_TRUE(m.cpu.busError);
    EXPECT_EQ(m.cpu.hostPointer(0x801FFFFE, 4), nullptr);
    EXPECT_NE(m.cpu.hostPointer(0x801FFFFC, 4), nullptr);
}

TEST(MemoryMap, IsolatedCacheDropsEveryStore) {
    psx::Platform m;
    m.write32(0x1000, 1);
    // SR bit 16 isolates the cache. Stores to RAM, the scratchpad, I/O and even an unmapped
    // address are dropped, with no bus error.
    m.cpu.cop0[12] |= 1u << 16;
    m.write32(0x1000, 2);
    m.cpu.write8(0x1001, 0xFF);
    m.cpu.write16(0x1F800000, 0xFFFF);
    m.write32(0x1F801074, 0x7FF);
    m.write32(0x80900000, 5);
    EXPECT_FALSE(m.cpu.busError);
    m.cpu.cop0[12] &= ~(1u << 16);
    EXPECT_EQ(m.read32(0x1000), 1u);
    EXPECT_EQ(m.cpu.read16(0x1F800000), 0u);
    // The dropped I/O store never set the interrupt mask.
    EXPECT_EQ(m.irqMask, 0u);
}

TEST(MemoryMap, IoWindowDispatch) {
    psx::Platform m;
    // SPU: byte writes ignored, a word read joins two halfwords.
    m.cpu.write8(0x1F801C00, 0xAB);
    EXPECT_EQ(m.cpu.read16(0x1F801C00), 0u);
    m.write32(0x1F801C00, 0x22221111);
    EXPECT_EQ(m.cpu.read16(0x1F801C02), 0x2222u);
    m.cpu.write16(0x1F801C02, 0x3333);
    EXPECT_EQ(m.read32(0x1F801C00), 0x33331111u);

    // Interrupt controller: acknowledge by writing zeros, mask keeps 11 bits.
    m.raiseIrq(psx::IrqLine::kVblank);
    m.raiseIrq(psx::IrqLine::kCdRom);
    // Writing to the status keeps only bits that are 1 in the value. Vblank is bit 0, so ~1 clears
    // it and leaves the CD-ROM bit, bit 2.
    m.write32(0x1F801070, 0xFFFFFFFE);
    EXPECT_EQ(m.irqStatus, 0x4u);
    m.write32(0x1F801074, 0xFFFFFFFF);
    EXPECT_EQ(m.read32(0x1F801074), 0x7FFu);
    m.cpu.write8(0x1F801070, 0);
    EXPECT_EQ(m.irqStatus, 0u);

    // Unknown registers read 0 and take writes silently; every write is counted.
    m.write32(0x1F802000, 5);
    EXPECT_EQ(m.read32(0x1F802000), 0u);
    EXPECT_FALSE(m.cpu.busError);
    // Writes are counted per address, whatever their width: 0x1F801070 took a word and a byte.
    EXPECT_EQ(m.ioWriteCounts[0x1F801074], 1u);
    EXPECT_EQ(m.ioWriteCounts[0x1F801070], 2u);
}

TEST(MemoryMap, BiosJumpTablesAtConstruction) {
    psx::Platform m;
    // Table words from 0x200 hold 0x80001000 plus the same offset, checked at both ends (0x2FC
    // gives 0x800010FC).
    EXPECT_EQ(m.read32(0x200), 0x80001000u);
    EXPECT_EQ(m.read32(0x2FC), 0x800010FCu);
    EXPECT_EQ(m.read32(0x874), 0x80001A00u) << "the C table runs over the B table";
    EXPECT_EQ(m.read32(0x874 + 4 * 128), 0x80001600u);
    EXPECT_EQ(m.read32(0x674), 0x80001800u);
}

}  // namespace
