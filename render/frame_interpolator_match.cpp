// FrameInterpolator: pairing the triangles and labels of the two latest pictures.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "render/frame_interpolator.h"

namespace {

// These are the start value and the multiplier of the xor-then-multiply mixing that appearanceKey
// uses.
constexpr u64 kHashStart = 0x14650fb0739d0383ull;
constexpr u64 kHashPrime = 0x100000001b3ull;
constexpr float kConsistencyTolerance = 3.0f;
constexpr int kConsistencyRounds = 4;
// A bucket with at least this many current-by-previous pairs (for example 201 × 200 = 40200)
// compares each current triangle only with a window of previous ones.
constexpr u64 kWindowedPairs = 40001;
// This is the half-width of that window: places c - 150 to c + 149, 300 in all, clipped to the
// list.
constexpr u64 kWindowHalf = 150;

// Rounds to the nearest integer and keeps its two's-complement bits, so negative values map to
// high u32 values.
u32 roundedBits(float value) { return static_cast<u32>(static_cast<i32>(std::lround(value))); }

float triangleArea(const psx::GpuCmd& r) {
    return std::fabs((r.x[1] - r.x[0]) * (r.y[2] - r.y[0]) - (r.x[2] - r.x[0]) * (r.y[1] - r.y[0])) * 0.5f;
}

bool isTriangle(const psx::GpuCmd& record) { return record.kind == psx::GpuCmdKind::kTriangle; }

// One frame's triangles of one look, positions in list order.
struct Bucket {
    std::vector<u32> current;
    std::vector<u32> previous;
};

}  // namespace

u64 spotKey(float x, float y, bool semi) {
    // Worked example: x = 2.5 and y = 1.0 give 40 << 32 | 16. The value y keeps only 31 bits so
    // that bit 31 can hold the semi flag; y = -1 gives the bits 0xFFFFFFF0, which are masked to
    // 0x7FFFFFF0.
    const u64 high = roundedBits(16.0f * x);
    const u64 low = roundedBits(16.0f * y) & 0x7FFFFFFFu;
    return high << 32 | (semi ? u64{1} << 31 : 0) | low;
}

float primitiveSize(const psx::GpuCmd& r) {
    const float a = std::fabs(r.x[0] - r.x[1]) + std::fabs(r.y[0] - r.y[1]);
    const float b = std::fabs(r.x[0] - r.x[2]) + std::fabs(r.y[0] - r.y[2]);
    const float c = std::fabs(r.x[1] - r.x[2]) + std::fabs(r.y[1] - r.y[2]);
    return std::max({a, b, c});
}

u64 appearanceKey(const psx::GpuCmd& r) {
    u64 h = kHashStart;
    const auto mix = [&h](u64 word) { h = (h ^ word) * kHashPrime; };
    // The draw flags, blend mode, texture depth and texture page are packed into one word. The
    // clut and opacity go into the next word, and the four texture window bytes into the third.
    mix(u64{r.textured} + 2 * u64{r.rawTexture} + 4 * u64{r.semiTransparent} + 8 * u64{r.blendMode} +
        32 * u64{r.texDepth} + 128 * u64{r.texPageX} + 2048 * u64{r.texPageY});
    mix(u64{r.opacity} << 32 | u64{r.clutY} << 16 | u64{r.clutX});
    mix(u64{r.texWindow[0]} | u64{r.texWindow[1]} << 8 | u64{r.texWindow[2]} << 16 | u64{r.texWindow[3]} << 24);
    // Texture coordinates enter the hash rounded to quarter texels.
    for (int k = 0; k < 3; ++k) mix(u64{roundedBits(4.0f * r.v[k])} << 32 | roundedBits(4.0f * r.u[k]));
    if (!r.textured) {
        // Untextured triangles also hash their colours at 16 levels per channel, so 0 to 15 all
        // count as 0. They also hash a power-of-two size class: size 10 gives floor(log2 10) = 3,
        // sizes 16 to 31 give 4, and anything below 1 gives 0.
        for (int k = 0; k < 3; ++k) {
            mix(u64{r.color[k][2] / 16u} * 256 + u64{r.color[k][1] / 16u} * 16 + r.color[k][0] / 16u);
        }
        const float size = std::max(primitiveSize(r), 1.0f);
        mix(static_cast<u64>(static_cast<i64>(std::floor(std::log2(size)))));
    }
    return h;
}

void FrameInterpolator::match() {
    const std::size_t count = current.items.size();
    // velocities and moved are indexed like current.items, so every record has a slot. Records
    // that are not triangles keep zero motion.
    velocities.assign(count, TriangleMotion());
    moved.assign(count, 0);
    labelMotions.clear();
    keptMatches.clear();
    stats = MatchStats();
    // makePicture calls match only while matched is false, and addCommands clears it whenever a
    // new frame closes.
    matched = true;
    matchLabels();
    pairTriangles();
    checkConsistency();
    // Only pairs that survived checkConsistency are counted, and deriveVelocities also skips the
    // dropped ones.
    for (const KeptMatch& kept : keptMatches) {
        if (!kept.kept) continue;
        ++stats.matched;
        if (current.items[kept.current].semiTransparent) ++stats.semiMatched;
    }
    deriveVelocities();
}

void FrameInterpolator::matchLabels() {
    // used marks previous label texts that are already paired. A label record's index equals its
    // text's place, because addCommands sets it that way.
    std::vector<bool> used(previous.labelTexts.size(), false);
    for (std::size_t i = 0; i < current.items.size(); ++i) {
        const psx::GpuCmd& label = current.items[i];
        if (label.kind != psx::GpuCmdKind::kLabel) continue;
        const std::string& text = current.labelTexts[label.index];
        // The first unused previous label with the same text decides. If it lies within
        // kLargestMotion (Manhattan, display-relative), the pair is kept; otherwise the current
        // label stays unpaired, and the search still stops.
        for (const psx::GpuCmd& before : previous.items) {
            if (before.kind != psx::GpuCmdKind::kLabel || before.index >= used.size() || used[before.index]) continue;
            if (previous.labelTexts[before.index] != text) continue;
            // Motion points from the current label back to the previous one. With equal display
            // origins, a previous x of 110 and a current x of 100 give dx = +10.
            const float dx = (before.x[0] - previous.displayX) - (label.x[0] - current.displayX);
            const float dy = (before.y[0] - previous.displayY) - (label.y[0] - current.displayY);
            if (std::fabs(dx) + std::fabs(dy) <= kLargestMotion) {
                labelMotions.push_back({static_cast<float>(i), dx, dy});
                used[before.index] = true;
            }
            break;
        }
    }
}

void FrameInterpolator::pairTriangles() {
    // Buckets by look, visited in the order their first current triangle appears.
    std::unordered_map<u64, Bucket> buckets;
    buckets.reserve(current.items.size());
    std::vector<u64> order;
    for (std::size_t i = 0; i < current.items.size(); ++i) {
        const psx::GpuCmd& r = current.items[i];
        if (!isTriangle(r)) continue;
        ++stats.triangles;
        if (r.semiTransparent) ++stats.semiTransparent;
        const u64 key = appearanceKey(r);
        Bucket& bucket = buckets[key];
        // A bucket enters order when its first current triangle arrives. Buckets are therefore
        // visited in list order, and results do not depend on the map's iteration order.
        if (bucket.current.empty()) order.push_back(key);
        bucket.current.push_back(static_cast<u32>(i));
    }
    // Previous triangles whose look no current triangle has are left out entirely.
    for (std::size_t i = 0; i < previous.items.size(); ++i) {
        if (!isTriangle(previous.items[i])) continue;
        const auto found = buckets.find(appearanceKey(previous.items[i]));
        if (found != buckets.end()) found->second.previous.push_back(static_cast<u32>(i));
    }

    // Display-relative corners, size and area of every triangle, computed once.
    struct Shape {
        float x[3], y[3];
        float size, area;
    };
    const auto shapes = [](const CapturedFrame& frame) {
        std::vector<Shape> out(frame.items.size());
        for (std::size_t i = 0; i < frame.items.size(); ++i) {
            const psx::GpuCmd& r = frame.items[i];
            if (!isTriangle(r)) continue;
            for (int k = 0; k < 3; ++k) {
                out[i].x[k] = r.x[k] - static_cast<float>(frame.displayX);
                out[i].y[k] = r.y[k] - static_cast<float>(frame.displayY);
            }
            out[i].size = primitiveSize(r);
            out[i].area = triangleArea(r);
        }
        return out;
    };
    const std::vector<Shape> now = shapes(current), before = shapes(previous);
    std::vector<MatchCandidate> candidates;
    std::vector<u64> order64;
    std::vector<bool> currentTaken, previousTaken;
    for (const u64 key : order) {
        const Bucket& bucket = buckets[key];
        const std::vector<u32>& lc = bucket.current;
        const std::vector<u32>& lp = bucket.previous;
        if (lp.empty()) continue;
        candidates.clear();
        const bool windowed = static_cast<u64>(lc.size()) * lp.size() >= kWindowedPairs;
        for (std::size_t m = 0; m < lc.size(); ++m) {
            const Shape& r = now[lc[m]];
            const bool semi = current.items[lc[m]].semiTransparent != 0;
            const float largestAllowed = semi ? kLargestSemiMotion : kLargestMotion;
            // The allowed spread between the vertices' motions grows with size: 0.6 × size,
            // clamped to 6..40. Size 5 gives 6, 20 gives 12, and 100 gives 40.
            const float spreadLimit = std::min(std::max(0.6f * r.size, 6.0f), 40.0f);
            std::size_t first = 0, last = lp.size() - 1;
            if (windowed) {
                // The window centre scales m to the previous list's length. With lc 1000, lp 500
                // and m 600, c is 300 and the window covers places 150 to 449.
                const u64 c = static_cast<u64>(lp.size()) * m / lc.size();
                first = c <= kWindowHalf ? 0 : static_cast<std::size_t>(c - kWindowHalf);
                last = static_cast<std::size_t>(std::min<u64>(c + kWindowHalf - 1, lp.size() - 1));
            }
            for (std::size_t place = first; place <= last; ++place) {
                const Shape& p = before[lp[place]];
                // Motion first: most pairs of a large bucket lie too far apart.
                if (std::fabs(p.x[0] - r.x[0]) + std::fabs(p.y[0] - r.y[0]) > largestAllowed) continue;
                TriangleMotion motion;
                float cost = 0.0f, mx = 0.0f, my = 0.0f, largest = 0.0f;
                for (int k = 0; k < 3; ++k) {
                    const float dx = p.x[k] - r.x[k];
                    const float dy = p.y[k] - r.y[k];
                    motion.set(k, dx, dy);
                    const float length = std::fabs(dx) + std::fabs(dy);
                    cost += length;
                    largest = std::max(largest, length);
                    mx += dx / 3.0f;
                    my += dy / 3.0f;
                }
                // Every vertex, not only vertex 0, must stay within the motion limit.
                if (largest > largestAllowed) continue;
                const float big = std::max(r.size, p.size);
                // Sizes must be close: the larger may be at most 12, or at most 1.7 times the
                // smaller. For example, 20 and 12 pass, but 25 and 12 fail.
                if (!(big <= 12.0f || big <= 1.7f * std::min(r.size, p.size))) continue;
                const float bigArea = std::max(r.area, p.area);
                // Areas above 40 may differ at most 2.5-fold, so a thin sliver cannot pair with a
                // full triangle of similar edge length.
                if (bigArea > 40.0f && bigArea > 2.5f * std::min(r.area, p.area)) continue;
                float spread = 0.0f;
                // spread is the largest Manhattan distance of any vertex's motion from the mean
                // motion. A rigid shift gives 0; a rotation or stretch gives more.
                for (int k = 0; k < 3; ++k) {
                    spread = std::max(spread, std::fabs(motion.dx(k) - mx) + std::fabs(motion.dy(k) - my));
                }
                if (spread > spreadLimit || (semi && spread > kSemiSpread)) continue;
                candidates.push_back({cost, static_cast<u32>(m), static_cast<u32>(place), motion});
            }
        }
        // Greedy by cost; equal costs by current, then previous place, so runs repeat. The
        // candidates were made in that place order, so a key of (cost bits, slot) sorts them
        // (costs are never negative, so their bits order like the numbers).
        order64.clear();
        for (std::size_t slot = 0; slot < candidates.size(); ++slot) {
            u32 bits = 0;
            std::memcpy(&bits, &candidates[slot].cost, sizeof bits);
            // The cost bits fill the high half and the slot the low half, so one integer sort
            // orders the candidates by cost, then by slot.
            order64.push_back(u64{bits} << 32 | slot);
        }
        std::sort(order64.begin(), order64.end());
        currentTaken.assign(lc.size(), false);
        previousTaken.assign(lp.size(), false);
        for (const u64 key : order64) {
            const MatchCandidate& c = candidates[static_cast<std::size_t>(key & 0xFFFFFFFFu)];
            // Each current and each previous triangle of the bucket is taken at most once, and a
            // cheaper candidate claims both before a costlier one is reached.
            if (currentTaken[c.current] || previousTaken[c.previous]) continue;
            currentTaken[c.current] = previousTaken[c.previous] = true;
            // The match stores the triangle's index in current.items, not its place in the bucket.
            keptMatches.push_back({lc[c.current], c.motion, c.cost, 1});
        }
    }
}

void FrameInterpolator::checkConsistency() {
    struct Entry {
        u64 spot;
        u32 match;
        int vertex;
    };
    std::vector<Entry> entries;
    // Dropping matches can settle or leave other conflicts, so up to four rounds run. The loop
    // stops early once a round finds none, and conflicts still present after the fourth round
    // remain.
    for (int round = 0; round < kConsistencyRounds; ++round) {
        entries.clear();
        for (u32 m = 0; m < keptMatches.size(); ++m) {
            if (!keptMatches[m].kept) continue;
            const psx::GpuCmd& r = current.items[keptMatches[m].current];
            for (int k = 0; k < 3; ++k) {
                // Spots ignore the semi flag here, so semi-transparent and opaque corners at one
                // place must agree.
                entries.push_back({spotKey(r.x[k] - current.displayX, r.y[k] - current.displayY, false), m, k});
            }
        }
        // By spot, each spot's entries in kept-match order.
        std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.spot < b.spot; });
        bool inconsistent = false;
        std::vector<u32> drops;
        for (std::size_t begin = 0; begin < entries.size();) {
            std::size_t end = begin + 1;
            while (end < entries.size() && entries[end].spot == entries[begin].spot) ++end;
            const std::size_t size = end - begin;
            // Corners sharing a spot must move alike. If their x or y motions spread over more
            // than 3 pixels, one match at that spot is dropped.
            if (size >= 2) {
                const auto dxOf = [&](std::size_t e) { return keptMatches[entries[e].match].motion.dx(entries[e].vertex); };
                const auto dyOf = [&](std::size_t e) { return keptMatches[entries[e].match].motion.dy(entries[e].vertex); };
                float loX = dxOf(begin), hiX = loX, loY = dyOf(begin), hiY = loY;
                for (std::size_t e = begin + 1; e < end; ++e) {
                    loX = std::min(loX, dxOf(e));
                    hiX = std::max(hiX, dxOf(e));
                    loY = std::min(loY, dyOf(e));
                    hiY = std::max(hiY, dyOf(e));
                }
                if (hiX - loX > kConsistencyTolerance || hiY - loY > kConsistencyTolerance) {
                    inconsistent = true;
                    float bestScore = -1.0f;
                    u32 worst = 0;
                    for (std::size_t e = begin; e < end; ++e) {
                        std::size_t agreeing = 0;
                        for (std::size_t o = begin; o < end; ++o) {
                            if (std::fabs(dxOf(o) - dxOf(e)) <= kConsistencyTolerance &&
                                std::fabs(dyOf(o) - dyOf(e)) <= kConsistencyTolerance) {
                                ++agreeing;
                            }
                        }
                        // agreeing includes the entry itself, so the score favours the most
                        // disagreeing entry, then the higher cost, and the first entry wins ties.
                        // Example: with motions dx 0, 0 and 10 at one spot, the last entry has 1
                        // agreeing and scores 2000 + cost, while the others score 1000 + cost, so
                        // the last is dropped.
                        const float score = static_cast<float>(size - agreeing) * 1000.0f +
                                            keptMatches[entries[e].match].cost;
                        if (score > bestScore) {
                            bestScore = score;
                            worst = entries[e].match;
                        }
                    }
                    drops.push_back(worst);
                }
            }
            begin = end;
        }
        // Drops are applied after the scan, so every spot in a round sees the same set of matches.
        // Dropped matches are never paired again.
        for (const u32 m : drops) keptMatches[m].kept = 0;
        if (!inconsistent) break;
    }
}
