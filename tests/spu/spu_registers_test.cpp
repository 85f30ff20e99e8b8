// Register window, FIFO and DMA transfers, and addresses at the end of sound RAM.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "tests/spu/spu_fixture.h"

namespace {

using namespace sputest;

// One register write followed by one read; the read offset can differ from the write offset. For
// example, a voice's volume write shows up at 0x200 + voice * 4 (voice 23: 0x25C, and 0x25E for
// the right side). mBASE's byte address, 0xFFFF * 8 = 0x7FFF8, is split across 0x3E0 (0xFFF8) and
// 0x3E2 (0x0007).
struct RegisterCase {
    const char* name;
    u32 writeOffset;
    u16 value;
    u32 readOffset;
    u16 expected;
};

// Offsets are reduced to the register window before decoding: 0x1F801DA6 & 0x3FF = 0x1A6 and
// 0x1F801FFE & 0x3FF = 0x3FE. SPUSTAT mirrors only the low six bits of SPUCNT, so 0xC0BF reads
// back as 0x3F.
TEST(SpuRegisters, WritesAndReadsThroughTheWindow) {
    const RegisterCase cases[] = {
        {"voice pitch", 5 * 16 + 0x4, 0x1234, 5 * 16 + 0x4, 0x1234},
        {"voice ADSR2", 23 * 16 + 0xA, 0xBEEF, 23 * 16 + 0xA, 0xBEEF},
        {"voice repeat address", 3 * 16 + 0xE, 0x0456, 3 * 16 + 0xE, 0x0456},
        {"envelope level is not writable", 2 * 16 + 0xC, 0x7777, 2 * 16 + 0xC, 0},
        {"current volume left of voice 23", 23 * 16 + 0x0, 0x1111, 0x25C, 0x1111},
        {"current volume right of voice 23", 23 * 16 + 0x2, 0x2222, 0x25E, 0x2222},
        {"current volume right of voice 0", 0x2, 0x3333, 0x202, 0x3333},
        {"current main volume reads 0", 0x1B8, 0x4444, 0x1B8, 0},
        {"current main volume right reads 0", 0x1BA, 0x4444, 0x1BA, 0},
        {"transfer address", 0x1A6, 0x1234, 0x1A6, 0x1234},
        {"IRQ address from the shadow", 0x1A4, 0x0ABC, 0x1A4, 0x0ABC},
        {"ENDX write changes nothing", 0x19C, 0xFFFF, 0x19C, 0},
        {"SPUSTAT write changes nothing", 0x1AE, 0xFFFF, 0x1AE, 0},
        {"SPUSTAT shows SPUCNT low bits", 0x1AA, 0xC0BF, 0x1AE, 0x3F},
        {"SPUCNT", 0x1AA, 0xC0BF, 0x1AA, 0xC0BF},
        {"mBASE low slot", 0x1A2, 0xFFFF, 0x3E0, 0xFFF8},
        {"mBASE high slot", 0x1A2, 0xFFFF, 0x3E2, 0x0007},
        {"mBASE itself", 0x1A2, 0xFFFF, 0x1A2, 0xFFFF},
        {"reverb parameter", 0x1C6, 0x8000, 0x1C6, 0x8000},
        {"reverb state slot", 0x3E4, 0x0001, 0x3E4, 0x0001},
        {"key on register", 0x188, 0x0000, 0x188, 0x0000},
        {"offset is masked to the window", 0x1F801DA6, 0x0042, 0x1A6, 0x0042},
        {"unused slot", 0x3FE, 0x5A5A, 0x1F801FFE, 0x5A5A},
    };
    // Each case builds a fresh Spu, so a write from one case cannot change what a later case
    // reads.
    for (const RegisterCase& c : cases) {
        Spu spu;
        spu.writeRegister(c.writeOffset, c.value);
        EXPECT_EQ(spu.readRegister(c.readOffset), c.expected) << c.name;
    }
}

// Register values are in 8-byte units. 0x0ABC becomes 0x55E0 and 0xFFFF becomes 0x7FFF8. A voice's
// start register 0x0200 reaches blockAddress as 0x1000 only when the voice is keyed on, which is
// why bit 4 of 0x188 is written.
TEST(SpuRegisters, AddressRegistersCountIn8ByteUnits) {
    Spu spu;
    spu.writeRegister(0x1A4, 0x0ABC);
    spu.writeRegister(0x1A6, 0xFFFF);
    EXPECT_EQ(spu.irqAddress, 0x0ABCu * 8);
    EXPECT_EQ(spu.transferAddress, 0x7FFF8u);
    voiceWrite(spu, 4, 0x6, 0x0200);
    spu.writeRegister(0x188, 1 << 4);
    EXPECT_EQ(spu.voices[4].blockAddress, 0x1000u);
}

// Bit n of 0x18A and 0x18E acts on voice 16 + n. Writing 0x18E = 0x0002 releases voice 17 only.
// Writing 0x18A = 0xFF00 names voices 24-31, which do not exist, so voice 17 is left in release.
TEST(SpuRegisters, KeyOnAndOffHighHalvesReachVoices16To23) {
    Spu spu;
    spu.writeRegister(0x18A, 0x00FF);  // voices 16-23; bits above 23 do not exist
    for (u32 n = 0; n < psx::kSpuVoiceCount; ++n) {
        EXPECT_EQ(spu.voices[n].phase, n >= 16 ? SpuPhase::kAttack : SpuPhase::kOff) << n;
    }
    spu.writeRegister(0x18E, 0x0002);
    EXPECT_EQ(spu.voices[17].phase, SpuPhase::kRelease);
    EXPECT_EQ(spu.voices[16].phase, SpuPhase::kAttack);
    spu.writeRegister(0x18A, 0xFF00);  // nothing: bits 24-31
    EXPECT_EQ(spu.voices[17].phase, SpuPhase::kRelease);
}

// A transfer moves transferAddress forward by the byte count, even when that count is not a
// multiple of 8. Reading 0x1A6 then gives the address divided by 8 and truncated: 0x864 / 8 =
// 0x10C. A zero-length write moves nothing and leaves the address unchanged.
TEST(SpuTransfer, DmaInAndOutAdvanceTheAddress) {
    Spu spu;
    std::vector<u8> data(100);
    for (u32 k = 0; k < data.size(); ++k) data[k] = static_cast<u8>(k * 7 + 3);
    spu.writeRegister(0x1A6, 0x0100);
    spu.writeTransfer(data.data(), 100);
    EXPECT_EQ(spu.transferAddress, 0x800u + 100);
    EXPECT_EQ(spu.soundRam[0x800], 3);
    EXPECT_EQ(spu.soundRam[0x800 + 99], static_cast<u8>(99 * 7 + 3));
    EXPECT_EQ(spu.soundRam[0x800 + 100], 0);

    std::vector<u8> back(100);
    spu.writeRegister(0x1A6, 0x0100);
    spu.readTransfer(back.data(), 100);
    EXPECT_EQ(back, data);
    EXPECT_EQ(spu.readRegister(0x1A6), (0x800 + 100) / 8);

    spu.writeTransfer(data.data(), 0);
    EXPECT_EQ(spu.transferAddress, 0x800u + 100);
}

// Starting at 0x7FFF8, the 32 bytes go 8 to the end of RAM and 24 to the start, leaving the
// address at 24. A write longer than RAM writes the first 16 bytes twice, so the final 0x22 bytes
// are what remain there.
TEST(SpuTransfer, AddressesWrapAtTheEndOfSoundRam) {
    Spu spu;
    std::vector<u8> data(32);
    for (u32 k = 0; k < data.size(); ++k) data[k] = static_cast<u8>(0x80 + k);
    spu.writeRegister(0x1A6, 0xFFFF);  // 0x7FFF8: 8 bytes before the end
    spu.writeTransfer(data.data(), 32);
    EXPECT_EQ(spu.soundRam[0x7FFF8], 0x80);
    EXPECT_EQ(spu.soundRam[0x7FFFF], 0x87);
    EXPECT_EQ(spu.soundRam[0], 0x88);
    EXPECT_EQ(spu.soundRam[23], 0x9F);
    EXPECT_EQ(spu.transferAddress, 24u);

    std::vector<u8> back(32);
    spu.writeRegister(0x1A6, 0xFFFF);
    spu.readTransfer(back.data(), 32);
    EXPECT_EQ(back, data);

    // More than the whole RAM: the later bytes win, the address goes round.
    std::vector<u8> big(psx::kSoundRamSize + 16, 0x11);
    std::fill(big.end() - 16, big.end(), 0x22);
    spu.writeRegister(0x1A6, 0);
    spu.writeTransfer(big.data(), static_cast<u32>(big.size()));
    EXPECT_EQ(spu.soundRam[15], 0x22);
    EXPECT_EQ(spu.soundRam[16], 0x11);
    EXPECT_EQ(spu.transferAddress, 16u);
}

// A FIFO write stores its 16-bit value low byte first and moves the address forward by 2.
TEST(SpuTransfer, FifoStoresLittleEndianAndSkipsTheLastByte) {
    Spu spu;
    spu.writeRegister(0x1A6, 0x0020);
    spu.writeRegister(0x1A8, 0xBEEF);
    spu.writeRegister(0x1A8, 0x1234);
    EXPECT_EQ(spu.soundRam[0x100], 0xEF);
    EXPECT_EQ(spu.soundRam[0x101], 0xBE);
    EXPECT_EQ(spu.soundRam[0x102], 0x34);
    EXPECT_EQ(spu.soundRam[0x103], 0x12);
    EXPECT_EQ(spu.transferAddress, 0x104u);

    // The last two bytes take a FIFO write; the last byte alone takes none but still advances.
    const u8 seven[7] = {1, 2, 3, 4, 5, 6, 7};
    // Six bytes from 0x7FFF8 stop at 0x7FFFE, so the FIFO word fills the last two bytes and the
    // address wraps to 0.
    spu.writeRegister(0x1A6, 0xFFFF);
    spu.writeTransfer(seven, 6);
    spu.writeRegister(0x1A8, 0xA55A);
    EXPECT_EQ(spu.soundRam[0x7FFFE], 0x5A);
    EXPECT_EQ(spu.soundRam[0x7FFFF], 0xA5);
    EXPECT_EQ(spu.transferAddress, 0u);

    // Seven bytes stop at the odd address 0x7FFFF. The FIFO write then stores nothing: 0x7FFFF
    // keeps 0xA5 and byte 0 stays 0. The address still moves on by 2, wrapping to 1.
    spu.writeRegister(0x1A6, 0xFFFF);
    spu.writeTransfer(seven, 7);
    spu.writeRegister(0x1A8, 0xABCD);
    EXPECT_EQ(spu.soundRam[0x7FFFE], 7);
    EXPECT_EQ(spu.soundRam[0x7FFFF], 0xA5);
    EXPECT_EQ(spu.soundRam[0], 0);
    EXPECT_EQ(spu.transferAddress, 1u);
}

// Decoding a block that starts at 0x7FFF8 wraps to RAM address 0. Header bytes 0, 0 mean shift 0
// and filter 0, so nibble 1 decodes to 4096 and nibble 2 to 8192. The 6 bytes at the end give 12
// samples and the 8 bytes at the start give 16. Key-on decodes the block at once; its samples sit
// from index 3 of the buffer.
TEST(SpuBadValues, VoiceAtTheEndOfSoundRamReadsAcrossTheWrap) {
    Spu spu;
    // Block at 0x7FFF8: header and 6 sample bytes at the end, 8 sample bytes at the start.
    std::vector<u8> block = {0x00, 0x00, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11,
                             0x22, 0x22, 0x22, 0x22, 0x22, 0x22, 0x22, 0x22};
    load(spu, 0x7FFF8, block);
    startVoice(spu, 0, 0x7FFF8, 0xFFFF);
    for (u32 k = 0; k < 12; ++k) EXPECT_EQ(spu.voices[0].samples[3 + k], 4096) << k;
    for (u32 k = 12; k < 28; ++k) EXPECT_EQ(spu.voices[0].samples[3 + k], 8192) << k;

    // Pitch 0xFFFF plays at 0x3FFF: after n pairs, floor(n * 0x3FFF / 0x1C000) blocks are used up.
    for (u32 n : {1u, 6u, 7u, 1000u}) {
        // The fresh Spu copies the sound RAM so it starts from the same wrapped block. Each block
        // is 0x1C000 position units (28 * 0x1000). After 7 pairs, 7 * 0x3FFF = 0x1BFF9 is still
        // inside the first block. After 1000 pairs, 142 blocks have been used up, and the block
        // address is taken modulo the RAM size.
        Spu other;
        other.soundRam = spu.soundRam;
        startVoice(other, 0, 0x7FFF8, 0xFFFF);
        other.generate(n);
        const u32 blocks = n * 0x3FFF / 0x1C000;
        EXPECT_EQ(other.voices[0].blockAddress, (0x7FFF8 + 16 * blocks) % psx::kSoundRamSize) << n;
        EXPECT_EQ(other.voices[0].position, n * 0x3FFF % 0x1C000) << n;
    }
}

// The first phase, SpuPhase{-1}, lies outside the named phases. Only the pair count and the
// FIFO-written transfer address are checked. The remaining transfers and register reads pass as
// long as they return.
TEST(SpuBadValues, RecordsOfAnyContentStayInsideTheirBuffersAndRam) {
    // Voice records restored from a damaged state: every byte 0xFF, or playing phases with
    // extreme positions, levels and counters.
    for (SpuPhase phase : {SpuPhase{-1}, SpuPhase::kAttack, SpuPhase::kDecay, SpuPhase::kSustain, SpuPhase::kRelease}) {
        Spu spu;
        Recording out;
        record(spu, out);
        for (psx::SpuVoice& voice : spu.voices) {
            std::memset(static_cast<void*>(&voice), 0xFF, sizeof voice);
            voice.phase = phase;
        }
        spu.voices[1].envelopeLevel = 0x7FFFFFFF;
        spu.voices[2].envelopeCounter = 0x7FFFFFFF;
        spu.voices[3].position = 0x1C000;
        spu.shadow.fill(0xFFFF);
        spu.transferAddress = 0xFFFFFFFF;
        spu.irqAddress = 0xFFFFFFFF;
        spu.generate(3000);
        EXPECT_EQ(out.pairs.size(), 3000u);
        spu.writeRegister(0x1A8, 0x1234);
        EXPECT_LT(spu.transferAddress, psx::kSoundRamSize);
        u8 bytes[16] = {};
        spu.transferAddress = 0xFFFFFFFF;
        spu.writeTransfer(bytes, 16);
        spu.readTransfer(bytes, 16);
        for (u32 offset = 0; offset < 0x400; offset += 2) spu.readRegister(offset);
    }
}

// Writing 0x7FFF to every reverb parameter gives large offsets. With the base at 0x7FFF8, those
// offsets must still land in the last 8 bytes. Everything below the base is compared before and
// after, and the current address must stay within [0x7FFF8, RAM size).
TEST(SpuBadValues, ReverbWorkAreaAtTheEndStaysInside) {
    Spu spu;
    load(spu, 0x1000, {flatBlock(0, 7, kLoopForever)});
    startVoice(spu, 0, 0x1000, 0x1000);
    spu.writeRegister(0x198, 1);
    for (u32 offset = 0x1C0; offset < 0x200; offset += 2) spu.writeRegister(offset, 0x7FFF);
    spu.writeRegister(0x184, 0x7FFF);
    spu.writeRegister(0x186, 0x7FFF);
    spu.writeRegister(0x1A2, 0xFFFF);  // base 0x7FFF8: an 8-byte work area
    openOutput(spu, 0xC080);
    const std::vector<u8> before(spu.soundRam.begin(), spu.soundRam.begin() + 0x7FFF8);
    spu.generate(2000);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), spu.soundRam.begin()));
    EXPECT_NE(spu.soundRam[0x7FFF8] | spu.soundRam[0x7FFFA] | spu.soundRam[0x7FFFC] | spu.soundRam[0x7FFFE], 0);
    const u32 current = spu.readRegister(0x3E0) | spu.readRegister(0x3E2) << 16;
    EXPECT_GE(current, 0x7FFF8u);
    EXPECT_LT(current, psx::kSoundRamSize);

    // A current address left odd or outside the area by the guest starts again at the base.
    spu.writeRegister(0x3E0, 0x1235);
    spu.writeRegister(0x3E2, 0x0009);
    spu.generate(2);
    EXPECT_EQ(spu.readRegister(0x3E0), 0xFFFA);
    EXPECT_EQ(spu.readRegister(0x3E2), 0x0007);
}

}  // namespace
