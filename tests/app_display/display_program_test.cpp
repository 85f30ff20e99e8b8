// The display program read back from framebuffers: letterbox, empty pictures, nearest and
// sharp bilinear filtering, the clamp to the displayed area and the software picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "app/display_program.h"
#include "app/software_picture.h"
#include "app/viewports.h"
#include "tests/support/gl_context.h"

namespace {

using testsupport::glContextReady;
using testsupport::glErrors;

// Alpha in the top byte; read back as RGBA bytes into a uint32 on a little-endian host, red lands
// in the low byte, the layout rgba() builds.
constexpr std::uint32_t kBlack = 0xFF000000u;

// E.g. rgba(200, 120, 40) is 0xFF2878C8.
std::uint32_t rgba(std::uint32_t r, std::uint32_t g, std::uint32_t b) { return r | g << 8 | b << 16 | kBlack; }

// Opaque colours of every 8-bit value, the same for every run.
std::vector<std::uint32_t> noise(std::size_t count, std::uint32_t seed) {
    // A linear congruential step wrapping modulo 2^32; the top 24 bits of each state become the
    // colour, and the fixed seed gives the same pixels every run so a failure repeats.
    std::vector<std::uint32_t> out(count);
    for (auto& p : out) {
        seed = seed * 1664525u + 1013904223u;
        p = (seed >> 8) | kBlack;
    }
    return out;
}

// A colour framebuffer of w x h, read back with rows from the bottom as OpenGL counts them.
class Target {
public:
    // Completeness is recorded rather than asserted so the test can assert it; the new framebuffer
    // is left bound for the clear below.
    Target(int width, int height) : width_(width), height_(height) {
        glGenRenderbuffers(1, &colour_);
        glBindRenderbuffer(GL_RENDERBUFFER, colour_);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
        glGenFramebuffers(1, &framebuffer_);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour_);
        complete_ = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        // Magenta, so that what presenting leaves black was cleared by it.
        glClearColor(1, 0, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    // Binds the default framebuffer first so the deleted one is not left current.
    ~Target() {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &framebuffer_);
        glDeleteRenderbuffers(1, &colour_);
    }
    Target(const Target&) = delete;
    Target& operator=(const Target&) = delete;

    bool complete() const { return complete_; }
    unsigned name() const { return framebuffer_; }
    int width() const { return width_; }
    int height() const { return height_; }

    // Rows of 4-byte pixels need no padding at alignment 4, so the vector holds width x height
    // packed pixels, bottom row first.
    void read() {
        pixels_.assign(static_cast<std::size_t>(width_) * height_, 0);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer_);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, pixels_.data());
    }
    // Row y counted from the bottom.
    std::uint32_t at(int x, int y) const { return pixels_[static_cast<std::size_t>(y) * width_ + x]; }
    // Row y counted from the top, as the picture's rows are.
    std::uint32_t fromTop(int x, int y) const { return at(x, height_ - 1 - y); }
    const std::vector<std::uint32_t>& pixels() const { return pixels_; }

private:
    int width_;
    int height_;
    GLuint colour_ = 0;
    GLuint framebuffer_ = 0;
    bool complete_ = false;
    std::vector<std::uint32_t> pixels_;
};

// A picture texture as a renderer hands it over: (1024 x 512) * scale, RGBA.
class Texture {
public:
    // Clamping at the edges keeps samples near the texture's border from wrapping to the opposite
    // side.
    Texture(int width, int height, const std::vector<std::uint32_t>& pixels) {
        glGenTextures(1, &name_);
        glBindTexture(GL_TEXTURE_2D, name_);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    ~Texture() { glDeleteTextures(1, &name_); }
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;
    unsigned name() const { return name_; }

private:
    GLuint name_ = 0;
};

// The renderer's picture of the display area (x, y, width, height) at `scale` texels a pixel.
PresentedPicture rendererPicture(unsigned texture, int x, int y, int width, int height, int scale, float aspect) {
    PresentedPicture picture;
    picture.texture = texture;
    // The rectangle is in texture coordinates of a 1024 x 512 picture, e.g. the area (16, 8, 320,
    // 240) becomes (0.015625, 0.015625, 0.3125, 0.46875) whatever the scale.
    picture.rect[0] = x / 1024.0f;
    picture.rect[1] = y / 512.0f;
    picture.rect[2] = width / 1024.0f;
    picture.rect[3] = height / 512.0f;
    // The area size is in renderer texels, e.g. 320 x 240 at scale 2 gives 640 x 480.
    picture.areaWidth = static_cast<float>(width * scale);
    picture.areaHeight = static_cast<float>(height * scale);
    picture.aspect = aspect;
    picture.linear = true;
    return picture;
}

// The software picture of a width x height display area, filtered as the filter mode asks.
PresentedPicture softwarePicture(const DisplayProgram& display, int width, int height, int filterMode) {
    // The software picture sits at the texture's corner at one texel a pixel, with a fixed 4:3
    // aspect.
    PresentedPicture picture = rendererPicture(display.softwareTexture, 0, 0, width, height, 1, 4.0f / 3.0f);
    // Mode 0 samples nearest; the other modes filter linearly.
    picture.linear = filterMode != 0;
    return picture;
}

// Counts the pixels that differ from want(x, y), y counted from the top; reports the first.
template <typename Want>
int countWrongPixels(const Target& target, Want want) {
    int wrong = 0;
    for (int y = 0; y < target.height(); ++y) {
        for (int x = 0; x < target.width(); ++x) {
            const std::uint32_t expected = want(x, y);
            // Every wrong pixel is counted, but only the first is reported, to keep the output
            // short.
            if (target.fromTop(x, y) != expected && wrong++ == 0) {
                ADD_FAILURE() << "first wrong pixel " << x << "," << y << " from the top: " << std::hex
                              << target.fromTop(x, y) << " instead of " << expected;
            }
        }
    }
    return wrong;
}

// Counts the pixels that differ from `inside` within the rectangle (rows from the bottom)
// and from black outside it.
int countWrongPixels(const Target& target, const zt::Viewport& rect, std::uint32_t inside) {
    // Converts the row from the top into OpenGL's row from the bottom so the rectangle can be
    // tested directly; an all-zero rectangle contains no pixel, so everything must be black.
    return countWrongPixels(target, [&](int x, int top) {
        const int y = target.height() - 1 - top;
        const bool in = x >= rect.x && x < rect.x + rect.width && y >= rect.y && y < rect.y + rect.height;
        return in ? inside : kBlack;
    });
}

class DisplayProgramTest : public testing::Test {
protected:
    // The program is made once for the whole suite; without a context the pointer stays null and
    // SetUp fails each test with the message below.
    static void SetUpTestSuite() {
        if (!glContextReady()) return;
        display_ = new DisplayProgram(createDisplayProgram());
        glErrors();
    }
    void SetUp() override {
        ASSERT_TRUE(glContextReady()) << "no OpenGL 3.3 context (is DISPLAY set to an X server?)";
        ASSERT_NE(display_, nullptr);
        ASSERT_EQ(glErrors(), 0u);
    }
    void TearDown() override { EXPECT_EQ(glErrors(), 0u); }
    static const DisplayProgram& display() { return *display_; }

    // The display program's objects end with the context, as in the game program.
    static inline DisplayProgram* display_ = nullptr;
};

TEST_F(DisplayProgramTest, ProgramLinksAndMakesItsObjects) {
    GLint linked = GL_FALSE;
    // Besides linking, every uniform location must be found; OpenGL gives -1 for a uniform it does
    // not have.
    glGetProgramiv(display().program, GL_LINK_STATUS, &linked);
    EXPECT_EQ(linked, GL_TRUE);
    EXPECT_NE(display().quadArray, 0u);
    EXPECT_NE(display().softwareTexture, 0u);
    for (int location : {display().rectLocation, display().areaLocation, display().modeLocation,
                         display().prescaleLocation}) {
        EXPECT_GE(location, 0);
    }
}

TEST_F(DisplayProgramTest, LetterboxPlacesThePictureAndBlackBars) {
    struct Case {
        int width, height;
        bool widescreen;
        zt::Viewport picture;  // rows counted from the bottom
    };
    // Traced: 1280 / (4/3) = 960 rows, leaving (1024 - 960) / 2 = 32 below; 1080 * 4/3 = 1440
    // columns, leaving 240 each side; 2.4 * 1000 = 2400 columns, leaving 800; 640 / (4/3) = 480
    // rows, leaving 260.
    const Case cases[] = {
        {1280, 1024, true, {0, 32, 1280, 960}},    // 4:3 with bars above and below
        {1920, 1080, true, {0, 0, 1920, 1080}},    // 16:9 fills the window
        {1920, 1080, false, {240, 0, 1440, 1080}}, // 4:3 with bars left and right
        {3440, 1440, true, {0, 0, 3440, 1440}},    // 2.388...
        {4000, 1000, true, {800, 0, 2400, 1000}},  // limited to 2.4
        {720, 500, true, {0, 0, 720, 500}},        // 720 / (720 / 500) rounds below 500 in floats
        {640, 1000, false, {0, 260, 640, 480}},    // tall window
    };
    const std::uint32_t colour = rgba(200, 120, 40);
    // A single-colour texture, so every pixel inside the picture shows that colour whatever the
    // filtering.
    const Texture texture(1024, 512, std::vector<std::uint32_t>(1024 * 512, colour));
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " widescreen " << c.widescreen);
        Target target(c.width, c.height);
        ASSERT_TRUE(target.complete());
        const float aspect = zt::pictureAspect(c.width, c.height, c.widescreen, false);
        // Mode 1 with scale 1; the area's offset (16, 8) checks that the rectangle, not the
        // texture corner, is shown.
        presentPicture(display(), rendererPicture(texture.name(), 16, 8, 320, 240, 1, aspect), 1, c.width, c.height,
                       target.name());
        target.read();
        EXPECT_EQ(countWrongPixels(target, c.picture, colour), 0);
        EXPECT_EQ(glErrors(), 0u);
    }
}

TEST_F(DisplayProgramTest, EmptyPictureOrFramebufferPresentsBlack) {
    struct Case {
        int areaWidth, areaHeight, width, height;
    };
    const Case cases[] = {
        {320, 0, 64, 48},  // display height 0
        {0, 240, 64, 48},  // display width 0
        {0, 0, 64, 48},
        {320, 240, 64, 0},  // minimised window
        {320, 240, 0, 48},
    };
    const Texture texture(1024, 512, std::vector<std::uint32_t>(1024 * 512, rgba(255, 255, 255)));
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "area " << c.areaWidth << "x" << c.areaHeight << " framebuffer "
                                        << c.width << "x" << c.height);
        for (int mode = 0; mode < 3; ++mode) {
            // The target stays 64 x 48 while smaller or zero sizes are passed, and all of it must
            // come out black, with no magenta left.
            Target target(64, 48);
            PresentedPicture picture = rendererPicture(texture.name(), 0, 0, c.areaWidth, c.areaHeight, 1, 4.0f / 3.0f);
            presentPicture(display(), picture, mode, c.width, c.height, target.name());
            target.read();
            EXPECT_EQ(countWrongPixels(target, {}, 0), 0) << "mode " << mode;
            EXPECT_EQ(glErrors(), 0u) << "mode " << mode;
        }
    }
}

// Mode 0 samples nearest and mode 2 is sharp bilinear, as the comment below says.
TEST_F(DisplayProgramTest, ExactDoubleScaleRepeatsEveryTexelAsATwoByTwoBlock) {
    struct Case {
        int areaWidth, areaHeight, mode;
    };
    // Sharp bilinear at a whole scale samples texel centres only, as nearest does.
    const Case cases[] = {{320, 240, 0}, {640, 480, 0}, {320, 240, 2}, {640, 480, 2}};
    const std::vector<std::uint32_t> texels = noise(1024 * 512, 7);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.areaWidth << "x" << c.areaHeight << " mode " << c.mode);
        uploadSoftwarePicture(display(), texels);
        // A target exactly twice the area, so pixel (5, 3) from the top must show texel (2, 1).
        Target target(c.areaWidth * 2, c.areaHeight * 2);
        presentPicture(display(), softwarePicture(display(), c.areaWidth, c.areaHeight, c.mode), c.mode,
                       target.width(), target.height(), target.name());
        target.read();
        EXPECT_EQ(countWrongPixels(target, [&](int x, int y) { return texels[std::size_t(y / 2) * 1024 + x / 2]; }), 0);
    }
}

// Mode 1 is plain bilinear and mode 2 sharp bilinear; they must agree exactly when the prescale is
// 1 and differ otherwise.
TEST_F(DisplayProgramTest, SharpBilinearAtPrescaleOneSamplesLikeBilinear) {
    struct Case {
        int scale;  // renderer texels a console pixel
        int width, height;
        bool prescaleOne;
    };
    // At 2 texels a pixel the area is 480 high, equal to or above the 480 and 450 viewports; at 1
    // it is 240, above 225 but below 600.
    const Case cases[] = {
        {2, 640, 480, true},   // scaled height equals the viewport's
        {2, 600, 450, true},   // scaled picture taller than the viewport
        {1, 300, 225, true},
        {1, 800, 600, false},  // prescale 3: the modes differ
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "scale " << c.scale << " into " << c.width << "x" << c.height);
        const int textureWidth = 1024 * c.scale;
        const int textureHeight = 512 * c.scale;
        const Texture texture(textureWidth, textureHeight,
                              noise(static_cast<std::size_t>(textureWidth) * textureHeight, 11));
        const PresentedPicture picture = rendererPicture(texture.name(), 64, 32, 320, 240, c.scale, 4.0f / 3.0f);
        const zt::Viewport view = zt::letterboxViewport(c.width, c.height, picture.aspect);
        // Checks the table's prescale assumption before comparing the pictures, so a wrong row
        // fails here and not as a picture mismatch.
        ASSERT_EQ(zt::prescaleFor(view.height, static_cast<int>(picture.areaHeight)) == 1.0f, c.prescaleOne);

        Target bilinear(c.width, c.height);
        presentPicture(display(), picture, 1, c.width, c.height, bilinear.name());
        bilinear.read();
        Target sharp(c.width, c.height);
        presentPicture(display(), picture, 2, c.width, c.height, sharp.name());
        sharp.read();
        if (c.prescaleOne) {
            // Bit-for-bit equality of the whole framebuffer.
            EXPECT_TRUE(sharp.pixels() == bilinear.pixels());
        } else {
            EXPECT_FALSE(sharp.pixels() == bilinear.pixels());
        }
    }
}

TEST_F(DisplayProgramTest, SharpBilinearKeepsTexelsWholeAwayFromTheirEdges) {
    // 320 x 240 texels into 800 x 600: 2.5 pixels a texel, prescale 3. A pixel whose centre is
    // more than 1/6 texel from every texel edge shows its texel unblended.
    const std::vector<std::uint32_t> texels = noise(1024 * 512, 5);
    const Texture texture(1024, 512, texels);
    Target target(800, 600);
    presentPicture(display(), rendererPicture(texture.name(), 0, 0, 320, 240, 1, 4.0f / 3.0f), 2, 800, 600,
                   target.name());
    target.read();
    // 320 texels over 800 pixels is 0.4 texel a pixel, so t is the pixel centre in texels and
    // `inside` its fraction; pixel 1 (t = 0.6, 0.4 from the nearer edge) is checked, pixel 2 (t =
    // 1.0, on an edge) is skipped, and the 0.01 allows for rounding.
    auto awayFromEdges = [](int pixel) {
        const double t = (pixel + 0.5) * 0.4;
        const double inside = t - static_cast<int>(t);
        return std::min(inside, 1 - inside) > 1.0 / 6 + 0.01;
    };
    int whole = 0;
    int wrong = 0;
    for (int y = 0; y < 600; ++y) {
        for (int x = 0; x < 800; ++x) {
            if (!awayFromEdges(x) || !awayFromEdges(y)) continue;
            ++whole;
            // y * 2 / 5 is floor(y * 0.4) in integers, the texel under the pixel's centre.
            const std::uint32_t want = texels[static_cast<std::size_t>(y * 2 / 5) * 1024 + x * 2 / 5];
            if (target.fromTop(x, y) != want && wrong++ == 0) ADD_FAILURE() << "pixel " << x << "," << y;
        }
    }
    EXPECT_EQ(wrong, 0);
    // Requires that a good share of pixels were actually checked, so the test cannot pass by
    // skipping nearly all of them.
    EXPECT_GT(whole, 800 * 600 / 3);
}

// The area is dark and everything round it bright, so a bright pixel inside the letterbox means a
// texel outside the area was sampled, in any mode and when scaling up or down.
TEST_F(DisplayProgramTest, TexelsOutsideTheDisplayedAreaNeverShow) {
    struct Case {
        int scale;
        int width, height;  // framebuffer
        bool software;
    };
    const Case cases[] = {
        {1, 1000, 750, false},  // upscaled by 3.125
        {2, 1000, 750, false},
        {1, 200, 150, false},  // downscaled
        {1, 1000, 750, true},  // the software picture starts at the texture's corner
        {1, 200, 150, true},
    };
    const std::uint32_t dark = rgba(10, 20, 30);
    const std::uint32_t bright = rgba(255, 255, 255);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "scale " << c.scale << " into " << c.width << "x" << c.height
                                        << (c.software ? " software" : " renderer"));
        // The area (x, y, 320, 240), bright all round it.
        const int x = c.software ? 0 : 100;
        const int y = c.software ? 0 : 50;
        const int textureWidth = 1024 * c.scale;
        const int textureHeight = 512 * c.scale;
        std::vector<std::uint32_t> texels(static_cast<std::size_t>(textureWidth) * textureHeight, bright);
        // Coordinates scale with the texture, e.g. at scale 2 the area starting at column 100
        // covers columns 200 to 839.
        for (int row = y * c.scale; row < (y + 240) * c.scale; ++row) {
            for (int column = x * c.scale; column < (x + 320) * c.scale; ++column) {
                texels[static_cast<std::size_t>(row) * textureWidth + column] = dark;
            }
        }
        const Texture texture(textureWidth, textureHeight, texels);
        // The software picture is uploaded from the same texels, dark at the corner and bright
        // beyond.
        if (c.software) uploadSoftwarePicture(display(), texels);
        for (int mode = 0; mode < 3; ++mode) {
            SCOPED_TRACE(testing::Message() << "mode " << mode);
            const PresentedPicture picture =
                c.software ? softwarePicture(display(), 320, 240, mode)
                           : rendererPicture(texture.name(), x, y, 320, 240, c.scale, 4.0f / 3.0f);
            Target target(c.width, c.height);
            presentPicture(display(), picture, mode, c.width, c.height, target.name());
            target.read();
            // The whole letterbox must be dark and the rest black.
            EXPECT_EQ(countWrongPixels(target, zt::letterboxViewport(c.width, c.height, picture.aspect), dark), 0);
        }
    }
}

// The bytes of VRAM in memory order, as the 24-bit display reads them.
std::uint32_t vramByte(const psx::Gpu& gpu, std::size_t offset) {
    // Offsets past the end of VRAM read as 0.
    if (offset >= gpu.vram.size() * 2) return 0;
    const std::uint16_t word = gpu.vram[offset / 2];  // little-endian
    return (offset & 1) ? word >> 8 : word & 0xFFu;
}

// Disabled display gives black; rows wrap modulo 512; in 24-bit mode displayX counts 16-bit words,
// hence 2 bytes each, pixels take 3 bytes, and a row runs on into the next row's bytes; in 15-bit
// mode columns wrap modulo 1024 and each 5-bit channel is shifted up by 3, so 31 becomes 248.
std::uint32_t expectedDisplayPixel(const psx::Gpu& gpu, int column, int row) {
    if (!gpu.displayEnabled) return kBlack;
    const std::uint32_t vramRow = (gpu.displayY + row) & 511;
    if (gpu.display24Bit) {
        const std::size_t at = std::size_t{vramRow} * 2048 + 2 * gpu.displayX + 3 * std::size_t(column);
        return rgba(vramByte(gpu, at), vramByte(gpu, at + 1), vramByte(gpu, at + 2));
    }
    const std::uint16_t v = gpu.vram[vramRow * 1024 + ((gpu.displayX + column) & 1023)];
    return rgba((v & 31) << 3, (v >> 5 & 31) << 3, (v >> 10 & 31) << 3);
}

TEST_F(DisplayProgramTest, SoftwarePictureShowsTheVramColours) {
    struct Case {
        const char* name;
        std::uint32_t x, y, width, height;
        bool bits24, enabled;
    };
    // Traced: 900 + 320 passes column 1023 and 400 + 240 passes row 511; in 24-bit mode, row 300 +
    // 211 wraps to 511, whose bytes start at 511 * 2048 + 1600 = 1048128, and its 320 pixels need
    // 960 bytes, past 1048576 = 2 * 1024 * 512.
    const Case cases[] = {
        {"15-bit wrapping round VRAM", 900, 400, 320, 240, false, true},
        {"24-bit running past the end of VRAM", 800, 300, 320, 240, true, true},
        {"disabled", 0, 0, 320, 240, false, false},
    };
    psx::Gpu gpu;
    const std::vector<std::uint32_t> words = noise(gpu.vram.size(), 3);
    // VRAM gets 16 varied bits a word, so every colour channel and the top bit vary.
    for (std::size_t i = 0; i < words.size(); ++i) gpu.vram[i] = static_cast<std::uint16_t>(words[i] >> 4);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gpu.displayX = c.x;
        gpu.displayY = c.y;
        gpu.displayWidth = c.width;
        gpu.displayHeight = c.height;
        gpu.display24Bit = c.bits24;
        gpu.displayEnabled = c.enabled;
        // The picture is converted from the GPU state, uploaded, and shown at its own size in mode
        // 0, so each pixel shows one converted texel.
        std::vector<std::uint32_t> buffer = zt::makeSoftwarePicture();
        zt::convertSoftwarePicture(gpu, buffer);
        uploadSoftwarePicture(display(), buffer);
        Target target(static_cast<int>(c.width), static_cast<int>(c.height));
        presentPicture(display(), softwarePicture(display(), c.width, c.height, 0), 0, target.width(),
                       target.height(), target.name());
        target.read();
        EXPECT_EQ(countWrongPixels(target, [&](int x, int y) { return expectedDisplayPixel(gpu, x, y); }), 0);
    }
}

}  // namespace
