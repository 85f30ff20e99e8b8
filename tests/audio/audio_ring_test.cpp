// The ring between the emulation thread and the device thread.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "app/audio_output.h"

namespace {

// Frames carry a sequence number and are never {0, 0}, so silence is told apart.
AudioOutput::Frame numbered(u32 seq) {
    // Left is 1 plus the low 14 bits of seq, so it runs 1 to 16384 and is never 0; right is seq >>
    // 14. For example, seq 16385 gives {2, 1}.
    return {static_cast<i16>(1 + (seq & 0x3FFF)), static_cast<i16>(seq >> 14)};
}
// This inverts numbered(). For example, {2, 1} gives (2 - 1) | (1 << 14) = 16385.
u32 sequenceOf(i16 left, i16 right) { return static_cast<u32>(left - 1) | (static_cast<u32>(right) << 14); }

void pushNumbered(AudioOutput& out, u32 seq) {
    const AudioOutput::Frame f = numbered(seq);
    out.pushFrame(f.left, f.right);
}

// The ring holds 32767 frames. A push into a full ring is discarded, so the frames already waiting
// keep their order.
TEST(AudioRing, KeepsAtMost32767FramesAndDropsTheNewest) {
    AudioOutput out;
    for (u32 i = 0; i < 32767; ++i) pushNumbered(out, i);
    EXPECT_EQ(out.framesWaiting(), 32767u);
    pushNumbered(out, 99999);  // full: dropped
    EXPECT_EQ(out.framesWaiting(), 32767u);

    // A real consumer thread drains it in device-sized buffers.
    std::vector<i16> played;
    // 65 pulls of 512 frames ask for 33280 frames. That is 513 more than the ring holds, so the
    // tail of the output must be silence.
    std::thread consumer([&] {
        std::vector<i16> buffer(2 * 512);
        for (int n = 0; n < 65; ++n) {
            out.pullFrames(buffer.data(), 512);
            played.insert(played.end(), buffer.begin(), buffer.end());
        }
    });
    consumer.join();
    ASSERT_EQ(played.size(), 2u * 512 * 65);
    // Frames 0 to 32766 come out in push order, and the refused frame 99999 never appears.
    for (u32 i = 0; i < 32767; ++i) ASSERT_EQ(sequenceOf(played[2 * i], played[2 * i + 1]), i) << i;
    // The kept frames end at sample 2 * 32767 = 65534, and every sample after that is 0.
    for (size_t i = 2 * 32767; i < played.size(); ++i) ASSERT_EQ(played[i], 0) << "silence after the kept frames";
    EXPECT_EQ(out.framesWaiting(), 0u);
}

// With 3 frames waiting, an 8-frame pull fills samples 0 to 5 and zero-fills samples 6 to 15.
TEST(AudioRing, ShortBufferPlaysWaitingFramesThenSilenceAndNothingIsInvented) {
    AudioOutput out;
    for (u32 i = 0; i < 3; ++i) pushNumbered(out, i);
    i16 buffer[2 * 8];
    out.pullFrames(buffer, 8);
    for (u32 i = 0; i < 3; ++i) EXPECT_EQ(sequenceOf(buffer[2 * i], buffer[2 * i + 1]), i);
    for (u32 i = 6; i < 16; ++i) EXPECT_EQ(buffer[i], 0);

    // After the underrun the next frame is played by the next callback, first, with no gap.
    pushNumbered(out, 3);
    // One frame is waiting and two are asked for, so frame 3 comes first and the second frame is
    // silence.
    out.pullFrames(buffer, 2);
    EXPECT_EQ(sequenceOf(buffer[0], buffer[1]), 3u);
    EXPECT_EQ(buffer[2], 0);
    EXPECT_EQ(buffer[3], 0);
}

TEST(AudioRing, ConcurrentProducerAndConsumerKeepOrder) {
    AudioOutput out;
    constexpr u32 kFrames = 400000;
    std::atomic<bool> producing{true};
    std::vector<u32> seen;
    std::thread consumer([&] {
        std::vector<i16> buffer(2 * 256);
        for (;;) {
            // The flag is read before the pull. The loop ends only on a pass that began after
            // production stopped, found no frame and left nothing waiting.
            const bool more = producing.load();
            out.pullFrames(buffer.data(), 256);
            bool any = false;
            for (u32 i = 0; i < 256; ++i) {
                // A {0, 0} frame is underrun silence, because numbered() never produces it.
                if (buffer[2 * i] == 0 && buffer[2 * i + 1] == 0) continue;
                seen.push_back(sequenceOf(buffer[2 * i], buffer[2 * i + 1]));
                any = true;
            }
            if (!more && !any && out.framesWaiting() == 0) break;
        }
    });
    for (u32 i = 0; i < kFrames; ++i) pushNumbered(out, i);
    producing = false;
    consumer.join();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front(), 0u);
    // Order must be strictly increasing, but gaps are allowed because a full ring discards pushes.
    for (size_t i = 1; i < seen.size(); ++i) ASSERT_LT(seen[i - 1], seen[i]) << "frames out of order at " << i;
    // Frames may be lost but never duplicated or invented.
    EXPECT_LE(seen.size(), kFrames);
    EXPECT_EQ(out.framesWaiting(), 0u);
}

}  // namespace
