// The OpenGL picture against the software rasteriser's VRAM: the same GP0 scripts, compared at
// 5 bits per channel over the display area, at scales 1, 2 and 4 (box-downsampled).
#include <cstdlib>
#include <functional>
#include <sstream>

#include "tests/render/render_support.h"

namespace {

using namespace gputest;
using namespace rendertest;
using psx::Gpu;

// Texture pages outside the display (0..319 x 0..239): 4-bit at x 640, 8-bit at 704, 15-bit at
// 768, a smooth 15-bit picture at 832; colour tables at y 300 and 301.
constexpr u32 kClutY4 = 300, kClutY8 = 301;

void texturePages(Gpu& gpu) {
    std::vector<u16> four(16 * 32);  // 64 x 32 texels of 4 bits
    for (int v = 0; v < 32; ++v) {
        for (int w = 0; w < 16; ++w) {
            u16 word = 0;
            for (int k = 0; k < 4; ++k) word |= static_cast<u16>(((w * 4 + k + v) & 15) << (4 * k));
            four[v * 16 + w] = word;
        }
    }
    upload(gpu, 640, 0, 16, 32, four);
    std::vector<u16> table4(16);
    for (int i = 0; i < 16; ++i) table4[i] = px(i * 2, 31 - i, (i * 5) & 31);
    table4[3] = 0;                  // transparent index
    table4[9] = px(1, 1, 1, true);  // semi texel (small: the 5-to-8-bit widening differs)
    upload(gpu, 0, kClutY4, 16, 1, table4);

    std::vector<u16> eight(32 * 32);  // 64 x 32 texels of 8 bits
    for (int v = 0; v < 32; ++v) {
        for (int w = 0; w < 32; ++w) {
            const int i0 = (w * 2 * 3 + v) & 255, i1 = ((w * 2 + 1) * 3 + v) & 255;
            eight[v * 32 + w] = static_cast<u16>(i0 | i1 << 8);
        }
    }
    upload(gpu, 704, 0, 32, 32, eight);
    std::vector<u16> table8(256);
    for (int i = 0; i < 256; ++i) table8[i] = px(i & 31, (i >> 3) & 31, (i * 7) & 31);
    upload(gpu, 0, kClutY8, 256, 1, table8);

    std::vector<u16> direct(64 * 64);
    for (int v = 0; v < 64; ++v) {
        for (int u = 0; u < 64; ++u) direct[v * 64 + u] = px(u % 28, v % 28, (u + v) % 28);
    }
    direct[0] = 0;                   // transparent
    direct[1] = 0x8000;              // black, bit 15
    direct[2] = px(4, 4, 4, true);   // semi texel
    direct[3] = px(20, 10, 5);       // opaque texel
    upload(gpu, 768, 0, 64, 64, direct);

    std::vector<u16> smooth(192 * 200);  // gentle steps in red and blue, green even
    for (int v = 0; v < 200; ++v) {
        for (int u = 0; u < 192; ++u) smooth[v * 192 + u] = px(u / 14, 12, v / 14);
    }
    upload(gpu, 832, 0, 192, 200, smooth);
}

void start(Gpu& gpu) {
    gpu.hostRenderer = true;
    gpu.softwareRaster = true;
    gpu.writeGp1(0x05000000);  // display start (0, 0), 320 x 240
    texturePages(gpu);
    feed(gpu, {command(0x02, rgb(64, 96, 128)), xy(0, 0), xy(320, 240)});  // background
}

void sprite(Gpu& gpu, u32 op, u32 color, int x, int y, u32 u, u32 v, u32 clut, int w, int h) {
    feed(gpu, {command(op, color), xy(x, y), uvWord(u, v, clut), xy(w, h)});
}

struct Case {
    const char* name;
    std::function<void(Gpu&)> script;
    int tolerance;  // 0: exact everywhere; 1: within one step away from edges
};

const Case kCases[] = {
    {"Fills",
     [](Gpu& gpu) {
         feed(gpu, {command(0x02, rgb(200, 40, 0)), xy(16, 16), xy(48, 32)});
         feed(gpu, {command(0x02, rgb(8, 248, 120)), xy(37, 100), xy(21, 7)});  // x and width rounded
     },
     0},
    {"WrappedFill", [](Gpu& gpu) { feed(gpu, {command(0x02, rgb(240, 16, 80)), xy(1008, 500), xy(32, 24)}); }, 0},
    {"UploadsAndCopies",
     [](Gpu& gpu) {
         std::vector<u16> block(8 * 4);
         for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<u16>(i * 1021 + 0x8000 * (i & 1));
         upload(gpu, 20, 30, 8, 4, block);
         feed(gpu, {0x80000000, xy(768, 0), xy(100, 100), xy(40, 20)});  // copy onto the display
     },
     0},
    {"FlatRectangles",
     [](Gpu& gpu) {
         feed(gpu, {command(0x60, rgb(255, 0, 40)), xy(10, 10), xy(30, 17)});
         feed(gpu, {command(0x68, rgb(0, 255, 0)), xy(50, 12)});
         feed(gpu, {command(0x70, rgb(16, 32, 48)), xy(60, 10)});
         feed(gpu, {command(0x78, rgb(200, 200, 200)), xy(80, 10)});
     },
     0},
    {"ModulatedSprites",
     [](Gpu& gpu) {
         feed(gpu, {drawMode(12, 0, 0, 2)});
         sprite(gpu, 0x64, rgb(128, 128, 128), 10, 40, 4, 5, 0, 40, 30);
         feed(gpu, {command(0x7C, rgb(128, 128, 128)), xy(60, 40), uvWord(10, 20)});
     },
     0},
    {"RawSpritesAtEveryDepth",
     [](Gpu& gpu) {
         feed(gpu, {drawMode(10, 0, 0, 0)});
         sprite(gpu, 0x65, 0, 10, 10, 0, 0, clutWord(0, kClutY4), 48, 24);
         feed(gpu, {drawMode(11, 0, 0, 1)});
         sprite(gpu, 0x65, 0, 70, 10, 3, 2, clutWord(0, kClutY8), 40, 20);
         feed(gpu, {drawMode(12, 0, 0, 2)});
         sprite(gpu, 0x65, 0, 120, 10, 5, 6, 0, 50, 40);
     },
     0},
    {"TextureWindows",
     [](Gpu& gpu) {
         feed(gpu, {drawMode(12, 0, 0, 2), 0xE2000000u | 2u | 3u << 5 | 1u << 10 | 2u << 15});
         sprite(gpu, 0x65, 0, 10, 10, 0, 0, 0, 60, 50);
         feed(gpu, {drawMode(10, 0, 0, 0), 0xE2000000u | 31u | 3u << 10});
         sprite(gpu, 0x65, 0, 100, 10, 0, 0, clutWord(0, kClutY4), 40, 8);
     },
     0},
    {"TransparentAndBit15Texels",
     [](Gpu& gpu) {
         feed(gpu, {drawMode(12, 0, 1, 2)});
         sprite(gpu, 0x65, 0, 10, 10, 0, 0, 0, 4, 1);  // transparent, black, semi texel, opaque texel
         sprite(gpu, 0x67, 0, 10, 20, 0, 0, 0, 4, 1);  // semi: bit-15 texels blended (mode 1)
         feed(gpu, {drawMode(10, 0, 2, 0)});
         sprite(gpu, 0x67, 0, 10, 30, 0, 0, clutWord(0, kClutY4), 32, 16);  // 4-bit with a bit-15 entry, mode 2
     },
     0},
    {"BlendModesOverABackground",
     [](Gpu& gpu) {
         const u32 colors[4] = {rgb(72, 200, 24), rgb(36, 4, 100), rgb(60, 20, 4), rgb(16, 48, 80)};
         for (u32 mode = 0; mode < 4; ++mode) {
             feed(gpu, {drawMode(0, 0, mode, 0)});
             feed(gpu, {command(0x62, colors[mode]), xy(10 + 40 * static_cast<int>(mode), 10), xy(30, 20)});
         }
     },
     0},
    {"ShadedTriangle",
     [](Gpu& gpu) {
         feed(gpu, {command(0x30, rgb(0, 0, 0)), xy(20, 20), rgb(255, 128, 0), xy(220, 40), rgb(0, 255, 255),
                    xy(60, 200)});
     },
     1},
    {"ModulatedTexturedTriangle",
     [](Gpu& gpu) {
         feed(gpu, {command(0x24, rgb(128, 128, 128)), xy(20, 20), uvWord(0, 0), xy(220, 40),
                    uvWord(190, 20, pageWord(13, 0, 0, 2)), xy(40, 200), uvWord(20, 180)});
     },
     1},
    // Shading only in green, over the texture's even green: where the texel changes, the one-texel
    // sampling difference (pixel corners against pixel centres) already takes the one step allowed,
    // and a colour away from 128 would add the rounding of the 5-to-8-bit widening to it.
    {"ShadedTexturedQuad",
     [](Gpu& gpu) {
         feed(gpu, {command(0x3C, rgb(128, 130, 128)), xy(30, 30), uvWord(0, 0), rgb(128, 136, 128), xy(230, 30),
                    uvWord(180, 0, pageWord(13, 0, 0, 2)), rgb(128, 128, 128), xy(30, 200), uvWord(0, 170),
                    rgb(128, 133, 128), xy(230, 200), uvWord(180, 170)});
     },
     1},
};

using Param = std::tuple<int, int>;  // case index, scale

class RenderDifferential : public GlTest, public ::testing::WithParamInterface<Param> {};

TEST_P(RenderDifferential, PictureMatchesVram) {
    const Case& c = kCases[std::get<0>(GetParam())];
    const int scale = std::get<1>(GetParam());
    Gpu gpu;
    start(gpu);
    c.script(gpu);
    ASSERT_FALSE(gpu.drawList.empty());

    GlRenderer renderer;
    ASSERT_TRUE(renderer.init(scale));
    renderer.renderFrame(gpu);
    EXPECT_TRUE(gpu.drawList.empty());
    EXPECT_TRUE(gpu.uploadPixels.empty());
    const Picture picture = boxDownsample(displayPicture(renderer, gpu), scale);
    ASSERT_EQ(picture.width, 320);
    ASSERT_EQ(picture.height, 240);

    const u16 background = px(8, 12, 16);
    const auto isBackground = [&](int x, int y) { return gpu.pixel(x, y) == background; };
    int wrong = 0;
    std::ostringstream first;
    for (int y = 0; y < 240; ++y) {
        for (int x = 0; x < 320; ++x) {
            if (c.tolerance > 0) {
                bool mixed = false;
                for (int dy = -1; dy <= 1; ++dy) {
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = std::clamp(x + dx, 0, 319), ny = std::clamp(y + dy, 0, 239);
                        mixed = mixed || isBackground(nx, ny) != isBackground(x, y);
                    }
                }
                if (mixed) continue;  // slanted edge: the console tests pixel corners, GL pixel centres
            }
            const u16 expected = gpu.pixel(x, y);
            for (int ch = 0; ch < 3; ++ch) {
                const int want = expected >> (5 * ch) & 31;
                const int got = picture.channel(x, y, ch) >> 3;
                if (std::abs(want - got) > c.tolerance) {
                    if (wrong < 5) {
                        first << " (" << x << "," << y << ") channel " << ch << ": vram " << want << " picture "
                              << got << ";";
                    }
                    ++wrong;
                }
            }
        }
    }
    EXPECT_EQ(wrong, 0) << c.name << " at scale " << scale << ":" << first.str();
}

INSTANTIATE_TEST_SUITE_P(Scripts, RenderDifferential,
                         ::testing::Combine(::testing::Range(0, static_cast<int>(std::size(kCases))),
                                            ::testing::Values(1, 2, 4)),
                         [](const ::testing::TestParamInfo<Param>& info) {
                             return std::string(kCases[std::get<0>(info.param)].name) + "_x" +
                                    std::to_string(std::get<1>(info.param));
                         });

}  // namespace
