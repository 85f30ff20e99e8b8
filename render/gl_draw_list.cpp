// GlRenderer: one frame, the walk over the draw list, batches and the native world's queue.
#include <glad/gl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "render/gl_renderer.h"

namespace {

// These are the inclusive left, top, right and bottom of all VRAM, the clip used for fills and
// labels and after a state reset.
constexpr i16 kWholeVram[4] = {0, 0, 1023, 511};

bool sameRect(const i16* a, const i16* b, int count) { return std::memcmp(a, b, sizeof(i16) * count) == 0; }

// Right below left or bottom below top: the console draws nothing there.
bool emptyRect(const i16* rect) { return rect[2] < rect[0] || rect[3] < rect[1]; }

// Maps a batch key to GL blending. Below 0 there is none; 0 averages source and destination with
// constant 0.5; 1 adds; 2 subtracts the source from the destination; kOpacity blends by source
// alpha and keeps the destination's alpha; any other key adds a quarter of the source to the
// destination.
void setBlendState(i32 key) {
    if (key < 0) {
        glDisable(GL_BLEND);
        return;
    }
    glEnable(GL_BLEND);
    switch (key) {
        case 0:
            glBlendEquation(GL_FUNC_ADD);
            glBlendFunc(GL_CONSTANT_COLOR, GL_CONSTANT_COLOR);
            glBlendColor(0.5f, 0.5f, 0.5f, 0.5f);
            break;
        case 1:
            glBlendEquation(GL_FUNC_ADD);
            glBlendFunc(GL_ONE, GL_ONE);
            break;
        case 2:
            glBlendEquation(GL_FUNC_REVERSE_SUBTRACT);
            glBlendFunc(GL_ONE, GL_ONE);
            break;
        case kOpacity:
            glBlendEquation(GL_FUNC_ADD);
            glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
            break;
        default:
            glBlendEquation(GL_FUNC_ADD);
            glBlendFunc(GL_CONSTANT_COLOR, GL_ONE);
            glBlendColor(0.25f, 0.25f, 0.25f, 0.25f);
            break;
    }
}

// The console's near-black backdrop polygon, as the in-between picture marks it.
bool isBackdrop(const psx::GpuCmd& record) {
    // Vertex 0 must be near black in every channel, but vertices 1 and 2 are tested only in red.
    return !record.textured && !record.semiTransparent && record.color[0][0] < 6 && record.color[0][1] < 6 &&
           record.color[0][2] < 6 && record.color[1][0] < 6 && record.color[2][0] < 6;
}

}  // namespace

void GlRenderer::renderFrame(psx::Gpu& gpu) {
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    cameraInUse = &realCamera;
    // Each frame starts from the real camera. The native world draws only when it is ready, the
    // camera is valid and no depth buffer has failed before.
    worldActive = nativeWorld != nullptr && nativeWorld->isReady() && realCamera.valid && !depthBufferFailed;
    worldQueue.clear();
    if (worldActive && depthBuffer == 0) attachDepthBuffer();

    // The framebuffer covers all VRAM at the scale factor; scale 2 gives 2048 × 1024.
    glViewport(0, 0, scale * 1024, scale * 512);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_SCISSOR_TEST);

    glBindTexture(GL_TEXTURE_2D, vramTexture);
    // VRAM rows hold 16-bit texels, so rows are unpacked at alignment 2, and the default of 4 is
    // restored after both uploads.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 2);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, psx::kVramWidth, psx::kVramHeight, GL_RED_INTEGER, GL_UNSIGNED_SHORT,
                    gpu.vram.data());
    // The prop texture is uploaded only when its version changed and it holds exactly 1024 × 256
    // pixels.
    if (static_cast<i32>(gpu.propPixelsVersion) != propTextureVersion && gpu.propPixels.size() == 1024u * 256u) {
        glBindTexture(GL_TEXTURE_2D, propTexture);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 1024, 256, GL_RED_INTEGER, GL_UNSIGNED_SHORT, gpu.propPixels.data());
        propTextureVersion = static_cast<i32>(gpu.propPixelsVersion);
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glBindTexture(GL_TEXTURE_2D, 0);

    displayWidth = static_cast<i32>(gpu.displayWidth);
    displayOriginX = static_cast<float>(gpu.displayX);
    displayWidthF = static_cast<float>(gpu.displayWidth);

    drawList(gpu.drawList, gpu.labelTexts, &gpu.uploadPixels);

    glDisable(GL_BLEND);
    glDisable(GL_SCISSOR_TEST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // The GPU's lists are consumed here, so the next frame collects afresh.
    gpu.drawList.clear();
    gpu.uploadPixels.clear();
    gpu.labelTexts.clear();
}

void GlRenderer::attachDepthBuffer() {
    glGenRenderbuffers(1, &depthBuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, depthBuffer);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, scale * 1024, scale * 512);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthBuffer);
    // If the framebuffer is incomplete, the attachment is undone and deleted, and
    // depthBufferFailed stops renderFrame from trying again.
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) return;
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, 0);
    glDeleteRenderbuffers(1, &depthBuffer);
    depthBuffer = 0;
    depthBufferFailed = true;
    worldActive = false;
    std::fprintf(stderr, "OpenGL renderer: no depth buffer; drawing without the native world\n");
}

void GlRenderer::setScissor(const i16* rect) const {
    // Rect corners are inclusive, so the width is right - left + 1; {0, 0, 319, 239} at scale 2
    // gives a 640 × 480 scissor.
    glScissor(rect[0] * scale, rect[1] * scale, (rect[2] - rect[0] + 1) * scale, (rect[3] - rect[1] + 1) * scale);
}

// Starts a new batch when the key or the clip rectangle changes.
bool GlRenderer::setBatchState(i32 key, const i16* rect) {
    // Returns true only when a new batch started, after drawing the vertices queued under the old
    // state.
    if (key == blendKey && sameRect(rect, clipRect, 4)) return false;
    flushBatch();
    blendKey = key;
    std::memcpy(clipRect, rect, sizeof clipRect);
    return true;
}

void GlRenderer::drawList(const std::vector<psx::GpuCmd>& records, const std::vector<std::string>& texts,
                          const std::vector<u16>* uploadPixels) {
    std::memcpy(clipRect, kWholeVram, sizeof clipRect);
    // kUnset makes the first record always start a batch.
    blendKey = kUnset;
    batch.clear();
    extraTrianglesDone = false;
    if (nativeWorld == nullptr) worldActive = false;
    if (cameraInUse == nullptr) cameraInUse = &realCamera;
    const std::string noText;

    for (std::size_t at = 0; at < records.size(); ++at) {
        const psx::GpuCmd& record = records[at];
        const bool triangle = record.kind == psx::GpuCmdKind::kTriangle;
        const bool claimedHere = triangle && record.claimed && worldActive;
        // A record that is not a claimed triangle first draws the queued world polygons, which
        // keeps the draw order.
        if (!worldQueue.empty() && !claimedHere) flushWorldPolygons();
        // At the first triangle after the list start or a display start, this looks ahead to the
        // next display start for a claimed triangle. It then draws the world's extra triangles
        // once, with that triangle's clip and offset.
        if (worldActive && !extraTrianglesDone && triangle) {
            extraTrianglesDone = true;
            for (std::size_t next = at; next < records.size(); ++next) {
                if (records[next].kind == psx::GpuCmdKind::kDisplayStart) break;
                if (records[next].kind == psx::GpuCmdKind::kTriangle && records[next].claimed) {
                    drawExtraTriangles(records[next]);
                    break;
                }
            }
        }
        switch (record.kind) {
            case psx::GpuCmdKind::kTriangle:
                if (claimedHere) {
                    // A claimed record with claimId -1 draws nothing.
                    if (record.claimId == -1) break;
                    // A queue holds one clip and one offset, so a change to either flushes the
                    // queue first.
                    if (!worldQueue.empty() && (!sameRect(worldQueueClip, record.drawArea, 4) ||
                                                !sameRect(worldQueueOffset, record.claimOffset, 2))) {
                        flushWorldPolygons();
                    }
                    if (worldQueue.empty()) {
                        std::memcpy(worldQueueClip, record.drawArea, sizeof worldQueueClip);
                        std::memcpy(worldQueueOffset, record.claimOffset, sizeof worldQueueOffset);
                    }
                    // Consecutive records with the same claimId are queued once.
                    if (worldQueue.empty() || worldQueue.back() != record.claimId) worldQueue.push_back(record.claimId);
                    break;
                }
                drawRecord(records, at);
                break;
            case psx::GpuCmdKind::kFill: {
                setBatchState(kOpaque, kWholeVram);
                // A fill crossing the right or bottom edge wraps around in VRAM.
                const float x = record.rect.x, y = record.rect.y;
                const float right = x + record.rect.width, bottom = y + record.rect.height;
                addRect(x, y, right, bottom, record.rectColor);
                // Wrap example: x 1000 with width 100 gives right 1100, so a second rect is drawn
                // from -24 to 76.
                if (right > 1024.0f) addRect(x - 1024.0f, y, right - 1024.0f, bottom, record.rectColor);
                if (bottom > 512.0f) addRect(x, y - 512.0f, right, bottom - 512.0f, record.rectColor);
                if (right > 1024.0f && bottom > 512.0f) {
                    addRect(x - 1024.0f, y - 512.0f, right - 1024.0f, bottom - 512.0f, record.rectColor);
                }
                break;
            }
            case psx::GpuCmdKind::kUpload: {
                if (uploadPixels == nullptr) break;
                const u64 count = static_cast<u64>(record.rect.width) * record.rect.height;
                const bool inside = record.rect.x >= 0 && record.rect.y >= 0 &&
                                    record.rect.x + record.rect.width <= 1024 &&
                                    record.rect.y + record.rect.height <= 512 &&
                                    static_cast<u64>(record.index) + count <= uploadPixels->size();
                // An upload draws only when it lies inside VRAM and its pixels, from index onward,
                // exist in uploadPixels.
                if (!inside || count == 0) break;  // pixels missing: nothing to draw
                flushBatch();
                drawUpload(record, uploadPixels->data() + record.index);
                // After an upload, clip and key are reset so the next record starts a new batch.
                std::memcpy(clipRect, kWholeVram, sizeof clipRect);
                blendKey = kUnset;
                break;
            }
            case psx::GpuCmdKind::kLabel:
                setBatchState(kOpaque, kWholeVram);
                // An index outside texts draws an empty label.
                drawLabel(record, record.index < texts.size() ? texts[record.index] : noText);
                break;
            case psx::GpuCmdKind::kDisplayStart:
                // Each display start allows one more pass of extra triangles.
                extraTrianglesDone = false;
                break;
            default:
                break;
        }
    }
    // Queued world polygons are drawn before the last batch, keeping list order.
    flushWorldPolygons();
    flushBatch();

    // When ZT2_GLDEBUG is set and upload pixels were given, this counts triangles by textured, raw
    // and class: modes 0 to 3 for semi-transparent, 4 for opaque.
    if (uploadPixels != nullptr && std::getenv("ZT2_GLDEBUG") != nullptr) {
        int counts[2][2][5] = {};  // textured, raw, class (modes 0-3, opaque)
        for (const psx::GpuCmd& record : records) {
            if (record.kind != psx::GpuCmdKind::kTriangle) continue;
            const int type = record.semiTransparent ? (record.blendMode & 3) : 4;
            ++counts[record.textured ? 1 : 0][record.rawTexture ? 1 : 0][type];
        }
        for (int textured = 0; textured < 2; ++textured) {
            for (int raw = 0; raw < 2; ++raw) {
                for (int type = 0; type < 5; ++type) {
                    const int count = counts[textured][raw][type];
                    if (count == 0) continue;
                    std::printf("[gl] textured=%d raw=%d %s=%d : %d\n", textured, raw, type < 4 ? "semi" : "opaque",
                                type < 4 ? type : 0, count);
                }
            }
        }
    }
}

// A triangle that the native world does not draw: one or two passes into the batch.
void GlRenderer::drawRecord(const std::vector<psx::GpuCmd>& records, std::size_t at) {
    const psx::GpuCmd& record = records[at];
    i32 keys[2] = {kOpaque, kOpaque};
    PolygonPass passes[2] = {kAllTexels, kAllTexels};
    int count = 1;
    // With marking on, the backdrop takes precedence over all other keys.
    if (marking && isBackdrop(record)) {
        keys[0] = kBackdrop;
    } else if (record.semiTransparent && record.textured) {
        // A semi-transparent textured triangle is drawn twice: its opaque texels with kOpaque,
        // then its semi texels with the blend mode.
        keys[1] = record.blendMode;
        passes[0] = kOpaqueTexelsOnly;
        passes[1] = kSemiTexelsOnly;
        count = 2;
    } else if (record.semiTransparent) {
        keys[0] = record.blendMode;
    } else if (record.opacity < 255) {
        // A triangle that is not semi-transparent but has opacity under 255 blends by alpha.
        keys[0] = kOpacity;
    }
    for (int i = 0; i < count; ++i) {
        setBatchState(keys[i], record.drawArea);
        addPolygon(record, passes[i]);
    }
}

void GlRenderer::drawExtraTriangles(const psx::GpuCmd& claimed) {
    // World drawing bypasses the batch, so pending vertices are drawn first. Clip and key are
    // reset afterwards so the next batch sets the GL state again.
    flushBatch();
    if (!emptyRect(claimed.drawArea)) {
        glEnable(GL_SCISSOR_TEST);
        setScissor(claimed.drawArea);
        if (marking) glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
        WorldCamera camera = *cameraInUse;
        // The offset goes into a copy, so the camera in use stays unchanged.
        camera.screenOffsetX += claimed.claimOffset[0];
        camera.screenOffsetY += claimed.claimOffset[1];
        nativeWorld->drawExtraTriangles(camera, widescreenFactor);
        glDisable(GL_BLEND);
    }
    std::memcpy(clipRect, kWholeVram, sizeof clipRect);
    blendKey = kUnset;
}

void GlRenderer::flushBatch() {
    if (batch.empty()) return;
    // A batch with an inverted clip is discarded without drawing.
    if (emptyRect(clipRect)) {
        batch.clear();
        return;
    }
    // batchesDrawn counts batches even while drawing is off.
    ++batchesDrawn;
    if (!drawing) {
        batch.clear();
        return;
    }
    // With marking on, only opaque batches write the stencil.
    if (marking) glStencilOp(GL_KEEP, GL_KEEP, blendKey == kOpaque ? GL_REPLACE : GL_KEEP);
    setScissor(clipRect);
    setBlendState(blendKey);
    const bool filter = textureFilter != 0;
    glUseProgram(filter ? filterProgram : polygonProgram);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, vramTexture);
    glUniform1i(filter ? filterLocations[0] : vramLocation, 0);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, propTexture);
    glUniform1i(filter ? filterLocations[1] : propTexLocation, 1);
    glActiveTexture(GL_TEXTURE0);
    glUniform1i(filter ? filterLocations[2] : texFilterLocation, textureFilter);
    glBindVertexArray(vertexArray);
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
    // The vertex buffer is refilled for every batch.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(batch.size() * sizeof(GlVertex)), batch.data(),
                 GL_STREAM_DRAW);
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(batch.size()));
    glBindVertexArray(0);
    batch.clear();
}

void GlRenderer::flushWorldPolygons() {
    if (worldQueue.empty()) return;
    flushBatch();
    // The world queue follows the same clip, stencil and state-reset steps as drawExtraTriangles.
    if (!emptyRect(worldQueueClip)) {
        glEnable(GL_SCISSOR_TEST);
        setScissor(worldQueueClip);
        if (marking) glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
        WorldCamera camera = *cameraInUse;
        camera.screenOffsetX += worldQueueOffset[0];
        camera.screenOffsetY += worldQueueOffset[1];
        nativeWorld->drawClaimedPolygons(camera, worldQueue, widescreenFactor);
        glDisable(GL_BLEND);
    }
    worldQueue.clear();
    std::memcpy(clipRect, kWholeVram, sizeof clipRect);
    blendKey = kUnset;
}
