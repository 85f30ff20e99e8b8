// Primitive dispatch: the size tests, then the draw list and the software rasteriser.
#include <cstdlib>

#include "console/gpu/gpu.h"

namespace psx {

namespace {

// A pair more than 1023 apart in x or 511 apart in y makes the whole primitive be dropped.
bool spanTooLarge(const GpuVertex& p, const GpuVertex& q) {
    return std::abs(q.x - p.x) > 1023 || std::abs(q.y - p.y) > 511;
}

}  // namespace

void Gpu::drawTriangle(const GpuVertex& a, const GpuVertex& b, const GpuVertex& c, bool textured, bool shaded,
                       bool semiTransparent, bool raw, u32 clutX, u32 clutY) {
    // A primitive that fails a size test, or a triangle with zero signed area (collinear or
    // repeated vertices), draws nothing and is not counted.
    if (spanTooLarge(a, b) || spanTooLarge(b, c) || spanTooLarge(a, c)) return;
    const i64 area = i64{b.x - a.x} * (c.y - a.y) - i64{c.x - a.x} * (b.y - a.y);
    if (area == 0) return;
    // The host record and the software raster are independent: either, both or neither may run.
    // primitiveCount counts the primitive in every case.
    if (hostRenderer) emitTriangle(a, b, c, textured, semiTransparent, raw, clutX, clutY);
    if (softwareRaster) rasterTriangle(a, b, c, textured, shaded, semiTransparent, raw, clutX, clutY);
    ++primitiveCount;
}

void Gpu::drawLineSegment(const GpuVertex& p, const GpuVertex& q, bool shaded, bool semiTransparent) {
    if (spanTooLarge(p, q)) return;
    if (hostRenderer) emitLineSegment(p, q, shaded, semiTransparent);
    if (softwareRaster) rasterLineSegment(p, q, shaded, semiTransparent);
    ++primitiveCount;
}

void Gpu::drawRectangle(i32 x, i32 y, i32 width, i32 height, i32 r, i32 g, i32 b, bool textured,
                        bool semiTransparent, bool raw, i32 u, i32 v, u32 clutX, u32 clutY) {
    // These size limits apply only to the host record. The software raster takes any size, clips
    // to the drawing area and draws nothing when the width or height is not positive.
    if (hostRenderer && width > 0 && width <= 1024 && height > 0 && height <= 512) {
        emitRectangle(x, y, width, height, r, g, b, textured, semiTransparent, raw, u, v, clutX, clutY);
    }
    if (softwareRaster) {
        rasterRectangle(x, y, width, height, r, g, b, textured, semiTransparent, raw, u, v, clutX, clutY);
    }
    ++primitiveCount;
}

}  // namespace psx
