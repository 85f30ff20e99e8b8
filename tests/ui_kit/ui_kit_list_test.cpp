// The kit's triangles as they land in the vertex list: no GL context needed.
#include "tests/support/drawn_texts.h"
#include "ui/ui_renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

bool sameColour(const UiVertex& v, const UiColour& c) { return v.r == c.r && v.g == c.g && v.b == c.b; }

// drawRect takes two corners, not a size: (1, 2) and (3, 4) give a 2 x 2 quad. The expected order
// a, b, c, b, d, c is two triangles that share the b–c diagonal. Texture coordinates follow the
// corners: u comes from 0.1 or 0.3 and v from 0.2 or 0.4. One alpha covers all six vertices.
TEST(UiKitList, DrawRectAppendsACBDCOrderWithTopColourOnTheUpperEdge) {
    UiRenderer ui;
    const UiColour top = UiColour::fromBytes(10, 20, 30);
    const UiColour bottom = UiColour::fromBytes(200, 100, 50);
    ui.drawRect(1, 2, 3, 4, 0.1f, 0.2f, 0.3f, 0.4f, top, bottom, 0.5f);
    ASSERT_EQ(ui.vertexCount(), 6u);
    // The top flag chooses the expected colour: the two y = 2 corners carry the top colour and the
    // y = 4 corners carry the bottom colour.
    struct Corner { float x, y, u, v; bool top; };
    const Corner a{1, 2, 0.1f, 0.2f, true}, b{3, 2, 0.3f, 0.2f, true}, c{1, 4, 0.1f, 0.4f, false},
        d{3, 4, 0.3f, 0.4f, false};
    const Corner order[] = {a, b, c, b, d, c};
    for (std::size_t i = 0; i < 6; ++i) {
        const UiVertex v = ui.vertexAt(i);
        EXPECT_EQ(v.x, order[i].x) << i;
        EXPECT_EQ(v.y, order[i].y) << i;
        EXPECT_EQ(v.u, order[i].u) << i;
        EXPECT_EQ(v.v, order[i].v) << i;
        EXPECT_TRUE(sameColour(v, order[i].top ? top : bottom)) << i;
        EXPECT_EQ(v.a, 0.5f) << i;
    }
}

// drawBoxSolid takes x, y, width and height. Vertex 4 is the box's far corner, so it sits at (10 +
// 30, 20 + 40) = (40, 60). The triangle's three vertices follow at indices 6 to 8, in the order
// they were passed.
TEST(UiKitList, UntexturedShapesUseNegativeCoordinatesAndTrianglesAlphaOne) {
    UiRenderer ui;
    ui.drawBoxSolid(10, 20, 30, 40, kUiCyan, 0.25f);
    ui.drawTriangle(1, 2, 3, 4, 5, 6, kUiRed);
    ASSERT_EQ(ui.vertexCount(), 9u);
    EXPECT_EQ(ui.vertexAt(4).x, 40.0f);
    EXPECT_EQ(ui.vertexAt(4).y, 60.0f);
    // A negative u marks a vertex as untextured. Both shapes use it, so no atlas lookup applies to
    // them.
    for (std::size_t i = 0; i < 9; ++i) EXPECT_LT(ui.vertexAt(i).u, 0.0f);
    EXPECT_EQ(ui.vertexAt(6).x, 1.0f);
    EXPECT_EQ(ui.vertexAt(8).y, 6.0f);
    // drawTriangle takes no alpha, so its vertices come out fully opaque.
    EXPECT_EQ(ui.vertexAt(7).a, 1.0f);
    EXPECT_TRUE(sameColour(ui.vertexAt(7), kUiRed));
}

TEST(UiKitList, PaletteDividesBy255) {
    EXPECT_EQ(kUiOrange.g, 140 / 255.0f);
    EXPECT_EQ(kUiBlueGrey.r, 170 / 255.0f);
    EXPECT_EQ(kUiGreen.b, 150 / 255.0f);
    // The byte constructor divides by 255 just as fromBytes does, so 51 becomes 0.2 and 0 becomes
    // 0.
    const UiColour built(255, 51, 0);
    EXPECT_EQ(built.r, 1.0f);
    EXPECT_EQ(built.g, 0.2f);
    EXPECT_EQ(built.b, 0.0f);
}

// Each case pairs a text size with e, the expected pixel step of the outline copies and the
// shadow: 1 at size 11 and 2 at size 44.
struct OutlineCase {
    float size;
    float e;
};

class UiKitOutline : public testing::TestWithParam<OutlineCase> {};

// An outlined drawText appends ten passes of the whole string, in this order: eight dark copies,
// then a shadow, then the coloured text. Every pass has the same vertex count, so pass k starts at
// k * pass.
TEST_P(UiKitOutline, OutlinedTextDrawsEightCopiesShadowAndText) {
    UiRenderer ui;
    ASSERT_TRUE(ui.bakeGlyphs());
    const auto [size, e] = GetParam();
    ui.drawText("Hi", 100, 50, size, kUiYellow, kUiOrange, true);
    // Each glyph is one quad of six vertices, so "Hi" gives 12 per pass.
    const std::size_t pass = 12;  // two glyphs
    ASSERT_EQ(ui.vertexCount(), 10 * pass);
    const UiVertex text = ui.vertexAt(9 * pass);
    std::size_t copy = 0;
    // Copies run row by row, with dy from -1 to 1 and dx from -1 to 1, skipping the centre. So
    // copy 0 sits at (-e, -e), copy 3 at (-e, 0), copy 4 at (+e, 0) and copy 7 at (+e, +e).
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            if (dx == 0 && dy == 0) continue;
            const UiVertex v = ui.vertexAt(copy * pass);
            EXPECT_FLOAT_EQ(v.x - text.x, dx * e) << copy;
            EXPECT_FLOAT_EQ(v.y - text.y, dy * e) << copy;
            // The outline colour and full alpha are fixed, whatever colours the caller passes.
            EXPECT_TRUE(sameColour(v, UiColour::fromBytes(8, 6, 14)));
            EXPECT_EQ(v.a, 1.0f);
            ++copy;
        }
    }
    // Pass 8 is the shadow, offset by (1.5e, 2e) with alpha 0.7. At size 44 (e = 2) that offset is
    // (3, 4) pixels.
    const UiVertex shadow = ui.vertexAt(8 * pass);
    EXPECT_FLOAT_EQ(shadow.x - text.x, 1.5f * e);
    EXPECT_FLOAT_EQ(shadow.y - text.y, 2 * e);
    EXPECT_FLOAT_EQ(shadow.a, 0.7f);
    EXPECT_TRUE(sameColour(text, kUiYellow));
    // Vertex 2 of a quad is a lower corner, so it carries the bottom colour (orange). Vertex 0 is
    // an upper corner and carries the top colour (yellow).
    EXPECT_TRUE(sameColour(ui.vertexAt(9 * pass + 2), kUiOrange));
}

INSTANTIATE_TEST_SUITE_P(Sizes, UiKitOutline, testing::Values(OutlineCase{11, 1}, OutlineCase{44, 2}));

TEST(UiKitList, TextWithoutOutlineIsOnePassOnTheBaseline) {
    UiRenderer ui;
    ASSERT_TRUE(ui.bakeGlyphs());
    ui.drawTextSolid("H", 0, 100, 64, kUiCream, false);
    ASSERT_EQ(ui.vertexCount(), 6u);
    // Glyph records start at the space character, so a byte b is found at index b - 32.
    const UiGlyph& h = ui.glyphRecords()['H' - 32];
    // The glyph's upper edge is the baseline (y + 0.78 size) plus its offset, rounded in bake pixels.
    EXPECT_FLOAT_EQ(ui.vertexAt(0).y, 100 + 0.78f * 64 + std::floor(h.yoff + 0.5f));
    // At size 64 the quad is exactly as tall as the glyph's rectangle in the atlas, so this size
    // draws at atlas scale.
    EXPECT_FLOAT_EQ(ui.vertexAt(2).y - ui.vertexAt(0).y, static_cast<float>(h.y1 - h.y0));
    // The atlas is 1024 x 512 texels, so atlas pixels are divided by those sizes to get u and v.
    EXPECT_FLOAT_EQ(ui.vertexAt(0).u, h.x0 / 1024.0f);
    EXPECT_FLOAT_EQ(ui.vertexAt(0).v, h.y0 / 512.0f);
}

// Control bytes, DEL and bytes 128 and up are skipped by both measuring and drawing. An empty
// string or a string of only such bytes draws nothing and has zero width.
TEST(UiKitList, BytesOutside32To126DrawNothingAndTakeNoWidth) {
    UiRenderer ui;
    ASSERT_TRUE(ui.bakeGlyphs());
    EXPECT_EQ(ui.textWidth("", 30), 0.0f);
    EXPECT_EQ(ui.textWidth("\x01\n\x7f\x80\xff", 30), 0.0f);
    ui.drawText("\x01\n\x7f\x80\xff", 10, 10, 30, kUiCream, kUiCream, true);
    ui.drawText("", 10, 10, 30, kUiCream, kUiCream, true);
    EXPECT_EQ(ui.vertexCount(), 0u);

    // The string is split after \x80 so that B is not read as part of the hex escape. The tab adds
    // no width either.
    EXPECT_EQ(ui.textWidth("A\x80" "B\t", 30), ui.textWidth("AB", 30));
    ui.drawTextPass("A\x80" "B", 10, 10, 30, kUiCream, kUiCream, 1);
    const std::vector<float> mixed = ui.vertexList();
    UiRenderer plain;
    ASSERT_TRUE(plain.bakeGlyphs());
    plain.drawTextPass("AB", 10, 10, 30, kUiCream, kUiCream, 1);
    // The whole vertex lists match, which shows that a skipped byte leaves no gap: B lands where
    // it would right after A.
    EXPECT_EQ(mixed, plain.vertexList());
}

TEST(UiKitList, TextWidthIsTheAdvancesScaledBySize) {
    UiRenderer ui;
    ASSERT_TRUE(ui.bakeGlyphs());
    const auto& g = ui.glyphRecords();
    // Advances are stored at size 64, so at size 64 the width is their plain sum.
    EXPECT_FLOAT_EQ(ui.textWidth("AB", 64), g['A' - 32].xadvance + g['B' - 32].xadvance);
    // Width scales linearly with size: halving the size halves the width.
    EXPECT_FLOAT_EQ(ui.textWidth("AB", 32), ui.textWidth("AB", 64) / 2);
    EXPECT_GT(ui.textWidth("W", 30), ui.textWidth("i", 30));
}

TEST(UiKitList, CentredTextStartsAtHalfTheRemainingWidth) {
    UiRenderer ui;
    ASSERT_TRUE(ui.bakeGlyphs());
    ui.drawTextCenteredSolid("PLAY", 200, 30, kUiCream);
    UiRenderer direct;
    ASSERT_TRUE(direct.bakeGlyphs());
    // The centred call must produce exactly the vertices of drawText at x = (640 - width) / 2,
    // with both colours the same and the outline flag true. For example, a width of 100 would give
    // x = 270.
    direct.drawText("PLAY", (640 - direct.textWidth("PLAY", 30)) / 2, 200, 30, kUiCream, kUiCream, true);
    EXPECT_EQ(ui.vertexList(), direct.vertexList());
}

TEST(UiKitList, MenuRowHasSixRectsAndTwoPointersWhenSelected) {
    UiRenderer ui;
    ui.drawMenuRow(130, 200, 380, 40, false);
    // An unselected row is six rects, 6 x 6 = 36 vertices.
    EXPECT_EQ(ui.vertexCount(), 36u);
    UiRenderer selected;
    selected.drawMenuRow(130, 200, 380, 40, true);
    // Selection appends two triangles (six vertices) after the row's rects.
    ASSERT_EQ(selected.vertexCount(), 42u);
    float left = 1e9f, right = -1e9f;
    for (std::size_t i = 36; i < 42; ++i) {
        left = std::min(left, selected.vertexAt(i).x);
        right = std::max(right, selected.vertexAt(i).x);
    }
    // With the row at x 130, the pointer triangles span x 100 to 122, that is 30 to 8 pixels left
    // of the row.
    EXPECT_EQ(left, 100.0f);
    EXPECT_EQ(right, 122.0f);
    // Vertex 39 is the first vertex of the second pointer triangle.
    EXPECT_TRUE(sameColour(selected.vertexAt(39), UiColour::fromBytes(255, 120, 20)));
    // Border first, from x - 3 to x + w + 3.
    EXPECT_EQ(selected.vertexAt(0).x, 127.0f);
    EXPECT_EQ(selected.vertexAt(1).x, 513.0f);
    // The third rect (vertex 12) is the row's fill. Its alpha is 0.55 when selected and 0.18 when
    // not.
    EXPECT_FLOAT_EQ(selected.vertexAt(12).a, 0.55f);
    EXPECT_FLOAT_EQ(ui.vertexAt(12).a, 0.18f);
}

TEST(UiKitList, PanelIsThreeRectsAndPadlockNine) {
    UiRenderer ui;
    ui.drawPanel(10, 10, 100, 30, true);
    // A panel is three rects (18 vertices), and a padlock is nine (54).
    EXPECT_EQ(ui.vertexCount(), 18u);
    UiRenderer lock;
    lock.drawPadlock(50, 60, kUiYellow);
    ASSERT_EQ(lock.vertexCount(), 54u);
    // Vertex 36 begins the padlock's seventh rect. Its corner is 1 left of the padlock's x, and
    // vertex 40, its far corner, sits 21 below the padlock's y.
    EXPECT_EQ(lock.vertexAt(36).x, 49.0f);
    EXPECT_EQ(lock.vertexAt(40).y, 81.0f);
}

TEST(UiKitList, BackgroundDrawsCanvasBricksPanelThenBands) {
    UiRenderer ui;
    ui.drawBackground(0.0);
    const std::size_t rivets = 8;  // 24, 104, ..., 584
    // The rects are 1 canvas, 64 bricks, 1 panel, then two bands of 3 rects plus 2 rivet rects at
    // each of 8 positions: 104 rects, or 624 vertices.
    const std::size_t rects = 1 + 64 + 1 + 2 * (3 + 2 * rivets);
    ASSERT_EQ(ui.vertexCount(), rects * 6);
    // Vertex 4 is the canvas quad's far corner, so the canvas fills 640 x 480.
    EXPECT_EQ(ui.vertexAt(4).x, 640.0f);
    EXPECT_EQ(ui.vertexAt(4).y, 480.0f);
    // Rect 65, the 66th, is the panel.
    const UiVertex panel = ui.vertexAt(65 * 6);
    EXPECT_EQ(panel.x, 120.0f);
    EXPECT_EQ(panel.y, 20.0f);
    EXPECT_FLOAT_EQ(panel.a, 0.125f);
    // Every rect after the panel starts in the top band (y < 30) or the bottom band (y >= 450).
    for (std::size_t r = 66; r < rects; ++r) {
        const float y = ui.vertexAt(r * 6).y;
        EXPECT_TRUE(y < 30 || y >= 450) << r;
    }
    UiRenderer later;
    later.drawBackground(3.14159265 / 2 / 1.3);
    // The panel alpha follows the time argument: 0.125 at time 0 and 0.15 at time pi / 2.6.
    EXPECT_NEAR(later.vertexAt(65 * 6).a, 0.15f, 1e-6);
}

}  // namespace

namespace {

// The title and the subtitle keep 20 pixels to each side of the canvas, outline and shadow
// included, shrunk and centred when the font is too wide; the key-hint row stands above the
// bottom band.
TEST(UiKitList, HeaderAndKeyHintsFitTheirPlaces) {
    UiRenderer ui;
    ASSERT_TRUE(ui.bakeGlyphs());
    ui.drawBackground(0);
    ui.drawHeader("A SUBTITLE MUCH TOO LONG FOR ONE LINE OF THE CANVAS AT ITS SIZE");
    ui.drawKeyHints("UP DOWN  SELECT      ENTER  CHOOSE      ESC  QUIT      AND SOME MORE KEYS  F1  HELP");
    // expectTextsInPlace runs the shared placement checks against everything drawn under the label
    // "header".
    testsupport::expectTextsInPlace(ui, "header");
    const testsupport::DrawnPage page = testsupport::readDrawnPage(ui);
    // Three texts are expected, in drawing order: the title, the subtitle and the hint row.
    ASSERT_EQ(page.texts.size(), 3u) << page.listing();
    EXPECT_EQ(page.texts[0].text, "ZORBO TUMBLEROO 2");
    for (std::size_t i = 0; i < 2; ++i) {
        const testsupport::DrawnArea& a = page.texts[i].area;
        EXPECT_GE(a.x0, 20) << page.texts[i].text;
        EXPECT_LE(a.x1, 620) << page.texts[i].text;
        // The text counts as centred when its left and right edges add up to 640, give or take 8
        // pixels.
        EXPECT_NEAR(a.x0 + a.x1, 640, 8) << "centred: " << page.texts[i].text;
    }
    const testsupport::DrawnArea& hints = page.texts[2].area;
    // The hint row must lie between y 420 and 449, inside the canvas's 20-pixel side margins.
    EXPECT_GE(hints.y0, 420);
    EXPECT_LE(hints.y1, 449) << "above the band's dark edge at 450";
    EXPECT_GE(hints.x0, 20);
    EXPECT_LE(hints.x1, 620);
}

}  // namespace
