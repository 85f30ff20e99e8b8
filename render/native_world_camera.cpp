// Locating the game's camera: the offset that carries a scenery group onto level vertices.
#include <algorithm>
#include <cmath>

#include "render/native_world.h"

namespace {

// Search radii handed to searchOffset around a centre (the last offset or the rounded game
// camera); for each centre the near radius is tried before the far one.
constexpr i64 kNearRadius = 240;
constexpr i64 kFarRadius = 1200;
// Extending a fitted offset along the inputs stops after this many consecutive inputs whose
// shifted position is not a level vertex.
constexpr int kMissRun = 40;
// Inputs are searched in windows of this many; the last window may be shorter.
constexpr std::size_t kRunLength = 64;

}  // namespace

float NativeWorld::locateCamera(std::span<const std::array<i32, 3>> inputs, const float (&gameCamera)[3],
                                float (&offset)[3], std::vector<u64>& keys) {
    const std::size_t n = inputs.size();
    // Every key starts with all bits set, so an input that is never matched keeps the not-found
    // marker, including on the early return.
    keys.assign(n, ~u64{0});
    if (!isReady() || n == 0) return 0.0f;
    // Positions that are not finite or far outside the key space match nothing near the guess.
    bool guessValid = true;
    Offset3 guess{};
    for (int a = 0; a < 3; ++a) {
        const float value = gameCamera[a];
        if (!std::isfinite(value) || std::fabs(value) > 1e12f) {
            guessValid = false;
            break;
        }
        guess[a] = static_cast<i64>(std::round(value));
    }
    bool found = false;
    std::size_t count = 0;
    std::size_t i = 0;
    while (i < n) {
        // The window runs from i to at most 64 inputs further; for example, n = 100 and i = 64
        // give a window of 36.
        const std::span<const std::array<i32, 3>> run = inputs.subspan(i, std::min(i + kRunLength, n) - i);
        Offset3 fit{};
        // The tries stop at the first success, in this order: last offset near, guess near, guess
        // far, last offset far. fit holds the offset of the try that succeeded.
        const bool fits = (lastOffsetValid && searchOffset(run, lastOffset, kNearRadius, fit)) ||
                          (guessValid && searchOffset(run, guess, kNearRadius, fit)) ||
                          (guessValid && searchOffset(run, guess, kFarRadius, fit)) ||
                          (lastOffsetValid && searchOffset(run, lastOffset, kFarRadius, fit));
        if (!fits) {
            // A window that fits nowhere is skipped whole, and its inputs stay unmatched.
            i += kRunLength;
            continue;
        }
        lastOffset = fit;
        lastOffsetValid = true;
        for (int a = 0; a < 3; ++a) offset[a] = static_cast<float>(fit[a]);
        found = true;
        int misses = 0;
        std::size_t lastHit = i;
        bool hit = false;
        // The found offset is applied from i onward, past the window's end, until 40 misses in a
        // row.
        for (std::size_t j = i; j < n && misses < kMissRun; ++j) {
            const u64 key = levelVertexKey(inputs[j][0] + fit[0], inputs[j][1] + fit[1], inputs[j][2] + fit[2]);
            if (vertexKeys.contains(key)) {
                // Later passes can rescan inputs that are already matched, so count grows only the
                // first time a slot is filled.
                if (keys[j] == ~u64{0}) ++count;
                keys[j] = key;
                misses = 0;
                lastHit = j;
                hit = true;
            } else {
                ++misses;
            }
        }
        // Scanning resumes right after the last hit, so the trailing misses are searched again
        // with a fresh offset. Without any hit, it moves on by one input.
        i = hit ? lastHit + 1 : i + 1;
    }
    // When no window fits, the stored offset is dropped and the next call starts from the guess.
    if (!found) lastOffsetValid = false;
    // For example, 48 inputs matched out of 64 gives 0.75.
    return static_cast<float>(count) / static_cast<float>(n);
}
