// The software picture: the displayed area of VRAM as 32-bit RGBA pixels.
#pragma once
#include <cstdint>
#include <vector>

#include "console/gpu/gpu.h"

namespace zt {

constexpr int kPictureWidth = 1024;
constexpr int kPictureHeight = 512;

// 1024 x 512 pixels, bytes red, green, blue, alpha in memory; every pixel opaque black.
std::vector<std::uint32_t> makeSoftwarePicture();

// Copies the displayed area into rows 0.. and columns 0.. of `picture` (1024 x 512).
// 15-bit pixels keep their low three bits 0; 24-bit areas read VRAM as one byte sequence
// (bytes past the end of VRAM read 0); a disabled display is opaque black. Pixels outside
// the display area keep what they had.
void convertSoftwarePicture(const psx::Gpu& gpu, std::vector<std::uint32_t>& picture);

}  // namespace zt
