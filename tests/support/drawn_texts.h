// The texts and boxes a UiRenderer drew, read back from its vertex list, and the check that
// every text lies inside the 640 x 480 canvas and inside the box it stands in.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "ui/ui_renderer.h"

namespace testsupport {

struct DrawnArea {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    float width() const { return x1 - x0; }
    float height() const { return y1 - y0; }
    bool empty() const { return x1 <= x0 || y1 <= y0; }
    bool contains(float x, float y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
    bool holds(const DrawnArea& a, float slack) const {
        return a.x0 >= x0 - slack && a.x1 <= x1 + slack && a.y0 >= y0 - slack && a.y1 <= y1 + slack;
    }
    bool overlaps(const DrawnArea& a) const { return a.x0 < x1 && a.x1 > x0 && a.y0 < y1 && a.y1 > y0; }
    void add(const DrawnArea& a) {
        if (a.empty()) return;
        if (empty()) {
            *this = a;
            return;
        }
        x0 = std::min(x0, a.x0);
        y0 = std::min(y0, a.y0);
        x1 = std::max(x1, a.x1);
        y1 = std::max(y1, a.y1);
    }
};

struct DrawnBox {
    DrawnArea area;
    float alpha = 1;
};

// One text with its outline and shadow: the characters and the ink of all its passes.
struct DrawnText {
    std::string text;
    DrawnArea area;
};

struct DrawnPage {
    std::vector<DrawnBox> boxes;  // untextured quads, in drawing order
    std::vector<DrawnText> texts;
    // The texts with their places, one a line (for failure messages).
    std::string listing() const;
};

inline std::string describe(const DrawnArea& a) {
    std::ostringstream s;
    s << "(" << a.x0 << ", " << a.y0 << ")-(" << a.x1 << ", " << a.y1 << ")";
    return s.str();
}

inline std::string DrawnPage::listing() const {
    std::string lines;
    for (const DrawnText& t : texts) lines += "'" + t.text + "' " + describe(t.area) + "\n";
    return lines;
}

// Splits the vertex list into boxes (untextured quads), triangles (skipped) and glyph quads;
// glyph quads become passes (the pen moves right on one line) and passes drawn over each
// other with the same characters (outline, shadow, the text itself) become one text.
// Reads the vertices from..to (a frame's part of a longer list).
inline DrawnPage readDrawnPage(const UiRenderer& ui, std::size_t from = 0, std::size_t to = SIZE_MAX) {
    DrawnPage page;
    const std::size_t count = std::min(to, ui.vertexCount());
    const auto& glyphs = ui.glyphRecords();
    const auto samePlace = [](const UiVertex& a, const UiVertex& b) { return a.x == b.x && a.y == b.y; };
    const auto glyphAt = [&](const UiVertex& v) -> int {
        for (std::size_t c = 0; c < glyphs.size(); ++c) {
            if (std::fabs(glyphs[c].x0 / float(kUiAtlasWidth) - v.u) < 1e-6f &&
                std::fabs(glyphs[c].y0 / float(kUiAtlasHeight) - v.v) < 1e-6f) {
                return int(c);
            }
        }
        return -1;
    };
    // One pass: glyphs placed one after the other by the pen on one baseline.
    struct Pass {
        std::string text;
        DrawnArea area;
        float scale = 0;     // canvas pixels per bake pixel, 0 until a glyph with ink told it
        float nextPen = 0;   // where the pen stands after the last glyph
        float baseline = 0;
        bool open = false;
    } pass;
    std::vector<Pass> passes;
    const auto closePass = [&] {
        if (pass.open) passes.push_back(pass);
        pass = Pass{};
    };
    for (std::size_t i = from; i < count;) {
        const UiVertex v = ui.vertexAt(i);
        const bool quad = i + 5 < count && samePlace(ui.vertexAt(i + 3), ui.vertexAt(i + 1)) &&
                          samePlace(ui.vertexAt(i + 5), ui.vertexAt(i + 2)) && ui.vertexAt(i + 2).x == v.x &&
                          ui.vertexAt(i + 1).y == v.y;
        if (v.u < 0) {
            closePass();
            if (quad) {
                const UiVertex far = ui.vertexAt(i + 4);
                DrawnBox box;
                box.area = {std::min(v.x, far.x), std::min(v.y, far.y), std::max(v.x, far.x), std::max(v.y, far.y)};
                box.alpha = v.a;
                page.boxes.push_back(box);
                i += 6;
            } else {
                i += 3;  // a triangle
            }
            continue;
        }
        const UiVertex far = ui.vertexAt(i + 4);
        const DrawnArea glyphArea{v.x, v.y, far.x, far.y};
        const int index = glyphAt(v);
        const UiGlyph g = index >= 0 ? glyphs[std::size_t(index)] : UiGlyph{};
        float scale = pass.scale;
        if (g.x1 > g.x0 && glyphArea.width() > 0) scale = glyphArea.width() / float(g.x1 - g.x0);
        if (pass.open && pass.scale > 0 && scale > 0) {
            // Bake pixels are rounded: allow two of them, and a pixel more.
            const float slack = 2 * pass.scale + 1;
            const bool onPen = std::fabs(v.x - (pass.nextPen + g.xoff * pass.scale)) <= slack;
            const bool onBaseline = std::fabs(v.y - g.yoff * pass.scale - pass.baseline) <= slack;
            if (!onPen || !onBaseline) closePass();
        }
        pass.open = true;
        pass.text += index >= 0 ? char(32 + index) : '?';
        pass.area.add(glyphArea);
        if (scale > 0) {
            pass.scale = scale;
            pass.nextPen = v.x - g.xoff * scale + g.xadvance * scale;
            pass.baseline = v.y - g.yoff * scale;
        }
        i += 6;
    }
    closePass();
    // Passes of one text: the same characters over mostly the same place as the pass before.
    const auto mostlySame = [](const DrawnArea& a, const DrawnArea& b) {
        const float w = std::min(a.x1, b.x1) - std::max(a.x0, b.x0);
        const float h = std::min(a.y1, b.y1) - std::max(a.y0, b.y0);
        const float smaller = std::min(a.width() * a.height(), b.width() * b.height());
        return w > 0 && h > 0 && w * h >= 0.5f * smaller;
    };
    const Pass* before = nullptr;
    for (const Pass& p : passes) {
        if (before != nullptr && before->text == p.text && mostlySame(before->area, p.area)) {
            page.texts.back().area.add(p.area);
        } else {
            page.texts.push_back(DrawnText{p.text, p.area});
        }
        before = &p;
    }
    return page;
}

// Boxes that can hold a text: opaque enough to be seen as a box, and large enough.
inline bool holdsTexts(const DrawnBox& box) {
    return box.alpha >= 0.3f && box.area.width() >= 10 && box.area.height() >= 10;
}

// Every text lies inside the 640 x 480 canvas and inside its own box (the smallest box that
// holds its middle), and reaches into no other box across that box's edge.
inline void expectTextsInPlace(const UiRenderer& ui, const std::string& where, std::size_t from = 0,
                               std::size_t to = SIZE_MAX) {
    SCOPED_TRACE(where);
    const DrawnPage page = readDrawnPage(ui, from, to);
    EXPECT_FALSE(page.texts.empty());
    constexpr float kSlack = 0.5f;
    const DrawnArea canvas{0, 0, 640, 480};
    for (const DrawnText& text : page.texts) {
        const DrawnArea& a = text.area;
        if (a.empty()) continue;
        EXPECT_TRUE(canvas.holds(a, 0)) << "'" << text.text << "' " << describe(a) << " leaves the canvas";
        const float midX = (a.x0 + a.x1) / 2, midY = (a.y0 + a.y1) / 2;
        const DrawnBox* own = nullptr;
        for (const DrawnBox& box : page.boxes) {
            if (!holdsTexts(box) || !box.area.contains(midX, midY)) continue;
            if (own == nullptr || box.area.width() * box.area.height() < own->area.width() * own->area.height()) {
                own = &box;
            }
        }
        if (own != nullptr) {
            EXPECT_TRUE(own->area.holds(a, kSlack))
                << "'" << text.text << "' " << describe(a) << " leaves its box " << describe(own->area);
        }
        for (const DrawnBox& box : page.boxes) {
            if (&box == own || !holdsTexts(box) || !box.area.overlaps(a) || box.area.holds(a, kSlack)) continue;
            const DrawnArea inner{box.area.x0 + kSlack, box.area.y0 + kSlack, box.area.x1 - kSlack,
                                  box.area.y1 - kSlack};
            EXPECT_FALSE(inner.overlaps(a))
                << "'" << text.text << "' " << describe(a) << " reaches over the edge of " << describe(box.area);
        }
    }
}

}  // namespace testsupport
