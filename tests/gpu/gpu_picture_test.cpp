// PNG pictures of VRAM and of the displayed area, 15- and 24-bit.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/gpu/gpu_png.h"
#include "tests/gpu/gpu_script.h"
#include "tests/support/temp_folder.h"

namespace {

using namespace gputest;
using psx::Gpu;

// Gives each test a fresh temporary folder; file() turns a bare name into a path inside it.
class GpuPicture : public ::testing::Test {
protected:
    std::string file(const char* name) const { return folder.str(name); }
    testsupport::TempFolder folder{"zt-gpu-picture"};
};

void expectRgb(const Picture& picture, int x, int y, int r, int g, int b) {
    const unsigned char* p = picture.at(x, y);
    EXPECT_EQ(p[0], r) << x << "," << y;
    EXPECT_EQ(p[1], g) << x << "," << y;
    EXPECT_EQ(p[2], b) << x << "," << y;
}

TEST_F(GpuPicture, FifteenBitDisplayAndWholeVram) {
    Gpu gpu;
    gpu.writeGp1(0x08000000);                // 256 x 240
    gpu.writeGp1(0x05000000 | 8u << 10 | 4u);  // start (4, 8)
    // The second pixel's channels 1, 16 and 8 widen to 8, 132 and 66, as checked below.
    upload(gpu, 4, 8, 2, 1, {px(31, 0, 0), px(1, 16, 8)});
    upload(gpu, 1023, 511, 1, 1, {0x7FFF});
    std::string error;
    ASSERT_TRUE(psx::writeDisplayPicture(gpu, file("display.png"), error)) << error;
    ASSERT_TRUE(psx::writeVramPicture(gpu, file("vram.png"), error)) << error;

    Picture display, vram;
    ASSERT_TRUE(readPng(file("display.png"), display));
    EXPECT_EQ(display.width, 256);
    EXPECT_EQ(display.height, 240);
    // Display pixel (0, 0) is VRAM (4, 8), because the display start was moved there.
    expectRgb(display, 0, 0, 255, 0, 0);
    expectRgb(display, 1, 0, 8, 132, 66);  // 5 bits widened: (c << 3) | (c >> 2)
    // Fresh VRAM reads as zero past the two uploaded pixels.
    expectRgb(display, 2, 0, 0, 0, 0);
    ASSERT_TRUE(readPng(file("vram.png"), vram));
    EXPECT_EQ(vram.width, 1024);
    EXPECT_EQ(vram.height, 512);
    expectRgb(vram, 4, 8, 255, 0, 0);
    expectRgb(vram, 1023, 511, 255, 255, 255);
    // A successful write leaves no file with the .part suffix beside the picture.
    EXPECT_FALSE(std::filesystem::exists(file("vram.png.part")));
}

TEST_F(GpuPicture, TwentyFourBitDisplayPacksThreeBytesPerPixel) {
    Gpu gpu;
    gpu.writeGp1(0x08000010);  // 256 x 240, 24-bit
    gpu.writeGp1(0x05000000 | 1u);
    // Bytes from (1, 0): 11 22 33 | 44 55 66, then the row below starts afresh.
    upload(gpu, 1, 0, 3, 1, {0x2211, 0x4433, 0x6655});
    // Each halfword gives its low byte first, so 0x0201 and 0x0003 yield 01 02 03 00. The second
    // display row starts at these bytes rather than carrying on from row 0.
    upload(gpu, 1, 1, 2, 1, {0x0201, 0x0003});
    const std::vector<u8> rgb = psx::displayPixels(gpu);
    ASSERT_EQ(rgb.size(), 256u * 240u * 3u);
    EXPECT_EQ(std::vector<u8>(rgb.begin(), rgb.begin() + 6), (std::vector<u8>{0x11, 0x22, 0x33, 0x44, 0x55, 0x66}));
    // Index 768 is 256 pixels times 3 bytes, the first byte of the second display row.
    EXPECT_EQ(std::vector<u8>(rgb.begin() + 768, rgb.begin() + 771), (std::vector<u8>{1, 2, 3}));

    std::string error;
    ASSERT_TRUE(psx::writeDisplayPicture(gpu, file("display.png"), error)) << error;
    Picture picture;
    ASSERT_TRUE(readPng(file("display.png"), picture));
    expectRgb(picture, 1, 0, 0x44, 0x55, 0x66);
}

TEST_F(GpuPicture, UnwritablePathReportsAnError) {
    Gpu gpu;
    std::string error;
    // The parent folder does not exist, so the writer fails and its error names the path.
    EXPECT_FALSE(psx::writeVramPicture(gpu, file("missing/vram.png"), error));
    EXPECT_NE(error.find("missing"), std::string::npos) << error;
}

}  // namespace
