// ADSR envelope: one step per produced sample for every voice that is not off.
#include <algorithm>

#include "console/spu/spu.h"

namespace psx {

// Advances one voice's envelope by one sample. It picks a rate, a signed step and a curve from the
// phase's ADSR bits, then adds an increment to a counter, and the level moves only when the
// counter reaches bit 15. A voice in kOff returns at once with nothing changed.
void Spu::stepEnvelope(SpuVoice& voice) {
    i32 rate = 0;
    i32 step = 0;
    bool exponential = false;
    bool down = false;
    switch (voice.phase) {
    case SpuPhase::kAttack:
        rate = (voice.adsr1 >> 10) & 0x1F;
        // Attack step is 7 minus bits 8–9 of adsr1, so it ranges from 4 to 7.
        step = 7 - ((voice.adsr1 >> 8) & 3);
        exponential = voice.adsr1 & 0x8000;
        break;
    case SpuPhase::kDecay:
        rate = (voice.adsr1 >> 4) & 0xF;
        step = -8;
        exponential = true;
        down = true;
        break;
    case SpuPhase::kSustain:
        rate = (voice.adsr2 >> 8) & 0x1F;
        down = voice.adsr2 & 0x4000;
        // Bit 14 picks the direction: a falling step runs from -8 to -5, a rising one from 7 down
        // to 4.
        step = down ? -8 + ((voice.adsr2 >> 6) & 3) : 7 - ((voice.adsr2 >> 6) & 3);
        exponential = voice.adsr2 & 0x8000;
        break;
    case SpuPhase::kRelease:
        rate = voice.adsr2 & 0x1F;
        step = -8;
        exponential = voice.adsr2 & 0x20;
        down = true;
        break;
    default: return;
    }

    // Rates above 11 shrink the increment, so the level moves less often: rate 13 gives 0x8000 >>
    // 2 = 0x2000, one level change every 4 samples. Rates below 11 keep 0x8000, a change every
    // sample, and enlarge the step instead: rate 9 turns step 7 into 28.
    i32 increment = 0x8000 >> std::max(0, rate - 11);
    if (rate < 11) step *= 1 << (11 - rate);
    const i64 level = voice.envelopeLevel;
    i64 delta = step;
    if (exponential && down) {
        // An exponential fall scales the step by level/32768: at level 0x4000 a step of -8 becomes
        // -4, so the fall slows as the level drops.
        delta = (delta * level) >> 15;
    } else if (exponential && level > 0x6000) {
        increment = std::max(increment >> 2, 1);
    }
    const u32 counter = static_cast<u32>(voice.envelopeCounter) + static_cast<u32>(std::max(increment, 1));
    voice.envelopeCounter = static_cast<i32>(counter);
    // The counter is zeroed after each level change, so between changes it stays below 0x8000.
    if (!(counter & 0x8000)) return;

    voice.envelopeLevel = static_cast<i32>(std::clamp<i64>(level + delta, 0, 0x7FFF));
    voice.envelopeCounter = 0;
    switch (voice.phase) {
    case SpuPhase::kAttack:
        if (voice.envelopeLevel >= 0x7FFF) voice.phase = SpuPhase::kDecay;
        break;
    case SpuPhase::kDecay:
        // Decay ends at (bits 0–3 of adsr1 + 1) × 0x800: a value of 7 stops decay at level 0x4000.
        // Sustain has no exit here; only key off leaves it.
        if (voice.envelopeLevel <= (((voice.adsr1 & 0xF) + 1) << 11)) voice.phase = SpuPhase::kSustain;
        break;
    case SpuPhase::kRelease:
        if (voice.envelopeLevel == 0) voice.phase = SpuPhase::kOff;
        break;
    default: break;
    }
}

}  // namespace psx
