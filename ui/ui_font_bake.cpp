// Bakes the embedded font into the glyph atlas: a CPU step, apart from the texture upload.
#include "ui/ui_font.h"
#include "ui/ui_renderer.h"

#include <stb/stb_truetype.h>

bool bakeUiFont(std::vector<unsigned char>& bitmap, std::array<UiGlyph, 95>& glyphs) {
    // The coverage bitmap is cleared before baking.
    bitmap.assign(static_cast<std::size_t>(kUiAtlasWidth) * kUiAtlasHeight, 0);
    stbtt_bakedchar baked[95] = {};
    // The data is font 0 of the embedded file, baked as the 95 characters 32 through 126 at
    // kUiBakeHeight pixels.
    const int result = stbtt_BakeFontBitmap(kUiFontData, 0, kUiBakeHeight, bitmap.data(), kUiAtlasWidth,
                                            kUiAtlasHeight, 32, 95, baked);
    // stb reports 0 or a negative count when not every character fitted. In that case glyphs is
    // left untouched.
    if (result <= 0) return false;
    for (int i = 0; i < 95; ++i) {
        // glyphs[i] holds character i + 32.
        glyphs[i] = UiGlyph{baked[i].x0, baked[i].y0, baked[i].x1, baked[i].y1,
                            baked[i].xoff, baked[i].yoff, baked[i].xadvance};
    }
    return true;
}

bool UiRenderer::bakeGlyphs(std::vector<unsigned char>& bitmap) { return bakeUiFont(bitmap, glyphs_); }

// The bitmap is dropped; only the glyph records are kept.
bool UiRenderer::bakeGlyphs() {
    std::vector<unsigned char> bitmap;
    return bakeGlyphs(bitmap);
}
