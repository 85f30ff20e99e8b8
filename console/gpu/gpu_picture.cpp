// PNG pictures of VRAM and of the displayed area.
#include <stb/stb_image_write.h>

#include "console/gpu/gpu.h"
#include "platform/files.h"

namespace psx {

namespace {

// A 5-bit channel is widened to 8 bits by repeating its top bits below. For example, 31 gives 255
// and 16 gives 132.
u8 widen5(u32 value) { return static_cast<u8>((value << 3) | (value >> 2)); }

// Red is in bits 0-4, green in 5-9 and blue in 10-14. Bit 15 is dropped.
void appendPixel15(std::vector<u8>& out, u16 pixel) {
    out.push_back(widen5(pixel & 0x1F));
    out.push_back(widen5((pixel >> 5) & 0x1F));
    out.push_back(widen5((pixel >> 10) & 0x1F));
}

// This is the stb write callback: each encoded chunk is appended to the vector passed as context.
void appendBytes(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<u8>*>(context);
    const u8* bytes = static_cast<const u8*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

// The RGB buffer must hold width * height * 3 bytes, with a row stride of width * 3. The PNG is
// encoded in memory and only then written, replacing the file as one step.
bool writePng(const std::string& path, const std::vector<u8>& rgb, u32 width, u32 height, std::string& error) {
    std::vector<u8> png;
    if (!stbi_write_png_to_func(appendBytes, &png, static_cast<int>(width), static_cast<int>(height), 3, rgb.data(),
                                static_cast<int>(width * 3))) {
        error = "cannot encode the picture for " + path;
        return false;
    }
    return zt::replaceFileAtomically(path, png.data(), png.size(), error);
}

}  // namespace

// Rows of the displayed area are read through gpu.pixel. In 15-bit mode each word becomes three
// bytes; in 24-bit mode the bytes are copied raw. Both modes yield displayWidth * displayHeight *
// 3 bytes.
std::vector<u8> displayPixels(const Gpu& gpu) {
    std::vector<u8> rgb;
    rgb.reserve(static_cast<std::size_t>(gpu.displayWidth) * gpu.displayHeight * 3);
    for (u32 row = 0; row < gpu.displayHeight; ++row) {
        const u32 y = gpu.displayY + row;
        if (!gpu.display24Bit) {
            for (u32 column = 0; column < gpu.displayWidth; ++column) {
                appendPixel15(rgb, gpu.pixel(gpu.displayX + column, y));
            }
            continue;
        }
        // 24-bit: three bytes per pixel, packed across the row's 16-bit VRAM words.
        const u32 firstByte = gpu.displayX * 2;
        // An even byte is the low half of a word and an odd byte the high half. For example,
        // displayX = 100 starts at byte 200, and k = 3 reads the high byte of word 101.
        for (u32 k = 0; k < gpu.displayWidth * 3; ++k) {
            const u32 byte = firstByte + k;
            const u16 word = gpu.pixel(byte / 2, y);
            rgb.push_back(static_cast<u8>((byte & 1) ? word >> 8 : word));
        }
    }
    return rgb;
}

// The whole of VRAM is written as 15-bit pixels, with the mask bit ignored.
bool writeVramPicture(const Gpu& gpu, const std::string& path, std::string& error) {
    std::vector<u8> rgb;
    rgb.reserve(static_cast<std::size_t>(kVramWidth) * kVramHeight * 3);
    for (u16 pixel : gpu.vram) appendPixel15(rgb, pixel);
    return writePng(path, rgb, kVramWidth, kVramHeight, error);
}

bool writeDisplayPicture(const Gpu& gpu, const std::string& path, std::string& error) {
    return writePng(path, displayPixels(gpu), gpu.displayWidth, gpu.displayHeight, error);
}

}  // namespace psx
