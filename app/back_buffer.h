// The window's back buffer as a picture for a PNG file.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Reads width x height pixels of the back buffer of the current context: rows from the top,
// bytes red, green, blue, alpha, alpha made opaque.
std::vector<std::uint32_t> readBackBufferPicture(int width, int height);

// Writes the back buffer to the PNG file `path`; "`what` picture saved to PATH" on standard
// output, or "`what` picture PATH not written: WHY" on standard error.
void saveBackBufferPicture(const char* what, const std::string& path, int width, int height);
