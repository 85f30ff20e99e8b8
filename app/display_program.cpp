// The display program's shaders, objects and drawing.
#include "app/display_program.h"

#include <glad/gl.h>

#include <cmath>
#include <cstdio>

#include "platform/gl_shader.h"

namespace {

// The quad's clip position maps to uv with y flipped, so (-1, 1) gives uv (0, 0) and (1, -1) gives
// (1, 1), and texture row 0 appears at the top.
const char* const kVertexSource = R"(#version 330 core
layout(location = 0) in vec2 position;
out vec2 uv;
void main() {
    gl_Position = vec4(position, 0.0, 1.0);
    uv = vec2(position.x * 0.5 + 0.5, 0.5 - position.y * 0.5);
}
)";

// t is the position in texels of the area. In mode 2 the centre of each texel, of half-width 0.5 -
// 0.5/s, is flattened to the texel centre and the rest is stretched by s; with prescale 3 and d =
// 0.45, t becomes floor(t) + 0.85. The final clamp keeps samples half a texel inside the area, so
// bilinear filtering never blends in texels outside rect.
const char* const kFragmentSource = R"(#version 330 core
in vec2 uv;
out vec4 colour;
uniform sampler2D tex;
uniform vec4 rect;
uniform vec2 area;
uniform int mode;
uniform float prescale;
void main() {
    vec2 t = uv * area;
    if (mode == 2) {
        float s = max(prescale, 1.0);
        vec2 region = vec2(0.5 - 0.5 / s);
        vec2 d = fract(t) - 0.5;
        t = floor(t) + (d - clamp(d, -region, region)) * s + 0.5;
    }
    t = clamp(t, vec2(0.5), area - 0.5);
    colour = texture(tex, rect.xy + t / area * rect.zw);
}
)";

}  // namespace

DisplayProgram createDisplayProgram() {
    DisplayProgram display;
    const ShaderProgram built = buildShaderProgram({{GL_VERTEX_SHADER, kVertexSource}, {GL_FRAGMENT_SHADER, kFragmentSource}});
    // A program of 0 marks failure, and compiled tells a link error from a compile error; setup
    // carries on with program 0.
    if (built.program == 0)
        std::fprintf(stderr, built.compiled ? "display program link error: %s\n" : "display shader error: %s\n",
                     built.log.c_str());
    display.program = built.program;
    glUseProgram(display.program);
    // The sampler is fixed to unit 0 once; presentPicture binds its texture to GL_TEXTURE0 to
    // match.
    glUniform1i(glGetUniformLocation(display.program, "tex"), 0);
    display.rectLocation = glGetUniformLocation(display.program, "rect");
    display.areaLocation = glGetUniformLocation(display.program, "area");
    display.modeLocation = glGetUniformLocation(display.program, "mode");
    display.prescaleLocation = glGetUniformLocation(display.program, "prescale");

    // The four corners in triangle-strip order cover clip space with two triangles.
    const float quad[8] = {-1, -1, 1, -1, -1, 1, 1, 1};
    glGenVertexArrays(1, &display.quadArray);
    glBindVertexArray(display.quadArray);
    glGenBuffers(1, &display.quadBuffer);
    glBindBuffer(GL_ARRAY_BUFFER, display.quadBuffer);
    glBufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    // Attribute 0 matches layout(location = 0) in the vertex shader; the pairs of floats are
    // tightly packed.
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    glBindVertexArray(0);

    glGenTextures(1, &display.softwareTexture);
    glBindTexture(GL_TEXTURE_2D, display.softwareTexture);
    // Storage is allocated once with no data; uploadSoftwarePicture fills it all with a sub-image
    // of the same size.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1024, 512, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return display;
}

void uploadSoftwarePicture(const DisplayProgram& display, const std::vector<std::uint32_t>& pixels) {
    glBindTexture(GL_TEXTURE_2D, display.softwareTexture);
    // Alignment 4 and row length 0 override any unpack state left by other uploads, so the vector
    // is read as tightly packed rows of 1024 pixels; it must hold 1024 x 512 entries.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 1024, 512, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
}

void presentPicture(const DisplayProgram& display, const PresentedPicture& picture, int filterMode, int width,
                    int height, unsigned framebuffer) {
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glViewport(0, 0, width, height);
    // Scissor off so the clear reaches the whole framebuffer; blending and depth off so the quad
    // simply overwrites it.
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // The check comes after the clear, so an empty picture still leaves a black frame.
    if (picture.areaWidth <= 0 || picture.areaHeight <= 0 || width <= 0 || height <= 0) return;

    // Only the letterboxed area is drawn, and the bars keep the black from the clear.
    const zt::Viewport view = zt::letterboxViewport(width, height, picture.aspect);
    glViewport(view.x, view.y, view.width, view.height);
    glUseProgram(display.program);
    glUniform4fv(display.rectLocation, 1, picture.rect);
    glUniform2f(display.areaLocation, picture.areaWidth, picture.areaHeight);
    glUniform1i(display.modeLocation, filterMode);
    glUniform1f(display.prescaleLocation, zt::prescaleFor(view.height, static_cast<int>(picture.areaHeight)));
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, picture.texture);
    // The filter is set on the picture's own texture at every present, replacing whatever that
    // texture had before.
    const GLint filter = picture.linear ? GL_LINEAR : GL_NEAREST;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glBindVertexArray(display.quadArray);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glBindVertexArray(0);
}
