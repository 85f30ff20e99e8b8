// GlRenderer: draws the GPU's draw list with OpenGL at several times the console's
// resolution into an offscreen picture of the whole VRAM.
#pragma once
#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "console/gpu/gpu.h"
#include "console/types.h"
#include "contracts/world_camera.h"
#include "render/native_world_drawing.h"

// Vertex of the polygon program: 80 bytes, attribute locations 0-6 in field order.
struct GlVertex {
    float pos[2];     // VRAM pixels
    float uv[2];      // texels of the page
    float col[3];     // vertex colour, byte / 255
    i32 a[4];         // page x, page y, colour depth, flags
    i32 b[4];         // table x, table y, window masks, window offsets
    float bounds[4];  // smallest u, v and largest u, v of the triangle
    float w;          // depth weight
};
static_assert(sizeof(GlVertex) == 80, "GlVertex is 80 bytes");
static_assert(offsetof(GlVertex, uv) == 8 && offsetof(GlVertex, col) == 16 && offsetof(GlVertex, a) == 28);
static_assert(offsetof(GlVertex, b) == 44 && offsetof(GlVertex, bounds) == 60 && offsetof(GlVertex, w) == 76);

enum BlendKey : i32 {
    kBackdrop = -4,
    kUnset = -2,
    kOpaque = -1,
    kOpacity = 5,  // 0..3: the console's semi-transparency modes
};

enum PolygonPass : i32 {
    kAllTexels = 0,
    kOpaqueTexelsOnly = 4,
    kSemiTexelsOnly = 8,
};

// Flag bits of GlVertex::a[3].
constexpr i32 kFlagTextured = 1;
constexpr i32 kFlagRaw = 2;
constexpr i32 kFlagPropTexture = 32;

// 5x7 dot-matrix glyphs: seven rows, bits 4..0 = columns left to right.
struct LabelGlyph {
    char character;
    u8 rows[7];
};
extern const std::array<LabelGlyph, 46> labelFont;
// The glyph a text byte draws with (lower case as capitals, unknown bytes as '?').
const LabelGlyph& labelGlyph(unsigned char byte);

// GLSL sources of the programs; init builds them (tests may break one on purpose).
struct GlShaderSources {
    std::string polygonVertex;
    std::string polygonFragment;
    std::string quadVertex;  // shared attribute-less stage of the upload and mix programs
    std::string uploadFragment;
    std::string mixFragment;  // gap test of the in-between picture
    GlShaderSources();
};

// Compiles and links one program; 0 after printing "shader error: %s" with the log.
unsigned buildProgram(const std::string& vertexSource, const std::string& fragmentSource);

class GlRenderer {
public:
    GlRenderer();
    ~GlRenderer() = default;
    GlRenderer(const GlRenderer&) = delete;
    GlRenderer& operator=(const GlRenderer&) = delete;

    // Creates the GL objects for the scale (clamped to 1..8). Needs a current 3.3 core context.
    bool init(int requestedScale);
    // Draws the GPU's draw list into the picture, then empties the list and its side lists.
    void renderFrame(psx::Gpu& gpu);
    // The display area of the picture at picture resolution, top line first, RGBA bytes, alpha 255.
    // Parts reaching past the picture's edge are opaque black.
    void readPixels(const psx::Gpu& gpu, std::vector<u32>& out, int& width, int& height, bool inBetween);
    // Draws the moved records into the in-between picture over the display area (VRAM pixels);
    // pixels the moved primitives leave open come from the real picture. False when the
    // in-between framebuffer cannot be made (then no in-between picture is ever drawn).
    bool renderInBetween(const std::vector<psx::GpuCmd>& items, const std::vector<std::string>& texts, int width,
                         int height, int x, int y);

    // Internal operations (public for the tests and the in-between picture).
    void drawList(const std::vector<psx::GpuCmd>& records, const std::vector<std::string>& texts,
                  const std::vector<u16>* uploadPixels);
    void flushBatch();
    void flushWorldPolygons();
    void drawUpload(const psx::GpuCmd& record, const u16* pixels);
    void addPolygon(const psx::GpuCmd& record, PolygonPass pass);
    void addRect(float left, float top, float right, float bottom, u32 color);
    void squeezeWidescreen(psx::GpuCmd& record) const;
    void drawLabel(const psx::GpuCmd& record, const std::string& text);

    // ---- fields ----
    i32 scale = 2;
    i32 displayWidth = 320;
    unsigned propTexture = 0;
    i32 propTextureVersion = 0;
    int propTexLocation = -1;
    unsigned framebuffer = 0;
    unsigned pictureTexture = 0;
    unsigned vramTexture = 0;
    unsigned uploadTexture = 0;
    unsigned polygonProgram = 0;
    unsigned uploadProgram = 0;
    unsigned vertexArray = 0;
    unsigned vertexBuffer = 0;
    unsigned emptyVertexArray = 0;
    unsigned inBetweenFramebuffer = 0;
    unsigned inBetweenTexture = 0;
    unsigned copyFramebuffer = 0;
    unsigned copyTexture = 0;
    unsigned mixProgram = 0;
    std::vector<GlVertex> batch;
    i32 blendKey = kOpaque;
    i16 clipRect[4] = {0, 0, 1023, 511};
    int rectLocation = -1;
    int texLocation = -1;
    int vramLocation = -1;
    int texFilterLocation = -1;
    i32 textureFilter = 0;
    bool marking = false;
    unsigned inBetweenDepthStencil = 0;
    bool perspective = false;
    float widescreenFactor = 1.0f;
    NativeWorldDrawing* nativeWorld = nullptr;
    WorldCamera realCamera;
    WorldCamera inBetweenCamera;
    const WorldCamera* cameraInUse = nullptr;
    bool worldActive = false;
    std::vector<i32> worldQueue;
    i16 worldQueueClip[4] = {0, 0, 0, 0};
    i16 worldQueueOffset[2] = {0, 0};
    unsigned depthBuffer = 0;
    float displayOriginX = 0.0f;
    float displayWidthF = 320.0f;

    GlShaderSources sources;
    unsigned filterProgram = 0;  // the polygon program built for four-texel filtering
    int filterLocations[3] = {-1, -1, -1};  // its "vram", "propTex", "texFilter"
    int regionLocation = -1;
    bool depthBufferFailed = false;  // the depth buffer left the framebuffer incomplete
    bool inBetweenFailed = false;    // the in-between framebuffer is incomplete
    int mixLocations[3] = {-1, -1, -1};  // the mix program's "mid", "real", "region"
    int mixRectLocation = -1;
    bool drawing = true;             // false: walk and batch without issuing draws (timing)
    u64 batchesDrawn = 0;            // batches flushed since construction

private:
    bool extraTrianglesDone = false;
    std::vector<u32> uploadScratch;
    void setScissor(const i16* rect) const;
    bool setBatchState(i32 key, const i16* rect);
    void drawRecord(const std::vector<psx::GpuCmd>& records, std::size_t at);
    void drawExtraTriangles(const psx::GpuCmd& claimed);
    void attachDepthBuffer();
    bool makeInBetweenTargets();
};
