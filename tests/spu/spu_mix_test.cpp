// Mixing into the sink: volumes, interpolation, pitch, tones, and the reverb.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "tests/spu/spu_fixture.h"

namespace {

using namespace sputest;

constexpr u32 kStart = 0x1000;

struct VolumeCase {
    const char* name;
    u16 voiceLeft, voiceRight, mainLeft, mainRight, control;
    i16 left, right;
};

TEST(SpuMix, ConstantVoiceReachesTheSinkScaledByItsVolumes) {
    // A looping block of 4096s at full envelope level: 4096 * 0x7FFF >> 15 = 4095, then
    // x voice volume >> 14, then x main volume >> 14.
    const VolumeCase cases[] = {
        {"about 1.0 everywhere", 0x3FFF, 0x3FFF, 0x3FFF, 0x3FFF, 0xC000, 4093, 4093},
        {"-1.0 and 0.5", 0x4000, 0x2000, 0x3FFF, 0x3FFF, 0xC000, -4095, 2046},
        {"swept: (0x7F << 8), and 0x7FFF is -1/16384", 0x807F, 0x7FFF, 0x3FFF, 0x3FFF, 0xC000, 8125, -1},
        {"main -1.0 and swept 0x40 << 8", 0x3FFF, 0x3FFF, 0x4000, 0x8040, 0xC000, -4094, 4094},
        {"muted", 0x3FFF, 0x3FFF, 0x3FFF, 0x3FFF, 0x8000, 0, 0},
        {"disabled", 0x3FFF, 0x3FFF, 0x3FFF, 0x3FFF, 0x4000, 0, 0},
    };
    for (const VolumeCase& c : cases) {
        Spu spu;
        Recording out;
        record(spu, out);
        load(spu, kStart, {flatBlock(0, 1, kLoopForever)});
        startVoice(spu, 0, kStart, 0x1000);
        holdFullLevel(spu, 0);
        voiceWrite(spu, 0, 0x0, c.voiceLeft);
        voiceWrite(spu, 0, 0x2, c.voiceRight);
        spu.writeRegister(0x180, c.mainLeft);
        spu.writeRegister(0x182, c.mainRight);
        spu.writeRegister(0x1AA, c.control);
        spu.generate(4);
        ASSERT_EQ(out.pairs.size(), 4u) << c.name;
        EXPECT_EQ(out.pairs[0], std::make_pair(i16{0}, i16{0})) << c.name;  // previous block's last sample
        for (u32 k = 1; k < 4; ++k) EXPECT_EQ(out.pairs[k], std::make_pair(c.left, c.right)) << c.name << " " << k;
        EXPECT_EQ(spu.sampleCount, 4u);
    }
}

TEST(SpuMix, VoicesAddUpAndTheOutputClamps) {
    Spu spu;
    Recording out;
    record(spu, out);
    load(spu, kStart, {flatBlock(0, 1, kLoopForever), flatBlock(0, 7, kLoopForever)});
    openOutput(spu);
    startVoice(spu, 0, kStart, 0x1000);
    startVoice(spu, 1, kStart, 0x1000);
    for (u32 voice : {0u, 1u}) holdFullLevel(spu, voice);
    spu.generate(2);
    EXPECT_EQ(out.pairs[1].first, (((4095 * 16383 >> 14) * 2) * 16383) >> 14);

    for (u32 voice = 2; voice < 6; ++voice) {
        startVoice(spu, voice, kStart + 16, 0x1000);  // 28672 each
        holdFullLevel(spu, voice);
    }
    spu.generate(2);
    EXPECT_EQ(out.pairs.back(), std::make_pair(i16{32767}, i16{32767}));
}

TEST(SpuMix, NoSinkStillCountsAndZeroCountDoesNothing) {
    Spu spu;
    spu.generate(0);
    EXPECT_EQ(spu.sampleCount, 0u);
    spu.generate(735);
    EXPECT_EQ(spu.sampleCount, 735u);
}

struct InterpolationCase {
    const char* name;
    u16 pitch;
    std::vector<double> values;  // Catmull-Rom between the buffered samples, by hand
};

TEST(SpuMix, InterpolationLagsOneSampleAndFollowsTheSpline) {
    // ADPCM samples 0, 4096, 0, 0, ...; the spline over (p0, p1, p2, p3) at t.
    const InterpolationCase cases[] = {
        {"pitch 0x1000", 0x1000, {0, 0, 4096, 0, 0}},
        {"pitch 0x800", 0x800, {0, -256, 0, 2304, 4096, 2304, 0, -256, 0}},
        {"pitch 0x400", 0x400, {0, -96, -256, -288, 0, 928, 2304, 3552, 4096}},
    };
    for (const InterpolationCase& c : cases) {
        Spu spu;
        Recording out;
        record(spu, out);
        openOutput(spu);
        load(spu, kStart, {adpcmBlock(0, 0, kLoopForever, {0, 1})});
        startVoice(spu, 0, kStart, c.pitch);
        holdFullLevel(spu, 0);
        spu.generate(static_cast<u32>(c.values.size()));
        std::vector<i32> expected;
        for (double value : c.values) expected.push_back(throughFullVolume(static_cast<i64>(value)));
        EXPECT_EQ(out.left(), expected) << c.name;
    }
}

TEST(SpuPitch, LimitsAndZero) {
    // Above 0x3FFF every pitch plays at 0x3FFF.
    std::vector<std::vector<i32>> outputs;
    for (u16 pitch : {0x3FFF, 0x4000, 0xFFFF}) {
        Spu spu;
        Recording out;
        record(spu, out);
        openOutput(spu);
        load(spu, kStart, {adpcmBlock(0, 0, 0, {1, 2, 3, 4, 5, 6, 7}), adpcmBlock(0, 0, kEnd, {7, 6, 5, 4, 3, 2, 1})});
        startVoice(spu, 0, kStart, pitch);
        spu.generate(20);
        outputs.push_back(out.left());
        EXPECT_EQ(spu.voices[0].phase, SpuPhase::kOff) << pitch;  // 56 samples at 4x speed: 14 pairs
    }
    EXPECT_EQ(outputs[1], outputs[0]);
    EXPECT_EQ(outputs[2], outputs[0]);

    // Pitch 0 holds the position; the envelope goes on.
    Spu spu;
    Recording out;
    record(spu, out);
    openOutput(spu);
    load(spu, kStart, {adpcmBlock(0, 0, kLoopForever, {1, 2, 3, 4, 5, 6, 7})});
    startVoice(spu, 0, kStart, 0x1000, 12 << 10);  // attack: +7 every 2 samples
    spu.generate(3);
    voiceWrite(spu, 0, 0x4, 0);
    const u32 position = spu.voices[0].position;
    const i32 level = spu.voices[0].envelopeLevel;
    spu.generate(2000);
    EXPECT_EQ(spu.voices[0].position, position);
    EXPECT_EQ(spu.voices[0].blockAddress, kStart);
    EXPECT_EQ(spu.voices[0].envelopeLevel, level + 7 * 1000);
    EXPECT_LT(out.pairs[10].first, out.pairs.back().first);
}

// Rising zero crossings of a signal.
std::vector<u32> risingCrossings(const std::vector<i32>& values) {
    std::vector<u32> at;
    for (u32 k = 1; k < values.size(); ++k) {
        if (values[k - 1] < 0 && values[k] >= 0) at.push_back(k);
    }
    return at;
}

TEST(SpuTone, LoopingSquareWaveHasItsPeriodForAWholeSecond) {
    // One looping block: 14 samples of +28672, 14 of -28672. Period = 28 * 0x1000 / pitch.
    std::vector<u8> square(14, 7);
    square.resize(28, 9);
    const struct {
        u16 pitch;
        u32 period;
    } cases[] = {{0x0400, 112}, {0x0800, 56}, {0x0E00, 32}, {0x1000, 28}};
    for (const auto& c : cases) {
        Spu spu;
        Recording out;
        record(spu, out);
        openOutput(spu);
        load(spu, kStart, {adpcmBlock(0, 0, kLoopForever, square)});
        startVoice(spu, 3, kStart, c.pitch);
        holdFullLevel(spu, 3);
        spu.generate(44100);
        const std::vector<i32> left = out.left();
        const std::vector<u32> rising = risingCrossings(left);
        ASSERT_GE(rising.size(), 2u) << c.pitch;
        for (u32 k = 1; k < rising.size(); ++k) ASSERT_EQ(rising[k] - rising[k - 1], c.period) << c.pitch << " " << k;
        EXPECT_GE(rising.size(), 44100 / c.period - 1) << c.pitch;
        EXPECT_GT(rising.back(), 44100 - c.period - 1) << c.pitch;
        const auto peak = [&](u32 from) { return *std::max_element(left.begin() + from, left.begin() + from + 200); };
        EXPECT_EQ(peak(44100 - 200), peak(1000)) << c.pitch;
        EXPECT_GE(peak(1000), throughFullVolume(28672)) << c.pitch;  // the spline overshoots the edges
    }
}

TEST(SpuTone, OneShotPlaysForItsLengthThenStops) {
    // Four blocks of 12288, the last with the end flag only: ceil(4 * 0x1C000 / pitch) pairs.
    const struct {
        u16 pitch;
        u32 length;
    } cases[] = {{0x1000, 112}, {0x0C00, 150}, {0x2000, 56}};
    for (const auto& c : cases) {
        Spu spu;
        Recording out;
        record(spu, out);
        openOutput(spu);
        load(spu, kStart, {flatBlock(0, 3, 0), flatBlock(0, 3, 0), flatBlock(0, 3, 0), flatBlock(0, 3, kEnd)});
        startVoice(spu, 0, kStart, c.pitch);
        holdFullLevel(spu, 0);
        spu.generate(c.length - 1);
        EXPECT_NE(spu.voices[0].phase, SpuPhase::kOff) << c.pitch;
        EXPECT_EQ(spu.endx, 0u) << c.pitch;
        spu.generate(100);
        EXPECT_EQ(spu.voices[0].phase, SpuPhase::kOff) << c.pitch;
        EXPECT_EQ(spu.endx, 1u) << c.pitch;
        const std::vector<i32> left = out.left();
        for (u32 k = 1; k < c.length; ++k) ASSERT_NE(left[k], 0) << c.pitch << " " << k;
        for (u32 k = c.length; k < left.size(); ++k) ASSERT_EQ(left[k], 0) << c.pitch << " " << k;
    }
}

// A reverb that only passes a value placed in the work area: comb 1 at full factor, no
// reflections (vIIR = 0), all-pass factors 0 with delay 0, output volume about 1.0.
void setUpPassThroughReverb(Spu& spu, u16 control) {
    spu.writeRegister(0x1A2, 0x1000);  // base 0x8000
    spu.writeRegister(0x1C6, 0x7FFF);  // vCOMB1
    spu.writeRegister(0x1D8, 0x0020);  // mLCOMB1: 0x100
    const u16 targets[] = {0x40, 0x48, 0x50, 0x58, 0x60, 0x68, 0x70, 0x78};  // mLSAME .. mRDIFF, mLAPF1 .. mRAPF2
    const u32 slots[] = {0x1D4, 0x1D6, 0x1E4, 0x1E6, 0x1F4, 0x1F6, 0x1F8, 0x1FA};
    for (u32 k = 0; k < 8; ++k) spu.writeRegister(slots[k], targets[k]);
    spu.writeRegister(0x184, 0x7FFF);  // vLOUT
    openOutput(spu, control);
    const auto put = [&spu](u32 address, i16 value) {
        spu.soundRam[address] = static_cast<u8>(value);
        spu.soundRam[address + 1] = static_cast<u8>(static_cast<u16>(value) >> 8);
    };
    put(0x8100, 20000);   // comb 1 at the first computation
    put(0x8102, -10000);  // and at the second
    put(0x8380, 12000);   // left all-pass 2, read back when nothing is written
}

struct ReverbCase {
    const char* name;
    u16 control;
    u8 enabled;
    std::vector<i32> left;
    bool writes;
};

TEST(SpuReverb, HalfRateOutputFromTheWorkArea) {
    // 20000 -> comb 19999 -> all-passes -> x 0x7FFF >> 15 = 19998 -> main volume 19996;
    // -10000 stays -10000. Without work-area writes the second all-pass reads back 12000:
    // 11999, then 11998 after the main volume.
    const ReverbCase cases[] = {
        {"writes on", 0xC080, 1, {0, 19996, 19996, -10000, -10000, 0}, true},
        {"writes off", 0xC000, 1, {0, 11998, 11998, 0, 0, 0}, false},
        {"switched off", 0xC080, 0, {0, 0, 0, 0, 0, 0}, false},
    };
    for (const ReverbCase& c : cases) {
        Spu spu;
        Recording out;
        record(spu, out);
        setUpPassThroughReverb(spu, c.control);
        spu.reverbEnabled = c.enabled;
        const std::vector<u8> before = spu.soundRam;
        spu.generate(6);
        EXPECT_EQ(out.left(), c.left) << c.name;
        EXPECT_EQ(spu.soundRam != before, c.writes) << c.name;
        if (c.writes) {
            EXPECT_EQ(ramSample(spu, 0x8300), 19999) << c.name;
            EXPECT_EQ(ramSample(spu, 0x8380), 19999) << c.name;
            EXPECT_EQ(ramSample(spu, 0x8302), -10000) << c.name;
        }
        const u32 current = spu.readRegister(0x3E0) | spu.readRegister(0x3E2) << 16;
        EXPECT_EQ(current, c.enabled ? 0x8006u : 0x8000u) << c.name;
    }
}

TEST(SpuReverb, ReflectionsFilterTheAveragedInput) {
    // A voice of 4096s sent to the reverb on both sides: sends 0 (sample 0), then 4094.
    // vLIN = vRIN = vWALL = 0x7FFF, vIIR = 0x4000:
    // [target] = ((([source] x 0x7FFF >> 15) - [target - 2] + input) x 0x4000 >> 15) + [target - 2].
    // First computation: input (0 + 4094) / 2 = 2047 -> 2046 after vLIN.
    //   mLSAME (0x8200), source 0:            (2046 >> 1) = 1023; mRSAME (0x8240) likewise.
    //   mLDIFF (0x8280), source dRDIFF 8000:  (7999 + 2046) >> 1 = 5022.
    // Second, two bytes on: input 4094 -> 4093; mLSAME (0x8202) from previous 1023:
    //   ((4093 - 1023) >> 1) + 1023 = 2558.
    Spu spu;
    setUpPassThroughReverb(spu, 0xC080);
    spu.writeRegister(0x1FC, 0x7FFF);  // vLIN
    spu.writeRegister(0x1FE, 0x7FFF);  // vRIN
    spu.writeRegister(0x1C4, 0x4000);  // vIIR
    spu.writeRegister(0x1CE, 0x7FFF);  // vWALL
    spu.writeRegister(0x1F2, 0x0010);  // dRDIFF: 0x80
    spu.soundRam[0x8080] = 8000 & 0xFF;
    spu.soundRam[0x8081] = 8000 >> 8;
    spu.writeRegister(0x198, 1);
    load(spu, kStart, {flatBlock(0, 1, kLoopForever)});
    startVoice(spu, 0, kStart, 0x1000);
    holdFullLevel(spu, 0);
    spu.generate(2);
    EXPECT_EQ(ramSample(spu, 0x8200), 1023);
    EXPECT_EQ(ramSample(spu, 0x8240), 1023);
    EXPECT_EQ(ramSample(spu, 0x8280), 5022);
    spu.generate(2);
    EXPECT_EQ(ramSample(spu, 0x8202), 2558);
    EXPECT_EQ(ramSample(spu, 0x8242), 2558);
}

TEST(SpuReverb, ReflectionAtFullScaleDoesNotWrap) {
    // vWALL = vIIR = -1.0, [source] = [target - 2] = -32768, input 32767:
    // (32768 + 32768 + 32767) x -32768 >> 15 = -98303; + -32768 clamps to -32768.
    // (A 32-bit product would wrap to 1073774592 and give +1.)
    Spu spu;
    spu.writeRegister(0x1AA, 0x0080);
    spu.writeRegister(0x1A2, 0x1000);  // base 0x8000
    spu.writeRegister(0x1CE, 0x8000);  // vWALL
    spu.writeRegister(0x1C4, 0x8000);  // vIIR
    spu.soundRam[0x8041] = 0x80;       // [0x40] = -32768
    spu.soundRam[0x807F] = 0x80;       // [0x7E] = -32768
    spu.reverbReflection(32767, 0x40, 0x80);
    EXPECT_EQ(ramSample(spu, 0x8080), -32768);
}

TEST(SpuReverb, GateClosedWhileAllItsVolumesAreZero) {
    Spu spu;
    Recording out;
    record(spu, out);
    setUpPassThroughReverb(spu, 0xC080);
    spu.writeRegister(0x1C6, 0);  // vCOMB1
    spu.writeRegister(0x184, 0);  // vLOUT
    const std::vector<u8> before = spu.soundRam;
    spu.generate(6);
    EXPECT_EQ(spu.soundRam, before);
    EXPECT_EQ(spu.readRegister(0x3E4), 0);
    EXPECT_EQ(spu.readRegister(0x3E0), 0x8000);

    spu.writeRegister(0x186, 1);  // vROUT alone opens it
    spu.generate(1);
    EXPECT_EQ(spu.readRegister(0x3E4), 1);
}

TEST(SpuReverb, OnlyVoicesWithTheirEonBitFeedIt) {
    for (u32 voice : {0u, 16u}) {
        for (bool on : {false, true}) {
            Spu spu;
            load(spu, kStart, {flatBlock(0, 1, kLoopForever)});
            openOutput(spu);
            spu.writeRegister(0x184, 0x7FFF);  // opens the gate
            spu.writeRegister(voice < 16 ? 0x198 : 0x19A, on ? static_cast<u16>(1u << (voice & 15)) : 0);
            startVoice(spu, voice, kStart, 0x1000);
            holdFullLevel(spu, voice);
            spu.generate(3);  // samples 0 and 2 store their input; sample 2 carries 4096
            const i16 expected = on ? static_cast<i16>(4095 * 0x3FFF >> 14) : 0;
            EXPECT_EQ(static_cast<i16>(spu.readRegister(0x3EA)), expected) << voice << on;
            EXPECT_EQ(static_cast<i16>(spu.readRegister(0x3EC)), expected) << voice << on;
        }
    }
}

}  // namespace
