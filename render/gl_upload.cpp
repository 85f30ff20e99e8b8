// GlRenderer: CPU-written VRAM pixels drawn over the picture at their rectangle.
#include <glad/gl.h>

#include "render/gl_renderer.h"

// Converts each of the rectangle's 15-bit pixels to opaque RGBA8 in uploadScratch, scaling every
// 5-bit channel by 255/31 (31 becomes 255, 16 becomes 131). Only while drawing, it uploads that
// block to the corner of uploadTexture and draws a four-vertex strip with uploadProgram over the
// rectangle. Blending and the scissor test are turned off so the pixels replace what is there, and
// the scissor test is turned back on afterwards. The region uniform gives the used corner as a
// fraction of a 1024 by 512 texture.
void GlRenderer::drawUpload(const psx::GpuCmd& record, const u16* pixels) {
    const int width = record.rect.width, height = record.rect.height;
    uploadScratch.resize(static_cast<std::size_t>(width) * height);
    for (std::size_t i = 0; i < uploadScratch.size(); ++i) {
        const u32 p = pixels[i];
        const u32 r = (p & 31) * 255 / 31, g = ((p >> 5) & 31) * 255 / 31, b = ((p >> 10) & 31) * 255 / 31;
        uploadScratch[i] = r | g << 8 | b << 16 | 0xFF000000u;
    }
    if (!drawing) return;
    glBindTexture(GL_TEXTURE_2D, uploadTexture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, uploadScratch.data());

    glDisable(GL_BLEND);
    glDisable(GL_SCISSOR_TEST);
    glUseProgram(uploadProgram);
    glUniform1i(texLocation, 0);
    glUniform4f(rectLocation, static_cast<float>(record.rect.x), static_cast<float>(record.rect.y),
                static_cast<float>(width), static_cast<float>(height));
    glUniform4f(regionLocation, 0.0f, 0.0f, static_cast<float>(width) / 1024.0f, static_cast<float>(height) / 512.0f);
    glBindVertexArray(emptyVertexArray);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glBindVertexArray(0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glEnable(GL_SCISSOR_TEST);
}
