// Draw records for the host renderer: triangles, rectangles, lines, uploads and labels.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "console/gpu/gpu.h"

namespace psx {

namespace {

// A precise coordinate at or above this limit counts as unknown, and the integer vertex coordinate
// is used instead.
constexpr float kKnownLimit = 1e29f;

float positionX(const GpuVertex& v) { return v.preciseX < kKnownLimit ? v.preciseX : static_cast<float>(v.x); }
float positionY(const GpuVertex& v) { return v.preciseY < kKnownLimit ? v.preciseY : static_cast<float>(v.y); }

// Only the three colour channels are copied, each truncated to 8 bits.
void setColor(GpuCmd& cmd, int index, const GpuVertex& v) {
    cmd.color[index][0] = static_cast<u8>(v.r);
    cmd.color[index][1] = static_cast<u8>(v.g);
    cmd.color[index][2] = static_cast<u8>(v.b);
}

}  // namespace

// Every byte is zeroed first, so any field an emitter leaves unset reads as zero. Then w is set to
// 1 for every vertex (no depth), opacity to 255 and claimId to -1.
GpuCmd GpuCmd::blank(GpuCmdKind kind) {
    GpuCmd cmd;
    std::memset(&cmd, 0, sizeof cmd);
    cmd.kind = kind;
    for (float& w : cmd.w) w = 1.0f;
    cmd.opacity = 255;
    cmd.claimId = -1;
    return cmd;
}

// A screen position is packed as two 1/8-pixel fixed-point values, x in the high 32 bits and y in
// the low 32. The 65536 bias keeps moderate negative values positive before truncation, so adding
// 0.5 rounds to nearest. For example, x = 2.0 gives 16 + 65536 = 65552.
u64 screenKey(float x, float y) {
    const auto fixed = [](float value) { return static_cast<u32>(static_cast<i32>(value * 8.0f + 0.5f + 65536.0f)); };
    return static_cast<u64>(fixed(x)) << 32 | fixed(y);
}

void Gpu::emitTriangle(const GpuVertex& a, const GpuVertex& b, const GpuVertex& c, bool textured,
                       bool semiTransparent, bool raw, u32 clutX, u32 clutY) {
    GpuCmd cmd = GpuCmd::blank(GpuCmdKind::kTriangle);
    const GpuVertex* vertices[3] = {&a, &b, &c};
    // Depth goes into w only when all three vertices have a positive depth. Otherwise all three
    // keep 1 from blank, so one triangle never mixes known and unknown depths.
    const bool depthKnown = a.depth > 0 && b.depth > 0 && c.depth > 0;
    for (int i = 0; i < 3; ++i) {
        const GpuVertex& v = *vertices[i];
        cmd.x[i] = positionX(v);
        cmd.y[i] = positionY(v);
        cmd.u[i] = static_cast<float>(v.u);
        cmd.v[i] = static_cast<float>(v.v);
        if (depthKnown) cmd.w[i] = v.depth;
        setColor(cmd, i, v);
    }
    cmd.textured = textured;
    cmd.rawTexture = raw;
    cmd.semiTransparent = semiTransparent;
    cmd.blendMode = static_cast<u8>(blendMode);
    cmd.texDepth = static_cast<u8>(texDepth);
    cmd.texPageX = static_cast<u8>(texPageX);
    cmd.texPageY = static_cast<u8>(texPageY);
    cmd.texWindow[0] = static_cast<u8>(texWindowMaskX);
    cmd.texWindow[1] = static_cast<u8>(texWindowMaskY);
    cmd.texWindow[2] = static_cast<u8>(texWindowOffsetX);
    cmd.texWindow[3] = static_cast<u8>(texWindowOffsetY);
    cmd.clutX = static_cast<u16>(clutX);
    cmd.clutY = static_cast<u16>(clutY);
    cmd.drawArea[0] = static_cast<i16>(drawLeft);
    cmd.drawArea[1] = static_cast<i16>(drawTop);
    cmd.drawArea[2] = static_cast<i16>(drawRight);
    cmd.drawArea[3] = static_cast<i16>(drawBottom);
    // This applies only when labelOpacity is not 255, remote keys exist and the triangle is
    // opaque. The triangle then takes labelOpacity only if every vertex position, keyed the same
    // way as screenKey, is found in remoteVertexKeys.
    if (labelOpacity != 255 && !remoteVertexKeys.empty() && !semiTransparent) {
        bool remote = true;
        for (int i = 0; i < 3 && remote; ++i) remote = remoteVertexKeys.count(screenKey(cmd.x[i], cmd.y[i])) != 0;
        if (remote) cmd.opacity = labelOpacity;
    }
    drawList.push_back(cmd);
    noteFrameOffset();
}

// frameOffsets holds each distinct draw offset once, in first-seen order. The back check catches
// the usual repeat cheaply before the full scan.
void Gpu::noteFrameOffset() {
    const std::pair<i32, i32> offset{drawOffsetX, drawOffsetY};
    if (!frameOffsets.empty() && frameOffsets.back() == offset) return;
    for (const auto& known : frameOffsets) {
        if (known == offset) return;
    }
    frameOffsets.push_back(offset);
}

// The rectangle becomes the triangles a-b-c and b-c-d. Their texture coordinates are then
// overwritten, since the corner vertices carry none.
void Gpu::emitRectangle(i32 x, i32 y, i32 width, i32 height, i32 r, i32 g, i32 b, bool textured,
                        bool semiTransparent, bool raw, i32 u, i32 v, u32 clutX, u32 clutY) {
    GpuVertex corner;
    corner.r = r;
    corner.g = g;
    corner.b = b;
    GpuVertex a = corner, bCorner = corner, c = corner, d = corner;
    a.x = x, a.y = y;
    bCorner.x = x + width, bCorner.y = y;
    c.x = x, c.y = y + height;
    d.x = x + width, d.y = y + height;
    // With flipX, u runs backward from u + 1. For example, u = 10 and width = 4 give left 11 and
    // right 7, against 10 and 14 unflipped. flipY treats v the same way.
    const float left = static_cast<float>(flipX ? u + 1 : u);
    const float right = static_cast<float>(flipX ? u - width + 1 : u + width);
    const float top = static_cast<float>(flipY ? v + 1 : v);
    const float bottom = static_cast<float>(flipY ? v - height + 1 : v + height);

    emitTriangle(a, bCorner, c, textured, semiTransparent, raw, clutX, clutY);
    // The reference is taken right after its own push. It must not be used after the second
    // emitTriangle, whose push_back may reallocate drawList.
    GpuCmd& first = drawList.back();
    const float firstU[3] = {left, right, left}, firstV[3] = {top, top, bottom};
    std::memcpy(first.u, firstU, sizeof firstU);
    std::memcpy(first.v, firstV, sizeof firstV);

    emitTriangle(bCorner, c, d, textured, semiTransparent, raw, clutX, clutY);
    GpuCmd& second = drawList.back();
    const float secondU[3] = {right, left, right}, secondV[3] = {top, bottom, bottom};
    std::memcpy(second.u, secondU, sizeof secondU);
    std::memcpy(second.v, secondV, sizeof secondV);
}

// The segment becomes a quad one pixel wide, centred on the pixel centres. (nx, ny) is the
// perpendicular scaled to length 0.5. Length is clamped to 1 so a zero-length segment never
// divides by zero; its corners then all coincide.
void Gpu::emitLineSegment(const GpuVertex& p, const GpuVertex& q, bool shaded, bool semiTransparent) {
    const float dx = static_cast<float>(q.x - p.x);
    const float dy = static_cast<float>(q.y - p.y);
    const float length = std::max(std::sqrt(dx * dx + dy * dy), 1.0f);
    const float nx = dy / (2.0f * length);
    const float ny = dx / (2.0f * length);
    const float px = static_cast<float>(p.x) + 0.5f, py = static_cast<float>(p.y) + 0.5f;
    const float qx = static_cast<float>(q.x) + 0.5f, qy = static_cast<float>(q.y) + 0.5f;
    const float cornerX[4] = {px + nx, px - nx, qx + nx, qx - nx};
    const float cornerY[4] = {py - ny, py + ny, qy - ny, qy + ny};

    // These two emits supply records with colour and state. Their positions are then replaced,
    // taking corners 0-1-2 for the first record and 1-2-3 for the second.
    emitTriangle(p, p, q, false, semiTransparent, false, 0, 0);
    emitTriangle(p, q, q, false, semiTransparent, false, 0, 0);
    // Both pointers are taken after both pushes, so reallocation cannot invalidate them.
    GpuCmd* records[2] = {&drawList[drawList.size() - 2], &drawList.back()};
    for (int k = 0; k < 2; ++k) {
        for (int i = 0; i < 3; ++i) {
            records[k]->x[i] = cornerX[k + i];
            records[k]->y[i] = cornerY[k + i];
            // A flat line gives every corner p's colour. A shaded line keeps the colours emitted
            // from p, p, q and p, q, q, which match the corners used.
            if (!shaded) setColor(*records[k], i, p);
        }
    }
}

// An upload is recorded only with a host renderer, a non-empty rectangle whose far edges lie
// inside VRAM, and overlap with some display area. Rows go into uploadPixels back to back, width
// pixels each, and index is where the first pixel lands.
void Gpu::emitVramUpload(i32 x, i32 y, i32 width, i32 height) {
    if (!hostRenderer || width <= 0 || height <= 0 || x + width > static_cast<i32>(kVramWidth) ||
        y + height > static_cast<i32>(kVramHeight)) {
        return;
    }
    bool shown = false;
    for (const DisplayArea& area : displayAreas) {
        // This is a half-open overlap test on both axes, so touching edges do not count. For
        // example, an area at x 0 with width 320 does not overlap an upload starting at x = 320.
        if (x < area.x + area.width && area.x < x + width && y < area.y + area.height && area.y < y + height) {
            shown = true;
            break;
        }
    }
    if (!shown) return;
    GpuCmd cmd = GpuCmd::blank(GpuCmdKind::kUpload);
    cmd.rect = {static_cast<i16>(x), static_cast<i16>(y), static_cast<u16>(width), static_cast<u16>(height)};
    cmd.index = static_cast<u32>(uploadPixels.size());
    for (i32 row = 0; row < height; ++row) {
        const u16* line = &vram[static_cast<std::size_t>(y + row) * kVramWidth + x];
        uploadPixels.insert(uploadPixels.end(), line, line + width);
    }
    drawList.push_back(cmd);
}

// remoteVertexKeys is cleared on every call, even when there are no labels. Pending labels become
// records only with a host renderer and are dropped either way.
void Gpu::flushLabels() {
    remoteVertexKeys.clear();
    if (labels.empty()) return;
    if (hostRenderer) {
        for (const GpuLabel& label : labels) {
            GpuCmd cmd = GpuCmd::blank(GpuCmdKind::kLabel);
            // The position is the label's origin plus its offset, and index points at its text in
            // labelTexts.
            cmd.x[0] = static_cast<float>(label.originX) + label.x;
            cmd.y[0] = static_cast<float>(label.originY) + label.y;
            cmd.rectColor = label.color;
            cmd.index = static_cast<u32>(labelTexts.size());
            drawList.push_back(cmd);
            labelTexts.push_back(label.text);
        }
    }
    labels.clear();
}

}  // namespace psx
