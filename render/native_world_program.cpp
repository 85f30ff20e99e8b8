// The native world's GL program: the console's projection in floating point, near/far and
// facing tests per triangle, and texel lookup in the level's texture pages.
#include <glad/gl.h>

#include <cstdio>

#include "platform/gl_shader.h"
#include "render/native_world.h"

// Positions times uWorld give level units again. They are taken relative to uCam, rotated and
// divided by 4096. After division by w = z, x becomes (uOfs.x + uH*uWiden*c.x/z)/512 - 1, so 0
// maps to -1 and 1024 maps to +1. y behaves the same way with 256. The depth row maps z = 24 to -1
// and z = 60000 to +1.
const char* const WorldShaderSources::vertex = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aColour;
layout(location = 2) in vec2 aUv;
layout(location = 3) in ivec4 aTex;
uniform mat3 uRot;
uniform vec3 uCam;
uniform float uH;
uniform float uWiden;
uniform vec2 uOfs;
uniform float uWorld;
out vec3 vColour;
out vec2 vUv;
flat out ivec4 vTex;
void main() {
    vec3 c = uRot * (aPos * uWorld - uCam) / 4096.0;
    float z = c.z;
    const float n = 24.0;
    const float f = 60000.0;
    gl_Position = vec4((uOfs.x * z + uH * uWiden * c.x) / 512.0 - z,
                       (uOfs.y * z + uH * c.y) / 256.0 - z,
                       ((f + n) / (f - n)) * z - 2.0 * f * n / (f - n),
                       z);
    vColour = aColour;
    vUv = aUv;
    vTex = aTex;
}
)";

// A whole triangle is dropped when its nearest vertex depth is below uMinZ or above uMaxZ, so a
// triangle that reaches past the far limit still draws if its nearest corner is in range. uCull 1
// drops triangles with negative screen area, 2 drops positive, and 0 keeps both.
const char* const WorldShaderSources::geometry = R"(#version 330 core
layout(triangles) in;
layout(triangle_strip, max_vertices = 3) out;
uniform float uMinZ;
uniform float uMaxZ;
uniform int uCull;
in vec3 vColour[];
in vec2 vUv[];
flat in ivec4 vTex[];
out vec3 gColour;
out vec2 gUv;
flat out ivec4 gTex;
void main() {
    float nearest = min(gl_in[0].gl_Position.w, min(gl_in[1].gl_Position.w, gl_in[2].gl_Position.w));
    if (nearest < uMinZ || nearest > uMaxZ) return;
    if (uCull != 0) {
        vec2 a = gl_in[0].gl_Position.xy / gl_in[0].gl_Position.w;
        vec2 b = gl_in[1].gl_Position.xy / gl_in[1].gl_Position.w;
        vec2 c = gl_in[2].gl_Position.xy / gl_in[2].gl_Position.w;
        float area = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
        if (uCull == 1 && area < 0.0) return;
        if (uCull == 2 && area > 0.0) return;
    }
    for (int i = 0; i < 3; ++i) {
        gl_Position = gl_in[i].gl_Position;
        gColour = vColour[i];
        gUv = vUv[i];
        gTex = vTex[i];
        EmitVertex();
    }
    EndPrimitive();
}
)";

// Texels outside the page texture read as 0.
const char* const WorldShaderSources::fragment = R"(#version 330 core
uniform usampler2D uPages;
in vec3 gColour;
in vec2 gUv;
flat in ivec4 gTex;
out vec4 fragColour;
int pageByte(int page, int x, int y) {
    ivec2 size = textureSize(uPages, 0);
    int row = 128 * page + y;
    if (x < 0 || x >= size.x || row < 0 || row >= size.y) return 0;
    return int(texelFetch(uPages, ivec2(x, row), 0).r);
}
int pageHalf(int page, int x, int y) {
    return pageByte(page, 2 * x, y) | (pageByte(page, 2 * x + 1, y) << 8);
}
void main() {
    int page = gTex.x;
    if (page < 0) {
        fragColour = vec4(clamp(gColour * 0.5, 0.0, 1.0), 1.0);
        return;
    }
    int u = int(floor(gUv.x + 0.002));
    int v = clamp(int(floor(gUv.y + 0.002)), 0, 127);
    int clutBase = gTex.z * 16;
    int texel;
    if (gTex.y == 0) {
        int twoTexels = pageByte(page, clamp(u >> 1, 0, 511), v);
        int index = (u & 1) == 0 ? (twoTexels & 15) : (twoTexels >> 4);
        texel = clutBase + index < 256 ? pageHalf(page, clutBase + index, gTex.w) : 0;
    } else if (gTex.y == 1) {
        int index = pageByte(page, clamp(u, 0, 511), v);
        texel = clutBase + index < 256 ? pageHalf(page, clutBase + index, gTex.w) : 0;
    } else {
        texel = pageHalf(page, clamp(u, 0, 255), v);
    }
    if (texel == 0) discard;
    vec3 rgb = vec3(texel & 31, (texel >> 5) & 31, (texel >> 10) & 31) / 31.0;
    fragColour = vec4(clamp(rgb * gColour, 0.0, 1.0), 1.0);
}
)";

bool NativeWorld::createProgram() {
    // The program survives release, so a rebuild reuses it.
    if (program != 0) return true;
    const ShaderProgram built = buildShaderProgram({{GL_VERTEX_SHADER, WorldShaderSources::vertex},
                                                    {GL_GEOMETRY_SHADER, WorldShaderSources::geometry},
                                                    {GL_FRAGMENT_SHADER, WorldShaderSources::fragment}});
    // On failure program stays 0, so build returns false and isReady stays false.
    if (built.program == 0) {
        std::fprintf(stderr, "native world shader: %s\n", built.log.c_str());
        return false;
    }
    program = built.program;
    // A name the linker removed gives -1, and GL ignores uniform calls at location -1.
    const auto where = [&](const char* name) { return glGetUniformLocation(program, name); };
    uRot = where("uRot");
    uCam = where("uCam");
    uH = where("uH");
    uOfs = where("uOfs");
    uWiden = where("uWiden");
    uPages = where("uPages");
    uWorld = where("uWorld");
    uMinZ = where("uMinZ");
    uMaxZ = where("uMaxZ");
    uCull = where("uCull");
    return true;
}
