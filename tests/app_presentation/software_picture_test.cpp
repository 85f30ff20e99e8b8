// The software picture made from VRAM: 15-bit, 24-bit, disabled display, edges of VRAM.
#include <gtest/gtest.h>

#include "app/software_picture.h"

namespace {

std::uint32_t rgba(std::uint32_t r, std::uint32_t g, std::uint32_t b) { return r | g << 8 | b << 16 | 0xFF000000u; }

std::uint16_t& vramAt(psx::Gpu& gpu, std::uint32_t x, std::uint32_t y) { return gpu.vram[y * 1024 + x]; }

std::uint32_t at(const std::vector<std::uint32_t>& picture, int x, int y) { return picture[y * 1024 + x]; }

void setDisplay(psx::Gpu& gpu, std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h, bool bits24) {
    gpu.displayEnabled = true;
    gpu.displayX = x;
    gpu.displayY = y;
    gpu.displayWidth = w;
    gpu.displayHeight = h;
    gpu.display24Bit = bits24;
}

TEST(SoftwarePicture, FifteenBitPixelsWrapAroundVram) {
    psx::Gpu gpu;
    setDisplay(gpu, 1022, 510, 4, 4, false);
    vramAt(gpu, 1022, 510) = 0x1F | 0x8000;   // red, mask bit ignored
    vramAt(gpu, 1, 510) = 0x1F << 5;          // column 1023 + 2 wraps to 1
    vramAt(gpu, 1023, 1) = 0x1F << 10;        // row 510 + 3 wraps to 1
    vramAt(gpu, 1023, 511) = 1 | 2 << 5 | 3 << 10;
    auto picture = zt::makeSoftwarePicture();
    picture[5] = 0x12345678;  // outside the display area: kept
    zt::convertSoftwarePicture(gpu, picture);
    EXPECT_EQ(at(picture, 0, 0), rgba(248, 0, 0));
    EXPECT_EQ(at(picture, 3, 0), rgba(0, 248, 0));
    EXPECT_EQ(at(picture, 1, 3), rgba(0, 0, 248));
    EXPECT_EQ(at(picture, 1, 1), rgba(8, 16, 24));  // low three bits stay 0
    EXPECT_EQ(at(picture, 2, 2), rgba(0, 0, 0));
    EXPECT_EQ(picture[5], 0x12345678u);
}

TEST(SoftwarePicture, TwentyFourBitReadsBytesAcrossRowsAndStopsAtTheEnd) {
    psx::Gpu gpu;
    // Bytes 0x10 0x20 0x30 at row 7, byte offset 2 * 100: pixel 0 of a display at x = 100.
    vramAt(gpu, 100, 7) = 0x2010;
    vramAt(gpu, 101, 7) = 0x0030;
    setDisplay(gpu, 100, 7, 2, 1, true);
    auto picture = zt::makeSoftwarePicture();
    zt::convertSoftwarePicture(gpu, picture);
    EXPECT_EQ(at(picture, 0, 0), rgba(0x10, 0x20, 0x30));

    // A row's bytes run on into the next row: pixel 1 of x = 1023 starts at byte 2049.
    psx::Gpu next;
    vramAt(next, 0, 8) = 0xBB00;  // byte 1 of row 8 = byte 2049 counted from row 7
    vramAt(next, 1, 8) = 0xDDCC;
    setDisplay(next, 1023, 7, 2, 1, true);
    zt::convertSoftwarePicture(next, picture);
    EXPECT_EQ(at(picture, 1, 0), rgba(0xBB, 0xCC, 0xDD));

    // At the last row the bytes past VRAM read as 0.
    psx::Gpu last;
    vramAt(last, 1023, 511) = 0x5544;
    setDisplay(last, 1023, 511, 640, 1, true);
    zt::convertSoftwarePicture(last, picture);
    EXPECT_EQ(at(picture, 0, 0), rgba(0x44, 0x55, 0));
    EXPECT_EQ(at(picture, 639, 0), rgba(0, 0, 0));
}

TEST(SoftwarePicture, DisabledDisplayIsBlack) {
    psx::Gpu gpu;
    for (auto& v : gpu.vram) v = 0x7FFF;
    setDisplay(gpu, 0, 0, 320, 240, false);
    gpu.displayEnabled = false;
    auto picture = zt::makeSoftwarePicture();
    picture[0] = rgba(1, 2, 3);
    zt::convertSoftwarePicture(gpu, picture);
    EXPECT_EQ(at(picture, 0, 0), rgba(0, 0, 0));
    EXPECT_EQ(at(picture, 319, 239), rgba(0, 0, 0));
}

}  // namespace
