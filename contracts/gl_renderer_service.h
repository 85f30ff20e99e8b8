// The OpenGL renderer of the GPU's draw list, as the main loop and the display program use it.
#pragma once
#include <string>
#include <vector>

#include "contracts/world_camera.h"
#include "console/gpu/gpu.h"
#include "console/types.h"

class NativeWorldService;

class GlRendererService {
public:
    virtual ~GlRendererService() = default;

    // Set by the main loop before every renderFrame.
    i32 scale = 2;                            // picture pixels per console pixel
    i32 textureFilter = 0;                    // the textures option
    bool perspective = false;
    float widescreenFactor = 1.0f;            // (4/3) / the picture's aspect
    NativeWorldService* nativeWorld = nullptr;  // none: draw without it
    WorldCamera realCamera;
    WorldCamera inBetweenCamera;
    // Read by the display program.
    unsigned pictureTexture = 0;
    unsigned inBetweenTexture = 0;

    // Creates the OpenGL objects for the scale (clamped to 1..8); false when they cannot be made.
    virtual bool init(i32 scale) = 0;
    // Draws the draw list into the real picture, then empties drawList, uploadPixels and labelTexts.
    virtual void renderFrame(psx::Gpu& gpu) = 0;
    // Draws an in-between picture; pixels it cannot fill come from the real picture. False when
    // no in-between picture can be drawn (its framebuffer could not be made).
    virtual bool renderInBetween(const std::vector<psx::GpuCmd>& commands, const std::vector<std::string>& labels,
                                 i32 width, i32 height, i32 x, i32 y) = 0;
    // The display area at picture resolution as RGBA with alpha 255, top row first.
    virtual void readPixels(const psx::Gpu& gpu, std::vector<u32>& out, int& width, int& height,
                            bool inBetween) = 0;
};
