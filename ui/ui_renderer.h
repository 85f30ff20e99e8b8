// Immediate-mode 2D drawing on a 640 x 480 canvas: every own screen draws with it.
// Drawing calls only append triangles to a vertex list; flush draws the list in one call.
#pragma once
#include "contracts/ui_colour.h"

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// x, y (canvas pixels), u, v (atlas; u < 0 = untextured), r, g, b, a.
struct UiVertex {
    float x, y, u, v, r, g, b, a;
};

inline constexpr UiColour kUiOrange = UiColour::fromBytes(255, 140, 24);
inline constexpr UiColour kUiCream = UiColour::fromBytes(246, 244, 236);
inline constexpr UiColour kUiGrey = UiColour::fromBytes(200, 196, 188);
inline constexpr UiColour kUiBlueGrey = UiColour::fromBytes(170, 190, 200);
inline constexpr UiColour kUiYellow = UiColour::fromBytes(255, 226, 90);
inline constexpr UiColour kUiCyan = UiColour::fromBytes(128, 232, 255);
inline constexpr UiColour kUiGreen = UiColour::fromBytes(130, 255, 150);
inline constexpr UiColour kUiRed = UiColour::fromBytes(255, 120, 96);
// The in-game menu's and the overlay's boxes: dark backing and brown bars.
inline constexpr UiColour kUiInk = UiColour::fromBytes(0, 6, 12);
inline constexpr UiColour kUiBrown = UiColour::fromBytes(150, 92, 38);

// A rectangle on the canvas, from (x0, y0) to (x1, y1).
struct UiRect {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    static constexpr UiRect sized(float x, float y, float width, float height) {
        return {x, y, x + width, y + height};
    }
    constexpr float width() const { return x1 - x0; }
    constexpr float height() const { return y1 - y0; }
};

inline constexpr UiRect kUiCanvas{0, 0, 640, 480};
// Between the background's two bands.
inline constexpr UiRect kUiPageArea{0, 30, 640, 450};

// The key-hint row of the menu screens stands above the bottom band and its rule (y 450).
inline constexpr float kUiKeyHintY = 433;
inline constexpr float kUiKeyHintSize = 14;
// Centred texts keep 20 pixels to each side of the canvas, their outline and shadow included:
// a wider one is drawn smaller.
inline constexpr float kUiCentredMaxWidth = 640 - 2 * 20 - 12;

// The size at which a text `width` wide at `size` is at most `maxWidth` wide; `size` when it fits.
inline float fittedTextSize(float width, float size, float maxWidth) {
    return width > maxWidth ? size * maxWidth / width : size;
}

// What the kit tells a layout check about each thing it places: a text with the rectangle its
// ink covers (outline and shadow included), a text cursor, a decoration that texts keep clear
// of (a band, a rule, a row's frame, a pointer, a padlock), or a box that texts stand in.
struct UiPlaced {
    enum Kind { kText, kCursor, kDecoration, kBox };
    Kind kind = kText;
    std::string_view text;  // kText
    UiRect area;
    UiRect box;                     // kText and kCursor: the box they stand in
    std::span<const UiRect> glyphs;  // kText: the ink of each character, together `area`
};
using UiLayoutObserver = std::function<void(const UiPlaced&)>;

// One line of a description: its text, top, size and colour.
struct UiTextLine {
    std::string_view text;
    float y = 0;
    float size = 0;
    UiColour colour;
};

// How far a fitted line may shrink, and how it is cut when it still does not fit.
struct UiFit {
    float smallestShare = 0.8f;  // of the line's own size
    bool keepEnds = false;       // cut in the middle, keeping the end (a file name), not after a word
};

// One baked character: its atlas rectangle, offset from the pen and advance (64-pixel bake).
struct UiGlyph {
    std::uint16_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    float xoff = 0, yoff = 0, xadvance = 0;
};

inline constexpr int kUiAtlasWidth = 1024;
inline constexpr int kUiAtlasHeight = 512;
inline constexpr float kUiBakeHeight = 64.0f;

// Bakes the embedded font into a zeroed 1024 x 512 coverage bitmap; false when not every
// character 32..126 fitted.
bool bakeUiFont(std::vector<unsigned char>& bitmap, std::array<UiGlyph, 95>& glyphs);

class UiRenderer {
public:
    UiRenderer() = default;
    ~UiRenderer();
    UiRenderer(const UiRenderer&) = delete;
    UiRenderer& operator=(const UiRenderer&) = delete;

    // Program, vertex array, buffer and atlas; needs a current GL 3.3 context.
    bool init();
    // Vertex and fragment sources; tests swap in broken ones.
    bool init(const char* vertexSource, const char* fragmentSource);
    void flush();

    // CPU part of init: the glyph records (and the bitmap) without any GL call.
    bool bakeGlyphs(std::vector<unsigned char>& bitmap);
    bool bakeGlyphs();

    void drawRect(float x0, float y0, float x1, float y1, float uLeft, float vTop, float uRight, float vBottom,
                  const UiColour& top, const UiColour& bottom, float alpha);
    void drawBox(float x, float y, float width, float height, const UiColour& top, const UiColour& bottom,
                 float alpha);
    void drawBoxSolid(float x, float y, float width, float height, const UiColour& colour, float alpha);
    void drawTriangle(float x1, float y1, float x2, float y2, float x3, float y3, const UiColour& colour);

    float textWidth(std::string_view text, float size) const;
    // The rectangle the ink of drawText(text, x, y, size, ...) covers; empty (all 0) for a text
    // that draws nothing.
    UiRect textInk(std::string_view text, float x, float y, float size, bool outlined) const;
    // The same for each character that draws, in order.
    std::vector<UiRect> glyphInks(std::string_view text, float x, float y, float size, bool outlined) const;
    // The text when it is no wider than `maxWidth` at `size`; else as much of its start as
    // fits with "..." after it.
    std::string cutToWidth(std::string_view text, float size, float maxWidth) const;
    // The text when it fits `maxWidth` at `size`; else its start, "..." and its end, the end
    // from the last path separator on (a file name) when that leaves room for the start.
    std::string shortenKeepingEnds(std::string_view text, float size, float maxWidth) const;
    void drawTextPass(std::string_view text, float x, float baseline, float size, const UiColour& top,
                      const UiColour& bottom, float alpha);
    void drawText(std::string_view text, float x, float y, float size, const UiColour& top, const UiColour& bottom,
                  bool outlined);
    void drawTextSolid(std::string_view text, float x, float y, float size, const UiColour& colour, bool outlined);
    void drawTextCentered(std::string_view text, float y, float size, const UiColour& top, const UiColour& bottom);
    void drawTextCenteredSolid(std::string_view text, float y, float size, const UiColour& colour);

    void drawHeader(std::string_view subtitle);
    // The key-hint row, centred in the bottom bar.
    void drawKeyHints(std::string_view text);
    void drawBackground(double seconds);
    void drawMenuRow(float x, float y, float width, float height, bool selected);
    void drawPanel(float x, float y, float width, float height, bool highlighted);
    void drawPadlock(float x, float y, const UiColour& colour);
    // A line or mark that texts keep clear of.
    void drawRule(float x, float y, float width, float height, const UiColour& colour, float alpha);
    // A text cursor of the box the texts stand in.
    void drawCaret(float x, float y, float width, float height, const UiColour& colour);
    // Centred lines that keep `padding` inside `box`: a line too wide flows on into the next
    // line when that one is empty; a line that still does not fit is drawn smaller, down to
    // `fit`'s share of its size, and then cut with "...". Outlined.
    void drawDescription(const UiRect& box, float padding, std::initializer_list<UiTextLine> lines,
                         const UiFit& fit = {});

    // Layout checks: every text, cursor, decoration and box is told to the observer.
    void setLayoutObserver(UiLayoutObserver observer) { observer_ = std::move(observer); }
    // Tells the observer of a decoration drawn by other means.
    void placeDecoration(const UiRect& area);
    // The box the texts drawn from now on stand in (the canvas at first; see UiTextBox).
    const UiRect& textBox() const { return textBox_; }
    void setTextBox(const UiRect& box);

    // The triangles collected since the last flush, 8 floats a vertex.
    const std::vector<float>& vertexList() const { return vertices_; }
    std::size_t vertexCount() const { return vertices_.size() / 8; }
    UiVertex vertexAt(std::size_t index) const;
    const std::array<UiGlyph, 95>& glyphRecords() const { return glyphs_; }

private:
    void appendVertex(float x, float y, float u, float v, const UiColour& colour, float alpha);
    void place(UiPlaced::Kind kind, std::string_view text, const UiRect& area);
    // The 1-pixel or wider frame around (x, y, width, height), as decorations.
    void placeFrame(float x, float y, float width, float height, float thickness);
    void placeTriangle(const std::array<std::array<float, 2>, 3>& corners);

    std::uint32_t program_ = 0;
    std::uint32_t vertexArray_ = 0;
    std::uint32_t vertexBuffer_ = 0;
    std::uint32_t fontTexture_ = 0;
    std::vector<float> vertices_;
    std::array<UiGlyph, 95> glyphs_{};
    UiLayoutObserver observer_;
    UiRect textBox_ = kUiCanvas;
};

// Texts drawn while it lives stand in `box`; the box before comes back at its end.
class UiTextBox {
public:
    UiTextBox(UiRenderer& ui, const UiRect& box) : ui_(ui), outer_(ui.textBox()) { ui.setTextBox(box); }
    ~UiTextBox() { ui_.setTextBox(outer_); }
    UiTextBox(const UiTextBox&) = delete;
    UiTextBox& operator=(const UiTextBox&) = delete;

private:
    UiRenderer& ui_;
    UiRect outer_;
};
