// A guest program plays a note through the sound processor; psxrun records it as a WAV
// file and the test measures the note's pitch, loudness, length and the silence around it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/run_program.h"
#include "tests/support/temp_folder.h"

namespace {

const std::string kRunner = std::string(ZT_BUILD_DIR) + "/psxrun";
const std::string kGuest = std::string(ZT_GUEST_DIR);

constexpr int kFrames = 120;
constexpr int kPairsPerFrame = 735;  // 564480 cycles a frame / 768 cycles a pair
// spu_tone.c: keyed on at vertical blank 10, off at vertical blank 70.
constexpr int kNoteOnFrame = 10;
constexpr int kNoteOffFrame = 70;
// Two 28-sample blocks make one period of 56 source samples; pitch 0x0E00 steps 7/8 of a
// source sample per output pair, so a period lasts 56 * 0x1000 / 0x0E00 = 64 pairs.
constexpr int kPeriod = 64;
// Linear release at rate 8 takes 8 << 3 = 64 off the level per pair: 0x7FFF / 64 rounded up.
constexpr int kReleasePairs = 512;
// Square wave of 0x4000 at envelope 0x7FFF; voice volumes 0x3FFF and 0x2000, main 0x3FFF.
constexpr double kPlateauLeft = 16384.0 * (0x3FFF / 16384.0) * (0x3FFF / 16384.0);
constexpr double kPlateauRight = 16384.0 * (0x2000 / 16384.0) * (0x3FFF / 16384.0);

std::uint32_t le32(const std::string& b, size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}
unsigned le16(const std::string& b, size_t at) {
    return static_cast<unsigned>(static_cast<unsigned char>(b[at])) |
           static_cast<unsigned>(static_cast<unsigned char>(b[at + 1])) << 8;
}

// Median of |x| over [from, to).
double medianMagnitude(const std::vector<int>& x, int from, int to) {
    std::vector<int> m;
    for (int i = from; i < to; ++i) m.push_back(std::abs(x[i]));
    std::nth_element(m.begin(), m.begin() + static_cast<long>(m.size() / 2), m.end());
    return m[m.size() / 2];
}

TEST(SpuGuest, NoteIsRecordedWithItsPitchAndLength) {
    const testsupport::TempFolder dir("spu_guest");
    const std::string wav = dir.str("out.wav");
    const auto r = testsupport::runProgram(
        kRunner + " --wav " + wav + " --frames " + std::to_string(kFrames) + " " + kGuest + "/spu_tone.exe",
        dir.str("run"));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("stopped after 120 frames"), std::string::npos) << r.err;
    EXPECT_EQ(r.out,
              "sound ram ok\n"
              "note on at frame 10\n"
              "note off at frame 70 level 7fff endx 1\n");

    // Header: RIFF/WAVE, a 16-byte PCM "fmt " chunk and the "data" chunk.
    const std::string b = testsupport::slurp(wav);
    ASSERT_GE(b.size(), 44u);
    EXPECT_EQ(b.substr(0, 4), "RIFF");
    EXPECT_EQ(le32(b, 4), b.size() - 8);
    EXPECT_EQ(b.substr(8, 4), "WAVE");
    EXPECT_EQ(b.substr(12, 4), "fmt ");
    EXPECT_EQ(le32(b, 16), 16u);
    EXPECT_EQ(le16(b, 20), 1u);  // PCM
    EXPECT_EQ(le16(b, 22), 2u);
    EXPECT_EQ(le32(b, 24), 44100u);
    EXPECT_EQ(le32(b, 28), 44100u * 4);
    EXPECT_EQ(le16(b, 32), 4u);
    EXPECT_EQ(le16(b, 34), 16u);
    EXPECT_EQ(b.substr(36, 4), "data");
    const std::uint32_t dataBytes = le32(b, 40);
    ASSERT_EQ(dataBytes, b.size() - 44);
    ASSERT_EQ(dataBytes % 4, 0u);

    // The run ends just before vertical blank kFrames + 1: that much emulated time, less
    // at most one frame.
    const int pairs = static_cast<int>(dataBytes / 4);
    EXPECT_LE(pairs, (kFrames + 1) * kPairsPerFrame);
    EXPECT_GE(pairs, kFrames * kPairsPerFrame);
    std::vector<int> left(pairs), right(pairs);
    for (int i = 0; i < pairs; ++i) {
        left[i] = static_cast<std::int16_t>(le16(b, 44 + 4 * static_cast<size_t>(i)));
        right[i] = static_cast<std::int16_t>(le16(b, 46 + 4 * static_cast<size_t>(i)));
    }

    // Where the note is audible; silence before and after it.
    int first = -1, last = -1;
    for (int i = 0; i < pairs; ++i) {
        if (left[i] != 0 || right[i] != 0) {
            if (first < 0) first = i;
            last = i;
        }
    }
    ASSERT_GE(first, 0) << "no sound recorded";
    // Key on lands within a few pairs of the vertical blank; its first pair is taken at
    // envelope level 0, so the sound starts one pair later.
    const int onset = kNoteOnFrame * kPairsPerFrame + 1;
    EXPECT_GE(first, onset);
    EXPECT_LE(first, onset + 8);
    // Key on to key off is 60 frames (the guest reacts to both vertical blanks the same
    // way), then the release; the release's last pairs may round to silence.
    const int length = last - first + 1;
    const int expectedLength = (kNoteOffFrame - kNoteOnFrame) * kPairsPerFrame + kReleasePairs - 1;
    EXPECT_LE(length, expectedLength + 2);
    EXPECT_GE(length, expectedLength - 8);
    // Silent from the end of the release to the end of the run.
    EXPECT_GT(pairs - 1 - last, 40 * kPairsPerFrame);

    // No gap inside the note: a square wave only passes zero at its edges.
    int zeroRun = 0, longestZeroRun = 0;
    for (int i = first; i <= last; ++i) {
        zeroRun = left[i] == 0 ? zeroRun + 1 : 0;
        longestZeroRun = std::max(longestZeroRun, zeroRun);
    }
    EXPECT_LE(longestZeroRun, 1);

    // Pitch: rising zero crossings of the left channel, one period apart throughout.
    std::vector<int> rising;
    for (int i = first + 1; i <= last; ++i) {
        if (left[i - 1] < 0 && left[i] >= 0) rising.push_back(i);
    }
    ASSERT_GE(rising.size(), 600u);
    EXPECT_NEAR(static_cast<double>(rising.size()), static_cast<double>(length) / kPeriod, 2.0);
    for (size_t k = 1; k < rising.size(); ++k) {
        ASSERT_NEAR(rising[k] - rising[k - 1], kPeriod, 1) << "crossing " << k << " at pair " << rising[k];
    }
    const double measuredHz = 44100.0 * static_cast<double>(rising.size() - 1) / (rising.back() - rising.front());
    EXPECT_NEAR(measuredHz, 44100.0 / kPeriod, 0.5);  // 689.0625 Hz
    // The right channel carries the same wave, in phase.
    for (int i = first; i <= last; ++i) {
        if (left[i] != 0 && right[i] != 0) {
            ASSERT_EQ(left[i] > 0, right[i] > 0) << "pair " << i;
        }
    }

    // Fast attack: full loudness within a few pairs of the start.
    EXPECT_GE(medianMagnitude(left, first + 3, first + 8), kPlateauLeft * 0.99);

    // Loudness: the wave's flat top during the sustain, left at full voice volume, right at half.
    const int sustainFrom = first + 100, sustainTo = first + (kNoteOffFrame - kNoteOnFrame) * kPairsPerFrame - 10;
    EXPECT_NEAR(medianMagnitude(left, sustainFrom, sustainTo), kPlateauLeft, kPlateauLeft * 0.002);
    EXPECT_NEAR(medianMagnitude(right, sustainFrom, sustainTo), kPlateauRight, kPlateauRight * 0.002);

    // Release: the level falls linearly, so one period in the middle of it sits at half
    // the sustain loudness.
    const int releaseStart = last + 1 - kReleasePairs;
    const int mid = releaseStart + kReleasePairs / 2;
    EXPECT_NEAR(medianMagnitude(left, mid - kPeriod / 2, mid + kPeriod / 2), kPlateauLeft / 2, kPlateauLeft * 0.03);
    EXPECT_LT(medianMagnitude(left, last - kPeriod, last + 1), kPlateauLeft * 0.15);
}

}  // namespace
