// GlRenderer: a draw record's triangle as three vertices of the batch, and the widescreen squeeze.
#include <algorithm>

#include "render/gl_renderer.h"

// Appends one triangle to batch as three vertices. When widescreenFactor is below 0.999 it
// squeezes a copy, so the caller's record is never changed.
void GlRenderer::addPolygon(const psx::GpuCmd& source, PolygonPass pass) {
    psx::GpuCmd squeezed;
    const psx::GpuCmd* record = &source;
    if (widescreenFactor < 0.999f) {
        squeezed = source;
        squeezeWidescreen(squeezed);
        record = &squeezed;
    }
    const psx::GpuCmd& r = *record;
    i32 flags = (r.textured ? kFlagTextured : 0) + (r.rawTexture ? kFlagRaw : 0) +
                (r.propTexture ? kFlagPropTexture : 0) + pass;
    // Opacity is stored in bits 16 and up: 128 gives the shader an alpha of 128/255. The shader
    // reads zero there as fully opaque, so a record opacity of 0 is stored as 1.
    if (r.opacity != 255) flags += std::max<i32>(r.opacity, 1) * 65536;
    // This texel range lets the filtering shader keep its four reads inside this triangle's
    // texels.
    const float bounds[4] = {std::min({r.u[0], r.u[1], r.u[2]}), std::min({r.v[0], r.v[1], r.v[2]}),
                             std::max({r.u[0], r.u[1], r.u[2]}), std::max({r.v[0], r.v[1], r.v[2]})};
    for (int i = 0; i < 3; ++i) {
        GlVertex vertex;
        vertex.pos[0] = r.x[i];
        vertex.pos[1] = r.y[i];
        vertex.uv[0] = r.u[i];
        vertex.uv[1] = r.v[i];
        for (int c = 0; c < 3; ++c) vertex.col[c] = static_cast<float>(r.color[i][c]) / 255.0f;
        vertex.a[0] = r.texPageX;
        vertex.a[1] = r.texPageY;
        vertex.a[2] = r.texDepth;
        vertex.a[3] = flags;
        vertex.b[0] = r.clutX;
        vertex.b[1] = r.clutY;
        // Packed as low byte x and high byte y, the order in which the fragment shader unpacks
        // fB.z and fB.w.
        vertex.b[2] = r.texWindow[0] + 256 * r.texWindow[1];
        vertex.b[3] = r.texWindow[2] + 256 * r.texWindow[3];
        std::copy(bounds, bounds + 4, vertex.bounds);
        // Without perspective every w is 1, so the vertex shader's multiply and the GPU's divide
        // cancel out.
        vertex.w = perspective ? r.w[i] : 1.0f;
        batch.push_back(vertex);
    }
}

// Draw areas narrower than 250 pixels are left alone. When w[0] is above 1, x is scaled by f about
// the area's middle. Otherwise triangles spanning over 60% of the width stay as they are, and the
// rest map piecewise: the outer quarters shrink toward their edges by f, and the middle half
// stretches by k so that the map stays continuous. With width 320 and f 0.75, q is 80 and k is
// 1.25: offset 80 moves to 60, 160 stays at 160, and 240 moves to 260 from either formula.
void GlRenderer::squeezeWidescreen(psx::GpuCmd& record) const {
    const float f = widescreenFactor;
    const float left = record.drawArea[0];
    const float width = static_cast<float>(record.drawArea[2] - record.drawArea[0] + 1);
    if (width < 250.0f) return;
    if (record.w[0] > 1.0f) {
        const float middle = left + width / 2.0f;
        for (float& x : record.x) x = (x - middle) * f + middle;
        return;
    }
    const float span = std::max({record.x[0], record.x[1], record.x[2]}) - std::min({record.x[0], record.x[1], record.x[2]});
    if (span > 0.6f * width) return;
    const float q = width / 4.0f;
    const float k = (width - 2.0f * q * f) / (width - 2.0f * q);
    for (float& x : record.x) {
        const float g = x - left;
        float moved;
        if (g <= q) {
            moved = g * f;
        } else if (g >= width - q) {
            moved = width - (width - g) * f;
        } else {
            moved = (g - q) * k + q * f;
        }
        x = moved + left;
    }
}
