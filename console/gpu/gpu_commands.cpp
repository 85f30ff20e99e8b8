// GP0: command intake with word counts and polylines, and command execution.
#include "console/gpu/gpu.h"

namespace psx {

namespace {

// Words a GP0 command takes, by its first word.
u32 commandWords(u32 word) {
    // Polygons have 3 or 4 vertices by bit 0x08; bit 0x04 adds a texture word per vertex, bit 0x10
    // a colour word per vertex after the first, so 0x3C takes 1 + 4 + 4 + 3 = 12 words.
    const u32 op = word >> 24;
    if (op == 0x02) return 3;
    if (op < 0x20) return 1;
    if (op < 0x40) {
        const u32 n = (op & 0x08) ? 4 : 3;
        return 1 + n + ((op & 0x04) ? n : 0) + ((op & 0x10) ? n - 1 : 0);
    }
    if (op < 0x60) return (op & 0x10) ? 4 : 3;
    // Size bits 0x18 of zero add a size word and bit 0x04 a texture word: 0x64 takes 4 words, 0x7C
    // takes 3.
    if (op < 0x80) return 2 + ((op & 0x18) == 0 ? 1 : 0) + ((op & 0x04) ? 1 : 0);
    if (op < 0xA0) return 4;
    if (op < 0xE0) return 3;
    return 1;
}

// Only these one-word commands reach executeCommand; any other is counted in ignoredCount and
// dropped.
bool singleWordKept(u32 op) { return op == 0x00 || op == 0x01 || op == 0x1F || (op >= 0xE1 && op <= 0xE6); }

// The top nibble of both halves must be 5, so 0x55555555 and 0x50005000 both end a polyline.
bool isPolylineEnd(u32 word) { return (word & 0xF000F000) == 0x50005000; }

// Flipping bit 10 and subtracting 0x400 sign-extends: 0x7FF gives -1, 0x3FF gives 1023.
i32 signExtend11(u32 value) { return static_cast<i32>((value & 0x7FF) ^ 0x400) - 0x400; }

// Texture word: u, v in the low half; the colour table position in the high half.
struct TextureWord {
    i32 u, v;
    u32 clutX, clutY;
    // The colour table X field counts 16-pixel units, so 5 gives 80.
    explicit TextureWord(u32 word)
        : u(word & 0xFF), v((word >> 8) & 0xFF), clutX(((word >> 16) & 0x3F) * 16), clutY((word >> 22) & 0x1FF) {}
};

}  // namespace

void Gpu::writeGp0(u32 word) {
    // An upload to VRAM swallows every word until it ends, even ones shaped like commands; a
    // polyline then takes words up to its end marker.
    if (transferMode == GpuTransfer::kToVram) {
        takeTransferWord(word);
        return;
    }
    if (inPolyline) {
        takePolylineWord(word);
        return;
    }
    if (fifo.empty()) {
        const u32 op = word >> 24;
        wordsNeeded = commandWords(word);
        // Polylines (0x48-0x4F, 0x58-0x5F) have no fixed length, so after the command word they go
        // to takePolylineWord.
        if (op >= 0x40 && op < 0x60 && (op & 0x08)) {
            inPolyline = true;
            fifo.push_back(word);
            return;
        }
        if (wordsNeeded == 1 && !singleWordKept(op)) {
            ++ignoredCount;
            wordsNeeded = 0;
            return;
        }
    }
    fifo.push_back(word);
    if (fifo.size() >= wordsNeeded) {
        executeCommand();
        resetFifo();
    }
}

void Gpu::takePolylineWord(u32 word) {
    const bool shaded = (fifo[0] >> 28) & 1;
    // A command with two vertices, or for shaded lines command, vertex, colour, vertex; an
    // end-marker-shaped word arriving earlier is stored as data.
    const std::size_t minimum = shaded ? 4 : 3;
    if (isPolylineEnd(word) && (polylineFlushed || fifo.size() >= minimum)) {
        executeCommand();
        resetFifo();
        return;
    }
    fifo.push_back(word);
    // Bound the collection: draw the segments so far and go on from the last vertex
    // (for a shaded line, only once the last word is a vertex).
    if (fifo.size() >= kPolylineFlushWords && (!shaded || fifo.size() % 2 == 0)) {
        drawLine();
        u32 head = fifo[0];
        // The new head takes the colour word before the kept vertex into its low 24 bits, so the
        // next segment starts in that colour.
        if (shaded) head = (head & 0xFF000000) | (fifo[fifo.size() - 2] & 0xFFFFFF);
        const u32 lastVertex = fifo.back();
        fifo.clear();
        fifo.push_back(head);
        fifo.push_back(lastVertex);
        polylineFlushed = true;
    }
}

GpuVertex Gpu::decodeVertex(u32 vertexWord, u32 colorWord, bool precise) const {
    GpuVertex v;
    v.x = signExtend11(vertexWord) + drawOffsetX;
    v.y = signExtend11(vertexWord >> 16) + drawOffsetY;
    v.r = colorWord & 0xFF;
    v.g = (colorWord >> 8) & 0xFF;
    v.b = (colorWord >> 16) & 0xFF;
    // Looked up by the raw vertex word and given the same drawing offset; only polygons ask for
    // it.
    if (precise && preciseVertices && hostRenderer) {
        const auto it = preciseVertices->find(vertexWord);
        if (it != preciseVertices->end()) {
            v.preciseX = static_cast<float>(drawOffsetX) + it->second.x;
            v.preciseY = static_cast<float>(drawOffsetY) + it->second.y;
            v.depth = it->second.z;
        }
    }
    return v;
}

void Gpu::executeCommand() {
    ++commandCount;
    const u32 word = fifo[0];
    const u32 op = word >> 24;
    if (op >= 0x20 && op < 0x40) {
        drawPolygon();
    } else if (op >= 0x40 && op < 0x60) {
        drawLine();
    } else if (op >= 0x60 && op < 0x80) {
        drawRectangleCommand();
    } else if (op == 0x02) {
        fillRect(fifo[0], fifo[1], fifo[2]);
    } else if (op >= 0x80 && op < 0xA0) {
        copyVramToVram(fifo[1], fifo[2], fifo[3]);
    } else if (op == 0xA0 || op == 0xC0) {
        transferX = fifo[1] & 0x3FF;
        transferY = (fifo[1] >> 16) & 0x1FF;
        transferWidth = fifo[2] & 0x3FF;
        transferHeight = (fifo[2] >> 16) & 0x1FF;
        // A zero field means the full VRAM width 1024 or height 512.
        if (transferWidth == 0) transferWidth = kVramWidth;
        if (transferHeight == 0) transferHeight = kVramHeight;
        transferPos = 0;
        transferMode = op == 0xA0 ? GpuTransfer::kToVram : GpuTransfer::kFromVram;
    } else if (op == 0xE1) {
        setDrawMode(word);
    } else if (op == 0xE2) {
        texWindowMaskX = word & 0x1F;
        texWindowMaskY = (word >> 5) & 0x1F;
        texWindowOffsetX = (word >> 10) & 0x1F;
        texWindowOffsetY = (word >> 15) & 0x1F;
    } else if (op == 0xE3) {
        drawLeft = word & 0x3FF;
        drawTop = (word >> 10) & 0x1FF;
    } else if (op == 0xE4) {
        drawRight = word & 0x3FF;
        drawBottom = (word >> 10) & 0x1FF;
        // Right and bottom are inclusive: left 0, right 319 give width 320.
        noteDisplayArea(drawLeft, drawTop, drawRight - drawLeft + 1, drawBottom - drawTop + 1);
    } else if (op == 0xE5) {
        drawOffsetX = signExtend11(word);
        drawOffsetY = signExtend11(word >> 11);
    } else if (op == 0xE6) {
        maskSet = word & 1;
        maskCheck = (word >> 1) & 1;
    }
}

void Gpu::drawPolygon() {
    const u32 command = fifo[0];
    const bool raw = (command >> 24) & 1;
    const bool semi = (command >> 25) & 1;
    const bool textured = (command >> 26) & 1;
    const bool quad = (command >> 27) & 1;
    const bool shaded = (command >> 28) & 1;
    const int n = quad ? 4 : 3;
    GpuVertex v[4];
    u32 clutX = 0, clutY = 0;
    std::size_t pos = 1;
    // Per vertex: a colour word (shaded, after the first vertex), the vertex, then a texture word;
    // 0x2C reads command, v0, t0, v1, t1, v2, t2, v3, t3.
    for (int i = 0; i < n; ++i) {
        const u32 color = (i > 0 && shaded) ? fifo[pos++] : command;
        v[i] = decodeVertex(fifo[pos++], color, true);
        if (textured) {
            const u32 word = fifo[pos++];
            const TextureWord tex(word);
            v[i].u = tex.u;
            v[i].v = tex.v;
            // The first texture word's high half holds the colour table; the second's holds the
            // texture page, applied through setDrawMode.
            if (i == 0) {
                clutX = tex.clutX;
                clutY = tex.clutY;
            } else if (i == 1) {
                setDrawMode(word >> 16);
            }
        }
    }
    drawTriangle(v[0], v[1], v[2], textured, shaded, semi, raw, clutX, clutY);
    // A quad is drawn as triangles 0-1-2 and 1-2-3.
    if (quad) drawTriangle(v[1], v[2], v[3], textured, shaded, semi, raw, clutX, clutY);
}

void Gpu::drawLine() {
    const u32 command = fifo[0];
    const bool shaded = (command >> 28) & 1;
    const bool semi = (command >> 25) & 1;
    u32 color = command;
    GpuVertex previous;
    for (std::size_t i = 1; i < fifo.size(); ++i) {
        const GpuVertex vertex = decodeVertex(fifo[i], color, false);
        if (i > 1) drawLineSegment(previous, vertex, shaded, semi);
        previous = vertex;
        // In a shaded line the word after each vertex colours the next vertex.
        if (shaded && i + 1 < fifo.size()) color = fifo[++i];
    }
}

void Gpu::drawRectangleCommand() {
    const u32 command = fifo[0];
    const bool raw = (command >> 24) & 1;
    const bool semi = (command >> 25) & 1;
    const bool textured = (command >> 26) & 1;
    const u32 sizeBits = (command >> 27) & 3;
    std::size_t pos = 1;
    const GpuVertex corner = decodeVertex(fifo[pos++], command, false);
    // An untextured rectangle decodes a zero word, so u, v and the colour table are all zero.
    const TextureWord tex(textured ? fifo[pos++] : 0);
    i32 width = 1, height = 1;
    // Size bits 1 keep 1 x 1; 0 reads the size word, 10-bit width and 9-bit height.
    if (sizeBits == 2) width = height = 8;
    if (sizeBits == 3) width = height = 16;
    if (sizeBits == 0) {
        width = fifo[pos] & 0x3FF;
        height = (fifo[pos] >> 16) & 0x1FF;
    }
    drawRectangle(corner.x, corner.y, width, height, corner.r, corner.g, corner.b, textured, semi, raw, tex.u, tex.v,
                  tex.clutX, tex.clutY);
}

}  // namespace psx
