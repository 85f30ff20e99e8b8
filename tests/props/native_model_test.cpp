// The native model builder on level files written by the tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <random>

#include "render/native_model.h"
#include "tests/support/model_writer.h"

namespace {

using testsupport::Bytes;
using testsupport::EntrySpec;
using testsupport::put32;

using testsupport::cubeCorner;
using testsupport::cubeAnimation;
using testsupport::cubeModel;
using testsupport::frameItem;
using testsupport::nameId;
using testsupport::outwardCube;
using testsupport::vertexCommand;
using testsupport::words;

// Only the command count is set; all other header fields keep the defaults of
// testsupport::ModelHeader.
Bytes header(u32 commands) {
    testsupport::ModelHeader h;
    h.commands = commands;
    return testsupport::modelHeader(h);
}

// Puts every entry into one entry page of a level file.
Bytes fileOf(const std::vector<EntrySpec>& entries) {
    return testsupport::levelFile({testsupport::entryPage(entries)});
}

TEST(NativeModel, CubeFacingOutwardsStaysAsItIs) {
    const u32 model = nameId("Bp10.M");
    // The builder looks up the animation by the name Bp10.V and then needs the model Bp10.M that
    // the animation refers to.
    NativeModel m = buildNativeModel(fileOf({cubeAnimation(model), cubeModel(outwardCube(), model)}), "Bp10.V");
    ASSERT_TRUE(m.ok) << m.error;
    EXPECT_EQ(m.modelName, "Bp10.M");
    // A cube has 6 faces of 2 triangles each, which gives 12.
    ASSERT_EQ(m.triangles.size(), 12u);
    // The full cube counts as closed; OpenModelKeepsItsWinding shows that removing one triangle
    // clears this flag.
    EXPECT_TRUE(m.closed);
    const auto cube = outwardCube();
    // Every corner matches the outward cube in the same order, so the builder left the winding
    // unchanged.
    for (size_t i = 0; i < 12; ++i)
        for (int c = 0; c < 3; ++c)
            for (int a = 0; a < 3; ++a) EXPECT_FLOAT_EQ(m.triangles[i].position[c][a], cubeCorner(cube[i][c])[a]);
    EXPECT_EQ(m.triangles[0].colour[0][0], 0x11);
    EXPECT_EQ(m.triangles[0].colour[0][2], 0x33);
    // The cube corners span 0 to 100 on each axis.
    for (int a = 0; a < 3; ++a) {
        EXPECT_FLOAT_EQ(m.boundsMin[a], 0);
        EXPECT_FLOAT_EQ(m.boundsMax[a], 100);
    }
    // The atlas holds 256 × 256 texels; TexturedTrianglesShareOneAtlasRectangle indexes it as row
    // × 256 + column.
    EXPECT_EQ(m.atlas.size(), 65536u);
}

// Swapping corners 1 and 2 reverses every triangle's winding. Because the cube is closed, the
// builder turns the triangles back, so the positions match the outward cube exactly.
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
            for (int a = 0; a < 3; ++a) EXPECT_FLOAT_EQ(m.triangles[i].position[c][a], cubeCorner(cube[i][c])[a]);
}

TEST(NativeModel, OpenModelKeepsItsWinding) {
    auto open = outwardCube();
    open.pop_back();
    // With one triangle missing the model is not closed, so the reversed winding is kept: corner 1
    // stays the swapped corner.
    for (auto& t : open) std::swap(t[1], t[2]);
    const u32 model = nameId("Bp10.M");
    NativeModel m = buildNativeModel(fileOf({cubeAnimation(model), cubeModel(open, model)}), "Bp10.V");
    ASSERT_TRUE(m.ok) << m.error;
    EXPECT_FALSE(m.closed);
    EXPECT_FLOAT_EQ(m.triangles[0].position[1][0], cubeCorner(open[0][1])[0]);
    EXPECT_FLOAT_EQ(m.triangles[0].position[1][2], cubeCorner(open[0][1])[2]);
}

TEST(NativeModel, ErrorTexts) {
    const u32 model = nameId("Bp10.M");
    // The animation entry has one item of 10 zero bytes, which cannot be read as an animation.
    EntrySpec badFrame{nameId("Bp10.V"), 1, {Bytes(10, 0)}};
    EntrySpec shortFrame = cubeAnimation(model);
    // The first frame item is rebuilt from an empty list and no longer fits the cube model.
    shortFrame.items[0] = frameItem(model, {}, 8, 0);
    EntrySpec noPolygons = cubeModel({}, model);
    struct Case {
        std::vector<EntrySpec> entries;
        std::string error;
    };
    // The first case lists Cq10.V and Bp10.M, each with its type after "/t", while Xx11.V of type
    // 1 is not listed.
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
    // 100 bytes of 0x55 are not a level file. `rfind(…, 0) == 0` checks that the error text begins
    // with "KPX: ".
    Bytes broken(100, 0x55);
    NativeModel m = buildNativeModel(broken, "Bp10.V");
    EXPECT_FALSE(m.ok);
    EXPECT_EQ(m.error.rfind("KPX: ", 0), 0u) << m.error;
}

TEST(NativeModel, AtlasShelves) {
    std::vector<AtlasRect> wide(2);
    // Two rectangles of maxU 128 do not share a shelf, so the second starts a new one at y 12, two
    // rows past maxV 10.
    for (auto& r : wide) r.maxU = 128, r.maxV = 10;
    EXPECT_EQ(packAtlas(wide), "");
    EXPECT_EQ(wide[1].atlasX, 0);
    EXPECT_EQ(wide[1].atlasY, 12);

    std::vector<AtlasRect> tall(8);
    // Each rectangle takes 33 rows and only one fits across a shelf. Seven shelves use 231 rows,
    // and an eighth would need 264 of the 256.
    for (auto& r : tall) r.maxU = 200, r.maxV = 31;
    EXPECT_EQ(packAtlas(tall), "the textures do not fit in the atlas");
    tall.pop_back();
    EXPECT_EQ(packAtlas(tall), "");
    std::vector<AtlasRect> huge(1);
    // maxU 255 plus the two extra columns needs 257 columns, wider than the atlas.
    huge[0].maxU = 255;
    EXPECT_EQ(packAtlas(huge), "a texture is too large for the atlas");
}

TEST(NativeModel, PageTexelsAtTheEdges) {
    TexturePage page;
    // The page is 128 rows of 512 bytes.
    page.bytes.assign(65536, 0);
    page.bytes[127 * 512 + 510] = 0x34;  // 16-bit texel 255 of row 127
    page.bytes[127 * 512 + 511] = 0x12;
    page.bytes[3 * 512 + 5] = 0xA7;      // 4-bit texels 10 and 11, 8-bit texel 5
    page.bytes[9 * 512 + 2 * 26] = 0xCD;  // CLUT row 9, entry 16 + 10
    page.bytes[9 * 512 + 2 * 0xA7 + 1] = 0x80;
    // Coordinates 300 and 200 lie past the page, and the result is the last texel of the last row,
    // so they are clamped rather than wrapped.
    EXPECT_EQ(fetchPageTexel(page, 2, 0, 0, 300, 200), 0x1234);
    // Texel 11 is the high nibble of 0xA7, which is 10. With the second argument 1 the entry
    // becomes 16 + 10 = 26 of CLUT row 9, and its bytes 0xCD, 0x00 give 0x00CD.
    EXPECT_EQ(fetchPageTexel(page, 0, 1, 9, 11, 3), 0x00CD);
    // In the 8-bit mode texel 5 is the whole byte 0xA7. Entry 0xA7 of CLUT row 9 holds bytes 0x00,
    // 0x80, which give 0x8000.
    EXPECT_EQ(fetchPageTexel(page, 1, 0, 9, 5, 3), 0x8000);
}

u32 descriptor(u32 q0, u32 q1, u32 q2, u32 wx, u32 wy, u32 wz) {
    // The first base sits at bit 25, the third at bit 17 and the second at bit 9. The three 3-bit
    // widths follow, in the order x, z, y.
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
    // Vertex 1 is vertex 0 moved by -2 on each axis: 23, 25, 29 become 21, 23, 27.
    EXPECT_EQ(v[0], (ModelVertex{23, 25, 29}));
    EXPECT_EQ(v[1], (ModelVertex{21, 23, 27}));
    // The third vertex has no descriptor and stays at zero.
    EXPECT_EQ(v[2], (ModelVertex{0, 0, 0}));

    // Deltas wrap modulo 256.
    ModelEntry wrap = model;
    wrap.descriptors = {VertexDescriptor(descriptor(0, 0, 0, 7, 7, 7)), VertexDescriptor(descriptor(0, 0, 0, 1, 1, 1))};
    ASSERT_TRUE(decodeFrameVertices(frame, wrap, v));
    // With zero bases the vertex is the raw fields X = 3, Y = 5 and Z = -1, which wraps to 255.
    // Vertex 1 then has 255 - 2 = 253 as its z.
    EXPECT_EQ(v[0], (ModelVertex{3, 5, 255}));
    EXPECT_EQ(v[1][2], 253);

    ModelEntry many = model;
    // Four descriptors for a three-vertex frame are refused.
    many.descriptors.assign(4, VertexDescriptor(0));
    EXPECT_FALSE(decodeFrameVertices(frame, many, v));

    ModelEntry early = model;
    // A third descriptor asking for 7-bit absolute fields makes decoding fail, since the data ends
    // before its fields.
    early.descriptors.push_back(VertexDescriptor(descriptor(0, 0, 0, 7, 7, 7)));
    EXPECT_FALSE(decodeFrameVertices(frame, early, v));
}

TEST(NativeModel, AssemblyColoursReuseAndKey57) {
    // Vertex commands kind 0 with colours 1, 2, a reference (a = 5, b = 6), then kind 0 colour 3.
    std::vector<u32> commands = {vertexCommand(0, 0x57, false, 1), vertexCommand(0, 0x57, false, 2),
                                 (5u << 2) | (6u << 9), vertexCommand(0, 0x57, false, 3),
                                 vertexCommand(0, 0x57, true, 4), vertexCommand(2, 9, true, 0),
                                 vertexCommand(3, 1, false), vertexCommand(3, 1, false)};
    EntrySpec spec{1, 2, {header(static_cast<u32>(commands.size())), words(commands), {}, {}, {}}};
    Bytes page = testsupport::entryPage({spec});
    LevelFile file;
    // Each page entry is parsed into `file.entries`.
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
    // Only three polygons are made. The first two kind-0 commands have too few vertices before
    // them, and the kind-3 commands never start a polygon.
    ASSERT_EQ(m.polygons.size(), 3u);
    // The kind-2 polygon takes vertex 0 from its reuse of key 9, then the two kind-3 vertices, 3
    // and 4.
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
        u32 base = 0;  // W19 beside a W14 case
    };
    const Case cases[] = {{11, 0x7FFFFFFF}, {11, 0xFFFFFFFF}, {15, 0x40000000},         {13, 0x80000000},
                          {18, 0xFFFFFFFE}, {16, 0xFFFFFFFF}, {19, 0x80000000},         {14, 0x7FFFFFFF},
                          {14, 0x7FFFFFFF, 0x80000000},     {14, 0x80000000, 0x7FFFFFFF}};
    for (const Case& c : cases) {
        EntrySpec spec = cubeModel(outwardCube(), model);
        // Overwrites header word `c.word` in item 0, at byte offset 4 × word.
        testsupport::set32(spec.items[0], 4 * static_cast<size_t>(c.word), c.value);
        if (c.base != 0) testsupport::set32(spec.items[0], 4 * 19, c.base);
        // For words 19 and 14 an item of eight zero bytes is appended, in the way
        // LowestVertexBaseCountsOnIn64Bits adds a two-word item alongside its base.
        if (c.word == 19 || c.word == 14) spec.items.push_back(Bytes(8, 0));
        NativeModel m = buildNativeModel(fileOf({cubeAnimation(model), spec}), "Bp10.V");
        // All ones in word 16 still builds a model; every other value in the table is refused.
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
    // A fixed seed makes the 300 rounds the same on every run.
    std::mt19937 random(19);
    for (int round = 0; round < 300; ++round) {
        std::vector<EntrySpec> mutated = entries;
        for (int k = 0; k < 4; ++k) {
            // Each round changes up to four random bytes in randomly chosen items of either entry.
            // Picking an empty item wastes that change.
            EntrySpec& e = mutated[random() % 2];
            Bytes& item = e.items[random() % e.items.size()];
            if (item.empty()) continue;
            item[random() % item.size()] = static_cast<u8>(random());
        }
        NativeModel m = buildNativeModel(fileOf(mutated), "Bp10.V");
        if (!m.ok) {
            // The builder may fail, but it must return and must give an error text.
            EXPECT_FALSE(m.error.empty());
        }
    }
}

TEST(NativeModel, TexturedTrianglesShareOneAtlasRectangle) {
    const u32 model = nameId("Bp10.M");
    testsupport::CubeTexture texture;
    texture.pageId = 0x00120021;
    // Every texel of this page holds 0x03FF.
    const Bytes file = testsupport::levelFile({testsupport::filledTexturePage(texture.pageId, 0x03FF),
                                               testsupport::entryPage({cubeAnimation(model),
                                                                       cubeModel(outwardCube(), model, &texture)})});
    NativeModel m = buildNativeModel(file, "Bp10.V");
    ASSERT_TRUE(m.ok) << m.error;
    ASSERT_EQ(m.triangles.size(), 12u);
    // Texels 8..40 with the far edges moved out by one: one rectangle of 35 x 35 at the atlas origin,
    // the column and row beyond the far edge included.
    for (const ModelTriangle& t : m.triangles) {
        EXPECT_EQ(t.textured, 1);
        for (int c = 0; c < 3; ++c) {
            EXPECT_GE(t.uv[c][0], 0);
            EXPECT_LE(t.uv[c][0], 34);
            EXPECT_GE(t.uv[c][1], 0);
            EXPECT_LE(t.uv[c][1], 34);
        }
    }
    // The atlas corners show a 35 × 35 block at the origin: texels (0, 0) and (34, 34) are filled,
    // while column 35 and row 35 stay 0.
    EXPECT_EQ(m.atlas[0], 0x03FF);
    EXPECT_EQ(m.atlas[34 * 256 + 34], 0x03FF);
    EXPECT_EQ(m.atlas[35], 0);
    EXPECT_EQ(m.atlas[35 * 256], 0);

    // A page id that the file does not hold drops every textured polygon.
    testsupport::CubeTexture missing = texture;
    missing.pageId = 0x00120022;
    const Bytes without = testsupport::levelFile({testsupport::filledTexturePage(texture.pageId, 0x03FF),
                                                  testsupport::entryPage({cubeAnimation(model),
                                                                          cubeModel(outwardCube(), model, &missing)})});
    // Every cube polygon is textured, so once they are all dropped none is left.
    EXPECT_EQ(buildNativeModel(without, "Bp10.V").error, "the model has no polygons");
}

ModelEntry modelOf(const std::vector<u32>& commands) {
    // The entry holds the header, the command words and three empty items.
    EntrySpec spec{1, 2, {header(static_cast<u32>(commands.size())), words(commands), {}, {}, {}}};
    LevelFile file;
    parseEntryPage(testsupport::entryPage({spec}), file);
    return parseModelEntry(file.entries.at(0));
}

TEST(NativeModel, KindOneFansFromTheLastKindZeroOrKindTwo) {
    const u32 reference = (5u << 2) | (6u << 9);
    const ModelEntry m = modelOf({vertexCommand(0, 1, false, 1), vertexCommand(0, 2, false, 2),
                                  vertexCommand(0, 3, false, 3), vertexCommand(1, 4, false, 4), reference,
                                  vertexCommand(1, 5, false, 7), vertexCommand(2, 6, false, 8),
                                  vertexCommand(3, 7, false), vertexCommand(3, 8, false), vertexCommand(1, 9, false, 9)});
    ASSERT_TRUE(m.ok);
    struct Expected {
        i64 v[3];
        i32 c[3];
        i32 kind;
    };
    // Vertex numbers count the commands other than the reference. The kind-0 commands get 0, 1 and
    // 2, the two kind-1 commands get 3 and 4, kind 2 gets 5, the kind-3 commands get 6 and 7, and
    // the last kind-1 command gets 8.
    const Expected expected[] = {
        {{2, 1, 0}, {3, 2, 1}, 0},  // kind 0: the two before
        {{3, 2, 0}, {4, 3, 1}, 1},  // kind 1: corner 2 at K0 - 2, its colour col(A - 2)
        {{4, 3, 0}, {7, 5, 6}, 1},  // the reference right before: a; after A - 2: b
        {{5, 6, 7}, {8, 0, 0}, 2},  // kind 2: the next two
        {{8, 7, 5}, {9, 0, 5}, 1},  // after a kind 2: corner 2 at K2; the reference at A - 2 gives a
    };
    ASSERT_EQ(m.polygons.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(m.polygons[i].vertex[c], expected[i].v[c]) << i << " " << c;
            EXPECT_EQ(m.polygons[i].colour[c], expected[i].c[c]) << i << " " << c;
        }
        EXPECT_EQ(m.polygons[i].kind, expected[i].kind) << i;
    }
}

TEST(NativeModel, KindTwoLimits) {
    // Only the first kind-2 command makes a polygon: the next two follow it too closely and the
    // last one is among the list's last two commands.
    const ModelEntry m = modelOf({vertexCommand(2, 1, false), vertexCommand(2, 2, false), vertexCommand(2, 3, false),
                                  vertexCommand(3, 4, false), vertexCommand(2, 5, false), vertexCommand(3, 6, false)});
    ASSERT_TRUE(m.ok);
    ASSERT_EQ(m.polygons.size(), 1u);
    // The single polygon takes vertex 0 from its own command and vertices 1 and 2 from the next
    // two commands.
    EXPECT_EQ(m.polygons[0].vertex[0], 0);
    EXPECT_EQ(m.polygons[0].vertex[2], 2);
}

}  // namespace

namespace {

TEST(NativeModel, LowestVertexBaseCountsOnIn64Bits) {
    // B = INT_MIN: the counter starts at 2^31, beyond every 32-bit vertex number.
    const u32 id = nameId("Bp10.M");
    testsupport::ModelHeader h;
    h.commands = 3;
    h.base = INT32_MIN;
    // The end is set two past the base, enough for the three commands.
    h.end = INT32_MIN + 2;
    const EntrySpec spec{id, 2,
                         {testsupport::modelHeader(h),
                          words({vertexCommand(0, 1, false), vertexCommand(0, 2, false), vertexCommand(0, 3, false)}),
                          {}, {}, {}, words({0, 0})}};
    LevelFile file;
    parseEntryPage(testsupport::entryPage({spec}), file);
    const ModelEntry m = parseModelEntry(file.entries.at(0));
    ASSERT_TRUE(m.ok);
    ASSERT_EQ(m.polygons.size(), 1u);
    // The third vertex number is 2^31 + 2 = 2147483650, which a signed 32-bit counter could not
    // hold.
    EXPECT_EQ(m.polygons[0].vertex[0], (i64{1} << 31) + 2);
    EXPECT_EQ(m.polygons[0].vertex[2], i64{1} << 31);
    // Such numbers lie outside every frame: the polygon is dropped.
    EXPECT_EQ(buildNativeModel(fileOf({cubeAnimation(id), spec}), "Bp10.V").error, "the model has no polygons");
}

TEST(NativeModel, ColourIndexBeyondTheColoursGivesGrey) {
    const u32 id = nameId("Bp10.M");
    EntrySpec spec = cubeModel(outwardCube(), id);
    // The colour item is emptied and header word 15 is set to 0.
    spec.items[2].clear();
    testsupport::set32(spec.items[0], 4 * 15, 0);
    const NativeModel m = buildNativeModel(fileOf({cubeAnimation(id), spec}), "Bp10.V");
    ASSERT_TRUE(m.ok) << m.error;
    for (const ModelTriangle& t : m.triangles)
        for (const auto& colour : t.colour)
            for (u8 c : colour) EXPECT_EQ(c, 0x80);
}

}  // namespace

namespace {

TEST(NativeModel, TextureLookupGivesARectangleOrNone) {
    ModelEntry m;
    m.textures.resize(2);
    // Word 0: base 0 (untextured); word 1: fixed, base 1 + 1; word 2: cycling through word 1 (bit 11).
    m.animated = {0x00000000u, 0x80000001u | 1u << 29, 0x00000800u | 1u};
    struct Case {
        u32 texture;
        bool animated;
        std::optional<u32> rect;
    };
    const Case cases[] = {
        {0, false, std::nullopt}, {1, false, 0u},         {2, false, 1u},           {3, false, std::nullopt},
        {0, true, std::nullopt},  {1, true, 1u},          {2, true, 1u},            {3, true, std::nullopt},
    };
    // Texture 3 lies past the three words and gives no rectangle. Texture 1 is the only one whose
    // rectangle changes with the animated flag.
    for (const Case& c : cases) EXPECT_EQ(m.resolveTexture(c.texture, c.animated, 0), c.rect) << c.texture << c.animated;
}

}  // namespace
