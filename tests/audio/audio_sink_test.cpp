// The sample sink's volume and recording, and the ZT2_WAV sound file.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/audio_output.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_folder.h"

namespace {

// One case: an input sample, a volume and the value scaleByVolume must return.
struct VolumeCase {
    i16 sample;
    i32 volume;
    i32 scaled;
};

// Every expected value equals sample × volume² / 10000 truncated toward zero. For example, -32768
// at 99 is -32768 × 9801 / 10000 = -32115.9, kept as -32115, and -1 at 50 is -0.25, kept as 0.
TEST(AudioVolume, ScalesByTheSquareTruncatingTowardZero) {
    const VolumeCase cases[] = {
        {1000, 100, 1000},      {1000, 50, 250},         {1000, 0, 0},         {32767, 100, 32767},
        {-32768, 100, -32768},  {-32768, 99, -32115},    {32767, 10, 327},     {32767, 1, 3},
        {-101, 33, -10},        {101, 33, 10},           {-1, 50, 0},          {20000, 70, 9800},
    };
    for (const VolumeCase& c : cases) {
        EXPECT_EQ(scaleByVolume(c.sample, c.volume), c.scaled) << c.sample << " at volume " << c.volume;
    }
}

// The sink reads volume at each call, not when it is made. The first pair is pushed at volume 0 as
// {0, 0}, and the second at 50 as 1000 × 2500 / 10000 = 250 and -500. The recording keeps both
// pairs as given.
TEST(AudioSink, RecordsUnscaledAndPushesScaledAtTheLiveVolume) {
    AudioOutput out;
    std::optional<std::string> wavPath = std::string("x.wav");
    std::vector<i16> recording;
    i32 volume = 0;
    auto sink = onAudioSample(wavPath, recording, volume, out);
    sink(1000, -2000);
    volume = 50;
    sink(1000, -2000);
    EXPECT_EQ(recording, (std::vector<i16>{1000, -2000, 1000, -2000}));
    i16 played[4];
    out.pullFrames(played, 2);
    EXPECT_EQ(played[0], 0);
    EXPECT_EQ(played[1], 0);
    EXPECT_EQ(played[2], 250);
    EXPECT_EQ(played[3], -500);
}

// Without a path nothing is recorded, but the frame is still pushed for playback.
TEST(AudioSink, RecordsNothingWithoutAPath) {
    AudioOutput out;
    std::optional<std::string> wavPath;
    std::vector<i16> recording;
    i32 volume = 100;
    auto sink = onAudioSample(wavPath, recording, volume, out);
    sink(5, 6);
    EXPECT_TRUE(recording.empty());
    EXPECT_EQ(out.framesWaiting(), 1u);
}

// Four samples are two stereo frames, as the printed message counts. The expected file is a
// 44-byte header followed by the 8 sample bytes, 52 bytes in all.
TEST(AudioSoundFile, WritesTheRiffHeaderAndTheSamples) {
    testsupport::TempFolder folder("audio");
    const std::string path = folder.str("out.wav");
    const std::vector<i16> samples = {1, -1, 0x1234, -32768};
    testing::internal::CaptureStdout();
    EXPECT_TRUE(writeSoundFile(path, samples));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "audio written to " + path + " (2 frames)\n");
    const std::string bytes = testsupport::slurp(path);
    const unsigned char expected[] = {
        'R', 'I', 'F', 'F', 44, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0,
        1, 0, 2, 0, 0x44, 0xAC, 0, 0, 0x10, 0xB1, 2, 0, 4, 0, 16, 0, 'd', 'a', 't', 'a', 8, 0, 0, 0,
        1, 0, 0xFF, 0xFF, 0x34, 0x12, 0x00, 0x80,
    };
    ASSERT_EQ(bytes.size(), sizeof expected);
    EXPECT_EQ(bytes, std::string(reinterpret_cast<const char*>(expected), sizeof expected));
    // A successful write leaves no ".part" file beside the result.
    EXPECT_FALSE(std::filesystem::exists(path + ".part"));
}

// Having nothing to write counts as success, and no file is created for an empty sample list.
TEST(AudioSoundFile, NothingToWriteWithoutPathOrSamples) {
    testsupport::TempFolder folder("audio");
    EXPECT_TRUE(writeSoundFile(std::nullopt, {1, 2}));
    EXPECT_TRUE(writeSoundFile(folder.str("empty.wav"), {}));
    EXPECT_FALSE(std::filesystem::exists(folder.path("empty.wav")));
}

// A missing parent folder makes the write fail with a message on stderr. The folder stays empty,
// so no partial or ".part" file is left.
TEST(AudioSoundFile, UnwritablePathIsReportedAndLeavesNoFile) {
    testsupport::TempFolder folder("audio");
    const std::string path = folder.str("missing/out.wav");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(writeSoundFile(path, {1, 2}));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "cannot write " + path + "\n");
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

// 48 bytes is the 44-byte header plus 4 bytes for two samples, so none of the earlier 2000 data
// bytes remain.
TEST(AudioSoundFile, AnOldFileIsReplacedWhole) {
    testsupport::TempFolder folder("audio");
    const std::string path = folder.str("out.wav");
    ASSERT_TRUE(writeSoundFile(path, std::vector<i16>(1000, 7)));
    testing::internal::CaptureStdout();
    ASSERT_TRUE(writeSoundFile(path, {1, 2}));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(std::filesystem::file_size(path), 48u);
}

}  // namespace
