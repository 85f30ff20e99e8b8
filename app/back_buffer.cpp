// Back-buffer read for the menus' pictures.
#include "app/back_buffer.h"

#include <glad/gl.h>

#include <cstdio>

#include "app/png_file.h"

std::vector<std::uint32_t> readBackBufferPicture(int width, int height) {
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    std::vector<std::uint32_t> picture(pixels.size());
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint32_t p = pixels[static_cast<std::size_t>(height - 1 - y) * width + x];
            reinterpret_cast<unsigned char*>(&p)[3] = 255;
            picture[static_cast<std::size_t>(y) * width + x] = p;
        }
    }
    return picture;
}

void saveBackBufferPicture(const char* what, const std::string& path, int width, int height) {
    const std::vector<std::uint32_t> picture = readBackBufferPicture(width, height);
    std::string error;
    if (!writePngFile(path, picture, width, height, error)) {
        std::fprintf(stderr, "%s picture %s not written: %s\n", what, path.c_str(), error.c_str());
        return;
    }
    std::printf("%s picture saved to %s\n", what, path.c_str());
    std::fflush(stdout);
}
