// The window's back buffer as a picture for a PNG file.
#pragma once
#include <cstdint>
#include <vector>

// Reads width x height pixels of the back buffer of the current context: rows from the top,
// bytes red, green, blue, alpha, alpha made opaque.
std::vector<std::uint32_t> readBackBufferPicture(int width, int height);
