// GLSL 330 sources of the renderer's programs and the helper that builds a program.
#include <glad/gl.h>

#include <cstdio>

#include "platform/gl_shader.h"
#include "render/gl_renderer.h"

namespace {

// Maps VRAM x 0..1024 and y 0..512 to clip -1..1, so x 512 becomes 0. Multiplying by w, which is
// undone by the perspective divide, keeps the position but lets uv interpolate with perspective,
// while fCol is declared noperspective.
const char* const kPolygonVertex = R"(#version 330 core
layout(location = 0) in vec2 pos;
layout(location = 1) in vec2 uv;
layout(location = 2) in vec3 col;
layout(location = 3) in ivec4 a;
layout(location = 4) in ivec4 b;
layout(location = 5) in vec4 bounds;
layout(location = 6) in float w;
out vec2 fUv;
noperspective out vec3 fCol;
flat out ivec4 fA;
flat out ivec4 fB;
flat out vec4 fBounds;
void main() {
    fUv = uv;
    fCol = col;
    fA = a;
    fB = b;
    fBounds = bounds;
    gl_Position = vec4((pos.x / 1024.0 * 2.0 - 1.0) * w, (pos.y / 512.0 * 2.0 - 1.0) * w, 0.0, w);
}
)";

// Built twice, with FILTER 0 and 1, so the nearest-texel program carries no filter code.
const char* const kPolygonFragment = R"(#version 330 core
in vec2 fUv;
noperspective in vec3 fCol;
flat in ivec4 fA;
flat in ivec4 fB;
flat in vec4 fBounds;
uniform usampler2D vram;
uniform usampler2D propTex;
uniform int texFilter;
out vec4 fragColor;

int vramAt(int x, int y) { return int(texelFetch(vram, ivec2(x & 1023, y & 511), 0).r); }

// Straight-line fetch (a software rasteriser runs every branch anyway): the page word, then
// the colour-table entry its index selects, then the choice by depth and texture.
int texel(ivec2 t) {
    int maskX = (fB.z & 255) * 8, maskY = ((fB.z >> 8) & 255) * 8;
    int offsetX = (fB.w & 255) * 8, offsetY = ((fB.w >> 8) & 255) * 8;
    int u = ((t.x & 255) & ~maskX) | (offsetX & maskX);
    int v = ((t.y & 255) & ~maskY) | (offsetY & maskY);
    int shift = fA.z == 0 ? 2 : (fA.z == 1 ? 1 : 0);
    int word = vramAt(fA.x * 64 + (u >> shift), fA.y * 256 + v);
    int bits = fA.z == 0 ? 4 : 8;
    int index = (word >> ((u & ((1 << shift) - 1)) * bits)) & ((1 << bits) - 1);
    int direct = shift == 0 ? word : vramAt(fB.x + index, fB.y);
    if ((fA.w & 32) == 0) return direct;
    return int(texelFetch(propTex, ivec2(clamp(t.x, 0, 1023), clamp(t.y, 0, 255)), 0).r);
}

vec3 texelColor(int t) { return vec3(float(t & 31), float((t >> 5) & 31), float((t >> 10) & 31)) / 31.0; }

void main() {
    vec3 c = fCol;
    int flags = fA.w;
    if ((flags & 1) != 0) {
        int t;
        vec3 colour;
        if (FILTER == 0 || texFilter == 0) {
            t = texel(ivec2(floor(fUv + 0.002)));
            if (t == 0) discard;
            colour = texelColor(t);
        } else {
            vec2 p = fUv - 0.5;
            vec2 i0 = floor(p);
            vec2 f = p - i0;
            ivec2 lo = ivec2(floor(fBounds.xy));
            ivec2 hi = max(ivec2(ceil(fBounds.zw)) - 1, lo);
            ivec2 i = ivec2(i0);
            int t00 = texel(clamp(i, lo, hi));
            int t10 = texel(clamp(i + ivec2(1, 0), lo, hi));
            int t01 = texel(clamp(i + ivec2(0, 1), lo, hi));
            int t11 = texel(clamp(i + ivec2(1, 1), lo, hi));
            float w00 = t00 != 0 ? (1.0 - f.x) * (1.0 - f.y) : 0.0;
            float w10 = t10 != 0 ? f.x * (1.0 - f.y) : 0.0;
            float w01 = t01 != 0 ? (1.0 - f.x) * f.y : 0.0;
            float w11 = t11 != 0 ? f.x * f.y : 0.0;
            float sum = w00 + w10 + w01 + w11;
            if (sum < 0.5) discard;
            colour = (texelColor(t00) * w00 + texelColor(t10) * w10 + texelColor(t01) * w01 +
                      texelColor(t11) * w11) / sum;
            t = f.x < 0.5 ? (f.y < 0.5 ? t00 : t01) : (f.y < 0.5 ? t10 : t11);
            if (t == 0) t = t00 | t10 | t01 | t11;
        }
        bool semi = (t & 0x8000) != 0;
        if ((flags & 4) != 0 && semi) discard;
        if ((flags & 8) != 0 && !semi) discard;
        if ((flags & 2) == 0) colour = min(colour * fCol * 2.0, vec3(1.0));
        c = colour;
    }
    int opacity = (flags >> 16) & 255;
    fragColor = vec4(c, opacity == 0 ? 1.0 : float(opacity) / 255.0);
}
)";

// gl_VertexID 0..3 gives the corners (0,0), (1,0), (0,1) and (1,1), which form a triangle strip.
// rect is x, y, width and height in VRAM pixels, so (0, 0, 1024, 512) covers the whole clip space,
// and uv runs from 0 to 1 across it.
const char* const kQuadVertex = R"(#version 330 core
uniform vec4 rect;
out vec2 uv;
void main() {
    vec2 p = vec2(float(gl_VertexID & 1), float((gl_VertexID >> 1) & 1));
    uv = p;
    vec2 at = rect.xy + p * rect.zw;
    gl_Position = vec4(at.x / 1024.0 * 2.0 - 1.0, at.y / 512.0 * 2.0 - 1.0, 0.0, 1.0);
}
)";

// Samples tex at region.xy + uv * region.zw with alpha forced to 1; a region of (0, 0, 1, 1)
// copies the texture position for position.
const char* const kUploadFragment = R"(#version 330 core
in vec2 uv;
uniform sampler2D tex;
uniform vec4 region;
out vec4 fragColor;
void main() { fragColor = vec4(texture(tex, region.xy + uv * region.zw).rgb, 1.0); }
)";

// The gap test of the in-between picture: near-black pixels that are not black in the real
// picture take the real picture's pixel.
const char* const kMixFragment = R"(#version 330 core
in vec2 uv;
uniform sampler2D mid;
uniform sampler2D real;
uniform vec4 region;
out vec4 fragColor;
void main() {
    vec2 q = region.xy + uv * region.zw;
    vec3 m = texture(mid, q).rgb;
    vec3 r = texture(real, q).rgb;
    float lm = m.r + m.g + m.b;
    float lr = r.r + r.g + r.b;
    bool gap = (lm < 0.07 && lr >= 0.07) || (lm < 0.42 && lr > 1.0 && lm < 0.3 * lr);
    fragColor = vec4(gap ? r : m, 1.0);
}
)";

}  // namespace

// The polygon fragment source uses FILTER without defining it, so it compiles only after
// withDefine inserts the define. In the mix source the brightness is the sum of r, g and b: a mid
// pixel of 0.05 over a real one of 0.5 is a gap, and so is 0.35 over 1.5, because 0.35 is below
// both 0.42 and 0.3 * 1.5.
GlShaderSources::GlShaderSources()
    : polygonVertex(kPolygonVertex),
      polygonFragment(kPolygonFragment),
      quadVertex(kQuadVertex),
      uploadFragment(kUploadFragment),
      mixFragment(kMixFragment) {}

// Returns buildShaderProgram's program id, which is 0 on failure after printing the log; init
// treats 0 from any program as failure.
unsigned buildProgram(const std::string& vertexSource, const std::string& fragmentSource) {
    const ShaderProgram built =
        buildShaderProgram({{GL_VERTEX_SHADER, vertexSource.c_str()}, {GL_FRAGMENT_SHADER, fragmentSource.c_str()}});
    if (built.program == 0) std::fprintf(stderr, "shader error: %s\n", built.log.c_str());
    return built.program;
}
