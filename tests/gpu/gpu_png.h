// Reads a PNG file back for the picture tests.
#pragma once
#include <stb/stb_image.h>

#include <string>
#include <vector>

#include "platform/files.h"

namespace gputest {

// A decoded picture as tightly packed rows, three bytes (red, green, blue) per pixel.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;

    // There is no range check, so callers keep x in [0, width) and y in [0, height).
    const unsigned char* at(int x, int y) const { return &rgb[(static_cast<std::size_t>(y) * width + x) * 3]; }
};

inline bool readPng(const std::string& path, Picture& picture) {
    std::vector<std::uint8_t> bytes;
    std::string error;
    if (!zt::readWholeFile(path, bytes, error)) return false;
    int channels = 0;
    // The final 3 asks stb_image for three channels whatever the file holds; channels receives the
    // file's own count.
    unsigned char* pixels = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &picture.width,
                                                  &picture.height, &channels, 3);
    if (!pixels) return false;
    picture.rgb.assign(pixels, pixels + static_cast<std::size_t>(picture.width) * picture.height * 3);
    stbi_image_free(pixels);
    return true;
}

}  // namespace gputest
