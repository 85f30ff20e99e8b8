#include <gtest/gtest.h>

#include "render/level_file.h"
#include "tests/support/level_writer.h"

using namespace testsupport;

namespace {

LevelEntry entryOf(const EntrySpec& spec, std::vector<Bytes>& keep) {
    keep = spec.items;
    LevelEntry entry{spec.id, spec.type, {}};
    for (const Bytes& item : keep) entry.items.emplace_back(item.data(), item.size());
    return entry;
}

SectionSpec sampleSection() {
    SectionSpec s;
    s.id = 0x77;
    s.origin[0] = -100;
    s.origin[1] = 200;
    s.origin[2] = 300;
    s.pageRefs = {5, 6, 7, 8, 9, 10, 11, 12, 13};
    s.vertices = {{-2048, 2047, -1, 0x3FF}, {5, -6, 7, 0x123}, {0, 0, 0, 0}};
    s.triangles = {{{0, 1, 2, 0}, 0x7FF, true}, {{2, 4095, 1, 0}, 1, false}};
    s.quads = {{{1, 2, 3, 4095}, 0x3A5, false}};
    s.textures = {TextureSpec{}};
    s.colours = {0x00112233};
    s.animated = {0xFFFFFFFF};
    return s;
}

}  // namespace

TEST(WorldSection, DecodesBitFieldsInReversedWordOrder) {
    std::vector<Bytes> keep;
    const WorldSection s = decodeWorldSection(entryOf(worldSection(sampleSection()), keep));
    ASSERT_TRUE(s.ok);
    EXPECT_EQ(s.id, 0x77u);
    EXPECT_EQ(s.originX, -100);
    EXPECT_EQ(s.originZ, 300);
    EXPECT_FALSE(s.originFlag);
    EXPECT_EQ(s.pageRefs.size(), 8u);
    ASSERT_EQ(s.vertices.size(), 3u);
    EXPECT_EQ(s.vertices[0].x, -2048);
    EXPECT_EQ(s.vertices[0].y, 2047);
    EXPECT_EQ(s.vertices[0].z, -1);
    EXPECT_EQ(s.vertices[0].colour, 0x3FFu);
    EXPECT_EQ(s.vertices[1].x, 5);
    EXPECT_EQ(s.vertices[1].y, -6);
    EXPECT_EQ(s.vertices[1].colour, 0x123u);
    ASSERT_EQ(s.triangles.size(), 2u);
    EXPECT_EQ(s.triangles[0].texture, 0x7FFu);
    EXPECT_TRUE(s.triangles[0].animated);
    EXPECT_EQ(s.triangles[1].vertex[1], 4095u);
    EXPECT_EQ(s.triangles[1].vertex[2], 1u);
    ASSERT_EQ(s.quads.size(), 1u);
    EXPECT_EQ(s.quads[0].vertex[2], 3u);
    EXPECT_EQ(s.quads[0].vertex[3], 4095u);
    EXPECT_EQ(s.quads[0].texture, 0x3A5u);
    EXPECT_EQ(s.colours[0], 0x00112233u);
}

TEST(WorldSection, LayoutMismatchIsNotOk) {
    const EntrySpec good = worldSection(sampleSection());
    std::vector<EntrySpec> bad(4, good);
    bad[0].items.pop_back();                 // six items
    bad[1].items[0].resize(72);              // short header
    bad[2].items[1].pop_back();              // vertex item one byte short
    bad[3].type = 2;
    for (const EntrySpec& spec : bad) {
        std::vector<Bytes> keep;
        EXPECT_FALSE(decodeWorldSection(entryOf(spec, keep)).ok);
    }
    // A count near 2^32 cannot match a small item.
    EntrySpec hostile = good;
    set32(hostile.items[0], 16, 0xAAAAAAAB);
    std::vector<Bytes> keep;
    EXPECT_FALSE(decodeWorldSection(entryOf(hostile, keep)).ok);
}

TEST(WorldSection, TextureInfoFarEdges) {
    struct Case {
        TextureSpec spec;
        float u[4], v[4];
    };
    TextureSpec a;  // 4-bit at page x 2: base 512
    a.pageX = 2;
    a.u[0] = 0, a.u[1] = 10, a.u[2] = 10, a.u[3] = 0;
    a.v[0] = 0, a.v[1] = 0, a.v[2] = 20, a.v[3] = 20;
    TextureSpec b = a;  // 15-bit: base 128
    b.depth = 2;
    TextureSpec c = a;  // 8-bit: base 256
    c.depth = 1;
    c.u[0] = 5, c.u[1] = 5, c.u[2] = 5, c.u[3] = 5;
    const Case cases[] = {
        {a, {512, 523, 523, 512}, {0, 0, 21, 21}},
        {b, {128, 139, 139, 128}, {0, 0, 21, 21}},
        {c, {261, 261, 261, 261}, {0, 0, 21, 21}},
    };
    for (const Case& k : cases) {
        const Bytes bytes = textureInfo(k.spec);
        const TextureRect r = decodeTextureInfo(bytes.data());
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(r.adjustedU[i], k.u[i]) << i;
            EXPECT_EQ(r.adjustedV[i], k.v[i]) << i;
        }
    }
    TextureSpec fields;
    fields.clutX16 = 15;
    // With every field at its largest value, each one decodes back unchanged. This shows that the
    // fields sit in separate bits of the texture info and none spills into another.
    fields.clutY = 1023;
    fields.pageX = 15;
    fields.blend = 3;
    fields.depth = 3;
    fields.slot = 63;
    const Bytes bytes = textureInfo(fields);
    const TextureRect r(bytes.data());
    EXPECT_EQ(r.clutX, 15);
    EXPECT_EQ(r.clutY, 1023);
    EXPECT_EQ(r.pageX, 15);
    EXPECT_EQ(r.blend, 3);
    EXPECT_EQ(r.depthMode, 3);
    EXPECT_EQ(r.pageSlot, 63);
    EXPECT_EQ(r.adjustedU[0], 15 * 64);
}

// resolveTexture works in one of two ways. When the animated flag is false, t=0 gives untextured
// and any other t gives rect t-1, so t=6 with five textures is skipped. When the flag is true, t
// instead picks a word of the animated table, and a t past that table (7) is skipped. For word 2,
// rect = 2 + ((frame/4 + 1) & 3) - 1. Frame 4 gives 2 + 2 - 1 = 3, and frame 12 wraps to 2 + 0 - 1
// = 1.
TEST(WorldSection, ResolveTextureBranches) {
    WorldSection s;
    s.textures.resize(5);
    s.animated = {
        0,                                      // 0: base 0, untextured
        0x80000000u | 2u << 29 | 3,             // 1: fixed: 3 + 2 - 1 = 4
        3u << 26 | 1u << 19 | 3u << 12 | 2,     // 2: 2 + ((f / 4 + 1) & 3), then - 1
        1u << 11 | 0u << 12 | 4,                // 3: indirect to word 4
        0x80000000u | 1u << 29 | 2,             // 4: read indirectly: 2 + 1 - 1 = 2
        1u << 11 | 9,                           // 5: indirect past the table: skip
        0x80000000u | 3u << 29 | 5,             // 6: 5 + 3 - 1 = 7 >= X: skip
    };
    struct Case {
        u32 t;
        bool animated;
        u32 frame;
        TextureChoice::Kind kind;
        u32 rect;
    };
    const Case cases[] = {
        {0, false, 0, TextureChoice::kUntextured, 0}, {1, false, 0, TextureChoice::kRect, 0},
        {5, false, 0, TextureChoice::kRect, 4},       {6, false, 0, TextureChoice::kSkip, 0},
        {7, true, 0, TextureChoice::kSkip, 0},        {0, true, 0, TextureChoice::kUntextured, 0},
        {1, true, 0, TextureChoice::kRect, 4},        {2, true, 0, TextureChoice::kRect, 2},
        {2, true, 4, TextureChoice::kRect, 3},        {2, true, 12, TextureChoice::kRect, 1},
        {3, true, 0, TextureChoice::kRect, 2},        {5, true, 0, TextureChoice::kSkip, 0},
        {6, true, 0, TextureChoice::kSkip, 0},
    };
    for (const Case& c : cases) {
        const TextureChoice choice = s.resolveTexture(c.t, c.animated, c.frame);
        EXPECT_EQ(choice.kind, c.kind) << c.t << " " << c.animated << " " << c.frame;
        if (c.kind == TextureChoice::kRect) {
            EXPECT_EQ(choice.rect, c.rect) << c.t << " " << c.frame;
        }
    }
}
