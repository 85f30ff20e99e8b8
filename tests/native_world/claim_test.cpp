/*
 * Tests how game GPU triangles are matched to level geometry. claimGameTriangles looks up each
 * triangle's corners among screen vertices under each frame offset and asks a TriangleClaim
 * callback whether to take it. claimWorldTriangle builds such a callback over a NativeWorld,
 * mapping corner keys to polygons, stamping them with a picture number and sharing them out within
 * a pass token. triangleKey must ignore corner order, because the game and the level list corners
 * differently.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "render/native_world.h"
#include "render/world_claim.h"

namespace {

// Sets only corner positions and semiTransparent on an otherwise blank triangle command.
psx::GpuCmd triangle(float x0, float y0, float x1, float y1, float x2, float y2, bool semi = false) {
    psx::GpuCmd cmd = psx::GpuCmd::blank(psx::GpuCmdKind::kTriangle);
    cmd.x[0] = x0, cmd.y[0] = y0, cmd.x[1] = x1, cmd.y[1] = y1, cmd.x[2] = x2, cmd.y[2] = y2;
    cmd.semiTransparent = semi;
    return cmd;
}

// A world with polygons over level keys, without a mesh on the GPU.
void addPolygon(NativeWorld& world, u64 a, u64 b, u64 c, bool seeThrough = false) {
    // The id is the number of polygons so far, so ids run 0, 1, 2… in call order. Each parallel
    // vector gains exactly one entry, which keeps them all the same length. Each polygon is one
    // triangle whose first index equals its id.
    const i32 id = static_cast<i32>(world.passTokens.size());
    world.triangleKeys.emplace(triangleKey(a, b, c), id);
    world.passTokens.push_back(0);
    world.lastDrawn.push_back(0);
    world.seeThrough.push_back(seeThrough);
    world.firstTriangles.push_back(static_cast<u32>(id));
    world.triangleCounts.push_back(1);
    world.sections.push_back(0);
}

}  // namespace

// Triangle 0 sits at x 110–120 and matches the vertices only under offset (100, 0): (110, 20)
// minus 100 gives (10, 20), the vertex with key 1. Triangle 1 matches under (0, 0). Triangle 2
// needs a corner at (0, 1), which no vertex has, so the claim is never asked about it.
TEST(TriangleClaim, MatchesUnderTheFrameOffsets) {
    std::vector<psx::GpuCmd> list = {triangle(110, 20, 120, 20, 110, 30), triangle(10, 20, 20, 20, 10, 30),
                                     triangle(0, 0, 1, 0, 0, 1)};
    list.push_back(psx::GpuCmd::blank(psx::GpuCmdKind::kDisplayStart));
    std::vector<std::pair<i32, i32>> offsets = {{0, 0}, {100, 0}};
    // The third field of each vertex is what the claim receives as a key, as the keys[0] == 1 test
    // shows.
    const std::vector<ScreenVertex> vertices = {{10, 20, 1}, {20, 20, 2}, {10, 30, 3}, {0, 0, 9}, {1, 0, 9}};
    std::vector<std::array<u64, 3>> asked;
    const TriangleClaim claim = [&](const u64 (&keys)[3], psx::GpuCmd&) {
        asked.push_back({keys[0], keys[1], keys[2]});
        return keys[0] == 1;
    };
    std::pair<i32, i32> first{-5, -5};
    EXPECT_EQ(claimGameTriangles(list, offsets, vertices, claim, &first), 2u);
    EXPECT_EQ(asked.size(), 2u);  // the third triangle lacks a vertex
    // first must receive the offset under which the first claimed triangle matched, replacing its
    // -5 sentinel.
    EXPECT_EQ(first, (std::pair<i32, i32>{100, 0}));
    EXPECT_TRUE(list[0].claimed);
    EXPECT_EQ(list[0].claimOffset[0], 100);
    EXPECT_EQ(list[1].claimOffset[0], 0);
    EXPECT_FALSE(list[2].claimed);
    EXPECT_TRUE(offsets.empty());

    // With no frame offsets nothing can be located, so nothing is claimed even though the vertices
    // match at (0, 0).
    std::vector<std::pair<i32, i32>> none;
    std::vector<psx::GpuCmd> again = {triangle(10, 20, 20, 20, 10, 30)};
    EXPECT_EQ(claimGameTriangles(again, none, vertices, claim, nullptr), 0u);
}

// Corners at 1e30, at NaN, or matching only an infinite or -3e9 vertex must produce no match, even
// though the claim here accepts everything.
TEST(TriangleClaim, NonFiniteAndHugeCoordinatesMatchNothing) {
    std::vector<psx::GpuCmd> list = {triangle(1e30f, 0, 0, 0, 0, 1), triangle(NAN, 0, 0, 0, 0, 1)};
    std::vector<std::pair<i32, i32>> offsets = {{0, 0}};
    const std::vector<ScreenVertex> vertices = {{INFINITY, 0, 1}, {0, 0, 2}, {0, 1, 3}, {-3e9f, 5, 4}};
    const TriangleClaim claim = [](const u64 (&)[3], psx::GpuCmd&) { return true; };
    EXPECT_EQ(claimGameTriangles(list, offsets, vertices, claim, nullptr), 0u);
}

TEST(TriangleClaim, WorldRules) {
    NativeWorld world;
    addPolygon(world, 1, 2, 3);
    addPolygon(world, 1, 2, 3);
    addPolygon(world, 4, 5, 6);
    addPolygon(world, 7, 8, 9, true);
    u32 token = 1;
    // The test changes token afterwards and expects the callback to follow it, and 77 is the
    // picture number stamped into lastDrawn.
    const TriangleClaim claim = claimWorldTriangle(world, 77, token);
    struct Case {
        const char* name;
        std::array<u64, 3> keys;
        bool semi;
        bool claimed;
        i32 id;
    };
    // Returns the claimId that the callback wrote into the command, and reports the callback's own
    // return through claimed.
    const auto ask = [&](std::array<u64, 3> k, bool semi, bool& claimed) {
        psx::GpuCmd cmd = triangle(0, 0, 1, 0, 0, 1, semi);
        const u64 keys[3] = {k[0], k[1], k[2]};
        claimed = claim(keys, cmd);
        return cmd.claimId;
    };
    bool claimed = false;
    // Two game triangles over the same corners take the two polygons, a third the first again.
    const i32 first = ask({3, 2, 1}, false, claimed);
    EXPECT_TRUE(claimed);
    const i32 second = ask({1, 3, 2}, false, claimed);
    EXPECT_TRUE(first >= 0 && first <= 1 && second >= 0 && second <= 1 && first != second);
    EXPECT_EQ(ask({1, 2, 3}, false, claimed), first);
    // An unlocated corner key still returns true with id -1, so the game triangle is hidden and no
    // polygon replaces it. A semi-transparent triangle and a see-through polygon are both left to
    // the game.
    const Case cases[] = {
        {"one polygon", {4, 5, 6}, false, true, 2},
        {"one polygon twice", {4, 5, 6}, false, true, 2},
        {"semi-transparent untouched", {4, 5, 6}, true, false, -1},
        {"not in the level", {1, 2, 4}, false, false, -1},
        {"unlocated vertex hides", {1, 2, kUnlocatedVertexKey + 3}, false, true, -1},
        {"unlocated, semi-transparent", {1, 2, kUnlocatedVertexKey}, true, false, -1},
        {"see-through never replaces", {7, 8, 9}, false, false, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ask(c.keys, c.semi, claimed), c.id) << c.name;
        EXPECT_EQ(claimed, c.claimed) << c.name;
    }
    // Only the polygons that were actually handed out are stamped with 77; see-through polygon 3
    // keeps its 0.
    EXPECT_EQ(world.lastDrawn[0], 77u);
    EXPECT_EQ(world.lastDrawn[1], 77u);
    EXPECT_EQ(world.lastDrawn[3], 0u);
    token = 2;  // a new pass starts over
    // Under a new token the first request for {1, 2, 3} again receives the same polygon as the
    // very first request.
    EXPECT_EQ(ask({1, 2, 3}, false, claimed), first);
}

TEST(TriangleClaim, TriangleKeyIgnoresOrder) {
    EXPECT_EQ(triangleKey(1, 2, 3), triangleKey(3, 1, 2));
    EXPECT_NE(triangleKey(1, 2, 3), triangleKey(1, 2, 4));
}
