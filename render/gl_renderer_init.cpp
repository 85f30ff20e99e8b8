// GlRenderer: construction, GL objects, picture read-back.
#include <glad/gl.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "render/gl_renderer.h"

namespace {

// Allocates storage with no initial data, clamps at the edges and uses one filter for both
// minifying and magnifying. It leaves the new texture bound, so callers unbind it afterwards.
GLuint makeTexture(GLint internalFormat, GLsizei width, GLsizei height, GLenum format, GLenum type, GLint filter) {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, internalFormat, width, height, 0, format, type, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return texture;
}

// The source with "#define NAME value" after its first line (the version line).
std::string withDefine(const std::string& source, const char* name, int value) {
    // Example: "#version 330 core\nin ..." becomes "#version 330 core\n#define FILTER 0\nin ...",
    // since GLSL needs #version on the first line. A source with no newline gets a newline and
    // then the define appended at its end.
    const std::size_t lineEnd = source.find('\n');
    const std::size_t at = lineEnd == std::string::npos ? source.size() : lineEnd + 1;
    return source.substr(0, at) + (lineEnd == std::string::npos ? "\n" : "") + "#define " + name + " " +
           std::to_string(value) + "\n" + source.substr(at);
}

}  // namespace

GlRenderer::GlRenderer() = default;

bool GlRenderer::init(int requestedScale) {
    // Example: 0 becomes 1 and 12 becomes 8; every picture-sized texture is scale * 1024 by scale
    // * 512.
    scale = std::clamp(requestedScale, 1, 8);

    // The same fragment source is compiled twice, and the define is the only thing that differs
    // between the two programs.
    polygonProgram = buildProgram(sources.polygonVertex, withDefine(sources.polygonFragment, "FILTER", 0));
    filterProgram = buildProgram(sources.polygonVertex, withDefine(sources.polygonFragment, "FILTER", 1));
    uploadProgram = buildProgram(sources.quadVertex, sources.uploadFragment);
    mixProgram = buildProgram(sources.quadVertex, sources.mixFragment);
    // Any failed program ends init with false before any texture or framebuffer is made.
    if (polygonProgram == 0 || filterProgram == 0 || uploadProgram == 0 || mixProgram == 0) return false;

    // A location can be -1 when the GLSL compiler drops an unused uniform; GL ignores glUniform
    // calls made at -1.
    vramLocation = glGetUniformLocation(polygonProgram, "vram");
    texFilterLocation = glGetUniformLocation(polygonProgram, "texFilter");
    propTexLocation = glGetUniformLocation(polygonProgram, "propTex");
    rectLocation = glGetUniformLocation(uploadProgram, "rect");
    texLocation = glGetUniformLocation(uploadProgram, "tex");
    regionLocation = glGetUniformLocation(uploadProgram, "region");
    filterLocations[0] = glGetUniformLocation(filterProgram, "vram");
    filterLocations[1] = glGetUniformLocation(filterProgram, "propTex");
    filterLocations[2] = glGetUniformLocation(filterProgram, "texFilter");
    mixLocations[0] = glGetUniformLocation(mixProgram, "mid");
    mixLocations[1] = glGetUniformLocation(mixProgram, "real");
    mixLocations[2] = glGetUniformLocation(mixProgram, "region");
    mixRectLocation = glGetUniformLocation(mixProgram, "rect");

    // An unsigned-integer texture holds the raw 16-bit VRAM words for texelFetch; integer textures
    // are not complete with linear filtering, so nearest filtering is required.
    vramTexture = makeTexture(GL_R16UI, psx::kVramWidth, psx::kVramHeight, GL_RED_INTEGER, GL_UNSIGNED_SHORT, GL_NEAREST);
    // 1024 by 256, the same range the fragment shader clamps its propTex reads to.
    propTexture = makeTexture(GL_R16UI, 1024, 256, GL_RED_INTEGER, GL_UNSIGNED_SHORT, GL_NEAREST);
    uploadTexture = makeTexture(GL_RGBA8, psx::kVramWidth, psx::kVramHeight, GL_RGBA, GL_UNSIGNED_BYTE, GL_NEAREST);
    pictureTexture =
        makeTexture(GL_RGBA8, scale * 1024, scale * 512, GL_RGBA, GL_UNSIGNED_BYTE, GL_LINEAR);
    glBindTexture(GL_TEXTURE_2D, 0);

    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, pictureTexture, 0);
    // The picture is cleared only when the framebuffer is complete, and that result is what init
    // returns at the end.
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (complete) {
        glViewport(0, 0, scale * 1024, scale * 512);
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);

    glGenVertexArrays(1, &vertexArray);
    glGenBuffers(1, &vertexBuffer);
    glBindVertexArray(vertexArray);
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
    const GLsizei stride = sizeof(GlVertex);
    const auto at = [](std::size_t offset) { return reinterpret_cast<const void*>(offset); };
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride, at(offsetof(GlVertex, pos)));
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, at(offsetof(GlVertex, uv)));
    glVertexAttribPointer(2, 3, GL_FLOAT, GL_FALSE, stride, at(offsetof(GlVertex, col)));
    glVertexAttribIPointer(3, 4, GL_INT, stride, at(offsetof(GlVertex, a)));
    glVertexAttribIPointer(4, 4, GL_INT, stride, at(offsetof(GlVertex, b)));
    glVertexAttribPointer(5, 4, GL_FLOAT, GL_FALSE, stride, at(offsetof(GlVertex, bounds)));
    glVertexAttribPointer(6, 1, GL_FLOAT, GL_FALSE, stride, at(offsetof(GlVertex, w)));
    for (GLuint location = 0; location <= 6; ++location) glEnableVertexAttribArray(location);
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    // The core profile needs a vertex array bound for every draw; the quad programs take their
    // corners from gl_VertexID and read no attributes.
    glGenVertexArrays(1, &emptyVertexArray);
    return complete;
}

// The in-between picture with its depth-stencil buffer, and the copy of it, made on first use.
bool GlRenderer::makeInBetweenTargets() {
    // Makes the targets once. After a success the framebuffer is non-zero and this returns true;
    // after a failure inBetweenFailed makes every later call return false without trying again.
    if (inBetweenFramebuffer != 0 || inBetweenFailed) return !inBetweenFailed;
    const GLsizei width = scale * 1024, height = scale * 512;
    // The copy uses nearest filtering because the mix pass reads it at the same pixel positions it
    // was blitted from.
    inBetweenTexture = makeTexture(GL_RGBA8, width, height, GL_RGBA, GL_UNSIGNED_BYTE, GL_LINEAR);
    copyTexture = makeTexture(GL_RGBA8, width, height, GL_RGBA, GL_UNSIGNED_BYTE, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, 0);
    glGenRenderbuffers(1, &inBetweenDepthStencil);
    glBindRenderbuffer(GL_RENDERBUFFER, inBetweenDepthStencil);
    // The stencil half is what the marking pass and the stencil-equal-0 fill rely on.
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);

    glGenFramebuffers(1, &inBetweenFramebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, inBetweenFramebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, inBetweenTexture, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, inBetweenDepthStencil);
    bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glGenFramebuffers(1, &copyFramebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, copyFramebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, copyTexture, 0);
    // Both framebuffers must be complete for the targets to count as made.
    complete = complete && glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (!complete) {
        inBetweenFailed = true;
        std::fprintf(stderr, "OpenGL renderer: the in-between picture cannot be drawn; showing the real pictures\n");
    }
    return complete;
}

// Example: display 320x240 at x 900 with scale 2 gives a 640x480 output, and left is 1800. Only
// 2048 - 1800 = 248 columns are read, and the other 392 in each row stay black. The vertex shaders
// send VRAM row 0 to clip y -1, the bottom GL row, so GL rows read upward already come out top
// line first.
void GlRenderer::readPixels(const psx::Gpu& gpu, std::vector<u32>& out, int& width, int& height, bool inBetween) {
    width = static_cast<int>(gpu.displayWidth) * scale;
    height = static_cast<int>(gpu.displayHeight) * scale;
    out.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0xFF000000u);
    // Only the part inside the picture is read; the rest stays opaque black.
    const int left = static_cast<int>(gpu.displayX) * scale;
    const int top = static_cast<int>(gpu.displayY) * scale;
    const int readWidth = std::clamp(1024 * scale - left, 0, width);
    const int readHeight = std::clamp(512 * scale - top, 0, height);
    if (readWidth > 0 && readHeight > 0) {
        const bool useInBetween = inBetween && inBetweenFramebuffer != 0;
        glBindFramebuffer(GL_FRAMEBUFFER, useInBetween ? inBetweenFramebuffer : framebuffer);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        // A row length of width makes the short reads land at the start of each full output row.
        glPixelStorei(GL_PACK_ROW_LENGTH, width);
        glReadPixels(left, top, readWidth, readHeight, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
        // The row length is reset to 0 so that later reads elsewhere use the default packing.
        glPixelStorei(GL_PACK_ROW_LENGTH, 0);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
    // Alpha is forced to 255 on every pixel, because blended draws can leave other alpha values in
    // the picture.
    for (u32& pixel : out) pixel |= 0xFF000000u;
}
