/*
 * Tests NativeWorld on a real GL context, using level files written by the test support helpers.
 * build decodes a file into sections, triangle and vertex keys, and boxes. drawClaimedPolygons is
 * checked by reading back one centre pixel. locateCamera finds the level offset of the game's
 * vertices, and commitFrame picks the extra triangles to draw. The fixture skips every test when
 * no context can be made.
 */
#include <gtest/gtest.h>

#include "render/native_world.h"
#include "tests/support/gl_context.h"
#include "tests/support/level_writer.h"

using namespace testsupport;

namespace {

// A 1000 x 1000 quad at depth z (level units), centred on the view axis.
SectionSpec quadAt(std::int32_t z, std::uint32_t texture = 0) {
    // Vertex coordinates are scaled by 16 in the built world, so ±32 becomes ±512 as the keys
    // below show. The origin z is used unscaled, giving a box z of 1000.
    SectionSpec s;
    s.origin[2] = z;
    s.vertices = {{-32, -32, 0, 0}, {32, -32, 0, 0}, {32, 32, 0, 0}, {-32, 32, 0, 0}};
    s.quads = {{{0, 1, 2, 3}, texture, false}};
    s.colours = {0x008000};
    return s;
}

// Draws the given polygon ids into a fresh 1024×512 framebuffer cleared to opaque black, with a
// default camera marked valid. It reads back pixel (256, 120) as RGB, then restores the default
// framebuffer and deletes its GL objects so that cases do not leak.
std::vector<std::uint8_t> readCentre(NativeWorld& world, const std::vector<i32>& ids) {
    GLuint texture = 0, framebuffer = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1024, 512, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    glViewport(0, 0, 1024, 512);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    WorldCamera camera;
    camera.valid = true;
    world.drawClaimedPolygons(camera, ids, 1.0f);
    std::vector<std::uint8_t> pixel(4);
    glReadPixels(256, 120, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteTextures(1, &texture);
    return {pixel[0], pixel[1], pixel[2]};
}

class NativeWorldMesh : public ::testing::Test {
protected:
    void SetUp() override {
        if (!glContextReady()) GTEST_SKIP() << "no OpenGL context";
    }
};

}  // namespace

// "empty" has an out-of-range corner index and "flagged" has originFlag set. Neither is built or
// numbered, so sectionCount counts only the plain quad and "repeated".
TEST_F(NativeWorldMesh, KeysSectionsAndBoxes) {
    SectionSpec empty = quadAt(1000);
    empty.quads[0].v[0] = 40;  // bad index: nothing built, no section number
    SectionSpec flagged = quadAt(1000);
    flagged.originFlag = 1;
    SectionSpec repeated = quadAt(2000);
    repeated.quads.clear();
    // The first triangle repeats corner 0 and yields no key; the second yields one. Together with
    // the quad's four, that makes the 4 + 1 expected.
    repeated.triangles = {{{0, 0, 1, 0}, 0, false}, {{0, 1, 2, 0}, 0, false}};
    const Bytes file = levelFile({entryPage({worldSection(empty), worldSection(flagged), worldSection(quadAt(1000)),
                                             worldSection(repeated)})});
    NativeWorld world;
    ASSERT_TRUE(world.build(file, 0x1E));
    EXPECT_TRUE(world.isReady());
    EXPECT_EQ(world.level, 0x1E);
    EXPECT_EQ(world.sectionCount, 2u);
    ASSERT_EQ(world.sections.size(), 3u);  // the quad, then two triangles
    EXPECT_EQ(world.sections[0], 0u);
    EXPECT_EQ(world.sections[2], 1u);
    // The quad becomes two triangles. With the two from "repeated" that gives triangleCount 4,
    // even though "repeated" holds only one key.
    EXPECT_EQ(world.triangleCounts[0], 2u);
    EXPECT_EQ(world.triangleCount, 4u);
    // A quad gives four triangle keys; a triangle with a repeated corner none.
    EXPECT_EQ(world.triangleKeys.size(), 4u + 1u);
    // Keys are built from scaled vertex coordinates plus the section origin, for example (-32 ×
    // 16, -32 × 16, 0 + 1000).
    const u64 k0 = levelVertexKey(-512, -512, 1000), k1 = levelVertexKey(512, -512, 1000),
              k2 = levelVertexKey(512, 512, 1000), k3 = levelVertexKey(-512, 512, 1000);
    EXPECT_EQ(world.triangleKeys.count(triangleKey(k0, k1, k3)), 1u);
    EXPECT_TRUE(world.vertexKeys.contains(k2));
    EXPECT_FALSE(world.vertexKeys.contains(levelVertexKey(-512, -512, 0)));  // the flagged section
    // Box entry 0 holds the x minimum of -512, and entry 5 holds the z value 1000 taken from the
    // origin.
    EXPECT_EQ(world.sectionBoxes[0][0], -512.0f);
    EXPECT_EQ(world.sectionBoxes[0][5], 1000.0f);

    // release clears readiness and resets level to -1, but the GL program stays allocated.
    world.release();
    EXPECT_FALSE(world.isReady());
    EXPECT_EQ(world.level, -1);
    EXPECT_NE(world.program, 0u);
    const Bytes nothing = levelFile({entryPage({worldSection(empty), worldSection(flagged)})});
    // A file with no buildable section, or bytes that do not decode, makes build return false and
    // leaves the world not ready.
    EXPECT_FALSE(world.build(nothing, 1));
    EXPECT_FALSE(world.build(Bytes{1, 2, 3}, 1));
    EXPECT_FALSE(world.isReady());
}

TEST_F(NativeWorldMesh, PageMapFirstWins) {
    Bytes a = levelPage(1, 9), b = levelPage(1, 9), c = levelPage(1, 4);
    LevelFile file = decodeLevelFile(levelFile({a, b, c}));
    // Duplicate page 9 keeps its first occurrence at index 0, and page 4 takes index 1. pages
    // points into file.texturePages, so the index is valid only while file lives.
    const PageIndex index = buildPageIndex(file);
    EXPECT_EQ(index.pages.size(), 2u);
    EXPECT_EQ(index.map.at(9), 0);
    EXPECT_EQ(index.map.at(4), 1);
    EXPECT_EQ(index.pages[0], &file.texturePages[0]);
}

TEST_F(NativeWorldMesh, PixelsFollowTheFragmentRules) {
    // Page 7: a 15-bit block, 4-bit indices 3 with a CLUT in row 5, 8-bit indices 7 and 0x20.
    // Page 8, next in the texture: the 8-bit CLUT's row 130 - 128 = 2.
    Bytes page = levelPage(1, 7);
    Bytes next = levelPage(1, 8);
    // A 15-bit texel with red 31 and blue 16. The page stores it as two bytes in a 512-byte row,
    // at x 10–99 and y 10–99.
    const std::uint16_t direct = 31 | 16 << 10;
    for (int y = 10; y < 100; ++y) {
        for (int x = 10; x < 100; ++x) {
            page[512 * y + 2 * x] = static_cast<std::uint8_t>(direct);
            page[512 * y + 2 * x + 1] = static_cast<std::uint8_t>(direct >> 8);
        }
        // 0x33 packs two 4-bit indices of 3, 0x07 is 8-bit index 7 and 0x20 is 8-bit index 0x20.
        for (int x = 300; x < 400; ++x) page[512 * y + x] = 0x33;
        for (int x = 260; x < 290; ++x) page[512 * y + x] = 0x07;
        for (int x = 440; x < 470; ++x) page[512 * y + x] = 0x20;
    }
    // 4-bit case: clutX16 2 × 16 + index 3 = halfword 35 of row 5. Its texels come from pageX 2 ×
    // 64 + u 108 / 4 = halfword 155, byte 310, which lies in the 0x33 band.
    page[512 * 5 + 2 * 35] = 0xE0;  // 0x03E0: green
    page[512 * 5 + 2 * 35 + 1] = 0x03;
    // 8-bit case: clutX16 3 × 16 + index 7 = halfword 55 of CLUT row 130. That row lies in the
    // next page at row 2, and the texels come from halfword 128 + 10 / 2 = byte 266.
    next[512 * 2 + 2 * 55] = 0x00;  // 0x7C00: blue
    next[512 * 2 + 2 * 55 + 1] = 0x7C;
    // Makes a 10×10 texture square with corners (u, v), (u+10, v), (u, v+10) and (u+10, v+10),
    // since i % 2 steps u and i / 2 steps v.
    const auto rect = [](int depth, int pageX, int u, int v, int clutX16, int clutY) {
        TextureSpec t;
        t.depth = static_cast<std::uint16_t>(depth);
        t.pageX = static_cast<std::uint16_t>(pageX);
        t.clutX16 = static_cast<std::uint16_t>(clutX16);
        t.clutY = static_cast<std::uint16_t>(clutY);
        for (int i = 0; i < 4; ++i) {
            t.u[i] = static_cast<std::uint8_t>(u + 10 * (i % 2));
            t.v[i] = static_cast<std::uint8_t>(v + 10 * (i / 2));
        }
        return t;
    };
    struct Case {
        const char* name;
        TextureSpec texture;
        bool textured;
        std::uint32_t pageRef;
        std::uint32_t colour;
        std::vector<std::uint8_t> expected;
    };
    // Colour bytes are red low, then green, then blue, and 0x80 is neutral. So 0x400040 halves the
    // texel: red 255 → 128 and blue 16 / 31 × 255 ≈ 132 → 66. In the CLUT-overflow case, 15 × 16 +
    // 0x20 = 272 exceeds 256 halfwords. In the discard case, v 110 lies outside the 15-bit block.
    const Case cases[] = {
        {"untextured: half colour", {}, false, 7, 0x008000, {0, 128, 0}},
        {"15-bit texel times colour", rect(2, 0, 20, 20, 0, 0), true, 7, 0x000080, {255, 0, 0}},
        {"15-bit at half colour", rect(2, 0, 20, 20, 0, 0), true, 7, 0x400040, {128, 0, 66}},
        {"4-bit through the CLUT", rect(0, 2, 108, 20, 2, 5), true, 7, 0x008000, {0, 255, 0}},
        {"8-bit, CLUT row in the next page", rect(1, 2, 10, 20, 3, 130), true, 7, 0x808080, {0, 0, 255}},
        {"8-bit CLUT past 256 halfwords reads 0", rect(1, 3, 60, 20, 15, 2), true, 7, 0x808080, {0, 0, 0}},
        {"texel 0 is discarded", rect(2, 0, 20, 110, 0, 0), true, 7, 0x808080, {0, 0, 0}},
        {"page not in the file", rect(2, 0, 20, 20, 0, 0), true, 9, 0x008000, {0, 128, 0}},
    };
    for (const Case& c : cases) {
        SectionSpec s = quadAt(1000, c.textured ? 1 : 0);
        s.pageRefs = {c.pageRef};
        s.textures = {c.texture};
        s.colours = {c.colour};
        NativeWorld world;
        ASSERT_TRUE(world.build(levelFile({page, next, entryPage({worldSection(s)})}), 1)) << c.name;
        // Ids 5 and -1 name no polygon, yet the expected pixel is still polygon 0's.
        const std::vector<std::uint8_t> pixel = readCentre(world, {0, 5, -1});
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(pixel[i], c.expected[i], 1) << c.name << " channel " << i;
        EXPECT_EQ(glErrors(), 0u) << c.name;
    }
}

TEST_F(NativeWorldMesh, LocatesTheCameraOnIrregularVertices) {
    SectionSpec s;
    s.colours = {0x008000};
    // Forty pseudo-random vertices, with consecutive triples forming 13 triangles.
    for (int i = 0; i < 40; ++i) s.vertices.push_back({(i * 37) % 101 - 50, (i * i * 13) % 67 - 30, (i * 53) % 89, 0});
    for (std::uint32_t i = 0; i + 2 < 40; i += 3) s.triangles.push_back({{i, i + 1, i + 2, 0}, 0, false});
    NativeWorld world;
    ASSERT_TRUE(world.build(levelFile({entryPage({worldSection(s)})}), 2));
    // Each input is 16 × vertex − truth, so adding truth restores a level key. The extra non-level
    // point makes the matched fraction 40 / 41.
    const Offset3 truth = {1232, -480, 2000};
    std::vector<std::array<i32, 3>> inputs;
    for (const auto& v : s.vertices)
        inputs.push_back({static_cast<i32>(16 * v.x - truth[0]), static_cast<i32>(16 * v.y - truth[1]),
                          static_cast<i32>(16 * v.z - truth[2])});
    inputs.push_back({1, 2, 3});  // not a level vertex
    // The game's camera guess lies within (37, 90, 11) of the true offset.
    const float game[3] = {1232 + 37, -480 - 90, 2000 + 11};
    float offset[3] = {};
    std::vector<u64> keys;
    EXPECT_FLOAT_EQ(world.locateCamera(inputs, game, offset, keys), 40.0f / 41.0f);
    EXPECT_EQ(offset[0], 1232.0f);
    EXPECT_EQ(offset[1], -480.0f);
    EXPECT_EQ(offset[2], 2000.0f);
    EXPECT_EQ(keys[0], levelVertexKey(16 * s.vertices[0].x, 16 * s.vertices[0].y, 16 * s.vertices[0].z));
    // An input with no level vertex under the found offset gets the all-ones key.
    EXPECT_EQ(keys[40], ~u64{0});
    EXPECT_TRUE(world.lastOffsetValid);
    // Fewer than 4 vertices are never located.
    inputs.resize(3);
    EXPECT_EQ(world.locateCamera(inputs, game, offset, keys), 0.0f);
    EXPECT_FALSE(world.lastOffsetValid);
}

TEST_F(NativeWorldMesh, CommitChoosesSeenSectionsNotDrawnThisPicture) {
    // There are two quads, 1000 and 50000 ahead of a camera at the origin. Each one committed adds
    // two triangles, which is 6 indices.
    const Bytes file = levelFile({entryPage({worldSection(quadAt(1000)), worldSection(quadAt(50000))})});
    NativeWorld world;
    ASSERT_TRUE(world.build(file, 3));
    const float camera[3] = {0, 0, 0};
    struct Case {
        const char* name;
        u32 drawn0, drawn1;
        u32 picture;
        float far;
        u32 extra;
    };
    // Box distance must be strictly below far. A section whose lastDrawn equals the picture is
    // skipped, while one drawn in the picture before (9 against 10) is kept even with far 1. A
    // section drawn at 8 is not kept.
    const Case cases[] = {
        {"near box within far", 0, 0, 10, 2000, 2},
        {"box distance equal to far is out", 0, 0, 10, 1000, 0},
        {"both within far", 0, 0, 10, 60000, 4},
        {"drawn this picture is the game's", 10, 0, 10, 2000, 0},
        {"drawn last picture keeps its section seen", 0, 9, 10, 1, 2},
        {"drawn two pictures ago does not", 0, 8, 10, 1, 0},
    };
    for (const Case& c : cases) {
        world.lastDrawn = {c.drawn0, c.drawn1};
        world.commitFrame(c.picture, true, camera, c.far);
        EXPECT_EQ(world.extraIndexCount, 3 * c.extra) << c.name;
    }
    // Committing with the flag false leaves no extra triangles.
    world.commitFrame(10, false, camera, 60000);
    EXPECT_EQ(world.extraIndexCount, 0u);
}

TEST_F(NativeWorldMesh, SearchOrderAndTheMissWalk) {
    // Two copies of a 10-vertex shape, 4800 apart in x: the last offset's copy is found first.
    SectionSpec s;
    s.colours = {0x008000};
    const int shape[10][3] = {{0, 0, 0}, {3, 1, 7}, {9, 4, 2}, {1, 8, 5}, {6, 2, 9},
                              {4, 7, 1}, {8, 9, 3}, {2, 5, 8}, {7, 3, 6}, {5, 6, 4}};
    // The copies are 300 apart in level units, 4800 after scaling by 16.
    for (int copy = 0; copy < 2; ++copy)
        for (const auto& v : shape) s.vertices.push_back({v[0] + 300 * copy, v[1], v[2], 0});
    s.triangles.push_back({{0, 1, 2, 0}, 0, false});
    NativeWorld world;
    ASSERT_TRUE(world.build(levelFile({entryPage({worldSection(s)})}), 2));
    std::vector<std::array<i32, 3>> inputs;
    for (const auto& v : shape) inputs.push_back({16 * v[0], 16 * v[1], 16 * v[2]});
    float offset[3] = {};
    std::vector<u64> keys;
    const float nearFirst[3] = {100, 0, 0};
    // The guess at x 100 is nearest copy 0, so the offset found is 0.
    EXPECT_EQ(world.locateCamera(inputs, nearFirst, offset, keys), 1.0f);
    EXPECT_EQ(offset[0], 0.0f);
    // The last offset's radius 240 comes before the guess.
    const float nearSecond[3] = {4800 + 50, 0, 0};
    world.locateCamera(inputs, nearSecond, offset, keys);
    EXPECT_EQ(offset[0], 0.0f);
    // Once the last offset is forgotten, the guess at 4850 finds copy 1 at 4800.
    world.lastOffsetValid = false;
    world.locateCamera(inputs, nearSecond, offset, keys);
    EXPECT_EQ(offset[0], 4800.0f);
    // The last offset's radius 240 also comes before the guess's radius 1200.
    const float between[3] = {3700, 0, 0};
    world.locateCamera(inputs, between, offset, keys);
    EXPECT_EQ(offset[0], 4800.0f);

    // After a fit, the walk goes on past 39 misses in a row but stops at 40.
    for (int gap : {39, 40}) {
        std::vector<std::array<i32, 3>> walk;
        for (int r = 0; r < 7; ++r) walk.insert(walk.end(), inputs.begin(), inputs.end());
        for (int i = 0; i < gap; ++i) walk.push_back({1, 1, 1});
        walk.push_back(inputs[3]);
        world.lastOffsetValid = false;
        const float game[3] = {0, 0, 0};
        world.locateCamera(walk, game, offset, keys);
        EXPECT_EQ(keys.back() != ~u64{0}, gap == 39) << gap;
    }
}
