// Draw records for the host renderer: kinds, counts and contents.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "tests/gpu/gpu_script.h"

namespace {

using namespace gputest;
using psx::Gpu;
using psx::GpuCmd;
using psx::GpuCmdKind;

// The build fails if a change to GpuCmd's fields alters its 124-byte size.
static_assert(sizeof(GpuCmd) == 124);

// With hostRenderer on and softwareRaster off, drawing commands become drawList records and leave
// VRAM untouched, as the textured-quad test checks.
Gpu hostGpu() {
    Gpu gpu;
    gpu.hostRenderer = true;
    gpu.softwareRaster = false;
    return gpu;
}

// `expected` must hold at least three values, one per corner.
void expectFloats(const float (&actual)[3], std::vector<float> expected, const char* what) {
    for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(actual[i], expected[i]) << what << "[" << i << "]";
}

TEST(GpuDrawList, TexturedQuadIsTwoTriangles) {
    Gpu gpu = hostGpu();
    // The CLUT x field counts units of 16, so 3 means x 48. The y field of 300 starts at bit 22.
    const u32 clut = 3u << 16 | 300u << 22;  // clut (48, 300)
    // 0x0145 splits into page x 5 (bits 0 to 3), page y 0 (bit 4), blend 2 (bits 5 and 6) and
    // depth field 2 (bits 7 and 8).
    const u32 page = 0x0145u << 16;         // page x 5, y 0, blend 2, 15-bit
    // The E2 fields 4, 3, 2 and 1 reappear in texWindow in the same order. E3 sets the area's
    // top-left to (2, 1) and E4 its bottom-right to (300, 200), giving drawArea {2, 1, 300, 200}.
    feed(gpu, {0xE2000000 | 1u << 15 | 2u << 10 | 3u << 5 | 4u, 0xE3000000 | 1u << 10 | 2u,
               0xE4000000 | 200u << 10 | 300u});
    // Each texture-coordinate word carries u in its low byte and v in the next, so the first
    // corner has u 2 and v 1.
    feed(gpu, {command(0x2C, rgb(10, 20, 30)), xy(0, 0), clut | 1u << 8 | 2u, xy(8, 0), page | 3u << 8 | 4u,
               xy(0, 8), 5u << 8 | 6u, xy(8, 8), 7u << 8 | 8u});
    // The quad's corners 0, 1, 2 form the first triangle and corners 1, 2, 3 the second, yet the
    // quad counts as one primitive per triangle.
    ASSERT_EQ(gpu.drawList.size(), 2u);
    EXPECT_EQ(gpu.primitiveCount, 2u);
    EXPECT_TRUE(std::all_of(gpu.vram.begin(), gpu.vram.end(), [](u16 p) { return p == 0; }));
    const GpuCmd& a = gpu.drawList[0];
    const GpuCmd& b = gpu.drawList[1];
    expectFloats(a.x, {0, 8, 0}, "x");
    expectFloats(a.y, {0, 0, 8}, "y");
    expectFloats(a.u, {2, 4, 6}, "u");
    expectFloats(a.v, {1, 3, 5}, "v");
    expectFloats(b.x, {8, 0, 8}, "x");
    expectFloats(b.y, {0, 8, 8}, "y");
    expectFloats(b.u, {4, 6, 8}, "u");
    for (const GpuCmd* cmd : {&a, &b}) {
        EXPECT_EQ(cmd->kind, GpuCmdKind::kTriangle);
        expectFloats(cmd->w, {1, 1, 1}, "w");
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(cmd->color[i][0], 10);
            EXPECT_EQ(cmd->color[i][1], 20);
            EXPECT_EQ(cmd->color[i][2], 30);
        }
        EXPECT_EQ(cmd->textured, 1);
        EXPECT_EQ(cmd->rawTexture, 0);
        EXPECT_EQ(cmd->semiTransparent, 0);
        EXPECT_EQ(cmd->blendMode, 2);
        EXPECT_EQ(cmd->texDepth, 2);
        EXPECT_EQ(cmd->texPageX, 5);
        EXPECT_EQ(cmd->texPageY, 0);
        EXPECT_EQ(cmd->texWindow[0], 4);
        EXPECT_EQ(cmd->texWindow[1], 3);
        EXPECT_EQ(cmd->texWindow[2], 2);
        EXPECT_EQ(cmd->texWindow[3], 1);
        EXPECT_EQ(cmd->clutX, 48);
        EXPECT_EQ(cmd->clutY, 300);
        EXPECT_EQ(cmd->opacity, 255);
        EXPECT_EQ(cmd->claimId, -1);
        EXPECT_EQ(cmd->claimed, 0);
        EXPECT_EQ(cmd->drawArea[0], 2);
        EXPECT_EQ(cmd->drawArea[1], 1);
        EXPECT_EQ(cmd->drawArea[2], 300);
        EXPECT_EQ(cmd->drawArea[3], 200);
        EXPECT_EQ(cmd->rect.width, 0);
        EXPECT_EQ(cmd->index, 0u);
    }
}

TEST(GpuDrawList, FlippedSpriteCorners) {
    Gpu gpu = hostGpu();
    // The expected u values run backwards, from 6 down to -10, across the 16-pixel sprite while v
    // rises from 7 to 23, which matches the E1 word setting bit 12.
    feed(gpu, {0xE1001000, command(0x7C, rgb(1, 2, 3)), xy(10, 20), 7u << 8 | 5u});
    ASSERT_EQ(gpu.drawList.size(), 2u);
    const GpuCmd& a = gpu.drawList[0];
    const GpuCmd& b = gpu.drawList[1];
    expectFloats(a.x, {10, 26, 10}, "x");
    expectFloats(a.y, {20, 20, 36}, "y");
    expectFloats(a.u, {6, -10, 6}, "u");
    expectFloats(a.v, {7, 7, 23}, "v");
    expectFloats(b.x, {26, 10, 26}, "x");
    expectFloats(b.y, {20, 36, 36}, "y");
    expectFloats(b.u, {-10, 6, -10}, "u");
    expectFloats(b.v, {7, 23, 23}, "v");
    EXPECT_EQ(a.textured, 1);

    // The first rectangle has width 0 and makes no record but still counts as a primitive: 1
    // sprite plus 2 rectangles gives 3.
    feed(gpu, {command(0x60), xy(0, 0), xy(0, 5), command(0x60), xy(0, 0), xy(1023, 511)});
    EXPECT_EQ(gpu.drawList.size(), 4u) << "an empty rectangle makes no record";
    EXPECT_EQ(gpu.primitiveCount, 3u);
}

TEST(GpuDrawList, LinesBecomeOnePixelQuads) {
    Gpu gpu = hostGpu();
    feed(gpu, {command(0x40, rgb(9, 9, 9)), xy(0, 0), xy(10, 0)});
    ASSERT_EQ(gpu.drawList.size(), 2u);
    // A horizontal line from x 0 to 10 becomes two triangles spanning x 0.5 to 10.5 and y 0 to 1.
    expectFloats(gpu.drawList[0].x, {0.5f, 0.5f, 10.5f}, "x");
    expectFloats(gpu.drawList[0].y, {0.0f, 1.0f, 0.0f}, "y");
    expectFloats(gpu.drawList[1].x, {0.5f, 10.5f, 10.5f}, "x");
    expectFloats(gpu.drawList[1].y, {1.0f, 0.0f, 1.0f}, "y");

    feed(gpu, {command(0x52, rgb(100, 0, 0)), xy(0, 0), rgb(200, 0, 0), xy(0, 4)});
    ASSERT_EQ(gpu.drawList.size(), 4u);
    const GpuCmd& a = gpu.drawList[2];
    const GpuCmd& b = gpu.drawList[3];
    EXPECT_EQ(a.semiTransparent, 1);
    EXPECT_EQ(a.textured, 0);
    EXPECT_EQ(a.color[0][0], 100);
    EXPECT_EQ(a.color[1][0], 100);
    // Along a shaded line, the first triangle takes colors start, start, end and the second takes
    // start, end, end.
    EXPECT_EQ(a.color[2][0], 200);
    EXPECT_EQ(b.color[0][0], 100);
    EXPECT_EQ(b.color[1][0], 200);
    EXPECT_EQ(b.color[2][0], 200);
    expectFloats(a.x, {1.0f, 0.0f, 1.0f}, "x");  // vertical: the quad spreads along x
}

TEST(GpuDrawList, FillRecordsAreRounded) {
    Gpu gpu = hostGpu();
    // The first fill starts at x 0x3F5, y 2, with width 0x3F1 and height 2. The second fill has
    // height 0 and makes no record.
    feed(gpu, {command(0x02, rgb(1, 2, 3)), 0x000203F5, 0x000203F1, command(0x02), xy(0, 0), xy(16, 0)});
    ASSERT_EQ(gpu.drawList.size(), 1u);
    const GpuCmd& fill = gpu.drawList[0];
    EXPECT_EQ(fill.kind, GpuCmdKind::kFill);
    // x is rounded down to a multiple of 16 (0x3F5 to 0x3F0), and width is rounded up to one
    // (0x3F1 to 0x400).
    EXPECT_EQ(fill.rect.x, 0x3F0);
    EXPECT_EQ(fill.rect.y, 2);
    EXPECT_EQ(fill.rect.width, 1024);
    EXPECT_EQ(fill.rect.height, 2);
    EXPECT_EQ(fill.rectColor, 0x030201u);
    EXPECT_EQ(fill.opacity, 255);
    // The 1024-wide fill starting at x 0x3F0 wraps around to column 0 of row 2. Row 3 lies outside
    // the 2-row height.
    EXPECT_EQ(gpu.pixel(0, 2), px(0, 0, 0)) << "fills write VRAM whatever the switches";
    EXPECT_EQ(gpu.pixel(0, 3), 0);
}

TEST(GpuDrawList, UploadsOnlyIntoRememberedAreas) {
    Gpu gpu = hostGpu();
    // This display start leaves a 320 x 240 area at (0, 0) as the shown area.
    gpu.writeGp1(0x05000000);  // display start (0, 0), 320 x 240: remembered, no record
    EXPECT_TRUE(gpu.drawList.empty());
    upload(gpu, 10, 10, 2, 2, {1, 2, 3, 4});
    // This upload makes no record, yet its pixels 5 to 8 still appear in uploadPixels.
    upload(gpu, 640, 0, 2, 2, {5, 6, 7, 8});     // texture page: not shown
    // Starting at x 1023, a 2-wide upload runs past the right edge and adds neither a record nor
    // pixels.
    upload(gpu, 1023, 300, 2, 1, {9, 9});        // wraps: no record
    // The 2 x 2 copy from (640, 0) lands at (318, 238), the bottom-right corner of the shown area,
    // so it yields a record whose index 4 points at the second group of four pixels in
    // uploadPixels.
    feed(gpu, {0x80000000, xy(640, 0), xy(318, 238), xy(2, 2)});  // copy onto the shown area
    ASSERT_EQ(gpu.drawList.size(), 2u);
    const GpuCmd& first = gpu.drawList[0];
    EXPECT_EQ(first.kind, GpuCmdKind::kUpload);
    EXPECT_EQ(first.rect.x, 10);
    EXPECT_EQ(first.rect.width, 2);
    EXPECT_EQ(first.index, 0u);
    const GpuCmd& copy = gpu.drawList[1];
    EXPECT_EQ(copy.rect.x, 318);
    EXPECT_EQ(copy.rect.y, 238);
    EXPECT_EQ(copy.index, 4u);
    EXPECT_EQ(gpu.uploadPixels, (std::vector<u16>{1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST(GpuDrawList, DisplayStartRecords) {
    Gpu gpu = hostGpu();
    // rectColor comes out as 7, the low part of this vblank count.
    gpu.vblankCount = 0x100000007ull;
    gpu.writeGp1(0x05000000 | 240u << 10 | 16u);
    // Repeating the same start adds no record and no change.
    gpu.writeGp1(0x05000000 | 240u << 10 | 16u);
    ASSERT_EQ(gpu.drawList.size(), 1u);
    const GpuCmd& start = gpu.drawList[0];
    EXPECT_EQ(start.kind, GpuCmdKind::kDisplayStart);
    EXPECT_EQ(start.rect.x, 16);
    EXPECT_EQ(start.rect.y, 240);
    EXPECT_EQ(start.rect.width, 320);
    EXPECT_EQ(start.rect.height, 240);
    EXPECT_EQ(start.rectColor, 7u);
    EXPECT_EQ(gpu.displayStartChanges, 1u);

    // Without a host renderer, displayY still follows the write, but no record is made and no
    // change is counted.
    Gpu plain;
    plain.writeGp1(0x05000000 | 240u << 10);
    EXPECT_TRUE(plain.drawList.empty());
    EXPECT_EQ(plain.displayStartChanges, 0u);
    EXPECT_EQ(plain.displayY, 240u);
}

TEST(GpuDrawList, LabelsFlushIntoRecordsOnlyWithAHost) {
    const std::vector<psx::GpuLabel> pending = {{"ANNA", 1.5f, 2.0f, 0x112233, 100, 50},
                                                {"BO", -3.0f, 0.0f, 0xFFFFFF, 0, 0},
                                                {"CY", 0.0f, 0.0f, 0x000001, -5, 7}};
    // Without a host, flushing discards the labels and clears remoteVertexKeys, and labelTexts
    // stays empty.
    Gpu none;
    none.labels = pending;
    none.remoteVertexKeys.insert(1);
    none.flushLabels();
    EXPECT_TRUE(none.labels.empty());
    EXPECT_TRUE(none.drawList.empty());
    EXPECT_TRUE(none.labelTexts.empty());
    EXPECT_TRUE(none.remoteVertexKeys.empty());

    Gpu gpu = hostGpu();
    // New texts are appended after existing ones, and each record's index is its text's position:
    // ANNA at 1, CY at 3.
    gpu.labelTexts = {"older"};
    gpu.labels = pending;
    gpu.flushLabels();
    ASSERT_EQ(gpu.drawList.size(), 3u);
    EXPECT_EQ(gpu.labelTexts, (std::vector<std::string>{"older", "ANNA", "BO", "CY"}));
    const GpuCmd& first = gpu.drawList[0];
    EXPECT_EQ(first.kind, GpuCmdKind::kLabel);
    // The position is the label's coordinates plus its two integer fields: 1.5 + 100 and 2.0 + 50.
    EXPECT_FLOAT_EQ(first.x[0], 101.5f);
    EXPECT_FLOAT_EQ(first.y[0], 52.0f);
    EXPECT_EQ(first.rectColor, 0x112233u);
    EXPECT_EQ(first.index, 1u);
    EXPECT_EQ(gpu.drawList[2].index, 3u);
    EXPECT_FLOAT_EQ(gpu.drawList[2].x[0], -5.0f);
    EXPECT_TRUE(gpu.labels.empty());
}

TEST(GpuDrawList, RemotePlayerOpacityAndOffsets) {
    Gpu gpu = hostGpu();
    gpu.labelOpacity = 25;
    for (auto [x, y] : {std::pair{0, 0}, {8, 0}, {0, 8}}) {
        gpu.remoteVertexKeys.insert(psx::screenKey(static_cast<float>(x), static_cast<float>(y)));
    }
    // Here x 0 gives 65536 in the high half and y 8 gives 65536 + 64 in the low half.
    EXPECT_EQ(psx::screenKey(0.0f, 8.0f), (u64{65536} << 32) | 65600u);
    const std::vector<u32> triangle = {xy(0, 0), xy(8, 0), xy(0, 8)};
    feed(gpu, {command(0x20), triangle[0], triangle[1], triangle[2]});
    feed(gpu, {command(0x22), triangle[0], triangle[1], triangle[2]});
    feed(gpu, {command(0x20), triangle[0], triangle[1], xy(0, 9)});
    ASSERT_EQ(gpu.drawList.size(), 3u);
    // Only an opaque triangle whose three corners are all remote vertices takes labelOpacity. The
    // semi-transparent one, and the one with a corner at (0, 9), keep 255.
    EXPECT_EQ(gpu.drawList[0].opacity, 25);
    EXPECT_EQ(gpu.drawList[1].opacity, 255) << "semi-transparent";
    EXPECT_EQ(gpu.drawList[2].opacity, 255) << "one corner not a remote vertex";

    // The E5 word sets the drawing offset to (5, 5), with x in bits 0 to 10 and y from bit 11.
    feed(gpu, {0xE5000000 | 5u << 11 | 5u, command(0x20), triangle[0], triangle[1], triangle[2]});
    feed(gpu, {0xE5000000, command(0x20), triangle[0], triangle[1], triangle[2]});
    // Each offset appears once; going back to (0, 0) adds no second entry.
    EXPECT_EQ(gpu.frameOffsets, (std::vector<std::pair<i32, i32>>{{0, 0}, {5, 5}}));
    // The fourth record, the triangle drawn at offset (5, 5), has its second corner at 8 + 5.
    EXPECT_FLOAT_EQ(gpu.drawList[3].x[1], 13.0f);
}

TEST(GpuDrawList, PrecisePositionsAndDepths) {
    for (bool allDepths : {true, false}) {
        psx::PreciseVertexMap map;
        map[xy(0, 0)] = {0.25f, 0.5f, 10.0f};
        map[xy(8, 0)] = {8.25f, 0.5f, 20.0f};
        if (allDepths) map[xy(0, 8)] = {0.25f, 8.5f, 30.0f};
        Gpu gpu = hostGpu();
        gpu.preciseVertices = &map;
        // The offset here is x 1, y 2.
        feed(gpu, {0xE5000000 | 2u << 11 | 1u, command(0x20), xy(0, 0), xy(8, 0), xy(0, 8)});
        ASSERT_EQ(gpu.drawList.size(), 1u);
        const GpuCmd& cmd = gpu.drawList[0];
        // With all three corners in the map, each corner is its precise position plus the offset,
        // and w is its depth. With one corner missing, that corner falls back to its integer
        // position plus the offset, and w becomes 1 for every corner.
        expectFloats(cmd.x, {1.25f, 9.25f, allDepths ? 1.25f : 1.0f}, "x");
        expectFloats(cmd.y, {2.5f, 2.5f, allDepths ? 10.5f : 10.0f}, "y");
        if (allDepths) {
            expectFloats(cmd.w, {10, 20, 30}, "w");
        } else {
            expectFloats(cmd.w, {1, 1, 1}, "w");
        }
    }
}

TEST(GpuDrawList, RejectedTrianglesLeaveNoTrace) {
    Gpu gpu = hostGpu();
    // Collinear corners enclose no area.
    feed(gpu, {command(0x20), xy(0, 0), xy(4, 4), xy(8, 8)});        // no area
    feed(gpu, {command(0x20), xy(0, 0), xy(1024, 0), xy(0, 8)});     // too wide
    feed(gpu, {command(0x20), xy(0, 0), xy(8, 0), xy(0, 512)});      // too tall
    feed(gpu, {command(0x40), xy(0, 0), xy(0, 512)});               // line too tall
    EXPECT_TRUE(gpu.drawList.empty());
    EXPECT_EQ(gpu.primitiveCount, 0u);
    // All four rejected commands are counted as commands, but none as a primitive or an offset.
    EXPECT_EQ(gpu.commandCount, 4u);
    EXPECT_TRUE(gpu.frameOffsets.empty());
}

}  // namespace
