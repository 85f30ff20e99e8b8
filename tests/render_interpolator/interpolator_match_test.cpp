// Pairing triangles and labels of two frames.
#include "tests/render_interpolator/interpolator_support.h"

namespace {

using namespace interptest;

// A textured quad (10,10)-(30,30) as two triangles.
std::vector<psx::GpuCmd> quad(float dx, float dy, bool semi) {
    // Both halves take texture coordinates relative to (10, 10), and shifted moves only the
    // positions, so every copy of the quad keeps the same texture coordinates wherever it is
    // drawn.
    psx::GpuCmd a = texturedTriangle({10, 10}, {30, 10}, {10, 30}, {10, 10});
    psx::GpuCmd b = texturedTriangle({30, 10}, {30, 30}, {10, 30}, {10, 10});
    a.semiTransparent = b.semiTransparent = semi ? 1 : 0;
    return {shifted(a, dx, dy), shifted(b, dx, dy)};
}

// The tests expect the older position minus the newer one at each corner, so a quad moved by (6,
// -2) must show (-6, 2) at all three corners.
void expectMotion(const TriangleMotion& m, float dx, float dy) {
    for (int k = 0; k < 3; ++k) {
        EXPECT_FLOAT_EQ(m.dx(k), dx) << "vertex " << k;
        EXPECT_FLOAT_EQ(m.dy(k), dy) << "vertex " << k;
    }
}

TEST(InterpolatorMatch, MovedQuadAndItsSemiTransparentCopy) {
    FrameInterpolator f;
    std::vector<psx::GpuCmd> before = quad(0, 0, false), after = quad(6, -2, false);
    // The semi-transparent copies lie exactly on the opaque ones with the same texture coordinates
    // and come after them, so indices 0 and 1 are opaque and 2 and 3 semi-transparent; all four
    // are still expected to pair.
    for (const psx::GpuCmd& r : quad(0, 0, true)) before.push_back(r);
    for (const psx::GpuCmd& r : quad(6, -2, true)) after.push_back(r);
    feedPair(f, before, after);
    f.match();
    EXPECT_TRUE(f.matched);
    EXPECT_EQ(f.stats.triangles, 4u);
    EXPECT_EQ(f.stats.matched, 4u);
    EXPECT_EQ(f.stats.semiTransparent, 2u);
    EXPECT_EQ(f.stats.semiMatched, 2u);
    for (std::size_t i = 0; i < 4; ++i) {
        expectMotion(f.velocities[i], -6, 2);
        EXPECT_EQ(f.moved[i], 1) << i;
    }
}

struct PairCase {
    const char* name;
    psx::GpuCmd before;
    psx::GpuCmd after;
    bool paired;
};

psx::GpuCmd semi(psx::GpuCmd r) {
    r.semiTransparent = 1;
    return r;
}

// The same look with its corners elsewhere.
psx::GpuCmd corners(psx::GpuCmd r, Point a, Point b, Point c) {
    // Only the positions change; colours, texture coordinates and flags stay as r had them.
    const Point p[3] = {a, b, c};
    for (int k = 0; k < 3; ++k) {
        r.x[k] = p[k].x;
        r.y[k] = p[k].y;
    }
    return r;
}

psx::GpuCmd coloured(psx::GpuCmd r, u8 red) {
    for (auto& c : r.color) c[0] = red;
    return r;
}

TEST(InterpolatorMatch, Thresholds) {
    // base is a right triangle with legs of 20, line has every corner on y = 100 and so no area,
    // and flat has legs of 10 and an area of 50.
    const psx::GpuCmd base = texturedTriangle({100, 100}, {120, 100}, {100, 120});
    const psx::GpuCmd line = texturedTriangle({100, 100}, {120, 100}, {110, 100});
    const psx::GpuCmd flat = texturedTriangle({100, 100}, {110, 100}, {100, 110});
    // One corner moved by 6 (spread 4) or 7.5 (spread 5) against the other two.
    const psx::GpuCmd spread4 = corners(base, {100, 100}, {120, 100}, {94, 120});
    const psx::GpuCmd spread5 = corners(base, {100, 100}, {120, 100}, {92.5f, 120});
    const psx::GpuCmd plain = triangle({100, 100}, {120, 100}, {110, 100});
    // Cases come in pairs at each limit. A move of 80 pairs and 81 does not, and so does (40,
    // -40), 80 over both axes; semi-transparent ones stop at 40. The span of line grows from 20 to
    // 34 (ratio 1.7) and pairs, but not to 35 (1.75). The area of flat grows from 50 to 20 × 12.5
    // / 2 = 125 (ratio 2.5) and pairs, but not to 126. A red step of 15 pairs and 16 does not. The
    // untextured plain pairs at a span of 31 but not 34.
    const PairCase cases[] = {
        {"largest motion 80", base, shifted(base, 80, 0), true},
        {"largest motion 81", base, shifted(base, 81, 0), false},
        {"largest motion 80 split", base, shifted(base, 40, -40), true},
        {"semi largest 40", semi(base), semi(shifted(base, 0, 40)), true},
        {"semi largest 41", semi(base), semi(shifted(base, 0, 41)), false},
        {"semi spread 4", semi(base), semi(spread4), true},
        {"semi spread 5", semi(base), semi(spread5), false},
        {"opaque spread 5", base, spread5, true},
        {"size ratio 1.7", line, corners(line, {100, 100}, {134, 100}, {110, 100}), true},
        {"size ratio above 1.7", line, corners(line, {100, 100}, {135, 100}, {110, 100}), false},
        {"area ratio 2.5", flat, corners(flat, {100, 100}, {120, 100}, {100, 112.5f}), true},
        {"area ratio above 2.5", flat, corners(flat, {100, 100}, {120, 100}, {100, 112.6f}), false},
        {"colour step 15", coloured(plain, 32), coloured(plain, 47), true},
        {"colour step 16", coloured(plain, 32), coloured(plain, 48), false},
        {"same size class", plain, triangle({100, 100}, {131, 100}, {110, 100}), true},
        {"doubled size class", plain, triangle({100, 100}, {134, 100}, {110, 100}), false},
    };
    // Each case gets a fresh interpolator, so nothing matched in one case carries into the next.
    for (const PairCase& c : cases) {
        FrameInterpolator f;
        feedPair(f, {c.before}, {c.after});
        f.match();
        EXPECT_EQ(f.stats.matched, c.paired ? 1u : 0u) << c.name;
        EXPECT_EQ(f.moved[0], c.paired ? 1 : 0) << c.name;
    }
}

TEST(InterpolatorMatch, SharedCornersThatDisagreeDropTheCostlierPair) {
    // The quad's second half moved by 1 where the first moved by 6: its corners disagree by 5.
    const std::vector<psx::GpuCmd> after = quad(6, -2, false);
    // The older second half sits 5 further right, so its move is (1, -2) while the first half's is
    // (6, -2), and the two halves meet at the shared corners (36, 8) and (16, 28).
    const std::vector<psx::GpuCmd> before = {quad(0, 0, false)[0], shifted(quad(0, 0, false)[1], 5, 0)};
    FrameInterpolator f;
    feedPair(f, before, after);
    f.match();
    // keptMatches holds both candidates, with kept set only for the half at current index 1, whose
    // move is smaller, so the half moved by (6, -2) is the one dropped.
    EXPECT_EQ(f.stats.matched, 1u);
    ASSERT_EQ(f.keptMatches.size(), 2u);
    for (const KeptMatch& k : f.keptMatches) EXPECT_EQ(k.kept, k.current == 1 ? 1 : 0) << k.current;
    expectMotion(f.velocities[1], -1, 2);
    // The dropped half follows the kept one through their shared corners.
    expectMotion(f.velocities[0], -1, 2);
    EXPECT_EQ(f.moved[0], 1);
}

TEST(InterpolatorMatch, SharedCornerDropsTheMatchWithMoreDisagreeingEntries) {
    // Three triangles meet at (50, 50); two moved by 6, the cheapest by 1.
    const psx::GpuCmd a = texturedTriangle({50, 50}, {70, 50}, {70, 40}, {0, 0});
    const psx::GpuCmd b = texturedTriangle({50, 50}, {50, 70}, {40, 70}, {0, 1});
    const psx::GpuCmd c = texturedTriangle({50, 50}, {30, 50}, {30, 40}, {0, 2});
    FrameInterpolator f;
    // In the older frame a and c sit at (-6, 2) from where they are now and b only at (-1, 2), so
    // b has the cheapest match but disagrees with two others at (50, 50).
    feedPair(f, {shifted(a, -6, 2), shifted(b, -1, 2), shifted(c, -6, 2)}, {a, b, c});
    f.match();
    // a and c agree at the shared corner and both stay, while b is dropped although its own move
    // is the smallest.
    EXPECT_EQ(f.stats.matched, 2u);
    EXPECT_EQ(f.moved[0], 1);
    EXPECT_EQ(f.moved[2], 1);
    // b keeps a motion through its shared corner, but only as the mean of what was found there.
    expectMotion(f.velocities[1], -6, 2);
}

TEST(InterpolatorMatch, LabelsPairInListOrder) {
    FrameInterpolator f;
    // Texts attach by index: before holds A, A, B, B and after holds A, A, A, B. The first two A
    // labels pair in order, giving (10 - 12, 10 - 11) = (-2, -1) and (50 - 53, 10 - 11) = (-3,
    // -1).
    feedPair(f, {label(10, 10, 0), label(50, 10, 1), label(200, 100, 2), label(150, 100, 3)},
             {label(12, 11, 0), label(53, 11, 1), label(70, 70, 2), label(100, 100, 3)}, {"A", "A", "B", "B"},
             {"A", "A", "A", "B"});
    f.match();
    ASSERT_EQ(f.labelMotions.size(), 2u);
    EXPECT_FLOAT_EQ(f.labelMotions[0].position, 0.0f);
    EXPECT_FLOAT_EQ(f.labelMotions[0].dx, -2.0f);
    EXPECT_FLOAT_EQ(f.labelMotions[0].dy, -1.0f);
    EXPECT_FLOAT_EQ(f.labelMotions[1].position, 1.0f);
    EXPECT_FLOAT_EQ(f.labelMotions[1].dx, -3.0f);
    EXPECT_FLOAT_EQ(f.labelMotions[1].dy, -1.0f);
    // The third "A" has no partner left; "B" met its first partner 100 away and stops there.
}

TEST(InterpolatorMatch, AppearingTrianglesFollowTheirNeighbours) {
    std::vector<psx::GpuCmd> before = quad(0, 0, false);
    std::vector<psx::GpuCmd> after = quad(6, -2, false);
    // Looks of their own, absent from the older frame.
    after.push_back(texturedTriangle({36, 8}, {50, 8}, {50, 20}, {0, 50}));        // 2: shares a corner
    after.push_back(texturedTriangle({60, 40}, {70, 40}, {70, 50}, {0, 60}));      // 3: near, no shared corner
    after.push_back(texturedTriangle({200, 200}, {210, 200}, {210, 210}, {0, 70})); // 4: far away
    after.push_back(semi(texturedTriangle({16, 8}, {36, 8}, {60, 60}, {0, 80})));   // 5: two corners known
    after.push_back(semi(texturedTriangle({16, 8}, {36, 8}, {16, 28}, {0, 90})));   // 6: three corners known
    FrameInterpolator f;
    feedPair(f, before, after);
    f.match();
    // Only the quad halves pair. The appended triangles have texture coordinates of their own.
    // Index 2 takes (-6, 2) through the corner (36, 8) it shares with the quad. Index 3 takes (-6,
    // 2) from nearness but is not marked as moved. Index 6 takes (-6, 2) because all three of its
    // corners are quad corners. Index 5, with one corner at (60, 60), and index 4, far off, stay
    // still.
    EXPECT_EQ(f.stats.matched, 2u);
    expectMotion(f.velocities[2], -6, 2);
    EXPECT_EQ(f.moved[2], 1);
    expectMotion(f.velocities[3], -6, 2);
    EXPECT_EQ(f.moved[3], 0);
    expectMotion(f.velocities[4], 0, 0);
    EXPECT_EQ(f.moved[4], 0);
    expectMotion(f.velocities[5], 0, 0);
    EXPECT_EQ(f.moved[5], 0);
    expectMotion(f.velocities[6], -6, 2);
    EXPECT_EQ(f.moved[6], 1);
}

TEST(InterpolatorMatch, LargeBucketOfEqualParticlesUsesTheWindow) {
    std::vector<psx::GpuCmd> before, after;
    for (int row = 0; row < 15; ++row) {
        for (int col = 0; col < 20; ++col) {
            // Every particle has the same shape and texture coordinates, 15 apart in each
            // direction, and each moves by (3, -1), so its own copy is far nearer than any other.
            const psx::GpuCmd p = texturedTriangle({0, 0}, {4, 0}, {0, 4});
            before.push_back(shifted(p, 10.0f + col * 15, 10.0f + row * 15));
            after.push_back(shifted(p, 13.0f + col * 15, 9.0f + row * 15));
        }
    }
    FrameInterpolator f;
    feedPair(f, before, after);
    f.match();
    EXPECT_EQ(f.stats.triangles, 300u);
    EXPECT_EQ(f.stats.matched, 300u);
    for (std::size_t i = 0; i < after.size(); ++i) expectMotion(f.velocities[i], -3, 1);
}

TEST(InterpolatorMatch, KeysAndSizes) {
    // spotKey counts sixteenths. 1 and 2 give 16 and 32, -1 gives -16 in the high word, and
    // ±0.03125, half a sixteenth, give 1 and -1. x fills the high 32 bits, y the low 31, and the
    // flag sets bit 31 of the low word.
    EXPECT_EQ(spotKey(1.0f, 2.0f, false), (u64{16} << 32) | 32u);
    EXPECT_EQ(spotKey(-1.0f, 0.0f, true), (u64{0xFFFFFFF0u} << 32) | 0x80000000u);
    EXPECT_EQ(spotKey(0.03125f, -0.03125f, false), (u64{1} << 32) | (0xFFFFFFFFu & 0x7FFFFFFFu));
    EXPECT_FLOAT_EQ(primitiveSize(triangle({0, 0}, {3, 4}, {10, 0})), 11.0f);
    const psx::GpuCmd t = texturedTriangle({0, 0}, {3, 4}, {10, 0});
    psx::GpuCmd page = t;
    page.texPageX = 1;
    // The appearance key is expected to change with the texture page but not with position.
    EXPECT_NE(appearanceKey(t), appearanceKey(page));
    EXPECT_EQ(appearanceKey(t), appearanceKey(shifted(t, 50, 50)));
}

}  // namespace
