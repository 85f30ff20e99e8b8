/*
 * Checks searchRunOffset, which finds the offset placing a run of game vertices onto level vertex
 * keys, against a brute-force reference over random levels. Further tests cover the levelVertexKey
 * field packing, the tie-break by smallest x, and positions near the key-space edge or far outside
 * it. The last test checks blendCamera's interpolation and its validity rule.
 */
#include <gtest/gtest.h>

#include <random>

#include "render/vertex_key_set.h"
#include "render/world_claim.h"

namespace {

using Points = std::vector<std::array<i32, 3>>;

// The search as written: every candidate in x, y, z order.
bool referenceSearch(const VertexKeySet& keys, const Points& run, const Offset3& c, i64 r, Offset3& out) {
    // Runs under 4 points fail. For each axis, the residue mod 16 most common among the negated
    // coordinates is chosen, with ties going to the lowest. Only candidates congruent to it are
    // tried, in ascending x, then y, then z, and the first with at most m / 3 misses wins.
    const std::size_t n = run.size();
    if (n < 4) return false;
    std::array<i64, 3> residue{};
    for (int a = 0; a < 3; ++a) {
        int histogram[16] = {};
        // & 15 gives a non-negative residue even for negatives: v = 5 gives -5 & 15 = 11.
        for (const auto& v : run) ++histogram[(-static_cast<i64>(v[a])) & 15];
        residue[a] = std::max_element(histogram, histogram + 16) - histogram;
    }
    // Up to 24 samples are spread evenly over the run: with n = 30 and m = 24, k = 1 picks 1 and k
    // = 23 picks 28.
    const std::size_t m = std::min<std::size_t>(n, 24);
    // C++ % keeps the sign of v, so adding 16 and taking % again maps every v into 0–15.
    const auto congruent = [&](i64 v, int a) { return ((v % 16) + 16) % 16 == residue[a]; };
    for (i64 x = c[0] - r; x <= c[0] + r; ++x) {
        if (!congruent(x, 0)) continue;
        for (i64 y = c[1] - r; y <= c[1] + r; ++y) {
            if (!congruent(y, 1)) continue;
            for (i64 z = c[2] - r; z <= c[2] + r; ++z) {
                if (!congruent(z, 2)) continue;
                std::size_t misses = 0;
                // Counting stops as soon as misses pass m / 3; with m = 9, three misses are still
                // accepted.
                for (std::size_t k = 0; k < m && misses <= m / 3; ++k) {
                    const auto& s = run[k * n / m];
                    if (!keys.contains(levelVertexKey(s[0] + x, s[1] + y, s[2] + z))) ++misses;
                }
                if (misses <= m / 3) {
                    out = {x, y, z};
                    return true;
                }
            }
        }
    }
    return false;
}

}  // namespace

TEST(CameraSearch, LevelKeysMatchTheirFields) {
    // Each axis gets 20 bits, biased by 0x40000, with x in the top field. -0x40000 packs to 0 and
    // 0xBFFFF to 0xFFFFF.
    EXPECT_EQ(levelVertexKey(0, 0, 0), 0x40000ull << 40 | 0x40000ull << 20 | 0x40000ull);
    EXPECT_EQ(levelVertexKey(-0x40000, 0xBFFFF, 0), 0ull << 40 | 0xFFFFFull << 20 | 0x40000ull);
}

TEST(CameraSearch, FastSearchEqualsTheReference) {
    std::mt19937 random(77);
    for (int round = 0; round < 40; ++round) {
        VertexKeySet keys;
        std::vector<std::array<i32, 3>> level;
        // Odd rounds offset x by 16k + 5 and z by the negation, so the three axes end up with
        // different residues.
        const int origin = static_cast<int>(random() % 3) * 16 + (round % 2 ? 0 : 5);
        for (int i = 0; i < 300; ++i) {
            const std::array<i32, 3> p = {origin + 16 * static_cast<i32>(random() % 40 - 20),
                                          16 * static_cast<i32>(random() % 40 - 20),
                                          -origin + 16 * static_cast<i32>(random() % 40 - 20)};
            level.push_back(p);
            keys.insert(levelVertexKey(p[0], p[1], p[2]));
        }
        const Offset3 truth = {static_cast<i64>(random() % 200) - 100, static_cast<i64>(random() % 200) - 100,
                               static_cast<i64>(random() % 200) - 100};
        Points run;
        // Lengths of 3–32 include runs under 4, on which both searches must fail.
        const int length = 3 + static_cast<int>(random() % 30);
        for (int i = 0; i < length; ++i) {
            const auto& p = level[random() % level.size()];
            // One point in five is shifted by 3 in x and so becomes a miss.
            const bool noise = random() % 5 == 0;
            run.push_back({static_cast<i32>(p[0] - truth[0] + (noise ? 3 : 0)), static_cast<i32>(p[1] - truth[1]),
                           static_cast<i32>(p[2] - truth[2])});
        }
        const Offset3 centre = {static_cast<i64>(random() % 64) - 32, 0, static_cast<i64>(random() % 64) - 32};
        // Radius 0 tries only the centre itself.
        for (i64 radius : {i64{0}, i64{40}, i64{160}}) {
            Offset3 fast{}, slow{};
            const bool a = searchRunOffset(keys, run, centre, radius, fast);
            const bool b = referenceSearch(keys, run, centre, radius, slow);
            ASSERT_EQ(a, b) << round << " r " << radius;
            if (a) {
                EXPECT_EQ(fast, slow) << round << " r " << radius;
            }
        }
    }
}

// One copy sits at x 1024. The other is 32 further in x and 64 lower in z. Both lie within 240 of
// (1100, 0, 0), and the smaller x must win.
TEST(CameraSearch, SmallestXWinsATie) {
    VertexKeySet keys;
    // Two copies of the same shape, 32 apart in x and 64 apart in -z: both fit.
    const Points shape = {{0, 0, 0}, {16, 0, 48}, {32, 16, 0}, {48, 32, 16}, {0, 80, 16}};
    for (const auto& v : shape) {
        keys.insert(levelVertexKey(v[0] + 1024, v[1], v[2]));
        keys.insert(levelVertexKey(v[0] + 1056, v[1], v[2] - 64));
    }
    Offset3 out{};
    ASSERT_TRUE(searchRunOffset(keys, shape, {1100, 0, 0}, 240, out));
    EXPECT_EQ(out, (Offset3{1024, 0, 0}));
    // Three points are below the 4-point minimum, so no search can succeed.
    Points three(shape.begin(), shape.begin() + 3);
    EXPECT_FALSE(searchRunOffset(keys, three, {1000, 0, 0}, 240, out));
}

// The shape reaches x 0xBFFF0 + 48, past 0xBFFFF, the largest value whose biased field fits in 20
// bits. The search must still find those same keys. A centre of INT64_MAX / 4 must return false.
TEST(CameraSearch, WrappedKeySpaceAndHugeCentres) {
    VertexKeySet keys;
    const Points shape = {{0, 0, 0}, {16, 0, 48}, {32, 16, 0}, {48, 32, 16}};
    for (const auto& v : shape) keys.insert(levelVertexKey(v[0] + 0xBFFF0, v[1], v[2]));
    Offset3 out{};
    EXPECT_TRUE(searchRunOffset(keys, shape, {0xBFFF0, 0, 0}, 64, out));
    EXPECT_EQ(out[0], 0xBFFF0);
    EXPECT_FALSE(searchRunOffset(keys, shape, {INT64_MAX / 4, 0, 0}, 64, out));
}

// At 0.5 the position blends 100 and 300 to 200, and the other expected values pin down how each
// field is combined. The validity cases require both cameras to be valid and their positions to be
// less than 4000 apart.
TEST(CameraBlend, BlendsPositionRotationAndH) {
    WorldCamera a, b;
    a.valid = b.valid = true;
    a.position[0] = 100;
    b.position[0] = 300;
    b.rotation[0] = 0;
    b.projectionDistance = 388;
    b.screenOffsetX = 10;
    b.farDistance = 5;
    const WorldCamera half = blendCamera(a, b, 0.5f);
    EXPECT_TRUE(half.valid);
    EXPECT_FLOAT_EQ(half.position[0], 200);
    EXPECT_FLOAT_EQ(half.rotation[0], 2048);
    EXPECT_FLOAT_EQ(half.projectionDistance, 338);
    EXPECT_FLOAT_EQ(half.screenOffsetX, 256);
    EXPECT_FLOAT_EQ(half.farDistance, 1e9f);
    struct Case {
        float apart;
        bool aValid, bValid, valid;
    };
    for (const Case& c : {Case{3999.5f, true, true, true}, Case{4000, true, true, false}, Case{0, false, true, false},
                          Case{0, true, false, false}}) {
        WorldCamera p, q;
        p.valid = c.aValid;
        q.valid = c.bValid;
        q.position[2] = c.apart;
        EXPECT_EQ(blendCamera(p, q, 0.25f).valid, c.valid) << c.apart;
    }
    EXPECT_EQ(WorldCamera{}.rotation[4], 4096.0f);
}
