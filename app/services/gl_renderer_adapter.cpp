// The OpenGL renderer of render/ behind the renderer seam: owns a GlRenderer and hands it the
// loop's fields at each call.
#include <memory>

#include "app/services/registry.h"
#include "contracts/gl_renderer_service.h"
#include "contracts/native_world_service.h"
#include "render/gl_renderer.h"
#include "render/native_world.h"

namespace {

class GlRendererAdapter final : public GlRendererService {
public:
    // The scale and both textures are copied out after init so the loop can read them from the
    // service's own fields.
    bool init(i32 requested) override {
        const bool ok = renderer_.init(requested);
        scale = renderer_.scale;
        pictureTexture = renderer_.pictureTexture;
        inBetweenTexture = renderer_.inBetweenTexture;
        return ok;
    }

    // The loop's fields are handed over before each draw. Only the picture texture is refreshed
    // after a frame, and only the in-between texture after an in-between.
    void renderFrame(psx::Gpu& gpu) override {
        handFields();
        renderer_.renderFrame(gpu);
        pictureTexture = renderer_.pictureTexture;
    }

    bool renderInBetween(const std::vector<psx::GpuCmd>& commands, const std::vector<std::string>& labels, i32 width,
                         i32 height, i32 x, i32 y) override {
        handFields();
        const bool drawn = renderer_.renderInBetween(commands, labels, width, height, x, y);
        inBetweenTexture = renderer_.inBetweenTexture;
        return drawn;
    }

    // No fields are handed over here; the pixels come from the renderer's state as of its last
    // draw.
    void readPixels(const psx::Gpu& gpu, std::vector<u32>& out, int& width, int& height, bool inBetween) override {
        renderer_.readPixels(gpu, out, width, height, inBetween);
    }

private:
    void handFields() {
        renderer_.textureFilter = textureFilter;
        renderer_.perspective = perspective;
        renderer_.widescreenFactor = widescreenFactor;
        renderer_.realCamera = realCamera;
        renderer_.inBetweenCamera = inBetweenCamera;
        // Without a native world, the renderer gets a null mesh.
        renderer_.nativeWorld = nativeWorld != nullptr ? nativeWorld->mesh() : nullptr;
    }

    GlRenderer renderer_;
};

}  // namespace

std::unique_ptr<GlRendererService> makeGlRenderer() { return std::make_unique<GlRendererAdapter>(); }
