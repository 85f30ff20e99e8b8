// onAudioSample: the SPU's sample sink that records for ZT2_WAV and feeds the ring.
#include <algorithm>
#include <cstdio>

#include "app/audio_output.h"

// The volume is clamped to 0..100 and applied squared, truncating toward zero. Sample 1000 at 50
// gives 1000*50*50/10000 = 250, and -1000 gives -250. The product stays within i32.
i32 scaleByVolume(i16 sample, i32 volume) {
    const i32 v = std::clamp<i32>(volume, 0, 100);
    return static_cast<i32>(sample) * v * v / 10000;
}

psx::Spu::SampleSink onAudioSample(const std::optional<std::string>& wavPath, std::vector<i16>& recording,
                                   const i32& volume, AudioOutput& output) {
    // Every argument is captured by reference, so each sample reads the current volume and a
    // change is heard at once.
    return [&wavPath, &recording, &volume, &output](i16 left, i16 right) {
        // The recording stores left then right, unscaled, so the vector is interleaved stereo.
        if (wavPath) {
            recording.push_back(left);
            recording.push_back(right);
        }
        const i32 v = volume;
        output.pushFrame(static_cast<i16>(scaleByVolume(left, v)), static_cast<i16>(scaleByVolume(right, v)));
    };
}

bool connectAudio(AudioOutput& output, psx::Spu& spu, const std::optional<std::string>& wavPath,
                  std::vector<i16>& recording, const i32& volume) {
    // The sink is installed only after the device starts, so without a device nothing is pushed or
    // recorded.
    if (!output.start(44100)) {
        std::fputs("no audio device; continuing silently\n", stderr);
        return false;
    }
    spu.sampleSink = onAudioSample(wavPath, recording, volume, output);
    return true;
}
