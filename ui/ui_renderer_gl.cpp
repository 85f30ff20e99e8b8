// The kit's GL side: program, buffers, atlas texture and the one draw call a frame.
#include "ui/ui_renderer.h"

#include <glad/gl.h>

#include <cstdio>

#include "platform/gl_shader.h"

namespace {

// Maps pixel positions, with the origin at the top left and y growing downward, into clip space
// through the screen uniform; with a 640 by 480 screen, position (320, 120) gives x = 320/640*2-1
// = 0 and y = 1-120/480*2 = 0.5.
constexpr const char* kVertexSource = R"(#version 330 core
layout(location = 0) in vec2 position;
layout(location = 1) in vec2 texCoord;
layout(location = 2) in vec4 colour;
uniform vec2 screen;
out vec2 fragTexCoord;
out vec4 fragColour;
void main() {
    fragTexCoord = texCoord;
    fragColour = colour;
    gl_Position = vec4(position.x / screen.x * 2.0 - 1.0, 1.0 - position.y / screen.y * 2.0, 0.0, 1.0);
}
)";

// A negative texture x marks a solid vertex with full coverage; otherwise the atlas red channel
// scales the vertex alpha, so glyphs and solid shapes share one program and one draw call.
constexpr const char* kFragmentSource = R"(#version 330 core
in vec2 fragTexCoord;
in vec4 fragColour;
uniform sampler2D tex;
out vec4 outColour;
void main() {
    float coverage = fragTexCoord.x < 0.0 ? 1.0 : texture(tex, fragTexCoord).r;
    outColour = vec4(fragColour.rgb, fragColour.a * coverage);
}
)";

}  // namespace

// Each handle is deleted only if it was created, so a renderer whose init stopped part way
// releases just what it got.
UiRenderer::~UiRenderer() {
    if (program_ != 0) glDeleteProgram(program_);
    if (vertexBuffer_ != 0) glDeleteBuffers(1, &vertexBuffer_);
    if (vertexArray_ != 0) glDeleteVertexArrays(1, &vertexArray_);
    if (fontTexture_ != 0) glDeleteTextures(1, &fontTexture_);
}

bool UiRenderer::init() { return init(kVertexSource, kFragmentSource); }

// Returns false when the shader fails to build (its log goes to stderr) or when glyph baking
// fails; objects already created by then stay in the members until the destructor.
bool UiRenderer::init(const char* vertexSource, const char* fragmentSource) {
    const ShaderProgram built = buildShaderProgram({{GL_VERTEX_SHADER, vertexSource}, {GL_FRAGMENT_SHADER, fragmentSource}});
    if (built.program == 0) {
        std::fprintf(stderr, "lobby shader error: %s\n", built.log.c_str());
        return false;
    }
    program_ = built.program;

    // One name slot is reused for the vertex array, the buffer and the texture, each copied into
    // its member right away.
    GLuint names[1] = {};
    glGenVertexArrays(1, names);
    vertexArray_ = names[0];
    glGenBuffers(1, names);
    vertexBuffer_ = names[0];
    glBindVertexArray(vertexArray_);
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
    // Each vertex is 8 floats (32 bytes): position at byte 0, texCoord at 8, colour at 16; flush
    // divides the float count by 8 to get vertices, so both must change together.
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 32, reinterpret_cast<const void*>(0));
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 32, reinterpret_cast<const void*>(8));
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, 32, reinterpret_cast<const void*>(16));
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glEnableVertexAttribArray(2);

    std::vector<unsigned char> bitmap;
    if (!bakeGlyphs(bitmap)) return false;

    glGenTextures(1, names);
    fontTexture_ = names[0];
    glBindTexture(GL_TEXTURE_2D, fontTexture_);
    // The atlas rows are single bytes, so an alignment of 1 stops GL from expecting padding when
    // the width is not a multiple of 4.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, kUiAtlasWidth, kUiAtlasHeight, 0, GL_RED, GL_UNSIGNED_BYTE, bitmap.data());
    // Mipmaps with the trilinear minifying filter keep text smooth when it is drawn smaller than
    // the baked size.
    glGenerateMipmap(GL_TEXTURE_2D);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return true;
}

// Sends the frame's queued vertices and draws them in one call, then empties the queue; with
// nothing queued it leaves all GL state alone.
void UiRenderer::flush() {
    if (vertices_.empty()) return;
    glUseProgram(program_);
    glUniform2f(glGetUniformLocation(program_, "screen"), 640.0f, 480.0f);
    glUniform1i(glGetUniformLocation(program_, "tex"), 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, fontTexture_);
    glBindVertexArray(vertexArray_);
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices_.size() * sizeof(float)), vertices_.data(),
                 GL_STREAM_DRAW);
    // Blending and the disabled tests are set on every flush because other drawing may have
    // changed them; blending is switched off again afterwards.
    glEnable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_SCISSOR_TEST);
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(vertices_.size() / 8));
    glDisable(GL_BLEND);
    vertices_.clear();
}
