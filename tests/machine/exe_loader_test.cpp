// The PS-X EXE loader: header checks, text copy, registers, release choice.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "console/machine/platform.h"

namespace {

struct Header {
    u32 pc = 0x80010000;
    u32 gp = 0x12345678;
    u32 textAddress = 0x80010000;
    u32 textSize = 2048;
    u32 stackBase = 0;
    u32 stackSize = 0;
};

// Lays out a 2048-byte header followed by textBytes bytes of text. The header's textSize is
// written as given and is not tied to textBytes, so a test can claim more text than the image
// holds. The text bytes run fill, fill+1 and so on, truncated to u8, so the word read back shows
// which bytes landed and in what order.
std::vector<u8> makeExe(const Header& h, size_t textBytes, u8 fill = 0xA5) {
    std::vector<u8> image(2048 + textBytes, 0);
    std::memcpy(image.data(), "PS-X EXE", 8);
    // memcpy writes v in host byte order, and the read32 checks below expect little-endian words.
    auto put = [&](size_t at, u32 v) { std::memcpy(image.data() + at, &v, 4); };
    put(0x10, h.pc);
    put(0x14, h.gp);
    put(0x18, h.textAddress);
    put(0x1C, h.textSize);
    put(0x30, h.stackBase);
    put(0x34, h.stackSize);
    for (size_t i = 0; i < textBytes; ++i) image[2048 + i] = static_cast<u8>(fill + i);
    return image;
}

// Each refusal must leave the machine as it was: pc keeps its planted value and no text reaches
// RAM.
TEST(ExeLoader, RefusesBadImagesAndChangesNothing) {
    psx::Platform m;
    m.cpu.pc = 0x1234;
    std::vector<u8> shortImage = makeExe({}, 0);
    // One byte short of a full header.
    shortImage.resize(2047);
    std::vector<u8> badMagic = makeExe({}, 16);
    badMagic[3] = 'x';
    EXPECT_FALSE(m.loadExecutable(shortImage));
    EXPECT_FALSE(m.loadExecutable(badMagic));
    EXPECT_FALSE(m.loadExecutable({}));
    EXPECT_FALSE(m.loadExecutableFile("/nonexistent/file.exe"));
    EXPECT_EQ(m.cpu.pc, 0x1234u);
    EXPECT_EQ(m.read32(0x80010000), 0u);
}

TEST(ExeLoader, HeaderOnlyImageSetsRegisters) {
    psx::Platform m;
    m.cpu.busError = true;
    ASSERT_TRUE(m.loadExecutable(makeExe({}, 0)));
    EXPECT_EQ(m.cpu.pc, 0x80010000u);
    EXPECT_EQ(m.cpu.nextPc, 0x80010004u);
    EXPECT_EQ(m.cpu.gpr[28], 0x12345678u);
    EXPECT_EQ(m.cpu.gpr[29], 0x801FFFF0u);
    EXPECT_EQ(m.cpu.gpr[30], 0x801FFFF0u);
    EXPECT_FALSE(m.cpu.busError);
    EXPECT_EQ(m.read32(0x80010000), 0u);
}

TEST(ExeLoader, TextCopyIsClippedToImageAndRam) {
    psx::Platform m;
    Header h;
    // Only the 8 bytes present are copied: bytes 1..8 give 0x04030201 and 0x08070605, and the next
    // word stays 0.
    h.textSize = 0x10000;  // larger than the image holds
    ASSERT_TRUE(m.loadExecutable(makeExe(h, 8, 1)));
    EXPECT_EQ(m.read32(0x80010000), 0x04030201u);
    EXPECT_EQ(m.read32(0x80010004), 0x08070605u);
    EXPECT_EQ(m.read32(0x80010008), 0u);

    psx::Platform n;
    // The text starts 8 bytes before the end of 2 MiB RAM and textAddress+textSize overflows u32.
    // Of the 64 bytes, only 0x10..0x17 fit, so the last RAM word holds 0x17161514.
    Header hostile;
    hostile.textAddress = 0x801FFFF8;
    hostile.textSize = 0xFFFFFFFF;
    ASSERT_TRUE(n.loadExecutable(makeExe(hostile, 64, 0x10)));
    EXPECT_EQ(n.read32(0x801FFFFC), 0x17161514u);
    EXPECT_EQ(n.read32(0x80000000), 0u) << "nothing wraps to the start of RAM";
}

TEST(ExeLoader, StackFromHeaderOrBigRam) {
    psx::Platform m;
    Header h;
    h.stackBase = 0x80100000;
    h.stackSize = 0x100;
    ASSERT_TRUE(m.loadExecutable(makeExe(h, 4)));
    // With a header stack, sp is stackBase + stackSize = 0x80100100.
    EXPECT_EQ(m.cpu.gpr[29], 0x80100100u);

    psx::Platform big;
    big.setRamSize(4);
    // With 4 MiB RAM and the NTSC-U entry, sp and fp come from the 4 MiB stack top even though the
    // header still names a stack, and 0x8005F188 receives the RAM size 0x400000.
    h.pc = psx::kReleaseNtscU.entryPc;
    ASSERT_TRUE(big.loadExecutable(makeExe(h, 4)));
    EXPECT_EQ(big.cpu.gpr[29], 0x803FFFF0u);
    EXPECT_EQ(big.cpu.gpr[30], 0x803FFFF0u);
    EXPECT_EQ(big.read32(0x8005F188), 0x400000u);

    psx::Platform small;
    ASSERT_TRUE(small.loadExecutable(makeExe(h, 4)));
    EXPECT_EQ(small.read32(0x8005F188), 0u) << "not written with 2 MiB";
}

// The entry pc picks the release; a fresh machine with an unrecognised entry gets NTSC-U. The
// choice also sets the global currentRelease, the vblank period (also the first nextVblank), and
// the release's stubbed routines, each with value 0.
TEST(ExeLoader, ReleaseChosenByEntryAddress) {
    EXPECT_EQ(psx::currentRelease(), &psx::kReleaseNtscU);
    struct Case {
        u32 pc;
        const psx::GameRelease* expected;
        u64 period;
        std::vector<u32> stubs;
    };
    const std::vector<Case> cases = {
        {0x80049DC4, &psx::kReleasePal, 677376, {0x8004A55C, 0x8004A570, 0x8004A5FC}},
        {0x80049B2C, &psx::kReleaseNtscU, 564480, {0x8004A2C4, 0x8004A2D8, 0x8004A364}},
        {0x80010000, &psx::kReleaseNtscU, 564480, {0x8004A2C4, 0x8004A2D8, 0x8004A364}},
    };
    for (const Case& c : cases) {
        psx::Platform m;
        Header h;
        h.pc = c.pc;
        ASSERT_TRUE(m.loadExecutable(makeExe(h, 4)));
        EXPECT_EQ(m.release, c.expected);
        EXPECT_EQ(psx::currentRelease(), c.expected);
        EXPECT_EQ(m.vblankPeriod, c.period);
        EXPECT_EQ(m.nextVblank, c.period);
        std::vector<u32> stubs;
        for (const auto& [address, value] : m.stubbedFunctions) {
            stubs.push_back(address);
            EXPECT_EQ(value, 0u);
        }
        // Compared as a sequence, so the order of the stubbed addresses counts too.
        EXPECT_EQ(stubs, c.stubs);
    }
    // An unknown entry keeps whichever release was chosen before.
    psx::Platform m;
    Header pal;
    pal.pc = psx::kReleasePal.entryPc;
    ASSERT_TRUE(m.loadExecutable(makeExe(pal, 4)));
    Header other;
    ASSERT_TRUE(m.loadExecutable(makeExe(other, 4)));
    EXPECT_EQ(m.release, &psx::kReleasePal);
    // currentRelease is global, so it is put back for the tests that follow.
    psx::setCurrentRelease(&psx::kReleaseNtscU);
}

TEST(ExeLoader, ReleaseRecords) {
    EXPECT_EQ(psx::kReleaseNtscU.playerType, psx::kReleaseNtscU.playerPointer + 16);
    EXPECT_EQ(psx::kReleasePal.playerType, psx::kReleasePal.playerPointer + 16);
    EXPECT_STREQ(psx::kReleasePal.bootFile, "KBNE_735.08");
    EXPECT_STREQ(psx::kReleaseNtscU.dataFolder, "data");
    EXPECT_DOUBLE_EQ(psx::kReleaseNtscU.frameRate * 1001.0, 60000.0);
    // 33868800/60 = 564480 and 33868800/50 = 677376, the vblank periods expected in
    // ReleaseChosenByEntryAddress.
    EXPECT_EQ(psx::kReleaseNtscU.cyclesPerFrame, 33868800u / 60);
    EXPECT_EQ(psx::kReleasePal.cyclesPerFrame, 33868800u / 50);
}

}  // namespace
