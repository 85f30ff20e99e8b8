// ADSR envelope: phase lengths and levels worked out from the rate/step rules by hand.
#include <gtest/gtest.h>

#include <vector>

#include "tests/spu/spu_fixture.h"

namespace {

using namespace sputest;

struct PhaseCase {
    const char* name;
    u16 adsr1;
    u16 adsr2;
    SpuPhase phase;
    i32 level;
    u32 steps;  // envelope steps until the phase changes; 0: it does not within `limit`
    i32 levelThen;
    SpuPhase next;
    u32 limit = 0;
};

TEST(SpuEnvelope, PhaseLengthsAndLevels) {
    const PhaseCase cases[] = {
        // Rate 0 multiplies the step by 2^11: 7 << 11 = 14336 per sample, three samples to the top.
        {"attack linear, rate 0", 0x0000, 0, SpuPhase::kAttack, 0, 3, 0x7FFF, SpuPhase::kDecay},
        // Rate 12: one step every 2 samples; step 7 - 3 = 4; ceil(32767 / 4) = 8192 steps.
        {"attack linear, rate 12, step 4", 12 << 10 | 3 << 8, 0, SpuPhase::kAttack, 0, 16384, 0x7FFF,
         SpuPhase::kDecay},
        // Linear with step 7: ceil(32767 / 7) = 4681 steps of 2 samples.
        {"attack linear, rate 12, step 7", 12 << 10, 0, SpuPhase::kAttack, 0, 9362, 0x7FFF, SpuPhase::kDecay},
        // Exponential: 3511 steps of 2 samples up to 24577, then 1170 steps of 8 samples above 0x6000.
        {"attack exponential, rate 12", 0x8000 | 12 << 10, 0, SpuPhase::kAttack, 0, 16382, 0x7FFF,
         SpuPhase::kDecay},
        // Rate 31: one step per 32768 samples.
        {"attack, rate 31, before its first step", 31 << 10, 0, SpuPhase::kAttack, 0, 0, 0, SpuPhase::kAttack,
         32767},
        // Decay rate 0: step -16384 scaled by level/32768: 32767 -> 16383 -> 8191 <= (3 + 1) << 11.
        {"decay, rate 0 to sustain level 3", 0x0003, 0, SpuPhase::kDecay, 0x7FFF, 2, 8191, SpuPhase::kSustain},
        // 16384 - 8192 lands on the sustain level exactly.
        {"decay, rate 0 onto sustain level 3", 0x0003, 0, SpuPhase::kDecay, 0x4000, 1, 8192, SpuPhase::kSustain},
        // Decay rate 15: one step per 16 samples of (-8 * 32767) >> 15 = -8; level 15 ends at once.
        {"decay, rate 15 to sustain level 15", 0x00FF, 0, SpuPhase::kDecay, 0x7FFF, 16, 32759,
         SpuPhase::kSustain},
        // Sustain down linear, rate 11, step -8 + 3 = -5 per sample: reaches 0 and stays in sustain.
        {"sustain down stays at 0", 0, 0x4000 | 11 << 8 | 3 << 6, SpuPhase::kSustain, 100, 0, 0,
         SpuPhase::kSustain, 1000},
        // Sustain up linear, rate 0: +14336 per sample, held at the top.
        {"sustain up stays at the top", 0, 0x0000, SpuPhase::kSustain, 0, 0, 0x7FFF, SpuPhase::kSustain, 10},
        // Release linear, rate 11: -8 per sample from 800.
        {"release linear, rate 11", 0, 11, SpuPhase::kRelease, 800, 100, 0, SpuPhase::kOff},
        // Release linear, rate 3: -8 << 8 = -2048 per sample; ceil(32767 / 2048) = 16.
        {"release linear, rate 3", 0, 3, SpuPhase::kRelease, 0x7FFF, 16, 0, SpuPhase::kOff},
        // Release exponential, rate 0: the level halves (rounded down) each sample, 15 halvings.
        {"release exponential, rate 0", 0, 0x20, SpuPhase::kRelease, 0x7FFF, 15, 0, SpuPhase::kOff},
    };
    for (const PhaseCase& c : cases) {
        Spu spu;
        psx::SpuVoice& voice = spu.voices[0];
        voice.adsr1 = c.adsr1;
        voice.adsr2 = c.adsr2;
        voice.phase = c.phase;
        voice.envelopeLevel = c.level;
        const u32 limit = c.steps ? c.steps + 1 : c.limit;
        u32 steps = 0;
        while (steps < limit && voice.phase == c.phase) {
            spu.stepEnvelope(voice);
            ++steps;
        }
        if (c.steps) {
            EXPECT_EQ(steps, c.steps) << c.name;
        } else {
            EXPECT_EQ(steps, c.limit) << c.name;
        }
        EXPECT_EQ(voice.envelopeLevel, c.levelThen) << c.name;
        EXPECT_EQ(voice.phase, c.next) << c.name;
    }
}

TEST(SpuEnvelope, RateLimitsOfTheSlowestAttack) {
    Spu spu;
    psx::SpuVoice& voice = spu.voices[0];
    voice.adsr1 = 31 << 10;  // one step of +7 per 32768 samples
    voice.phase = SpuPhase::kAttack;
    for (u32 k = 0; k < 32768; ++k) spu.stepEnvelope(voice);
    EXPECT_EQ(voice.envelopeLevel, 7);
    EXPECT_EQ(voice.envelopeCounter, 0);
}

TEST(SpuEnvelope, LifecycleThroughTheRegisters) {
    Spu spu;
    load(spu, 0x1000, {flatBlock(0, 1, kLoopForever)});
    // Attack rate 0 linear; decay rate 0 to sustain level 3; sustain rate 31 up; release rate 3 linear.
    startVoice(spu, 0, 0x1000, 0x1000, 0x0003, 0x1F03);
    std::vector<i32> levels;
    for (int k = 0; k < 6; ++k) {
        spu.generate(1);
        levels.push_back(spu.readRegister(0x0C));
    }
    EXPECT_EQ(levels, (std::vector<i32>{14336, 28672, 32767, 16383, 8191, 8191}));
    EXPECT_EQ(spu.voices[0].phase, SpuPhase::kSustain);
    spu.generate(1000);
    EXPECT_EQ(spu.readRegister(0x0C), 8191);
    EXPECT_EQ(spu.voices[0].phase, SpuPhase::kSustain);

    spu.writeRegister(0x18C, 1);
    EXPECT_EQ(spu.voices[0].phase, SpuPhase::kRelease);
    levels.clear();
    for (int k = 0; k < 4; ++k) {
        spu.generate(1);
        levels.push_back(spu.readRegister(0x0C));
    }
    EXPECT_EQ(levels, (std::vector<i32>{6143, 4095, 2047, 0}));
    EXPECT_EQ(spu.voices[0].phase, SpuPhase::kOff);

    spu.writeRegister(0x18C, 1);  // key off of a voice that is off
    EXPECT_EQ(spu.voices[0].phase, SpuPhase::kOff);
}

TEST(SpuEnvelope, KeyOffRestartsTheCounter) {
    Spu spu;
    load(spu, 0x1000, {flatBlock(0, 1, kLoopForever)});
    startVoice(spu, 0, 0x1000, 0x1000, 12 << 10, 12);  // attack and release: one step per 2 samples
    spu.generate(4);
    EXPECT_EQ(spu.readRegister(0x0C), 14);
    spu.generate(1);  // half-way to the next attack step
    spu.writeRegister(0x18C, 1);
    spu.generate(1);
    EXPECT_EQ(spu.readRegister(0x0C), 14);
    spu.generate(1);
    EXPECT_EQ(spu.readRegister(0x0C), 6);
}

}  // namespace
