// The native model builder on level files written by the tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <random>

#include "render/native_model.h"
#include "tests/support/level_writer.h"

namespace {

using testsupport::Bytes;
using testsupport::EntrySpec;
using testsupport::put32;

u32 nameId(const std::string& name) {
    static const char kAlphabet[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_!";
    auto at = [](char c) { return static_cast<u32>(std::strchr(kAlphabet, c) - kAlphabet); };
    return at(name[0]) << 25 | at(name[1]) << 19 | at(name[2]) << 13 | at(name[3]) << 7 | at(name[5]) << 1 | 1;
}

u32 vertexCommand(u32 kind, u32 key, bool reuse, u32 colour = 0, u32 winding = 0, u32 texture = 0) {
    return kind << 30 | winding << 28 | (reuse ? 1u << 26 : 0) | key << 16 | colour << 9 | texture;
}

using Triangle = std::array<int, 3>;

// The cube's corners i: x = bit 0, y = bit 1, z = bit 2, 100 units a side.
std::array<float, 3> corner(int i) { return {float(i & 1) * 100, float(i >> 1 & 1) * 100, float(i >> 2 & 1) * 100}; }

std::vector<Triangle> outwardCube() {
    const int faces[6][4] = {{0, 2, 6, 4}, {1, 3, 7, 5}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 5, 7, 6}};
    std::vector<Triangle> list;
    for (const auto& f : faces) {
        for (Triangle t : {Triangle{f[0], f[1], f[2]}, Triangle{f[0], f[2], f[3]}}) {
            auto p0 = corner(t[0]), p1 = corner(t[1]), p2 = corner(t[2]);
            float e1[3], e2[3], n[3], dot = 0;
            for (int a = 0; a < 3; ++a) e1[a] = p1[a] - p0[a], e2[a] = p2[a] - p0[a];
            n[0] = e1[1] * e2[2] - e1[2] * e2[1], n[1] = e1[2] * e2[0] - e1[0] * e2[2], n[2] = e1[0] * e2[1] - e1[1] * e2[0];
            for (int a = 0; a < 3; ++a) dot += ((p0[a] + p1[a] + p2[a]) / 3 - 50) * n[a];
            if (dot < 0) std::swap(t[1], t[2]);
            list.push_back(t);
        }
    }
    return list;
}

Bytes header(u32 commands, u32 colours, u32 textures, u32 animated, i32 base = 0, i32 end = 0) {
    Bytes h;
    for (int i = 0; i < 20; ++i) {
        u32 w = 0;
        if (i < 3) w = 1024;
        if (i == 11) w = commands;
        if (i == 13) w = textures;
        if (i == 14) w = static_cast<u32>(end);
        if (i == 15) w = colours;
        if (i == 18) w = animated;
        if (i == 19) w = static_cast<u32>(base);
        put32(h, w);
    }
    return h;
}

Bytes words(const std::vector<u32>& list) {
    Bytes out;
    for (u32 w : list) put32(out, w);
    return out;
}

// Kind-3 commands give the eight corners keys 1..8; each triangle is a kind-2 command and two more.
EntrySpec cubeModel(const std::vector<Triangle>& triangles, u32 id) {
    std::vector<u32> commands;
    for (u32 i = 0; i < 8; ++i) commands.push_back(vertexCommand(3, i + 1, false));
    for (const Triangle& t : triangles) {
        commands.push_back(vertexCommand(2, static_cast<u32>(t[0]) + 1, true));
        commands.push_back(vertexCommand(3, static_cast<u32>(t[1]) + 1, true));
        commands.push_back(vertexCommand(3, static_cast<u32>(t[2]) + 1, true));
    }
    const u32 count = static_cast<u32>(commands.size());
    return {id, 2, {header(count, 1, 0, 0), words(commands), words({0x00332211}), {}, {}}};
}

Bytes frameItem(u32 modelId, const std::vector<std::array<u8, 3>>& raw, u32 n, u32 rawCount, const Bytes& tail = {}) {
    Bytes item;
    put32(item, 0);
    put32(item, 0);
    put32(item, n);
    put32(item, 0);
    put32(item, modelId);
    put32(item, 24 + 3 * rawCount);
    for (const auto& v : raw) item.insert(item.end(), v.begin(), v.end());
    item.insert(item.end(), tail.begin(), tail.end());
    while ((item.size() - 24) % 4 != 0) item.push_back(0);
    return item;
}

EntrySpec cubeAnimation(u32 modelId) {
    std::vector<std::array<u8, 3>> raw;
    for (int i = 0; i < 8; ++i) {
        auto c = corner(i);
        raw.push_back({u8(c[0]), u8(c[2]), u8(c[1])});  // c1 = x, c2 = z, c3 = y
    }
    return {nameId("Bp10.V"), 1, {frameItem(modelId, raw, 8, 0)}};
}

Bytes fileOf(const std::vector<EntrySpec>& entries) {
    return testsupport::levelFile({testsupport::entryPage(entries)});
}

TEST(NativeModel, CubeFacingOutwardsStaysAsItIs) {
    const u32 model = nameId("Bp10.M");
    NativeModel m = buildNativeModel(fileOf({cubeAnimation(model), cubeModel(outwardCube(), model)}), "Bp10.V");
    ASSERT_TRUE(m.ok) << m.error;
    EXPECT_EQ(m.modelName, "Bp10.M");
    ASSERT_EQ(m.triangles.size(), 12u);
    EXPECT_TRUE(m.closed);
    const auto cube = outwardCube();
    for (size_t i = 0; i < 12; ++i)
        for (int c = 0; c < 3; ++c)
            for (int a = 0; a < 3; ++a) EXPECT_FLOAT_EQ(m.triangles[i].position[c][a], corner(cube[i][c])[a]);
    EXPECT_EQ(m.triangles[0].colour[0][0], 0x11);
    EXPECT_EQ(m.triangles[0].colour[0][2], 0x33);
    for (int a = 0; a < 3; ++a) {
        EXPECT_FLOAT_EQ(m.boundsMin[a], 0);
        EXPECT_FLOAT_EQ(m.boundsMax[a], 100);
    }
    EXPECT_EQ(m.atlas.size(), 65536u);
}

TEST(NativeModel, CubeFacingInwardsIsTurned) {
    auto inward = outwardCube();
    for (auto& t : inward) std::swap(t[1], t[2]);
    const u32 model = nameId("Bp10.M");
    NativeModel m = buildNativeModel(fileOf({cubeAnimation(model), cubeModel(inward, model)}), "Bp10.V");
    ASSERT_TRUE(m.ok) << m.error;
    EXPECT_TRUE(m.closed);
    const auto cube = outwardCube();
    for (size_t i = 0; i < 12; ++i)
        for (int c = 0; c < 3; ++c)
            for (int a = 0; a < 3; ++a) EXPECT_FLOAT_EQ(m.triangles[i].position[c][a], corner(cube[i][c])[a]);
}

TEST(NativeModel, OpenModelKeepsItsWinding) {
    auto open = outwardCube();
    open.pop_back();
    for (auto& t : open) std::swap(t[1], t[2]);
    const u32 model = nameId("Bp10.M");
    NativeModel m = buildNativeModel(fileOf({cubeAnimation(model), cubeModel(open, model)}), "Bp10.V");
    ASSERT_TRUE(m.ok) << m.error;
    EXPECT_FALSE(m.closed);
    EXPECT_FLOAT_EQ(m.triangles[0].position[1][0], corner(open[0][1])[0]);
    EXPECT_FLOAT_EQ(m.triangles[0].position[1][2], corner(open[0][1])[2]);
}

TEST(NativeModel, ErrorTexts) {
    const u32 model = nameId("Bp10.M");
    EntrySpec badFrame{nameId("Bp10.V"), 1, {Bytes(10, 0)}};
    EntrySpec shortFrame = cubeAnimation(model);
    shortFrame.items[0] = frameItem(model, {}, 8, 0);
    EntrySpec noPolygons = cubeModel({}, model);
    struct Case {
        std::vector<EntrySpec> entries;
        std::string error;
    };
    const Case cases[] = {
        {{{nameId("Cq10.V"), 3, {}}, {nameId("Bp10.M"), 2, {}}, {nameId("Xx11.V"), 1, {}}},
         "no animation Bp10.V in the level; entries: Cq10.V/t3 Bp10.M/t2"},
        {{badFrame}, "animation Bp10.V cannot be read"},
        {{cubeAnimation(model)}, "the model of Bp10.V (Bp10.M) is not in the level"},
        {{shortFrame, cubeModel(outwardCube(), model)}, "the frame does not match the model"},
        {{cubeAnimation(model), noPolygons}, "the model has no polygons"},
    };
    for (const Case& c : cases) {
        NativeModel m = buildNativeModel(fileOf(c.entries), "Bp10.V");
        EXPECT_FALSE(m.ok);
        EXPECT_EQ(m.error, c.error);
    }
    Bytes broken(100, 0x55);
    NativeModel m = buildNativeModel(broken, "Bp10.V");
    EXPECT_FALSE(m.ok);
    EXPECT_EQ(m.error.rfind("KPX: ", 0), 0u) << m.error;
}

TEST(NativeModel, AtlasShelves) {
    std::vector<AtlasRect> wide(2);
    for (auto& r : wide) r.maxU = 128, r.maxV = 10;
    EXPECT_EQ(packAtlas(wide), "");
    EXPECT_EQ(wide[1].atlasX, 0);
    EXPECT_EQ(wide[1].atlasY, 12);

    std::vector<AtlasRect> tall(8);
    for (auto& r : tall) r.maxU = 200, r.maxV = 31;
    EXPECT_EQ(packAtlas(tall), "the textures do not fit in the atlas");
    tall.pop_back();
    EXPECT_EQ(packAtlas(tall), "");
    std::vector<AtlasRect> huge(1);
    huge[0].maxU = 255;
    EXPECT_EQ(packAtlas(huge), "a texture is too large for the atlas");
}

TEST(NativeModel, PageTexelsAtTheEdges) {
    TexturePage page;
    page.bytes.assign(65536, 0);
    page.bytes[127 * 512 + 510] = 0x34;  // 16-bit texel 255 of row 127
    page.bytes[127 * 512 + 511] = 0x12;
    page.bytes[3 * 512 + 5] = 0xA7;      // 4-bit texels 10 and 11, 8-bit texel 5
    page.bytes[9 * 512 + 2 * 26] = 0xCD;  // CLUT row 9, entry 16 + 10
    page.bytes[9 * 512 + 2 * 0xA7 + 1] = 0x80;
    EXPECT_EQ(fetchPageTexel(page, 2, 0, 0, 300, 200), 0x1234);
    EXPECT_EQ(fetchPageTexel(page, 0, 1, 9, 11, 3), 0x00CD);
    EXPECT_EQ(fetchPageTexel(page, 1, 0, 9, 5, 3), 0x8000);
}

u32 descriptor(u32 q0, u32 q1, u32 q2, u32 wx, u32 wy, u32 wz) {
    return q0 << 25 | q2 << 17 | q1 << 9 | wx << 6 | wz << 3 | wy;
}

TEST(NativeModel, VertexDescriptors) {
    AnimationFrame frame;
    frame.vertexCount = 3;
    frame.dataOffset = 24;
    frame.bytes.assign(24, 0);
    // Vertex 0: width 7 absolute fields, X = +3, Z = -1, Y = 5; vertex 1: width 1 deltas -2 on each.
    // Bits: 0 0000011 | 1 1111111 | 0 0000101 | then 1 0 | 1 0 | 1 0, then two 0 bits.
    const u32 stream = 0b0'0000011'1'1111111'0'0000101'10'10'10u << 2;
    put32(frame.bytes, stream);
    ModelEntry model;
    model.hasDescriptors = true;
    model.descriptors = {VertexDescriptor(descriptor(10, 20, 30, 7, 7, 7)), VertexDescriptor(descriptor(0, 0, 0, 1, 1, 1))};
    std::vector<ModelVertex> v;
    ASSERT_TRUE(decodeFrameVertices(frame, model, v));
    ASSERT_EQ(v.size(), 3u);
    EXPECT_EQ(v[0], (ModelVertex{23, 25, 29}));
    EXPECT_EQ(v[1], (ModelVertex{21, 23, 27}));
    EXPECT_EQ(v[2], (ModelVertex{0, 0, 0}));

    // Deltas wrap modulo 256.
    ModelEntry wrap = model;
    wrap.descriptors = {VertexDescriptor(descriptor(0, 0, 0, 7, 7, 7)), VertexDescriptor(descriptor(0, 0, 0, 1, 1, 1))};
    ASSERT_TRUE(decodeFrameVertices(frame, wrap, v));
    EXPECT_EQ(v[0], (ModelVertex{3, 5, 255}));
    EXPECT_EQ(v[1][2], 253);

    ModelEntry many = model;
    many.descriptors.assign(4, VertexDescriptor(0));
    EXPECT_FALSE(decodeFrameVertices(frame, many, v));

    ModelEntry early = model;
    early.descriptors.push_back(VertexDescriptor(descriptor(0, 0, 0, 7, 7, 7)));
    EXPECT_FALSE(decodeFrameVertices(frame, early, v));
}

TEST(NativeModel, AssemblyColoursReuseAndKey57) {
    // Vertex commands kind 0 with colours 1, 2, a reference (a = 5, b = 6), then kind 0 colour 3.
    std::vector<u32> commands = {vertexCommand(0, 0x57, false, 1), vertexCommand(0, 0x57, false, 2),
                                 (5u << 2) | (6u << 9), vertexCommand(0, 0x57, false, 3),
                                 vertexCommand(0, 0x57, true, 4), vertexCommand(2, 9, true, 0),
                                 vertexCommand(3, 1, false), vertexCommand(3, 1, false)};
    EntrySpec spec{1, 2, {header(static_cast<u32>(commands.size()), 0, 0, 0), words(commands), {}, {}, {}}};
    Bytes page = testsupport::entryPage({spec});
    LevelFile file;
    parseEntryPage(page, file);
    ModelEntry m = parseModelEntry(file.entries.at(0));
    ASSERT_TRUE(m.ok);
    ASSERT_GE(m.polygons.size(), 2u);
    // Third vertex command: reference right before, so corners 1, 2 take a and b.
    EXPECT_EQ(m.polygons[0].vertex[0], 2);
    EXPECT_EQ(m.polygons[0].vertex[2], 0);
    EXPECT_EQ(m.polygons[0].colour[0], 3);
    EXPECT_EQ(m.polygons[0].colour[1], 5);
    EXPECT_EQ(m.polygons[0].colour[2], 6);
    // Key 0x57 is never remembered: the reuse gives vertex number 0.
    EXPECT_EQ(m.polygons[1].vertex[0], 0);
    EXPECT_EQ(m.polygons[1].colour[1], 3);  // the reference two before gives its colour a
    EXPECT_EQ(m.polygons[1].colour[2], 5);
    ASSERT_EQ(m.polygons.size(), 3u);
    EXPECT_EQ(m.polygons[2].kind, 2);
    EXPECT_EQ(m.polygons[2].vertex[0], 0);
    EXPECT_EQ(m.polygons[2].vertex[1], 3);
    EXPECT_EQ(m.polygons[2].vertex[2], 4);
}

TEST(NativeModel, HostileModelEntries) {
    const u32 model = nameId("Bp10.M");
    struct Case {
        int word;
        u32 value;
    };
    const Case cases[] = {{11, 0x7FFFFFFF}, {11, 0xFFFFFFFF}, {15, 0x40000000}, {13, 0x80000000},
                          {18, 0xFFFFFFFE}, {16, 0xFFFFFFFF}, {19, 0x80000000}, {14, 0x7FFFFFFF}};
    for (const Case& c : cases) {
        EntrySpec spec = cubeModel(outwardCube(), model);
        testsupport::set32(spec.items[0], 4 * static_cast<size_t>(c.word), c.value);
        if (c.word == 19 || c.word == 14) spec.items.push_back(Bytes(8, 0));
        NativeModel m = buildNativeModel(fileOf({cubeAnimation(model), spec}), "Bp10.V");
        if (c.word == 16) {
            EXPECT_TRUE(m.ok) << m.error;
        } else {
            EXPECT_FALSE(m.ok) << c.word;
        }
    }
}

TEST(NativeModel, SeededMutationsNeverBreakTheBuilder) {
    const u32 model = nameId("Bp10.M");
    const std::vector<EntrySpec> entries = {cubeAnimation(model), cubeModel(outwardCube(), model)};
    std::mt19937 random(19);
    for (int round = 0; round < 300; ++round) {
        std::vector<EntrySpec> mutated = entries;
        for (int k = 0; k < 4; ++k) {
            EntrySpec& e = mutated[random() % 2];
            Bytes& item = e.items[random() % e.items.size()];
            if (item.empty()) continue;
            item[random() % item.size()] = static_cast<u8>(random());
        }
        NativeModel m = buildNativeModel(fileOf(mutated), "Bp10.V");
        if (!m.ok) {
            EXPECT_FALSE(m.error.empty());
        }
    }
}

}  // namespace
