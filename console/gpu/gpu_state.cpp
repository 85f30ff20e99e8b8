// Construction, the draw mode and the remembered display and drawing areas.
#include "console/gpu/gpu.h"

namespace psx {

namespace {
// Cap on how many display areas noteDisplayArea keeps; once it is reached, the oldest entry is
// dropped first.
constexpr std::size_t kRememberedAreas = 12;
}

Gpu::Gpu() : vram(kVramWidth * kVramHeight, 0) {}

void Gpu::setDrawMode(u32 word) {
    texPageX = word & 0xF;
    texPageY = (word >> 4) & 1;
    blendMode = (word >> 5) & 3;
    texDepth = (word >> 7) & 3;
    dither = (word >> 9) & 1;
    drawToDisplay = (word >> 10) & 1;
    textureDisable = (word >> 11) & 1;
    flipX = (word >> 12) & 1;
    flipY = (word >> 13) & 1;
}

// Records each distinct non-empty display area once, in first-seen order. A repeat leaves the list
// untouched, and a thirteenth new area evicts the oldest, so at most twelve are held.
void Gpu::noteDisplayArea(i32 x, i32 y, i32 width, i32 height) {
    if (width <= 0 || height <= 0) return;
    const DisplayArea area{x, y, width, height};
    for (const DisplayArea& known : displayAreas) {
        if (known == area) return;
    }
    if (displayAreas.size() >= kRememberedAreas) displayAreas.erase(displayAreas.begin());
    displayAreas.push_back(area);
}

// Drops any partly gathered command and leaves polyline mode, so the next word written starts a
// fresh command.
void Gpu::resetFifo() {
    fifo.clear();
    wordsNeeded = 0;
    inPolyline = false;
    polylineFlushed = false;
}

}  // namespace psx
