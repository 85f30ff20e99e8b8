// Software rasteriser: triangles, line segments and rectangles into VRAM.
#include <algorithm>
#include <cstdlib>
#include <utility>

#include "console/gpu/gpu.h"

namespace psx {

namespace {

// Ordered dither offsets are indexed by [y & 3][x & 3] and added to each 8-bit channel before it
// is cut to 5 bits.
constexpr i32 kDither[4][4] = {{-4, 0, -3, 1}, {2, -2, 3, -1}, {-3, 1, -4, 0}, {3, -1, 2, -2}};

inline i32 clamp255(i32 value) { return value < 0 ? 0 : (value > 255 ? 255 : value); }

// x wraps to 10 bits and y to 9 bits with a row stride of 1024, so out-of-range coordinates wrap
// around VRAM.
inline u32 vramIndex(i32 x, i32 y) { return (static_cast<u32>(y) & 0x1FF) << 10 | (static_cast<u32>(x) & 0x3FF); }

// Pixel write with semi-transparency and mask bits; the caller has clipped.
struct PixelWriter {
    u16* vram;
    u32 blendMode;
    bool maskCheck;
    // Holds 0x8000 when maskSet is on, and is ORed into every write.
    u16 forcedMask;

    // The state is read once here, so a writer reflects the GPU state at the time it was built.
    explicit PixelWriter(Gpu& gpu)
        : vram(gpu.vram.data()), blendMode(gpu.blendMode), maskCheck(gpu.maskCheck),
          forcedMask(gpu.maskSet ? 0x8000 : 0) {}

    // Old pixels with bit 15 set are kept when maskCheck is on. The background is widened by << 3
    // alone. Mode 0 averages, 1 adds, 2 subtracts the new colour from the background and 3 adds a
    // quarter. For example, mode 0 with background 31 (248) and r = 100 gives 174, which is stored
    // as 21.
    void write(i32 x, i32 y, i32 r, i32 g, i32 b, bool semiTransparent, bool maskBit) const {
        u16& target = vram[vramIndex(x, y)];
        const u16 old = target;
        if (maskCheck && (old & 0x8000)) return;
        if (semiTransparent) {
            const i32 br = (old & 0x1F) << 3, bg = ((old >> 5) & 0x1F) << 3, bb = ((old >> 10) & 0x1F) << 3;
            switch (blendMode) {
            case 0:
                r = (br + r) >> 1, g = (bg + g) >> 1, b = (bb + b) >> 1;
                break;
            case 1:
                r = std::min(br + r, 255), g = std::min(bg + g, 255), b = std::min(bb + b, 255);
                break;
            case 2:
                r = std::max(br - r, 0), g = std::max(bg - g, 0), b = std::max(bb - b, 0);
                break;
            default:
                r = std::min(br + (r >> 2), 255), g = std::min(bg + (g >> 2), 255), b = std::min(bb + (b >> 2), 255);
                break;
            }
        }
        // Bit 15 is set when maskSet is on or the source carries the mask bit.
        target = static_cast<u16>((r >> 3) | (g >> 3) << 5 | (b >> 3) << 10 | forcedMask | (maskBit ? 0x8000 : 0));
    }
};

// Texel fetch of the current texture page and window.
struct TexelSampler {
    const u16* vram;
    // The window mask and offset are in 8-texel units. keep clears the masked bits and add sets
    // the offset bits inside the mask. For example, maskX 1 and offsetX 3 give keepU without bit 3
    // and addU 8, so u = 5 samples 13.
    u32 keepU, addU, keepV, addV;
    // The page base is texPageY * 256 rows and texPageX * 64 words across.
    u32 pageRow;
    u32 pageColumn;
    u32 clutRow;
    u32 clutX;
    u32 depth;

    TexelSampler(const Gpu& gpu, u32 clutXIn, u32 clutY)
        : vram(gpu.vram.data()), keepU(~(gpu.texWindowMaskX * 8)),
          addU((gpu.texWindowOffsetX & gpu.texWindowMaskX) * 8), keepV(~(gpu.texWindowMaskY * 8)),
          addV((gpu.texWindowOffsetY & gpu.texWindowMaskY) * 8), pageRow(gpu.texPageY * 256),
          pageColumn(gpu.texPageX * 64), clutRow((clutY & 0x1FF) << 10), clutX(clutXIn), depth(gpu.texDepth) {}

    // Depth 0 packs four 4-bit indices per word, low nibble first, and depth 1 packs two 8-bit
    // indices. Both look the index up in the CLUT row, and any other depth reads a direct 15-bit
    // word. For example, at depth 0, tu = 6 reads word pageColumn + 1 at bits 8-11.
    u16 fetch(i32 u, i32 v) const {
        const u32 tu = ((static_cast<u32>(u) & keepU) | addU) & 0xFF;
        const u32 tv = ((static_cast<u32>(v) & keepV) | addV) & 0xFF;
        const u32 row = ((pageRow + tv) & 0x1FF) << 10;
        if (depth == 0) {
            const u32 word = vram[row | ((pageColumn + (tu >> 2)) & 0x3FF)];
            return vram[clutRow | ((clutX + ((word >> ((tu & 3) * 4)) & 0xF)) & 0x3FF)];
        }
        if (depth == 1) {
            const u32 word = vram[row | ((pageColumn + (tu >> 1)) & 0x3FF)];
            return vram[clutRow | ((clutX + ((word >> ((tu & 1) * 8)) & 0xFF)) & 0x3FF)];
        }
        return vram[row | ((pageColumn + tu) & 0x3FF)];
    }
};

// Texel components, modulated by the colour unless raw.
inline void texelColor(u16 texel, bool raw, i32& r, i32& g, i32& b) {
    // In modulation, colour 128 leaves a texel unchanged and higher values brighten it up to the
    // 255 clamp. For example, tr = 200 with r = 128 stays 200, and with r = 255 it clamps to 255.
    const i32 tr = (texel & 0x1F) << 3, tg = ((texel >> 5) & 0x1F) << 3, tb = ((texel >> 10) & 0x1F) << 3;
    if (raw) {
        r = tr, g = tg, b = tb;
    } else {
        r = std::min(tr * r >> 7, 255), g = std::min(tg * g >> 7, 255), b = std::min(tb * b >> 7, 255);
    }
}

// The vertices are reordered so the area is positive, and the box is already clipped to the
// drawing area.
struct TriangleSetup {
    const GpuVertex* v[3];
    i32 area;
    i32 minX, maxX, minY, maxY;
    i32 bias[3];  // 1 where a pixel exactly on the edge is left out
    bool semiTransparent;
    bool raw;
    bool dither;
};

// A pixel exactly on a marked edge counts as inside. A shared edge runs opposite ways in two
// triangles of the same winding, so only one of them draws it.
inline bool edgeMarked(const GpuVertex& from, const GpuVertex& to) {
    return to.y < from.y || (to.y == from.y && to.x > from.x);
}

// An interpolated value (c0 w0 + c1 w1 + c2 w2) / A stepped along a row without dividing:
// the quotient and the remainder of the numerator are carried from pixel to pixel.
struct Interpolant {
    i32 quotient, remainder, stepQuotient, stepRemainder;

    // The numerator is split into quotient and remainder, and the per-column delta is normalised
    // so its remainder lies in [0, area). For example, delta -7 with area 5 gives -1 r -2 in C++,
    // which is adjusted to -2 r 3.
    void start(i32 c0, i32 c1, i32 c2, const i32 (&w)[3], const i32 (&step)[3], i32 area) {
        const i64 numerator = i64{c0} * w[0] + i64{c1} * w[1] + i64{c2} * w[2];  // >= 0 inside
        quotient = static_cast<i32>(numerator / area);
        remainder = static_cast<i32>(numerator % area);
        const i32 delta = c0 * step[0] + c1 * step[1] + c2 * step[2];
        stepQuotient = delta / area;
        stepRemainder = delta % area;
        if (stepRemainder < 0) stepRemainder += area, --stepQuotient;
    }
    // Both remainders are below area, so at most one carry is needed. area & -carry is area when
    // carry is 1 and 0 otherwise.
    void advance(i32 area) {
        quotient += stepQuotient;
        remainder += stepRemainder;
        const i32 carry = remainder >= area;
        remainder -= area & -carry;
        quotient += carry;
    }
};

template <bool kTextured, bool kShaded>
void scanTriangle(Gpu& gpu, const TriangleSetup& s, const TexelSampler& sampler) {
    const GpuVertex& a = *s.v[0];
    const GpuVertex& b = *s.v[1];
    const GpuVertex& c = *s.v[2];
    const PixelWriter writer(gpu);
    const i32 area = s.area;
    // Edge weights per column step; the weights are biased so that "inside" is (e0 | e1 | e2) >= 0.
    const i32 step[3] = {-(c.y - b.y), -(a.y - c.y), -(b.y - a.y)};
    // Dithering applies only to modulated output: non-raw textures, or untextured shaded
    // triangles. Flat untextured triangles and raw textures never dither.
    const bool dither = s.dither && (kTextured ? !s.raw : kShaded);
    Interpolant red, green, blue, texU, texV;
    for (i32 y = s.minY; y <= s.maxY; ++y) {
        // The bias turns an exact zero on an unmarked edge into -1. The OR of the three values is
        // negative whenever any one of them is.
        i32 e0 = (c.x - b.x) * (y - b.y) - (s.minX - b.x) * (c.y - b.y) - s.bias[0];
        i32 e1 = (a.x - c.x) * (y - c.y) - (s.minX - c.x) * (a.y - c.y) - s.bias[1];
        i32 e2 = (b.x - a.x) * (y - a.y) - (s.minX - a.x) * (b.y - a.y) - s.bias[2];
        i32 x = s.minX;
        while (x <= s.maxX && (e0 | e1 | e2) < 0) ++x, e0 += step[0], e1 += step[1], e2 += step[2];
        if (x > s.maxX) continue;
        // The interpolants start from the unbiased weights, so their values match the true
        // barycentric position.
        const i32 w[3] = {e0 + s.bias[0], e1 + s.bias[1], e2 + s.bias[2]};
        if constexpr (kShaded) {
            red.start(a.r, b.r, c.r, w, step, area);
            green.start(a.g, b.g, c.g, w, step, area);
            blue.start(a.b, b.b, c.b, w, step, area);
        }
        if constexpr (kTextured) {
            texU.start(a.u, b.u, c.u, w, step, area);
            texV.start(a.v, b.v, c.v, w, step, area);
        }
        // The inside of a row is one run of columns.
        for (; x <= s.maxX && (e0 | e1 | e2) >= 0; ++x, e0 += step[0], e1 += step[1], e2 += step[2]) {
            // Flat colour comes from the first vertex, which the area swap never moves.
            i32 r = a.r, g = a.g, bl = a.b;
            if constexpr (kShaded) {
                r = red.quotient, g = green.quotient, bl = blue.quotient;
                red.advance(area), green.advance(area), blue.advance(area);
            }
            bool semi = s.semiTransparent;
            bool maskBit = false;
            if constexpr (kTextured) {
                const u16 texel = sampler.fetch(texU.quotient, texV.quotient);
                texU.advance(area), texV.advance(area);
                // A zero texel is transparent. The interpolants have already advanced, so the next
                // column stays in step.
                if (texel == 0) continue;
                texelColor(texel, s.raw, r, g, bl);
                maskBit = texel & 0x8000;
                // A textured pixel blends only when its texel has bit 15 set, and that bit is also
                // written to VRAM.
                semi = semi && maskBit;
            }
            if (dither) {
                const i32 d = kDither[y & 3][x & 3];
                r = clamp255(r + d), g = clamp255(g + d), bl = clamp255(bl + d);
            }
            writer.write(x, y, r, g, bl, semi, maskBit);
        }
    }
}

}  // namespace

// The pixel is clipped to the inclusive drawing area, and a new writer is built for each pixel.
void Gpu::plotPixel(i32 x, i32 y, i32 r, i32 g, i32 b, bool semiTransparent, bool maskBit) {
    if (x < drawLeft || x > drawRight || y < drawTop || y > drawBottom) return;
    PixelWriter(*this).write(x, y, r, g, b, semiTransparent, maskBit);
}

u16 Gpu::fetchTexel(i32 u, i32 v, u32 clutX, u32 clutY, bool& transparent) const {
    const u16 texel = TexelSampler(*this, clutX, clutY).fetch(u, v);
    transparent = texel == 0;
    return texel;
}

void Gpu::rasterTriangle(const GpuVertex& a, const GpuVertex& b, const GpuVertex& c, bool textured, bool shaded,
                         bool semiTransparent, bool raw, u32 clutX, u32 clutY) {
    TriangleSetup s;
    s.v[0] = &a, s.v[1] = &b, s.v[2] = &c;
    // |A| <= 2 * 1023 * 511 once the span tests passed, so 32 bits hold it and every weighted sum.
    i64 area = i64{b.x - a.x} * (c.y - a.y) - i64{c.x - a.x} * (b.y - a.y);
    // Negative area means clockwise order, so v1 and v2 are swapped, since the edge tests need
    // inside >= 0. drawTriangle has already rejected zero area.
    if (area < 0) {
        std::swap(s.v[1], s.v[2]);
        area = -area;
    }
    s.area = static_cast<i32>(area);
    const GpuVertex& v0 = *s.v[0];
    const GpuVertex& v1 = *s.v[1];
    const GpuVertex& v2 = *s.v[2];
    // The box is clipped to the drawing area, and an empty result draws nothing.
    s.minX = std::max(std::min({v0.x, v1.x, v2.x}), drawLeft);
    s.maxX = std::min(std::max({v0.x, v1.x, v2.x}), drawRight);
    s.minY = std::max(std::min({v0.y, v1.y, v2.y}), drawTop);
    s.maxY = std::min(std::max({v0.y, v1.y, v2.y}), drawBottom);
    if (s.minX > s.maxX || s.minY > s.maxY) return;
    // Edge i is the one opposite vertex i, so edge 0 runs from v1 to v2.
    s.bias[0] = edgeMarked(v1, v2) ? 0 : 1;
    s.bias[1] = edgeMarked(v2, v0) ? 0 : 1;
    s.bias[2] = edgeMarked(v0, v1) ? 0 : 1;
    s.semiTransparent = semiTransparent;
    s.raw = raw;
    s.dither = dither;
    const TexelSampler sampler(*this, clutX, clutY);
    if (textured) {
        shaded ? scanTriangle<true, true>(*this, s, sampler) : scanTriangle<true, false>(*this, s, sampler);
    } else {
        shaded ? scanTriangle<false, true>(*this, s, sampler) : scanTriangle<false, false>(*this, s, sampler);
    }
}

void Gpu::rasterLineSegment(const GpuVertex& p, const GpuVertex& q, bool shaded, bool semiTransparent) {
    const i32 dx = q.x - p.x, dy = q.y - p.y;
    // The line takes n + 1 steps including both ends. Adding ±n/2 before the truncating division
    // rounds to nearest. For example, (0,0) to (4,1) gives y values 0, 0, 1, 1, 1.
    const i32 n = std::max(std::abs(dx), std::abs(dy));
    if (n == 0) {
        plotPixel(p.x, p.y, p.r, p.g, p.b, semiTransparent, false);
        return;
    }
    const i32 roundX = dx >= 0 ? n / 2 : -(n / 2);
    const i32 roundY = dy >= 0 ? n / 2 : -(n / 2);
    for (i32 i = 0; i <= n; ++i) {
        const i32 x = p.x + (i * dx + roundX) / n;
        const i32 y = p.y + (i * dy + roundY) / n;
        if (shaded) {
            // Shaded colour is interpolated linearly with truncation, and i = n gives exactly q's
            // colour.
            plotPixel(x, y, p.r + (q.r - p.r) * i / n, p.g + (q.g - p.g) * i / n, p.b + (q.b - p.b) * i / n,
                      semiTransparent, false);
        } else {
            plotPixel(x, y, p.r, p.g, p.b, semiTransparent, false);
        }
    }
}

void Gpu::rasterRectangle(i32 x, i32 y, i32 width, i32 height, i32 r, i32 g, i32 b, bool textured,
                          bool semiTransparent, bool raw, i32 u, i32 v, u32 clutX, u32 clutY) {
    // The rectangle is clipped to the drawing area, and a non-positive width or height leaves an
    // empty loop.
    const i32 left = std::max(x, drawLeft), right = std::min(x + width - 1, drawRight);
    const i32 top = std::max(y, drawTop), bottom = std::min(y + height - 1, drawBottom);
    const PixelWriter writer(*this);
    const TexelSampler sampler(*this, clutX, clutY);
    const i32 stepU = flipX ? -1 : 1, stepV = flipY ? -1 : 1;
    for (i32 row = top; row <= bottom; ++row) {
        // Texture coordinates run from the unclipped origin, so clipping does not shift the
        // texture. For example, y = 10 clipped to top 12 with v = 0 samples tv 2.
        const i32 tv = v + (row - y) * stepV;
        for (i32 column = left; column <= right; ++column) {
            if (!textured) {
                writer.write(column, row, r, g, b, semiTransparent, false);
                continue;
            }
            const u16 texel = sampler.fetch(u + (column - x) * stepU, tv);
            if (texel == 0) continue;
            i32 tr = r, tg = g, tb = b;
            texelColor(texel, raw, tr, tg, tb);
            const bool maskBit = texel & 0x8000;
            // Rectangles are never dithered. As in triangles, blending and the mask bit follow
            // texel bit 15.
            writer.write(column, row, tr, tg, tb, semiTransparent && maskBit, maskBit);
        }
    }
}

}  // namespace psx
