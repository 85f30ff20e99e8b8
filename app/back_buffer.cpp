// Back-buffer read for the menus' pictures.
#include "app/back_buffer.h"

#include <glad/gl.h>

// glReadPixels returns rows from the bottom. Picture row y therefore comes from read row
// height-1-y; with height 480, row 0 takes read row 479.
std::vector<std::uint32_t> readBackBufferPicture(int width, int height) {
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    // Alignment 1 makes the read pack rows with no padding, matching the width*height vector.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    std::vector<std::uint32_t> picture(pixels.size());
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint32_t p = pixels[static_cast<std::size_t>(height - 1 - y) * width + x];
            // Byte 3 in memory is alpha in GL_RGBA/GL_UNSIGNED_BYTE order. It is forced to 255
            // whatever the buffer held.
            reinterpret_cast<unsigned char*>(&p)[3] = 255;
            picture[static_cast<std::size_t>(y) * width + x] = p;
        }
    }
    return picture;
}
