// Immediate-mode 2D drawing on a 640 x 480 canvas: every own screen draws with it.
// Drawing calls only append triangles to a vertex list; flush draws the list in one call.
#pragma once
#include "contracts/ui_colour.h"

#include <array>
#include <cstdint>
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

// The key-hint row of the menu screens stands inside the bottom bar (y 450..480).
inline constexpr float kUiKeyHintY = 454;
inline constexpr float kUiKeyHintSize = 18;
// Centred texts keep 20 pixels to each side of the canvas, their outline and shadow included:
// a wider one is drawn smaller.
inline constexpr float kUiCentredMaxWidth = 640 - 2 * 20 - 12;

// The size at which a text `width` wide at `size` is at most `maxWidth` wide; `size` when it fits.
inline float fittedTextSize(float width, float size, float maxWidth) {
    return width > maxWidth ? size * maxWidth / width : size;
}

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

    // The triangles collected since the last flush, 8 floats a vertex.
    const std::vector<float>& vertexList() const { return vertices_; }
    std::size_t vertexCount() const { return vertices_.size() / 8; }
    UiVertex vertexAt(std::size_t index) const;
    const std::array<UiGlyph, 95>& glyphRecords() const { return glyphs_; }

private:
    void appendVertex(float x, float y, float u, float v, const UiColour& colour, float alpha);

    std::uint32_t program_ = 0;
    std::uint32_t vertexArray_ = 0;
    std::uint32_t vertexBuffer_ = 0;
    std::uint32_t fontTexture_ = 0;
    std::vector<float> vertices_;
    std::array<UiGlyph, 95> glyphs_{};
};
