// The list walk: batches, the native world's queue and extra triangles, uploads, labels,
// the debug lines, and the layout of squeezed polygons and labels.
#include <cstdlib>

#include "tests/render/render_support.h"

namespace {

using namespace gputest;
using namespace rendertest;
using psx::GpuCmd;
using psx::GpuCmdKind;

// Records the native world's calls with the camera offset and the scissor box in force.
class RecordingWorld : public NativeWorldDrawing {
public:
    // One call from the renderer. extra marks an extra-triangles call, ids is empty for those, and
    // the offset and scissor box are captured at the moment of the call.
    struct Call {
        bool extra;
        std::vector<i32> ids;
        float offsetX, offsetY;
        int scissor[4];
    };
    // Controls isReady, so a test can make the renderer fall back to ordinary drawing.
    bool ready = true;
    std::vector<Call> calls;

    bool isReady() const override { return ready; }
    void drawExtraTriangles(const WorldCamera& camera, float) override { note(true, {}, camera); }
    void drawClaimedPolygons(const WorldCamera& camera, const std::vector<i32>& ids, float) override {
        note(false, ids, camera);
    }

private:
    // The scissor box is read from GL at call time, showing which drawing-area clip the renderer
    // had set for this call.
    void note(bool extra, std::vector<i32> ids, const WorldCamera& camera) {
        Call call{extra, std::move(ids), camera.screenOffsetX, camera.screenOffsetY, {}};
        glGetIntegerv(GL_SCISSOR_BOX, call.scissor);
        calls.push_back(call);
    }
};

// The first record of an 8x8 quad, with a drawing area that defaults to all of VRAM (0..1023 x
// 0..511).
GpuCmd triangle(i16 left = 0, i16 top = 0, i16 right = 1023, i16 bottom = 511) {
    GpuCmd record = quadRecords(0, 0, 8, 8)[0];
    record.drawArea[0] = left, record.drawArea[1] = top, record.drawArea[2] = right, record.drawArea[3] = bottom;
    return record;
}

// A claimed record with id, claim offset and right edge of its drawing area; a different right
// edge or offset gives a different clip or camera offset.
GpuCmd claimed(i32 id, i16 offsetX = 0, i16 offsetY = 0, i16 right = 1023) {
    GpuCmd record = triangle(0, 0, right, 511);
    record.claimed = 1;
    record.claimId = id;
    record.claimOffset[0] = offsetX;
    record.claimOffset[1] = offsetY;
    return record;
}

GpuCmd displayStart() { return GpuCmd::blank(GpuCmdKind::kDisplayStart); }

class RenderList : public GlTest {
protected:
    // drawList is called directly instead of through renderFrame, so the fixture supplies a valid
    // camera and binds the renderer's framebuffer itself.
    void SetUp() override {
        GlTest::SetUp();
        ASSERT_TRUE(renderer.init(2));
        renderer.realCamera.valid = true;
        renderer.cameraInUse = &renderer.realCamera;
        glBindFramebuffer(GL_FRAMEBUFFER, renderer.framebuffer);
    }
    // The framebuffer is unbound before the base TearDown.
    void TearDown() override {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        GlTest::TearDown();
    }
    // Walks the list with the native world on; returns the batches drawn.
    u64 walk(const std::vector<GpuCmd>& records, bool world = true) {
        renderer.nativeWorld = world ? &nativeWorld : nullptr;
        renderer.worldActive = world;
        const u64 before = renderer.batchesDrawn;
        // The label texts are passed empty and the upload pixels as null.
        renderer.drawList(records, {}, nullptr);
        return renderer.batchesDrawn - before;
    }
    GlRenderer renderer;
    RecordingWorld nativeWorld;
};

// Each frame gets one extra-triangles call, placed before its first claimed polygon and using that
// polygon's offset and clip. The second frame's extra call takes claimed(9)'s values even though
// two unclaimed triangles come first in that frame.
TEST_F(RenderList, ExtraTrianglesOncePerFrameWithTheFirstClaimedClipAndOffset) {
    walk({triangle(), claimed(7, 3, 4, 299), claimed(8, 9, 9), displayStart(), triangle(), triangle(),
          claimed(9, -2, 5, 399)});
    ASSERT_EQ(nativeWorld.calls.size(), 5u);
    const auto& first = nativeWorld.calls[0];
    EXPECT_TRUE(first.extra);
    // The expected offsets are 256 and 120 plus the claim offset; claimed(7) adds (3, 4).
    EXPECT_FLOAT_EQ(first.offsetX, 256 + 3);
    EXPECT_FLOAT_EQ(first.offsetY, 120 + 4);
    // scissor[2] is the box width in picture pixels: (right edge 299 + 1) times scale 2 = 600.
    EXPECT_EQ(first.scissor[2], 300 * 2);
    EXPECT_FALSE(nativeWorld.calls[1].extra);  // 7 (its own clip), then 8
    EXPECT_EQ(nativeWorld.calls[1].ids, std::vector<i32>{7});
    EXPECT_EQ(nativeWorld.calls[2].ids, std::vector<i32>{8});
    const auto& second = nativeWorld.calls[3];
    EXPECT_TRUE(second.extra);
    EXPECT_FLOAT_EQ(second.offsetX, 256 - 2);
    // (399 + 1) * 2 = 800.
    EXPECT_EQ(second.scissor[2], 400 * 2);
    EXPECT_EQ(nativeWorld.calls[4].ids, std::vector<i32>{9});
}

// A frame without a claimed polygon gets no world calls at all.
TEST_F(RenderList, NoExtraTrianglesWithoutAClaimBeforeTheNextFrame) {
    walk({triangle(), triangle(), displayStart(), claimed(4)});
    ASSERT_EQ(nativeWorld.calls.size(), 2u);
    EXPECT_TRUE(nativeWorld.calls[0].extra);  // the second frame's, found from its first polygon
    EXPECT_EQ(nativeWorld.calls[1].ids, std::vector<i32>{4});
    nativeWorld.calls.clear();
    walk({triangle(), displayStart(), triangle()});
    EXPECT_TRUE(nativeWorld.calls.empty());
}

// Each case lists the expected claimed-polygon queues in call order.
TEST_F(RenderList, QueueRules) {
    const struct {
        const char* name;
        std::vector<GpuCmd> records;
        std::vector<std::vector<i32>> queues;
    } cases[] = {
        {"same id twice queues once", {claimed(5), claimed(5)}, {{5}}},
        {"another id between queues it twice", {claimed(5), claimed(6), claimed(5)}, {{5, 6, 5}}},
        {"id -1 between neither breaks nor counts", {claimed(5), claimed(-1), claimed(5)}, {{5}}},
        {"another drawing area draws the queue first", {claimed(5), claimed(6, 0, 0, 200)}, {{5}, {6}}},
        {"another offset draws the queue first", {claimed(5), claimed(6, 1, 0)}, {{5}, {6}}},
        {"an unclaimed polygon draws the queue first", {claimed(5), triangle(), claimed(6)}, {{5}, {6}}},
    };
    for (const auto& c : cases) {
        nativeWorld.calls.clear();
        walk(c.records);
        std::vector<std::vector<i32>> queues;
        // Extra-triangle calls are dropped so that only the claimed queues are compared.
        for (const auto& call : nativeWorld.calls) {
            if (!call.extra) queues.push_back(call.ids);
        }
        EXPECT_EQ(queues, c.queues) << c.name;
    }
}

// With no native world, both claimed records, including id -1, are drawn together as one ordinary
// batch.
TEST_F(RenderList, ClaimedPolygonsAreOrdinaryWithoutTheNativeWorld) {
    EXPECT_EQ(walk({claimed(5), claimed(-1)}, false), 1u);
    EXPECT_TRUE(nativeWorld.calls.empty());
}

// The first frame drawn with a native world creates a depth buffer and leaves the framebuffer
// complete; later frames must reuse the same buffer.
TEST_F(RenderList, NativeWorldFramesGetADepthBufferOnce) {
    psx::Gpu gpu;
    renderer.nativeWorld = &nativeWorld;
    gpu.drawList = {claimed(5)};
    renderer.renderFrame(gpu);
    const unsigned depth = renderer.depthBuffer;
    EXPECT_NE(depth, 0u);
    EXPECT_FALSE(renderer.depthBufferFailed);
    glBindFramebuffer(GL_FRAMEBUFFER, renderer.framebuffer);
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    ASSERT_EQ(nativeWorld.calls.size(), 2u);  // extra triangles, then the claimed polygon
    EXPECT_EQ(nativeWorld.calls[1].ids, std::vector<i32>{5});

    gpu.drawList = {claimed(6)};
    renderer.renderFrame(gpu);
    EXPECT_EQ(renderer.depthBuffer, depth);
    EXPECT_EQ(nativeWorld.calls.size(), 4u);

    // Not ready, or no located camera: claimed triangles are drawn as the game's own.
    for (const bool ready : {false, true}) {
        // The first pass has a valid camera but a world that is not ready; the second has a ready
        // world but no valid camera. In both, the claimed triangle must be drawn as one ordinary
        // batch with no new world calls.
        nativeWorld.ready = ready;
        renderer.realCamera.valid = ready ? false : true;
        gpu.drawList = {claimed(7)};
        const u64 before = renderer.batchesDrawn;
        renderer.renderFrame(gpu);
        EXPECT_FALSE(renderer.worldActive);
        EXPECT_EQ(renderer.batchesDrawn - before, 1u);
    }
    EXPECT_EQ(nativeWorld.calls.size(), 4u);
}

// Each case counts the batches for one list. For example, a textured semi-transparent triangle
// takes two passes, so placing it in an opaque run splits the run into 3 batches.
TEST_F(RenderList, BatchCounts) {
    GpuCmd semiTextured = triangle();
    semiTextured.textured = 1, semiTextured.semiTransparent = 1, semiTextured.blendMode = 1;
    GpuCmd semiFlat = triangle();
    semiFlat.semiTransparent = 1, semiFlat.blendMode = 3;
    GpuCmd faded = triangle();
    faded.opacity = 100;
    // A 2x1 upload, matching the two pixels passed to drawList.
    GpuCmd upload = GpuCmd::blank(GpuCmdKind::kUpload);
    upload.rect = {0, 0, 2, 1};
    const std::vector<u16> pixels{1, 2};
    const struct {
        const char* name;
        std::vector<GpuCmd> records;
        u64 batches;
    } cases[] = {
        {"opaque run", {triangle(), triangle(), triangle()}, 1},
        {"textured semi-transparent: opaque texels, then semi texels", {semiTextured}, 2},
        {"its second pass breaks a following opaque run", {triangle(), semiTextured, triangle(), triangle()}, 3},
        {"semi-transparent untextured under its mode", {triangle(), semiFlat, semiFlat}, 2},
        {"faded polygons", {triangle(), faded, triangle()}, 3},
        {"another drawing area", {triangle(), triangle(0, 0, 319, 239)}, 2},
        {"a fill ignores the drawing area", {triangle(), fillRecord(0, 0, 16, 16, 0)}, 1},
        {"a fill after a clipped polygon", {triangle(0, 0, 319, 239), fillRecord(0, 0, 16, 16, 0)}, 2},
        {"an upload breaks a run", {triangle(), upload, triangle()}, 2},
        {"an empty drawing area draws nothing", {triangle(5, 0, 4, 511), triangle(0, 9, 1023, 8)}, 0},
    };
    for (const auto& c : cases) {
        // Reset before each case so that every list is drawn without the native world.
        renderer.nativeWorld = nullptr;
        renderer.worldActive = false;
        const u64 before = renderer.batchesDrawn;
        renderer.drawList(c.records, {}, &pixels);
        EXPECT_EQ(renderer.batchesDrawn - before, c.batches) << c.name;
    }
}

// walk passes null upload pixels, so the upload is skipped and the two triangles around it share
// one batch.
TEST_F(RenderList, WithoutUploadPixelsUploadsAreSkipped) {
    GpuCmd upload = GpuCmd::blank(GpuCmdKind::kUpload);
    upload.rect = {0, 0, 2, 1};
    EXPECT_EQ(walk({triangle(), upload, triangle()}, false), 1u);
}

// With ZT2_GLDEBUG set, one line is printed per polygon kind with its count: two plain triangles,
// one textured, one raw semi-transparent in mode 2. The fill gets no line.
TEST_F(RenderList, DebugLinesCountPolygonsByKind) {
    GpuCmd textured = triangle();
    textured.textured = 1;
    GpuCmd rawSemi = triangle();
    rawSemi.textured = 1, rawSemi.rawTexture = 1, rawSemi.semiTransparent = 1, rawSemi.blendMode = 2;
    const std::vector<GpuCmd> records{triangle(), triangle(), textured, rawSemi, fillRecord(0, 0, 16, 1, 0)};
    const std::vector<u16> pixels;
    setenv("ZT2_GLDEBUG", "1", 1);
    ::testing::internal::CaptureStdout();
    renderer.drawList(records, {}, &pixels);
    renderer.drawList(records, {}, nullptr);  // a pass without upload pixels prints nothing
    const std::string printed = ::testing::internal::GetCapturedStdout();
    unsetenv("ZT2_GLDEBUG");
    EXPECT_EQ(printed,
              "[gl] textured=0 raw=0 opaque=0 : 2\n"
              "[gl] textured=1 raw=0 opaque=0 : 1\n"
              "[gl] textured=1 raw=1 semi=2 : 1\n");
}

// Bad side-list positions: the upload is skipped, the label draws the empty text.
TEST_F(RenderList, BadSideListPositions) {
    // The upload asks for 4x4 = 16 pixels from index 10, but the side list holds 22, leaving only
    // 12. The label's index 3 is past the single text.
    psx::Gpu gpu;
    GpuCmd upload = GpuCmd::blank(GpuCmdKind::kUpload);
    upload.rect = {0, 0, 4, 4};
    upload.index = 10;  // 16 pixels from 10 on: only 12 are there
    GpuCmd label = GpuCmd::blank(GpuCmdKind::kLabel);
    label.x[0] = 40.5f, label.y[0] = 30.0f;
    label.index = 3;
    gpu.uploadPixels.assign(22, 0x7FFF);
    gpu.labelTexts = {"ONE"};
    const Picture picture = drawRecords(renderer, gpu, {upload, label}, 0, 0, 64, 40);
    // Picture (2, 2) is console (1, 1), inside the skipped upload, so it must stay black instead
    // of taking 0x7FFF.
    EXPECT_EQ(picture.at(2 * 1, 2 * 1) & 0xFFFFFF, 0u);  // no upload
    // An empty text: a one-pixel box (0x20182C) inside its black frame.
    EXPECT_EQ(picture.at(2 * 40 + 1, 2 * 25) & 0xFFFFFF, rgb8(44, 24, 32));
    EXPECT_EQ(picture.at(2 * 42, 2 * 25) & 0xFFFFFF, 0u);
    // After drawing, the GPU's draw list and both side lists must be emptied.
    EXPECT_TRUE(gpu.drawList.empty() && gpu.labelTexts.empty() && gpu.uploadPixels.empty());
}

// Vertex x values the batch holds after addPolygon, per vertex.
std::vector<float> batchX(const GlRenderer& renderer) {
    std::vector<float> xs;
    for (const GlVertex& v : renderer.batch) xs.push_back(v.pos[0]);
    return xs;
}

// Worked example: the 3D polygon (w 2) is squeezed toward x 160, so 0 becomes 160 - 160 * 0.75 =
// 40. The piece near the left edge scales from 0, so 10 becomes 7.5. The spanning case is 200
// wide, over 0.6 * 320 = 192, so it is left as is.
TEST(RenderLayout, WidescreenSqueeze) {
    const auto record = [](float x0, float x1, float x2, float w0, i16 right) {
        GpuCmd r = GpuCmd::blank(GpuCmdKind::kTriangle);
        r.x[0] = x0, r.x[1] = x1, r.x[2] = x2;
        r.w[0] = w0;
        r.drawArea[2] = right;
        r.drawArea[3] = 239;
        return r;
    };
    const struct {
        const char* name;
        float factor;
        GpuCmd record;
        std::vector<float> xs;
    } cases[] = {
        {"3D polygon toward the centre", 0.75f, record(0, 160, 320, 2.0f, 319), {40, 160, 280}},
        {"small 2D piece near the left edge", 0.75f, record(10, 12, 10, 1.0f, 319), {7.5f, 9, 7.5f}},
        {"small 2D piece near the right edge", 0.75f, record(310, 312, 310, 1.0f, 319), {312.5f, 314, 312.5f}},
        {"2D middle: continuous, centre kept", 0.75f, record(160, 150, 170, 1.0f, 319), {160, 147.5f, 172.5f}},
        {"2D spanning more than 0.6 of the area", 0.75f, record(0, 200, 100, 1.0f, 319), {0, 200, 100}},
        {"drawing area narrower than 250", 0.75f, record(0, 100, 10, 2.0f, 239), {0, 100, 10}},
        {"factor from 0.999 up", 0.999f, record(0, 160, 320, 2.0f, 319), {0, 160, 320}},
    };
    for (const auto& c : cases) {
        GlRenderer renderer;
        renderer.widescreenFactor = c.factor;
        // Adds one triangle, giving three vertices to check.
        renderer.addPolygon(c.record, kAllTexels);
        const std::vector<float> xs = batchX(renderer);
        ASSERT_EQ(xs.size(), 3u);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(xs[i], c.xs[i], 1e-4) << c.name << " vertex " << i;
    }
}

// Vertex attributes: texture-window words, u/v bounds and w. Between the two addPolygon calls,
// a[3] drops by 8 + 65536 as the texel selection and the opacity change.
TEST(RenderLayout, VertexFlagsAndWeights) {
    GpuCmd r = GpuCmd::blank(GpuCmdKind::kTriangle);
    r.textured = 1, r.rawTexture = 1, r.propTexture = 1, r.opacity = 0;
    r.w[0] = 2, r.w[1] = 3, r.w[2] = 4;
    r.u[0] = 9, r.u[1] = 3, r.u[2] = 5, r.v[0] = 1, r.v[1] = 8, r.v[2] = 2;
    r.texWindow[0] = 1, r.texWindow[1] = 2, r.texWindow[2] = 3, r.texWindow[3] = 4;
    GlRenderer renderer;
    renderer.addPolygon(r, kSemiTexelsOnly);
    const GlVertex& v = renderer.batch[0];
    EXPECT_EQ(v.a[3], 1 + 2 + 32 + 8 + 65536);  // opacity 0 still gives 1/255
    // b[2] packs texWindow[0] in the low byte and texWindow[1] times 256.
    EXPECT_EQ(v.b[2], 1 + 256 * 2);
    EXPECT_EQ(v.b[3], 3 + 256 * 4);
    // The bounds are min u, min v, max u, max v over the three vertices: u 9, 3, 5 and v 1, 8, 2
    // give {3, 1, 9, 8}.
    EXPECT_EQ(std::vector<float>(v.bounds, v.bounds + 4), (std::vector<float>{3, 1, 9, 8}));
    EXPECT_FLOAT_EQ(v.w, 1.0f);  // perspective off
    renderer.perspective = true;
    r.opacity = 255;
    renderer.addPolygon(r, kAllTexels);
    // batch[4] is the second vertex of the second triangle, so with perspective on it carries w[1]
    // = 3.
    EXPECT_FLOAT_EQ(renderer.batch[4].w, 3.0f);
    EXPECT_EQ(renderer.batch[4].a[3], 1 + 2 + 32);
}

// The first two rectangles of a label: its black frame, then its box.
struct LabelBox {
    float left, top, right, bottom;
};
// Each rectangle takes six vertices; left and top come from the first vertex, right from the
// second and bottom from the third.
LabelBox rectAt(const GlRenderer& renderer, std::size_t rect) {
    const GlVertex* v = &renderer.batch[rect * 6];
    return {v[0].pos[0], v[0].pos[1], v[1].pos[0], v[2].pos[1]};
}

// The box is centred on the anchor: "AB" is 13 wide on a 320-wide display, so its left edge is 100
// - 6.5 = 93.5. On a 640-wide display the width doubles to 26 (left 87). With factor 0.75, anchor
// 0 moves to 160 - 160 * 0.75 = 40.
TEST(RenderLayout, LabelBoxes) {
    const struct {
        const char* name;
        const char* text;
        i32 displayWidth;
        float factor;
        float x;
        float boxLeft, boxWidth;
    } cases[] = {
        {"two letters on a 320-wide display", "AB", 320, 1.0f, 100, 93.5f, 13},
        {"two letters on a 640-wide display", "AB", 640, 1.0f, 100, 87, 26},
        {"empty text", "", 320, 1.0f, 100, 99.5f, 1},
        {"squeezed anchor", "AB", 320, 0.75f, 0, 40 - 6.5f, 13},
        {"no squeeze from 0.999 up", "AB", 320, 0.999f, 0, -6.5f, 13},
    };
    for (const auto& c : cases) {
        GlRenderer renderer;
        renderer.displayWidth = c.displayWidth;
        renderer.displayWidthF = static_cast<float>(c.displayWidth);
        renderer.widescreenFactor = c.factor;
        GpuCmd label = GpuCmd::blank(GpuCmdKind::kLabel);
        label.x[0] = c.x, label.y[0] = 50;
        renderer.drawLabel(label, c.text);
        const LabelBox frame = rectAt(renderer, 0), box = rectAt(renderer, 1);
        EXPECT_FLOAT_EQ(box.left, c.boxLeft) << c.name;
        EXPECT_FLOAT_EQ(box.right - box.left, c.boxWidth) << c.name;
        EXPECT_FLOAT_EQ(box.top, 41) << c.name;
        EXPECT_FLOAT_EQ(box.bottom, 50) << c.name;
        EXPECT_FLOAT_EQ(frame.right - frame.left, c.boxWidth + 2) << c.name;
        // The frame extends one pixel beyond the box on each side: 40 to 51 around the box's 41 to
        // 50.
        EXPECT_FLOAT_EQ(frame.bottom - frame.top, 11) << c.name;  // one line below the anchor
        EXPECT_EQ(renderer.batch[0].col[0], 0.0f) << c.name;
    }
    // A narrow display keeps the label where the record puts it.
    GlRenderer narrow;
    // A 250-wide display is not squeezed, so an empty label at x 0 keeps its box at -0.5.
    narrow.displayWidthF = 250;
    narrow.widescreenFactor = 0.75f;
    GpuCmd label = GpuCmd::blank(GpuCmdKind::kLabel);
    narrow.drawLabel(label, "");
    EXPECT_FLOAT_EQ(rectAt(narrow, 1).left, -0.5f);
}

// Lower case maps to the same glyph as upper case. Bytes outside the glyph set, including 0 and
// non-ASCII, map to '?'.
TEST(RenderLayout, GlyphMapping) {
    EXPECT_EQ(&labelGlyph('a'), &labelGlyph('A'));
    EXPECT_EQ(labelGlyph('z').character, 'Z');
    EXPECT_EQ(labelGlyph('7').character, '7');
    EXPECT_EQ(labelGlyph(0xC3).character, '?');
    EXPECT_EQ(labelGlyph('#').character, '?');
    EXPECT_EQ(labelGlyph(0).character, '?');
    for (char c : std::string(" !-./:<>_")) EXPECT_EQ(labelGlyph(static_cast<unsigned char>(c)).character, c);
    // "é" in UTF-8 is two bytes: two '?' glyphs, so a box of 13 pixels.
    GlRenderer renderer;
    GpuCmd label = GpuCmd::blank(GpuCmdKind::kLabel);
    // The two UTF-8 bytes give two '?' glyphs, the same 13-pixel width as "AB".
    renderer.drawLabel(label, "\xC3\xA9");
    EXPECT_FLOAT_EQ(rectAt(renderer, 1).right - rectAt(renderer, 1).left, 13);
}

}  // namespace
