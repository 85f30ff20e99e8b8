// psx::Gpu: the emulated graphics processor. GP0/GP1 ports, GPUREAD and GPUSTAT, VRAM,
// the per-frame draw list for a host renderer, and the software rasteriser.
#pragma once
#include <cstddef>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "console/gte/gte_types.h"
#include "console/types.h"

namespace psx {

constexpr u32 kVramWidth = 1024;
constexpr u32 kVramHeight = 512;

// A rectangle that may be shown on screen (display start or drawing area).
struct DisplayArea {
    i32 x = 0;
    i32 y = 0;
    i32 width = 0;
    i32 height = 0;
    bool operator==(const DisplayArea&) const = default;
};

// One decoded vertex of a primitive.
struct GpuVertex {
    i32 x = 0;  // VRAM position, drawing offset applied
    i32 y = 0;
    i32 r = 0;
    i32 g = 0;
    i32 b = 0;
    i32 u = 0;
    i32 v = 0;
    float preciseX = 1e30f;  // >= 1e29: no precise position known
    float preciseY = 1e30f;
    float depth = 0.0f;
};

// An image transfer under way through GP0 and GPUREAD.
enum class GpuTransfer : u32 {
    kNone = 0,
    kToVram = 1,    // from the CPU
    kFromVram = 2,  // to the CPU
};

enum class GpuCmdKind : u8 {
    kTriangle = 0,
    kFill = 1,
    kUpload = 2,
    kLabel = 3,
    kDisplayStart = 4,
};

// One draw record of the per-frame list (124 bytes, layout fixed for the renderers).
struct GpuCmd {
    struct Rect {
        i16 x;
        i16 y;
        u16 width;
        u16 height;
    };

    GpuCmdKind kind;
    float x[3];
    float y[3];
    float u[3];
    float v[3];
    float w[3];
    u8 color[3][3];
    u8 textured;
    u8 rawTexture;
    u8 semiTransparent;
    u8 blendMode;
    u8 texDepth;
    u8 texPageX;
    u8 texPageY;
    u8 texWindow[4];
    u16 clutX;
    u16 clutY;
    u8 opacity;
    u8 propTexture;
    u8 claimed;
    i16 claimOffset[2];
    i32 claimId;
    i16 drawArea[4];
    Rect rect;
    u32 rectColor;
    u32 index;

    // The blank record every builder starts from.
    static GpuCmd blank(GpuCmdKind kind);
};

static_assert(sizeof(GpuCmd) == 124, "GpuCmd is shared with the renderers at 124 bytes");
static_assert(offsetof(GpuCmd, x) == 4 && offsetof(GpuCmd, w) == 52);
static_assert(offsetof(GpuCmd, color) == 64 && offsetof(GpuCmd, texWindow) == 80);
static_assert(offsetof(GpuCmd, clutX) == 84 && offsetof(GpuCmd, opacity) == 88);
static_assert(offsetof(GpuCmd, claimOffset) == 92 && offsetof(GpuCmd, claimId) == 96);
static_assert(offsetof(GpuCmd, drawArea) == 100 && offsetof(GpuCmd, rect) == 108);
static_assert(offsetof(GpuCmd, rectColor) == 116 && offsetof(GpuCmd, index) == 120);

// A name-tag label waiting for flushLabels.
struct GpuLabel {
    std::string text;
    float x = 0.0f;  // relative to the origin
    float y = 0.0f;
    u32 color = 0xFFFFFF;  // red in bits 0-7, green 8-15, blue 16-23
    i32 originX = 0;       // drawing offset when pushed
    i32 originY = 0;
};

// Screen key of a position at 1/8 pixel, as used by remoteVertexKeys.
u64 screenKey(float x, float y);

class Gpu {
public:
    Gpu();

    // Ports.
    void writeGp0(u32 word);
    void writeGp1(u32 word);
    u32 readData();
    u32 readStatus() const;

    // Command processor.
    void executeCommand();
    void setDrawMode(u32 word);
    void noteDisplayArea(i32 x, i32 y, i32 width, i32 height);
    void fillRect(u32 colorWord, u32 positionWord, u32 sizeWord);
    void copyVramToVram(u32 sourceWord, u32 destinationWord, u32 sizeWord);

    // Primitives: draw list first, then VRAM.
    void drawTriangle(const GpuVertex& a, const GpuVertex& b, const GpuVertex& c, bool textured, bool shaded,
                      bool semiTransparent, bool raw, u32 clutX, u32 clutY);
    void drawLineSegment(const GpuVertex& p, const GpuVertex& q, bool shaded, bool semiTransparent);
    void drawRectangle(i32 x, i32 y, i32 width, i32 height, i32 r, i32 g, i32 b, bool textured,
                       bool semiTransparent, bool raw, i32 u, i32 v, u32 clutX, u32 clutY);

    // Draw-list builders.
    void emitTriangle(const GpuVertex& a, const GpuVertex& b, const GpuVertex& c, bool textured,
                      bool semiTransparent, bool raw, u32 clutX, u32 clutY);
    void emitRectangle(i32 x, i32 y, i32 width, i32 height, i32 r, i32 g, i32 b, bool textured,
                       bool semiTransparent, bool raw, i32 u, i32 v, u32 clutX, u32 clutY);
    void emitVramUpload(i32 x, i32 y, i32 width, i32 height);
    void flushLabels();

    // Software rasteriser.
    void plotPixel(i32 x, i32 y, i32 r, i32 g, i32 b, bool semiTransparent, bool maskBit);
    // The texel at (u, v) of the current page; transparent when all 16 bits are clear.
    u16 fetchTexel(i32 u, i32 v, u32 clutX, u32 clutY, bool& transparent) const;

    u16 pixel(u32 x, u32 y) const { return vram[(y & 0x1FF) * kVramWidth + (x & 0x3FF)]; }

    // ---- fields ----
    std::vector<u16> vram;  // 1024 x 512, row-major
    bool hostRenderer = false;
    PreciseVertexMap* preciseVertices = nullptr;
    bool softwareRaster = true;
    std::vector<GpuCmd> drawList;
    std::vector<u16> uploadPixels;
    std::vector<GpuLabel> labels;
    std::vector<std::string> labelTexts;
    std::vector<u16> propPixels;
    u32 propPixelsVersion = 0;
    u8 labelOpacity = 255;
    std::unordered_set<u64> remoteVertexKeys;
    bool displayEnabled = false;
    u32 displayX = 0;
    u32 displayY = 0;
    u32 displayWidth = 320;
    u32 displayHeight = 240;
    bool display24Bit = false;
    bool interlaced = false;
    bool pal = false;
    u32 commandCount = 0;
    u32 primitiveCount = 0;
    u32 ignoredCount = 0;
    u64 vblankCount = 0;
    u64 displayStartChanges = 0;
    std::vector<u32> fifo;
    u32 wordsNeeded = 0;
    bool inPolyline = false;
    GpuTransfer transferMode = GpuTransfer::kNone;
    u32 transferX = 0;
    u32 transferY = 0;
    u32 transferWidth = 0;
    u32 transferHeight = 0;
    u32 transferPos = 0;
    u32 lastReadWord = 0;
    u32 texPageX = 0;
    u32 texPageY = 0;
    u32 blendMode = 0;
    u32 texDepth = 0;
    bool dither = false;
    bool drawToDisplay = false;
    bool textureDisable = false;
    bool flipX = false;
    bool flipY = false;
    u32 texWindowMaskX = 0;
    u32 texWindowMaskY = 0;
    u32 texWindowOffsetX = 0;
    u32 texWindowOffsetY = 0;
    i32 drawLeft = 0;
    i32 drawTop = 0;
    i32 drawRight = 1023;
    i32 drawBottom = 511;
    i32 drawOffsetX = 0;
    i32 drawOffsetY = 0;
    std::vector<std::pair<i32, i32>> frameOffsets;
    bool maskSet = false;
    bool maskCheck = false;
    u32 dmaDirection = 0;
    u32 oddLine = 0;
    u32 infoLatch = 0;
    std::vector<DisplayArea> displayAreas;

private:
    void takeTransferWord(u32 word);
    void takePolylineWord(u32 word);
    void drawPolygon();
    void drawLine();
    void drawRectangleCommand();
    void resetFifo();
    GpuVertex decodeVertex(u32 vertexWord, u32 colorWord, bool precise) const;

    void emitLineSegment(const GpuVertex& p, const GpuVertex& q, bool shaded, bool semiTransparent);
    void noteFrameOffset();

    void rasterTriangle(const GpuVertex& a, const GpuVertex& b, const GpuVertex& c, bool textured, bool shaded,
                        bool semiTransparent, bool raw, u32 clutX, u32 clutY);
    void rasterLineSegment(const GpuVertex& p, const GpuVertex& q, bool shaded, bool semiTransparent);
    void rasterRectangle(i32 x, i32 y, i32 width, i32 height, i32 r, i32 g, i32 b, bool textured,
                         bool semiTransparent, bool raw, i32 u, i32 v, u32 clutX, u32 clutY);

    // A polyline longer than this many words draws what it has and keeps its last vertex.
    static constexpr std::size_t kPolylineFlushWords = 1024;
    bool polylineFlushed = false;  // segments already drawn: the end marker needs no minimum
    std::vector<u16> copyBuffer;   // scratch of copyVramToVram
};

// Pictures of VRAM as PNG files. Both return false with a message in `error` on failure.
// The whole 1024 x 512 VRAM, 15-bit pixels widened to 8 bits per component.
bool writeVramPicture(const Gpu& gpu, const std::string& path, std::string& error);
// The displayed area (displayX/Y, displayWidth x displayHeight), in 15- or 24-bit mode.
bool writeDisplayPicture(const Gpu& gpu, const std::string& path, std::string& error);
// RGB8 pixels of the displayed area, row after row (what writeDisplayPicture encodes).
std::vector<u8> displayPixels(const Gpu& gpu);

}  // namespace psx
