// The display program: puts one picture of the console into the window, letterboxed, with
// the nearest, bilinear or sharp bilinear filter.
#pragma once
#include <cstdint>
#include <vector>

#include "app/viewports.h"

struct DisplayProgram {
    unsigned program = 0;
    unsigned quadArray = 0;
    unsigned quadBuffer = 0;
    unsigned softwareTexture = 0;  // 1024 x 512 RGBA
    int rectLocation = -1;
    int areaLocation = -1;
    int modeLocation = -1;
    int prescaleLocation = -1;
};

// Compiles the program and makes the quad and the software texture. Shader and link errors
// go to standard error ("display shader error: %s", "display program link error: %s"); the
// program is made either way.
DisplayProgram createDisplayProgram();

// One picture to present: a texture and the displayed area in it.
struct PresentedPicture {
    unsigned texture = 0;
    float rect[4] = {};   // offset and size of the area, in normalised texture coordinates
    float areaWidth = 0;  // the area in texels
    float areaHeight = 0;
    float aspect = 4.0f / 3.0f;
    bool linear = false;  // texture filtering of the bound texture
};

// Uploads the whole software picture (1024 x 512 RGBA) into the software texture.
void uploadSoftwarePicture(const DisplayProgram& display, const std::vector<std::uint32_t>& pixels);

// Clears the framebuffer (0: the window's) of width x height and draws the picture into it
// letterboxed with the filter mode (0 nearest, 1 bilinear, 2 sharp bilinear). A picture area
// or framebuffer of width or height 0 leaves it black.
void presentPicture(const DisplayProgram& display, const PresentedPicture& picture, int filterMode, int width,
                    int height, unsigned framebuffer = 0);
