// ADPCM decoding, loop flags, ENDX and the IRQ at an address; values worked out by hand.
#include <gtest/gtest.h>

#include <vector>

#include "tests/spu/spu_fixture.h"

namespace {

using namespace sputest;

// Byte address in sound RAM where each test lays its blocks; registers hold addresses in 8-byte
// units, so it reads back as 0x200.
constexpr u32 kStart = 0x1000;

// The 28 decoded samples of the voice's current block.
std::vector<i32> blockSamples(const Spu& spu, u32 voice) {
    // Slots 3 to 30 hold the block being played; slots 0 to 2 keep the last three samples of the
    // block before, as history for the filters.
    std::vector<i32> values;
    for (u32 k = 3; k < 31; ++k) values.push_back(spu.voices[voice].samples[k]);
    return values;
}

struct DecodeCase {
    const char* name;
    u8 shift;
    u8 filter;
    std::vector<u8> nibbles;
    std::vector<i32> expected;  // the first samples of the block
};

TEST(SpuAdpcm, KnownBlocksDecodeExactly) {
    const DecodeCase cases[] = {
        {"shift 12 gives the signed nibble", 12, 0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
         {0, 1, 2, 3, 4, 5, 6, 7, -8, -7, -6, -5, -4, -3, -2, -1}},
        {"shift 0", 0, 0, {7, 8, 1, 15}, {28672, -32768, 4096, -4096}},
        {"shift 4 is arithmetic", 4, 0, {7, 9, 15}, {1792, -1792, -256}},
        {"shift 9", 9, 0, {7, 15}, {56, -8}},
        {"shift 13 as 9", 13, 0, {7, 15}, {56, -8}},
        {"shift 14 as 9", 14, 0, {7, 15}, {56, -8}},
        {"shift 15 as 9", 15, 0, {7, 15}, {56, -8}},
        {"filter 1", 0, 1, {7, 0, 0, 0}, {28672, 26880, 25200, 23625}},
        {"filter 1 rounds down below zero", 8, 1, {12, 0, 0}, {-64, -60, -56}},
        {"filter 2", 8, 2, {4, 0, 0, 0}, {64, 115, 155, 185}},
        {"filter 3", 8, 3, {4, 0, 0, 0}, {64, 98, 95, 61}},
        {"filter 4", 8, 4, {4, 0, 0, 0}, {64, 122, 173, 215}},
        {"filter 5 as 4", 8, 5, {4, 0, 0, 0}, {64, 122, 173, 215}},
        {"filter 7 as 4", 8, 7, {4, 0, 0, 0}, {64, 122, 173, 215}},
        {"clamped high, history keeps the clamped value", 0, 1, {7, 7, 0}, {28672, 32767, 30719}},
        {"clamped low", 0, 1, {8, 8, 0}, {-32768, -32768, -30720}},
    };
    for (const DecodeCase& c : cases) {
        Spu spu;
        load(spu, kStart, {adpcmBlock(c.shift, c.filter, 0, c.nibbles)});
        startVoice(spu, 0, kStart, 0x1000);
        const std::vector<i32> all = blockSamples(spu, 0);
        // Only the prefix that a case lists is compared; the rest of the 28 samples are ignored.
        const std::vector<i32> first(all.begin(), all.begin() + static_cast<long>(c.expected.size()));
        // Worked case "filter 1": nibble 7 at shift 0 gives 7 << 12 = 28672, then each zero nibble
        // adds 60/64 of the previous sample: 28672 * 60 / 64 = 26880, then 25200. In "clamped
        // high", 28672 + 26880 overflows and is clamped to 32767, and the next sample is 32767 *
        // 60 / 64 = 30719, so the history keeps the clamped value.
        EXPECT_EQ(first, c.expected) << c.name;
    }
}

TEST(SpuAdpcm, LowNibbleFirstAndHistoryCarriesIntoNextBlock) {
    Spu spu;
    // Block 1: samples 25, 26, 27 = 3, 1, 2 (x 4096). Block 2: filter 2, all nibbles zero.
    std::vector<u8> nibbles(28, 0);
    nibbles[25] = 3;
    nibbles[26] = 1;
    nibbles[27] = 2;
    // The header takes two bytes, then each byte holds two samples, so samples 26 and 27 share
    // byte 2 + 26 / 2 = 15.
    const Block first = adpcmBlock(0, 0, 0, nibbles);
    EXPECT_EQ(first[15], 0x21);  // sample 26 in the low nibble, sample 27 in the high one
    load(spu, kStart, {first, adpcmBlock(0, 2, 0, {})});
    startVoice(spu, 0, kStart, 0x1000);
    // Shift 0 turns nibble 1 into 1 << 12 = 4096 and nibble 2 into 8192.
    EXPECT_EQ(spu.voices[0].samples[3 + 26], 4096);
    EXPECT_EQ(spu.voices[0].samples[3 + 27], 8192);

    spu.generate(28);  // uses up block 1 at one sample per output pair
    const psx::SpuVoice& voice = spu.voices[0];
    EXPECT_EQ(voice.blockAddress, kStart + 16);
    EXPECT_EQ(voice.samples[0], 12288);
    EXPECT_EQ(voice.samples[1], 4096);
    EXPECT_EQ(voice.samples[2], 8192);
    // (115 * h1 - 52 * h2 + 32) >> 6 from h1 = 8192, h2 = 4096 onward.
    EXPECT_EQ(voice.samples[3], 11392);
    EXPECT_EQ(voice.samples[4], 13814);
    EXPECT_EQ(voice.samples[5], 15566);
}

TEST(SpuAdpcm, LoopStartSetsRepeatAddressAndReplacesAGuestWrite) {
    Spu spu;
    load(spu, kStart, {adpcmBlock(0, 0, kLoopStart, {}), adpcmBlock(0, 0, 0, {}), adpcmBlock(0, 0, kLoopStart, {})});
    startVoice(spu, 0, kStart, 0x1000);
    // Voice 0's repeat-address register, in 8-byte units, takes the first block's address because
    // that block carries the loop-start flag.
    EXPECT_EQ(spu.readRegister(0x0E), kStart / 8);
    EXPECT_EQ(spu.voices[0].repeatMark, 1);

    voiceWrite(spu, 0, 0xE, 0x300);
    spu.generate(28);  // second block: no loop start, the guest's address stays
    EXPECT_EQ(spu.readRegister(0x0E), 0x300);
    spu.generate(28);  // third block: loop start replaces it
    // (0x1000 + 32) / 8 = 0x204, the third block's address.
    EXPECT_EQ(spu.readRegister(0x0E), (kStart + 32) / 8);
    EXPECT_EQ(spu.voices[0].repeatMark, 1);
}

TEST(SpuAdpcm, KeyOnTakesStartAddressAndClearsState) {
    Spu spu;
    load(spu, kStart, {flatBlock(0, 1, kEnd | kRepeat)});
    voiceWrite(spu, 0, 0xE, 0x777);
    EXPECT_EQ(spu.voices[0].repeatMark, 1);
    // Key on must override the guest's 0x777 with the start address and reset repeatMark, even
    // though the guest write had set it.
    startVoice(spu, 0, kStart, 0x1234);
    const psx::SpuVoice& voice = spu.voices[0];
    EXPECT_EQ(voice.phase, SpuPhase::kAttack);
    EXPECT_EQ(voice.repeatAddress, kStart / 8);
    EXPECT_EQ(voice.repeatMark, 0);
    EXPECT_EQ(voice.blockAddress, kStart);
    EXPECT_EQ(voice.samples[2], 0);  // previous block's samples cleared
    EXPECT_EQ(voice.samples[3], 4096);
}

struct EndCase {
    const char* name;
    u8 thirdFlags;
    bool stillPlaying;
    u32 blockAfter;
    i32 firstSampleAfter;
};

TEST(SpuAdpcm, LeavingAnEndBlockSetsEndxAndRepeatsOrStops) {
    // Blocks of 1, 2, 3, 4 (x 4096); the second is a loop start, the third ends or not.
    const EndCase cases[] = {
        {"end and repeat: back to the repeat address", kEnd | kRepeat, true, kStart + 16, 2 * 4096},
        {"end without repeat: silent at once", kEnd, false, kStart + 32, 0},
        {"no end flag: next block", 0, true, kStart + 48, 4 * 4096},
    };
    for (const EndCase& c : cases) {
        Spu spu;
        load(spu, kStart,
             {flatBlock(0, 1, 0), flatBlock(0, 2, kLoopStart), flatBlock(0, 3, c.thirdFlags), flatBlock(0, 4, 0)});
        // Voices 0 and 17 are both started so that both halves of ENDX are checked, at 0x19C and
        // at 0x19E.
        for (u32 voice : {0u, 17u}) startVoice(spu, voice, kStart, 0x1000);
        // 83 outputs use up blocks 1 and 2 and all but the last sample of block 3, so ENDX must
        // still be clear; the next output leaves block 3.
        spu.generate(28 * 2 + 27);
        EXPECT_EQ(spu.readRegister(0x19C), 0) << c.name;
        EXPECT_EQ(spu.endx, 0u) << c.name;
        spu.generate(1);
        const bool ended = c.thirdFlags & kEnd;
        EXPECT_EQ(spu.readRegister(0x19C), ended ? 1 : 0) << c.name;
        // Voice 17 is bit 1 of the upper half, so the register reads 2.
        EXPECT_EQ(spu.readRegister(0x19E), ended ? 2 : 0) << c.name;  // voice 17
        EXPECT_EQ(spu.voices[0].phase != SpuPhase::kOff, c.stillPlaying) << c.name;
        EXPECT_EQ(spu.voices[0].blockAddress, c.blockAfter) << c.name;
        if (c.stillPlaying) {
            EXPECT_EQ(spu.voices[0].samples[3], c.firstSampleAfter) << c.name;
        } else {
            EXPECT_EQ(spu.readRegister(0x0C), 0) << c.name;
        }

        // Only bit 0 is cleared, so bit 17 stays set in the cases with an end flag.
        startVoice(spu, 0, kStart, 0x1000);  // key on clears the voice's ENDX bit only
        EXPECT_EQ(spu.endx, ended ? 1u << 17 : 0u) << c.name;
    }
}

struct IrqCase {
    const char* name;
    u16 control;
    u32 irqAddress;  // bytes
    u32 blockAddress;
    bool raised;
};

TEST(SpuIrq, DecodingTheBlockAtTheIrqAddressRaisesTheFlag) {
    // The flag rises when the IRQ address lies in the 16 bytes of the decoded block: 0x2008 is
    // inside the block at 0x2000, while 0x2010 and 0x1FF8 are not.
    const IrqCase cases[] = {
        {"block at the address", 0x0040, 0x2000, 0x2000, true},
        {"address inside the block", 0x0040, 0x2008, 0x2000, true},
        {"next block", 0x0040, 0x2010, 0x2000, false},
        {"block before", 0x0040, 0x1FF8, 0x2000, false},
        {"bit 6 clear", 0x0000, 0x2000, 0x2000, false},
        {"other bits only", 0xFFBF, 0x2000, 0x2000, false},
    };
    for (const IrqCase& c : cases) {
        Spu spu;
        spu.writeRegister(0x1AA, c.control);
        spu.writeRegister(0x1A4, static_cast<u16>(c.irqAddress / 8));
        startVoice(spu, 0, c.blockAddress, 0x1000);
        EXPECT_EQ(spu.irqFlag(), c.raised) << c.name;
        EXPECT_EQ((spu.readRegister(0x1AE) & 0x40) != 0, c.raised) << c.name;
        // The status register's low six bits mirror the control's, so 0xFFBF reads back as 0x3F
        // without the flag.
        EXPECT_EQ(spu.readRegister(0x1AE) & 0x3F, c.control & 0x3F) << c.name;
    }
}

TEST(SpuIrq, RisesWhenPlayReachesTheBlockAndStaysUntilControlBit6Clears) {
    Spu spu;
    spu.writeRegister(0x1AA, 0x0040);
    spu.writeRegister(0x1A4, (kStart + 32) / 8);
    // At pitch 0x1000 each block lasts 28 outputs, so the block at kStart + 32 is decoded on
    // output 56: not after 55, but after the next one.
    startVoice(spu, 0, kStart, 0x1000);  // zeroed RAM: blocks follow one another
    spu.generate(55);
    EXPECT_FALSE(spu.irqFlag());
    spu.generate(1);
    EXPECT_TRUE(spu.irqFlag());

    spu.writeRegister(0x1AA, 0xC040);  // bit 6 still set: stays
    spu.generate(28 * 20);
    EXPECT_TRUE(spu.irqFlag());
    spu.writeRegister(0x1AA, 0xC000);
    EXPECT_FALSE(spu.irqFlag());
    // 0xC000 has none of the low six bits set, so the whole status reads zero.
    EXPECT_EQ(spu.readRegister(0x1AE), 0x00);
}

TEST(SpuIrq, TransfersNeverRaiseIt) {
    Spu spu;
    spu.writeRegister(0x1AA, 0x0040);
    spu.writeRegister(0x1A4, kStart / 8);
    // Loading 64 bytes from kStart - 16, writing 32 bytes through the data port at 0x1A8, and
    // reading back across the IRQ address all touch the block it points at.
    load(spu, kStart - 16, std::vector<u8>(64, 0x11));
    spu.writeRegister(0x1A6, kStart / 8);
    for (int k = 0; k < 16; ++k) spu.writeRegister(0x1A8, 0x2222);
    std::vector<u8> back(64);
    spu.writeRegister(0x1A6, (kStart - 16) / 8);
    spu.readTransfer(back.data(), 64);
    EXPECT_FALSE(spu.irqFlag());
}

}  // namespace
