// Software picture conversion.
#include "app/software_picture.h"

#include <algorithm>

namespace zt {

namespace {

constexpr std::uint32_t kOpaqueBlack = 0xFF000000u;

// Red goes in the lowest byte, then green and blue, with alpha 255 on top, so a little-endian host
// stores red, green, blue, alpha; r=8, g=16, b=248 gives 0xFFF81008.
std::uint32_t rgba(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    return r | (g << 8) | (b << 16) | kOpaqueBlack;
}

}  // namespace

std::vector<std::uint32_t> makeSoftwarePicture() {
    return std::vector<std::uint32_t>(static_cast<std::size_t>(kPictureWidth) * kPictureHeight, kOpaqueBlack);
}

void convertSoftwarePicture(const psx::Gpu& gpu, std::vector<std::uint32_t>& picture) {
    // Resizing keeps existing pixels and fills only added ones, so a picture of another size still
    // ends up 1024 x 512.
    picture.resize(static_cast<std::size_t>(kPictureWidth) * kPictureHeight, kOpaqueBlack);
    // Clamping keeps the copy inside the picture even when the GPU reports a wider or taller
    // display.
    const std::uint32_t width = std::min<std::uint32_t>(gpu.displayWidth, kPictureWidth);
    const std::uint32_t height = std::min<std::uint32_t>(gpu.displayHeight, kPictureHeight);
    const std::uint16_t* vram = gpu.vram.data();
    constexpr std::size_t kVramBytes = std::size_t{psx::kVramWidth} * psx::kVramHeight * 2;
    for (std::uint32_t r = 0; r < height; ++r) {
        std::uint32_t* out = picture.data() + static_cast<std::size_t>(r) * kPictureWidth;
        // Rows wrap at 512, so an area starting near the bottom of VRAM continues from its top:
        // displayY 500 with r 20 reads row 8.
        const std::uint32_t row = (gpu.displayY + r) & 511;
        // Only the display width is blackened, so columns past it keep their earlier pixels.
        if (!gpu.displayEnabled) {
            std::fill(out, out + width, kOpaqueBlack);
            continue;
        }
        if (!gpu.display24Bit) {
            const std::uint16_t* line = vram + static_cast<std::size_t>(row) * psx::kVramWidth;
            for (std::uint32_t c = 0; c < width; ++c) {
                // Columns wrap at 1024 too; red is bits 0-4, green 5-9 and blue 10-14, and
                // shifting each left by 3 turns 31 into 248.
                const std::uint32_t v = line[(gpu.displayX + c) & 1023];
                out[c] = rgba((v & 0x1F) << 3, ((v >> 5) & 0x1F) << 3, ((v >> 10) & 0x1F) << 3);
            }
            continue;
        }
        // 24-bit: VRAM as one little-endian byte sequence from the start of this row.
        const std::size_t rowStart = static_cast<std::size_t>(row) * psx::kVramWidth * 2;
        auto byteAt = [&](std::size_t offset) -> std::uint32_t {
            // In the 24-bit path, bytes past the end of VRAM read 0 instead of wrapping.
            if (offset >= kVramBytes) return 0;
            const std::uint16_t word = vram[offset / 2];
            return (offset & 1) ? word >> 8 : word & 0xFF;
        };
        for (std::uint32_t c = 0; c < width; ++c) {
            // displayX counts 16-bit units, so it adds 2 bytes each, and every pixel takes 3
            // bytes: displayX 10, column 4 starts 32 bytes into the row.
            const std::size_t at = rowStart + std::size_t{2} * gpu.displayX + std::size_t{3} * c;
            out[c] = rgba(byteAt(at), byteAt(at + 1), byteAt(at + 2));
        }
    }
}

}  // namespace zt
