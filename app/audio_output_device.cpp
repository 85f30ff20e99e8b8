// AudioOutput: the device record and the playback device's life.
#include "app/audio_output.h"
#include "app/miniaudio_setup.h"
#include "platform/sound_system.h"

// Hides ma_device behind the header's forward declaration. `started` becomes 1 only after both
// init and start succeed.
struct AudioOutput::DeviceRecord {
    ma_device device;
    u8 started;
};

void AudioOutput::freeDevice(DeviceRecord* record) { delete record; }

// The ring gets all kRingSlots frames at construction, before any device thread can call
// pullFrames.
AudioOutput::AudioOutput() : device_(new DeviceRecord{}, &AudioOutput::freeDevice), ring_(kRingSlots) {}

AudioOutput::~AudioOutput() {
    // Only a started device is stopped and uninitialized here. A failed start has already
    // uninitialized its device.
    if (device_->started != 0) {
        ma_device_stop(&device_->device);
        ma_device_uninit(&device_->device);
        device_->started = 0;
    }
}

bool AudioOutput::start(u32 sampleRate) {
    // A repeated start returns true at once and ignores the new sampleRate.
    if (device_->started != 0) return true;
    zt::quietSoundSystemDiagnostics();
    ma_device_config config = ma_device_config_init(ma_device_type_playback);
    config.playback.format = ma_format_s16;
    config.playback.channels = 2;
    config.sampleRate = sampleRate;
    config.dataCallback = &AudioOutput::dataCallback;
    // The static dataCallback finds this object through pUserData, so the object must stay at this
    // address while the device runs.
    config.pUserData = this;
    if (ma_device_init(nullptr, &config, &device_->device) != MA_SUCCESS) return false;
    if (ma_device_start(&device_->device) != MA_SUCCESS) {
        // On a failed start the device is uninitialized and `started` stays 0.
        ma_device_uninit(&device_->device);
        return false;
    }
    device_->started = 1;
    return true;
}

bool AudioOutput::started() const { return device_->started != 0; }

void AudioOutput::dataCallback(ma_device* device, void* output, const void* input, std::uint32_t frameCount) {
    static_cast<AudioOutput*>(device->pUserData)->pullFrames(static_cast<i16*>(output), frameCount);
}
