// The kit's drawing calls: triangles appended to the vertex list, no GL call.
#include "ui/ui_renderer.h"

#include <stb/stb_truetype.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr UiColour kNearBlack = UiColour::fromBytes(8, 6, 14);
constexpr UiColour kDark = UiColour::fromBytes(20, 10, 4);
constexpr UiColour kBlack = UiColour::fromBytes(0, 0, 0);
constexpr UiColour kWhite = UiColour::fromBytes(255, 255, 255);
// Row and panel gradients use the selected colours when selected or highlighted.
constexpr UiColour kRowTopSelected = UiColour::fromBytes(214, 134, 40);
constexpr UiColour kRowBottomSelected = UiColour::fromBytes(150, 82, 20);
constexpr UiColour kRowTop = UiColour::fromBytes(120, 74, 30);
constexpr UiColour kRowBottom = UiColour::fromBytes(74, 42, 16);
constexpr UiColour kRowHighlight = UiColour::fromBytes(255, 230, 150);

// Only these bytes have baked glyphs, so widths, inks and drawing all skip any other byte.
bool drawable(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 32 && byte <= 126;
}

// The glyph's quad at the pen, in bake pixels; the pen moves on by its advance.
stbtt_aligned_quad bakedQuad(const UiGlyph& g, float& penX, float& penY) {
    // A stbtt_bakedchar is rebuilt from the stored record. penY stays 0, so the quad's y values
    // are offsets from the baseline. The texture coordinates come out normalised to the atlas
    // size.
    stbtt_bakedchar baked{g.x0, g.y0, g.x1, g.y1, g.xoff, g.yoff, g.xadvance};
    stbtt_aligned_quad q;
    stbtt_GetBakedQuad(&baked, kUiAtlasWidth, kUiAtlasHeight, 0, &penX, &penY, &q, 1);
    return q;
}

// The outline's step of a text drawn at `size`.
float outlineStep(float size) { return std::max(size / 22.0f, 1.0f); }

// The smallest rectangle that holds all of them; empty (all 0) for none.
UiRect unionOf(const std::vector<UiRect>& rects) {
    if (rects.empty()) return {};
    UiRect all = rects.front();
    for (const UiRect& r : rects) {
        all = {std::min(all.x0, r.x0), std::min(all.y0, r.y0), std::max(all.x1, r.x1), std::max(all.y1, r.y1)};
    }
    return all;
}

}  // namespace

UiVertex UiRenderer::vertexAt(std::size_t index) const {
    // The index counts vertices, not floats: vertex 2 starts at float 16.
    const float* f = vertices_.data() + index * 8;
    return UiVertex{f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7]};
}

void UiRenderer::appendVertex(float x, float y, float u, float v, const UiColour& colour, float alpha) {
    vertices_.insert(vertices_.end(), {x, y, u, v, colour.r, colour.g, colour.b, alpha});
}

// This makes two triangles. The y0 corners take the top colour and the y1 corners the bottom
// colour, which gives a vertical gradient. A u and v of -1 means untextured.
void UiRenderer::drawRect(float x0, float y0, float x1, float y1, float uLeft, float vTop, float uRight,
                          float vBottom, const UiColour& top, const UiColour& bottom, float alpha) {
    // A, B, C, B, D, C
    appendVertex(x0, y0, uLeft, vTop, top, alpha);
    appendVertex(x1, y0, uRight, vTop, top, alpha);
    appendVertex(x0, y1, uLeft, vBottom, bottom, alpha);
    appendVertex(x1, y0, uRight, vTop, top, alpha);
    appendVertex(x1, y1, uRight, vBottom, bottom, alpha);
    appendVertex(x0, y1, uLeft, vBottom, bottom, alpha);
}

void UiRenderer::drawBox(float x, float y, float width, float height, const UiColour& top, const UiColour& bottom,
                         float alpha) {
    drawRect(x, y, x + width, y + height, -1, -1, -1, -1, top, bottom, alpha);
}

void UiRenderer::drawBoxSolid(float x, float y, float width, float height, const UiColour& colour, float alpha) {
    drawBox(x, y, width, height, colour, colour, alpha);
}

void UiRenderer::drawTriangle(float x1, float y1, float x2, float y2, float x3, float y3, const UiColour& colour) {
    // Unlike drawRect and drawBox, a triangle is reported to the observer as a decoration.
    if (observer_) placeTriangle({{{x1, y1}, {x2, y2}, {x3, y3}}});
    appendVertex(x1, y1, -1, -1, colour, 1);
    appendVertex(x2, y2, -1, -1, colour, 1);
    appendVertex(x3, y3, -1, -1, colour, 1);
}

// The advances are summed at bake height and then scaled. For example, an advance total of 128 at
// size 24 gives 48 pixels. Outline and shadow are not included.
float UiRenderer::textWidth(std::string_view text, float size) const {
    float advance = 0;
    for (char c : text) {
        if (drawable(c)) advance += glyphs_[static_cast<unsigned char>(c) - 32].xadvance;
    }
    return advance * size / kUiBakeHeight;
}

std::string UiRenderer::shortenKeepingEnds(std::string_view text, float size, float maxWidth) const {
    // The cut is taken at the last path separator, and the separator stays with the end. With no
    // separator the text is split in half. The start shrinks first, down to 12 characters, then
    // the end loses characters from its front down to one, and then the start shrinks further,
    // possibly to nothing.
    if (textWidth(text, size) <= maxWidth) return std::string(text);
    constexpr std::size_t kKeptStart = 12;  // "CANNOT LOAD:" and the like
    std::size_t cut = text.find_last_of("/\\");
    if (cut == std::string_view::npos) cut = text.size() / 2;
    std::string start(text.substr(0, cut));
    std::string end(text.substr(cut));
    const auto fits = [&] { return textWidth(start + "..." + end, size) <= maxWidth; };
    while (start.size() > kKeptStart && !fits()) start.pop_back();
    while (end.size() > 1 && !fits()) end.erase(0, 1);
    while (!start.empty() && !fits()) start.pop_back();
    return start + "..." + end;
}

std::vector<UiRect> UiRenderer::glyphInks(std::string_view text, float x, float y, float size, bool outlined) const {
    const float scale = size / kUiBakeHeight;
    // y is the top of the text, and the baseline sits 0.78 of the size below it: y 100 at size 24
    // gives 118.72.
    const float baseline = y + 0.78f * size;
    // The outline passes reach e to every side, the shadow 1.5 e right and 2 e down.
    const float e = outlined ? outlineStep(size) : 0.0f;
    float penX = 0;
    float penY = 0;
    std::vector<UiRect> inks;
    for (char c : text) {
        if (!drawable(c)) continue;
        const stbtt_aligned_quad q = bakedQuad(glyphs_[static_cast<unsigned char>(c) - 32], penX, penY);
        // Glyphs with no ink, such as a space, only move the pen and give no rectangle.
        if (q.x1 <= q.x0 || q.y1 <= q.y0) continue;
        inks.push_back({x + q.x0 * scale - e, baseline + q.y0 * scale - e, x + q.x1 * scale + 1.5f * e,
                        baseline + q.y1 * scale + 2 * e});
    }
    return inks;
}

UiRect UiRenderer::textInk(std::string_view text, float x, float y, float size, bool outlined) const {
    return unionOf(glyphInks(text, x, y, size, outlined));
}

void UiRenderer::drawTextPass(std::string_view text, float x, float baseline, float size, const UiColour& top,
                              const UiColour& bottom, float alpha) {
    const float scale = size / kUiBakeHeight;
    float penX = 0;
    float penY = 0;
    for (char c : text) {
        if (!drawable(c)) continue;
        const stbtt_aligned_quad q = bakedQuad(glyphs_[static_cast<unsigned char>(c) - 32], penX, penY);
        drawRect(x + q.x0 * scale, baseline + q.y0 * scale, x + q.x1 * scale, baseline + q.y1 * scale, q.s0, q.t0,
                 q.s1, q.t1, top, bottom, alpha);
    }
}

void UiRenderer::drawText(std::string_view text, float x, float y, float size, const UiColour& top,
                          const UiColour& bottom, bool outlined) {
    const float baseline = y + 0.78f * size;
    const float e = outlineStep(size);
    // The observer is told the ink before any triangle is appended, and an inkless text is not
    // reported.
    if (observer_) {
        const std::vector<UiRect> glyphs = glyphInks(text, x, y, size, outlined);
        if (!glyphs.empty()) observer_(UiPlaced{UiPlaced::kText, text, unionOf(glyphs), textBox_, glyphs});
    }
    // First come eight dark copies at offsets of e around the text, then a 70%-alpha shadow offset
    // by 1.5 e and 2 e. The fill goes last, so it is drawn over them.
    if (outlined) {
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                if (dx == 0 && dy == 0) continue;
                drawTextPass(text, x + dx * e, baseline + dy * e, size, kNearBlack, kNearBlack, 1);
            }
        }
        drawTextPass(text, x + 1.5f * e, baseline + 2 * e, size, kNearBlack, kNearBlack, 0.7f);
    }
    drawTextPass(text, x, baseline, size, top, bottom, 1);
}

void UiRenderer::drawTextSolid(std::string_view text, float x, float y, float size, const UiColour& colour,
                               bool outlined) {
    drawText(text, x, y, size, colour, colour, outlined);
}

void UiRenderer::drawTextCentered(std::string_view text, float y, float size, const UiColour& top,
                                  const UiColour& bottom) {
    // A text too wide for the canvas, or for the box it stands in, shrinks about its middle line.
    constexpr float kBoxPadding = 6;
    // The width allowed is twice the nearer distance from the canvas centre (x 320) to the text
    // box's sides, less the padding. For the full canvas that is 628, so the 588 limit applies.
    const float boxWidth = 2 * (std::min(320 - textBox_.x0, textBox_.x1 - 320) - kBoxPadding);
    // A text 700 wide at size 22 is limited to 588, so it shrinks to 22 × 588 / 700 = 18.48.
    const float fit = fittedTextSize(textWidth(text, size), size, std::min(kUiCentredMaxWidth, boxWidth));
    // The text is always centred on the canvas. y moves down by half the lost size (1.76 in that
    // example), so the middle line keeps its place.
    drawText(text, (640 - textWidth(text, fit)) / 2, y + (size - fit) / 2, fit, top, bottom, true);
}

void UiRenderer::drawTextCenteredSolid(std::string_view text, float y, float size, const UiColour& colour) {
    drawTextCentered(text, y, size, colour, colour);
}

void UiRenderer::drawHeader(std::string_view subtitle) {
    drawTextCentered("ZORBO TUMBLEROO 2", 30, 60, kUiYellow, kUiOrange);
    drawTextCenteredSolid(subtitle, 98, 30, kUiCyan);
}

void UiRenderer::drawKeyHints(std::string_view text) {
    drawTextCenteredSolid(text, kUiKeyHintY, kUiKeyHintSize, kUiBlueGrey);
}

void UiRenderer::drawBackground(double seconds) {
    drawBox(0, 0, 640, 480, UiColour::fromBytes(22, 52, 66), UiColour::fromBytes(6, 14, 22), 1);
    // Eight rows of faint 106 × 42 tiles are laid 110 apart, and every odd row is shifted by 55. j
    // starts at -1 so the shifted rows also cover the left edge.
    for (int i = 0; i < 8; ++i) {
        const float y0 = 72.0f + 46.0f * i;
        for (int j = -1; j <= 6; ++j) {
            const float x0 = 110.0f * j + 2 + (i % 2 == 1 ? 55.0f : 0.0f);
            drawBoxSolid(x0, y0, 106, 42, kWhite, 0.025f);
        }
    }
    // The glow's alpha swings between 0.1 and 0.15 as a sine of 1.3 radians per second.
    const float pulse = static_cast<float>((std::sin(1.3 * seconds) * 0.5 + 0.5) * 0.05 + 0.1);
    drawRect(120, 20, 520, 170, -1, -1, -1, -1, UiColour::fromBytes(70, 160, 190), UiColour::fromBytes(22, 52, 66),
             pulse);
    for (float a : {0.0f, 450.0f}) {
        // The top band (y 0) and the bottom band (y 450), both 30 high, are reported as
        // decorations. The tiles and the glow are not reported.
        placeDecoration(UiRect::sized(0, a, 640, 30));
        drawBox(0, a, 640, 30, UiColour::fromBytes(150, 92, 38), UiColour::fromBytes(96, 54, 20), 1);
        // The dark rule lies on the band's edge toward the page: y 28 for the top band and y 450
        // for the bottom one.
        drawBoxSolid(0, a == 0 ? 28.0f : 450.0f, 640, 2, UiColour::fromBytes(48, 26, 8), 1);
        drawBoxSolid(0, a + 6, 640, 2, UiColour::fromBytes(190, 126, 56), 0.5f);
        // Bolts sit every 80 pixels from x 24, each a dark square with a small light mark.
        for (float c = 24; c < 640; c += 80) {
            drawBoxSolid(c, a + 11, 8, 8, UiColour::fromBytes(40, 22, 8), 1);
            drawBoxSolid(c + 1, a + 12, 3, 3, UiColour::fromBytes(210, 160, 90), 0.8f);
        }
    }
}

void UiRenderer::drawMenuRow(float x, float y, float w, float h, bool selected) {
    // The 3-pixel frame reported here is the dark border drawn on the next line.
    placeFrame(x, y, w, h, 3);
    drawBoxSolid(x - 3, y - 3, w + 6, h + 6, kDark, 1);
    drawBox(x, y, w, h, selected ? kRowTopSelected : kRowTop, selected ? kRowBottomSelected : kRowBottom, 1);
    drawBoxSolid(x, y, w, 3, kRowHighlight, selected ? 0.55f : 0.18f);
    drawBoxSolid(x, y + h - 3, w, 3, kBlack, 0.25f);
    // Two faint grooves are drawn at 27% and 64% of the row's width.
    for (float gx : {x + 0.27f * w, x + 0.64f * w}) drawRect(gx, y + 5, gx + 2, y + h - 5, -1, -1, -1, -1, kBlack, kBlack, 0.12f);
    if (selected) {
        const float m = y + h / 2;
        // The pointer sits left of the row with its tip 8 pixels out, centred on the row's middle.
        // Each triangle is reported row by row through placeTriangle.
        drawTriangle(x - 30, m - 13, x - 30, m + 13, x - 8, m, UiColour::fromBytes(255, 198, 40));
        drawTriangle(x - 27, m - 8, x - 27, m + 8, x - 14, m, UiColour::fromBytes(255, 120, 20));
    }
}

void UiRenderer::drawPanel(float x, float y, float w, float h, bool highlighted) {
    placeFrame(x, y, w, h, 1);
    drawBoxSolid(x - 1, y - 1, w + 2, h + 2, kDark, 1);
    drawBox(x, y, w, h, highlighted ? kRowTopSelected : kRowTop, highlighted ? kRowBottomSelected : kRowBottom, 1);
    drawBoxSolid(x, y, w, 2, kRowHighlight, highlighted ? 0.5f : 0.15f);
}

void UiRenderer::drawPadlock(float x, float y, const UiColour& colour) {
    // This rectangle holds every part drawn below, from the shackle's top at y - 1 to the body's
    // bottom at y + 21.
    placeDecoration({x - 1, y - 1, x + 17, y + 21});
    const auto rect = [this](float x0, float y0, float x1, float y1, const UiColour& c) {
        drawRect(x0, y0, x1, y1, -1, -1, -1, -1, c, c, 1);
    };
    // The dark shapes go down first, and the coloured parts are inset a pixel inside them, which
    // leaves a dark outline. The keyhole is drawn last, over the body.
    rect(x + 1, y - 1, x + 15, y + 8, kDark);
    rect(x + 3, y, x + 6, y + 10, kDark);
    rect(x + 10, y, x + 13, y + 10, kDark);
    rect(x + 4, y, x + 6, y + 10, colour);
    rect(x + 10, y, x + 12, y + 10, colour);
    rect(x + 4, y, x + 12, y + 2, colour);
    rect(x - 1, y + 8, x + 17, y + 21, kDark);
    rect(x, y + 9, x + 16, y + 20, colour);
    rect(x + 7, y + 12, x + 9, y + 17, kDark);
}

void UiRenderer::drawRule(float x, float y, float width, float height, const UiColour& colour, float alpha) {
    placeDecoration(UiRect::sized(x, y, width, height));
    drawBoxSolid(x, y, width, height, colour, alpha);
}

void UiRenderer::drawCaret(float x, float y, float width, float height, const UiColour& colour) {
    place(UiPlaced::kCursor, {}, UiRect::sized(x, y, width, height));
    drawBoxSolid(x, y, width, height, colour, 1);
}

void UiRenderer::place(UiPlaced::Kind kind, std::string_view text, const UiRect& area) {
    // Nothing is reported without an observer. Each report carries the text box current at that
    // time.
    if (observer_) observer_(UiPlaced{kind, text, area, textBox_, {}});
}

void UiRenderer::placeDecoration(const UiRect& area) { place(UiPlaced::kDecoration, {}, area); }

void UiRenderer::placeFrame(float x, float y, float w, float h, float t) {
    if (!observer_) return;
    // The top and bottom strips reach over the corners, and the side strips lie between them.
    placeDecoration({x - t, y - t, x + w + t, y});
    placeDecoration({x - t, y + h, x + w + t, y + h + t});
    placeDecoration({x - t, y, x, y + h});
    placeDecoration({x + w, y, x + w + t, y + h});
}

void UiRenderer::placeTriangle(const std::array<std::array<float, 2>, 3>& corners) {
    // One strip a pixel high for each row the triangle crosses, as wide as the triangle there.
    float top = corners[0][1], bottom = corners[0][1];
    for (const auto& c : corners) {
        top = std::min(top, c[1]);
        bottom = std::max(bottom, c[1]);
    }
    // Each row runs one pixel from floor(top), and the first and last strips are clipped to the
    // triangle.
    for (float y = std::floor(top); y < bottom; y += 1) {
        const float y0 = std::max(y, top), y1 = std::min(y + 1, bottom);
        float left = 640, right = 0;
        // left starts at 640 and right at 0, so a row adds a strip only once some x has been
        // taken.
        const auto take = [&](float x) {
            left = std::min(left, x);
            right = std::max(right, x);
        };
        for (std::size_t i = 0; i < 3; ++i) {
            const auto& a = corners[i];
            const auto& b = corners[(i + 1) % 3];
            // A row takes the x of each corner inside it and of each edge crossing its top or
            // bottom. For corners (100,104), (100,130) and (122,117), row 117 to 118 takes 122
            // from a corner, about 120.3 from the lower edge and 100 from the vertical one, so the
            // strip runs from 100 to 122.
            if (a[1] >= y0 && a[1] <= y1) take(a[0]);
            for (float edgeY : {y0, y1}) {
                if ((a[1] - edgeY) * (b[1] - edgeY) < 0) take(a[0] + (b[0] - a[0]) * (edgeY - a[1]) / (b[1] - a[1]));
            }
        }
        if (left <= right) placeDecoration({left, y0, right, y1});
    }
}

// Setting a box reports it, so a UiTextBox reports its box when created and the outer box again
// when it ends.
void UiRenderer::setTextBox(const UiRect& box) {
    textBox_ = box;
    place(UiPlaced::kBox, {}, box);
}
