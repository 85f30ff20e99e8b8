// GlRenderer: the in-between picture. The moved records are drawn with marking on; pixels no
// opaque primitive marked take the real picture, then near-black gaps are filled from it.
#include <glad/gl.h>

#include <algorithm>

#include "render/gl_renderer.h"

// Works in three steps on the scaled in-between framebuffer. First it clears the display region
// and draws the moved records with marking set and the stencil test on. Then a quad fills the
// pixels whose stencil is still 0 from the real picture. Last, the gap test reads a copy of the
// region. Both later steps sample pictureTexture, so they use whatever real frame it holds.
bool GlRenderer::renderInBetween(const std::vector<psx::GpuCmd>& items, const std::vector<std::string>& texts,
                                 int width, int height, int x, int y) {
    const int s = scale;
    // These fields keep this call's display area after the call returns.
    displayWidth = width;
    displayOriginX = static_cast<float>(x);
    displayWidthF = static_cast<float>(width);
    // The display area with a 2-pixel margin, inside the picture.
    const int x0 = std::max(s * x - 2, 0), y0 = std::max(s * y - 2, 0);
    // Example with scale 2, x 900 and width 320: x0 is 1798 and the width is min(644, 2048 - 1798)
    // = 250, so the region stops at the picture's right edge.
    const int regionWidth = std::min(s * width + 4, s * 1024 - x0);
    const int regionHeight = std::min(s * height + 4, s * 512 - y0);
    // The targets are made on the first call; once they have failed, every later call returns
    // false here.
    if (regionWidth <= 0 || regionHeight <= 0 || !makeInBetweenTargets()) return false;

    glBindFramebuffer(GL_FRAMEBUFFER, inBetweenFramebuffer);
    // The viewport spans the whole scaled VRAM so that VRAM pixel coordinates map straight onto
    // it; only the scissor limits writes to the region, and the clear below is scissored too.
    glViewport(0, 0, s * 1024, s * 512);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_SCISSOR_TEST);
    glScissor(x0, y0, regionWidth, regionHeight);
    // The stencil write mask is opened before the clear so that all eight stencil bits are reset
    // to 0.
    glStencilMask(0xFF);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClearStencil(0);
    glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);

    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, vramTexture);
    glEnable(GL_STENCIL_TEST);
    glStencilFunc(GL_ALWAYS, 1, 0xFF);
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);

    cameraInUse = &inBetweenCamera;
    worldActive = nativeWorld != nullptr && nativeWorld->isReady() && inBetweenCamera.valid;
    worldQueue.clear();
    marking = true;
    drawList(items, texts, nullptr);
    marking = false;

    // Every pixel no opaque primitive marked shows the real picture.
    glDisable(GL_BLEND);
    glEnable(GL_SCISSOR_TEST);
    glScissor(x0, y0, regionWidth, regionHeight);
    // Only pixels whose stencil stayed 0 pass, and blending is off, so the picture replaces them
    // instead of mixing with them.
    glStencilFunc(GL_EQUAL, 0, 0xFF);
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    glUseProgram(uploadProgram);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, pictureTexture);
    glUniform1i(texLocation, 0);
    // The quad covers all of VRAM and samples the texture over its full 0..1 range, so each pixel
    // copies its own position; the scissor and stencil then cut it down to the open pixels of the
    // region.
    glUniform4f(rectLocation, 0.0f, 0.0f, 1024.0f, 512.0f);
    glUniform4f(regionLocation, 0.0f, 0.0f, 1.0f, 1.0f);
    glBindVertexArray(emptyVertexArray);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_SCISSOR_TEST);

    // The gap test reads a copy of the region and writes the picture.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, inBetweenFramebuffer);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, copyFramebuffer);
    // The mix pass cannot sample the texture it draws into, so the region is first blitted into
    // copyTexture at the same coordinates.
    glBlitFramebuffer(x0, y0, x0 + regionWidth, y0 + regionHeight, x0, y0, x0 + regionWidth, y0 + regionHeight,
                      GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, inBetweenFramebuffer);
    const float fs = static_cast<float>(s);
    glUseProgram(mixProgram);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, copyTexture);
    glUniform1i(mixLocations[0], 0);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, pictureTexture);
    glUniform1i(mixLocations[1], 1);
    // rect is given in VRAM pixels and region in texture coordinates; with scale 2 and x0 1798
    // they start at 899 and 1798 / 2048 = 0.878.
    glUniform4f(mixRectLocation, x0 / fs, y0 / fs, regionWidth / fs, regionHeight / fs);
    glUniform4f(mixLocations[2], x0 / (fs * 1024), y0 / (fs * 512), regionWidth / (fs * 1024),
                regionHeight / (fs * 512));
    // Drawn with emptyVertexArray still bound from the earlier quad; no scissor is needed because
    // rect already bounds this quad.
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glBindVertexArray(0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return true;
}
