// Sample production: voices, reverb and main volume into the sink.
#include "console/spu/spu.h"

namespace psx {

// Reverb runs at half the sample rate. The first sample of a pair only stores its clamped inputs.
// The second averages them with its own, runs processReverb and holds the result. Both samples of
// the pair add the held output, and the toggle lives in shadow so it is saved with the registers.
void Spu::mixReverb(i64 sendLeft, i64 sendRight, i64& left, i64& right) {
    const i32 inLeft = clamp16(sendLeft);
    const i32 inRight = clamp16(sendRight);
    if (shadow[kReverbToggle] == 0) {
        shadow[kReverbToggle] = 1;
        shadow[kReverbInputLeft] = static_cast<u16>(inLeft);
        shadow[kReverbInputRight] = static_cast<u16>(inRight);
    } else {
        shadow[kReverbToggle] = 0;
        i32 outLeft = 0;
        i32 outRight = 0;
        processReverb((static_cast<i16>(shadow[kReverbInputLeft]) + inLeft) / 2,
                      (static_cast<i16>(shadow[kReverbInputRight]) + inRight) / 2, outLeft, outRight);
        shadow[kReverbLastLeft] = static_cast<u16>(clamp16(outLeft));
        shadow[kReverbLastRight] = static_cast<u16>(clamp16(outRight));
    }
    left += static_cast<i16>(shadow[kReverbLastLeft]);
    right += static_cast<i16>(shadow[kReverbLastRight]);
}

// Each output sample sums every voice not in kOff. Envelope stepping and advancing come after a
// voice is mixed, so each sample uses the state from before the step.
void Spu::generate(u32 count) {
    // Nothing below writes these registers, so they hold for the whole call.
    const u32 reverbOn = (static_cast<u32>(shadow[kReverbOnHigh] & 0xFF) << 16) | shadow[kReverbOnLow];
    const bool reverb = reverbEnabled != 0 && reverbGateOpen();
    // Output needs both control bits 14 and 15. When either is clear the sink gets zeros, but
    // voices, envelopes and sampleCount still advance.
    const bool audible = (shadow[kControl] & 0xC000) == 0xC000;
    const i64 mainLeft = volume(shadow[kMainVolumeLeft]);
    const i64 mainRight = volume(shadow[kMainVolumeRight]);

    for (u32 k = 0; k < count; ++k) {
        i64 left = 0;
        i64 right = 0;
        i64 sendLeft = 0;
        i64 sendRight = 0;
        for (u32 n = 0; n < kSpuVoiceCount; ++n) {
            SpuVoice& voice = voices[n];
            if (voice.phase == SpuPhase::kOff) continue;
            // The envelope level is a Q15 gain, and the voice volumes below scale by 1/16384.
            const i64 sample = (static_cast<i64>(interpolate(voice)) * voice.envelopeLevel) >> 15;
            const i64 partLeft = (sample * volume(voice.volumeLeft)) >> 14;
            const i64 partRight = (sample * volume(voice.volumeRight)) >> 14;
            left += partLeft;
            right += partRight;
            if (reverbOn >> n & 1) {
                sendLeft += partLeft;
                sendRight += partRight;
            }
            stepEnvelope(voice);
            advanceVoice(voice, n);
        }
        // The reverb output joins left/right before main volume, so main volume scales it too.
        if (reverb) mixReverb(sendLeft, sendRight, left, right);

        i16 outLeft = 0;
        i16 outRight = 0;
        if (audible) {
            outLeft = static_cast<i16>(clamp16((left * mainLeft) >> 14));
            outRight = static_cast<i16>(clamp16((right * mainRight) >> 14));
        }
        ++sampleCount;
        // With no sink set the sample is still counted.
        if (sampleSink) sampleSink(outLeft, outRight);
    }
}

}  // namespace psx
