// AudioOutput's ring: one producer (the thread that runs the guest), one consumer (the
// device thread), each storing only its own index.
#include "app/audio_output.h"

void AudioOutput::pushFrame(i16 left, i16 right) {
    const u64 write = writeIndex_.load(std::memory_order_relaxed);
    const u64 next = (write + 1) & kRingMask;
    if (next == readIndex_.load(std::memory_order_acquire)) return;  // full: drop the newest
    ring_[write] = Frame{left, right};
    writeIndex_.store(next, std::memory_order_release);
}

void AudioOutput::pullFrames(i16* output, u32 frameCount) {
    const u64 write = writeIndex_.load(std::memory_order_acquire);
    u64 read = readIndex_.load(std::memory_order_relaxed);
    for (u32 i = 0; i < frameCount; ++i) {
        if (read == write) {
            output[2 * i] = 0;
            output[2 * i + 1] = 0;
            continue;
        }
        output[2 * i] = ring_[read].left;
        output[2 * i + 1] = ring_[read].right;
        read = (read + 1) & kRingMask;
    }
    readIndex_.store(read, std::memory_order_release);
}

u64 AudioOutput::framesWaiting() const {
    return (writeIndex_.load(std::memory_order_acquire) - readIndex_.load(std::memory_order_acquire)) & kRingMask;
}
