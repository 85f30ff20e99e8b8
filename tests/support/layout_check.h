// What the drawing kit placed, as its layout observer tells it, and the check that every text
// lies inside its box and clear of the decorations, of the boxes it does not stand in and of
// the other texts, on the pixels of a window of a given size.
#pragma once
#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "ui/ui_renderer.h"

namespace testsupport {

struct PlacedText {
    std::string text;  // empty for a cursor
    UiRect area;
    UiRect box;
    bool cursor = false;
    std::vector<UiRect> glyphs;  // the ink of each character
};

// Records what `ui` places while it lives.
class LayoutRecorder {
public:
    explicit LayoutRecorder(UiRenderer& ui) : ui_(ui) {
        ui.setLayoutObserver([this](const UiPlaced& p) {
            switch (p.kind) {
            case UiPlaced::kText:
            case UiPlaced::kCursor:
                texts.push_back(PlacedText{std::string(p.text), p.area, p.box, p.kind == UiPlaced::kCursor,
                                           std::vector<UiRect>(p.glyphs.begin(), p.glyphs.end())});
                break;
            case UiPlaced::kDecoration:
                decorations.push_back(p.area);
                break;
            case UiPlaced::kBox:
                boxes.push_back(p.area);
                break;
            }
        });
    }
    ~LayoutRecorder() { ui_.setLayoutObserver({}); }
    LayoutRecorder(const LayoutRecorder&) = delete;
    LayoutRecorder& operator=(const LayoutRecorder&) = delete;

    void clear() {
        texts.clear();
        decorations.clear();
        boxes.clear();
    }
    const PlacedText* find(const std::string& text) const {
        for (const PlacedText& t : texts) {
            if (t.text == text) return &t;
        }
        return nullptr;
    }

    std::vector<PlacedText> texts;
    std::vector<UiRect> decorations;
    std::vector<UiRect> boxes;

private:
    UiRenderer& ui_;
};

// The pixels a rectangle of the canvas covers in a window of `width` x `height`: columns
// x0..x1 - 1, rows y0..y1 - 1.
struct PixelSpan {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

inline PixelSpan pixelsOf(const UiRect& r, int width, int height) {
    const float sx = static_cast<float>(width) / 640.0f;
    const float sy = static_cast<float>(height) / 480.0f;
    return {static_cast<int>(std::floor(r.x0 * sx)), static_cast<int>(std::floor(r.y0 * sy)),
            static_cast<int>(std::ceil(r.x1 * sx)), static_cast<int>(std::ceil(r.y1 * sy))};
}

// Shares a pixel with `b` when `b` is grown by `gap` pixels on every side.
inline bool within(const PixelSpan& a, const PixelSpan& b, int gap) {
    return a.x0 < b.x1 + gap && b.x0 - gap < a.x1 && a.y0 < b.y1 + gap && b.y0 - gap < a.y1;
}

inline bool contains(const UiRect& outer, const UiRect& inner) {
    return inner.x0 >= outer.x0 && inner.y0 >= outer.y0 && inner.x1 <= outer.x1 && inner.y1 <= outer.y1;
}

inline std::string describe(const UiRect& r) {
    std::ostringstream s;
    s << "(" << r.x0 << ", " << r.y0 << ")-(" << r.x1 << ", " << r.y1 << ")";
    return s.str();
}

inline std::string nameOf(const PlacedText& t) { return t.cursor ? std::string("the text cursor") : "'" + t.text + "'"; }

// Every fault of the recorded layout in a window of `width` x `height`, one a line: a text or
// cursor not inside its box with a clear pixel to each edge; a character of a text touching a
// decoration (no clear pixel between); a text reaching into a box it does not stand in; two
// texts sharing a pixel.
inline std::string layoutFaults(const LayoutRecorder& layout, int width, int height) {
    std::string faults;
    const auto fault = [&](const PlacedText& t, const std::string& what) {
        faults += nameOf(t) + " " + describe(t.area) + " " + what + "\n";
    };
    const auto px = [&](const UiRect& r) { return pixelsOf(r, width, height); };
    for (std::size_t i = 0; i < layout.texts.size(); ++i) {
        const PlacedText& t = layout.texts[i];
        const PixelSpan ink = px(t.area);
        const PixelSpan canvas = px(kUiCanvas);
        if (ink.x0 < canvas.x0 || ink.y0 < canvas.y0 || ink.x1 > canvas.x1 || ink.y1 > canvas.y1) {
            fault(t, "leaves the canvas");
        }
        const PixelSpan box = px(t.box);
        if (ink.x0 < box.x0 + 1 || ink.y0 < box.y0 + 1 || ink.x1 > box.x1 - 1 || ink.y1 > box.y1 - 1) {
            fault(t, "is not inside its box " + describe(t.box));
        }
        if (t.cursor) continue;
        for (const UiRect& d : layout.decorations) {
            const PixelSpan decoration = px(d);
            const bool touches = std::any_of(t.glyphs.begin(), t.glyphs.end(),
                                             [&](const UiRect& g) { return within(px(g), decoration, 1); });
            if (touches) fault(t, "touches " + describe(d));
        }
        for (const UiRect& b : layout.boxes) {
            if (!contains(b, t.box) && within(ink, px(b), 0)) fault(t, "reaches into the box " + describe(b));
        }
        for (std::size_t j = i + 1; j < layout.texts.size(); ++j) {
            const PlacedText& other = layout.texts[j];
            if (!other.cursor && within(ink, px(other.area), 0)) fault(t, "meets " + nameOf(other) + " " + describe(other.area));
        }
    }
    return faults;
}

}  // namespace testsupport
