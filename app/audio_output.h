// Sound output: the ring between the emulation thread and the playback device, the SPU's
// sample sink that feeds it, and the ZT2_WAV sound file.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "console/spu/spu.h"
#include "console/types.h"

struct ma_device;

class AudioOutput {
public:
    struct Frame {
        i16 left = 0;
        i16 right = 0;
    };
    static constexpr u64 kRingSlots = 32768;
    static constexpr u64 kRingMask = kRingSlots - 1;

    // A miniaudio device followed by its started flag.
    struct DeviceRecord;

    AudioOutput();
    ~AudioOutput();
    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;

    // Opens and starts the default playback device (signed 16-bit stereo); true when it plays.
    bool start(u32 sampleRate);
    bool started() const;

    // Producer side: stores one frame, or drops it when 32767 frames are waiting.
    void pushFrame(i16 left, i16 right);

    // Consumer side: fills `frameCount` interleaved stereo frames, silence for what is missing.
    void pullFrames(i16* output, u32 frameCount);

    // The device's data callback; the user data is the AudioOutput.
    static void dataCallback(ma_device* device, void* output, const void* input, std::uint32_t frameCount);

    static void freeDevice(DeviceRecord* record);

    u64 framesWaiting() const;

private:
    std::unique_ptr<DeviceRecord, void (*)(DeviceRecord*)> device_;
    std::vector<Frame> ring_;
    std::atomic<u64> writeIndex_{0};
    std::atomic<u64> readIndex_{0};
};

// A sample scaled by the square of the volume (0-100): 100 keeps it, 50 gives a quarter.
i32 scaleByVolume(i16 sample, i32 volume);

// The SPU's sample sink: records the unscaled pair into `recording` when `wavPath` is set,
// then pushes the pair scaled by the live `volume` into `output`. Every referenced object
// must outlive the machine's last run slice.
psx::Spu::SampleSink onAudioSample(const std::optional<std::string>& wavPath, std::vector<i16>& recording,
                                   const i32& volume, AudioOutput& output);

// Start-up's sound step: starts `output` at 44100 Hz and installs the sample sink into `spu`.
// Without a device prints "no audio device; continuing silently" on standard error and
// installs nothing, so nothing is recorded either. True when the device plays.
bool connectAudio(AudioOutput& output, psx::Spu& spu, const std::optional<std::string>& wavPath,
                  std::vector<i16>& recording, const i32& volume);

// Writes the recording as a WAV file to `path` when both are there. Prints
// "audio written to ..." on success, "cannot write ..." on standard error on failure.
// False only when a file was due and could not be written.
bool writeSoundFile(const std::optional<std::string>& path, const std::vector<i16>& recording);
