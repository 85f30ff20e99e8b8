// The level drawn from its own data file: mesh, lookup tables, camera search, triangle claim
// and the native-world draws.
#pragma once
#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "console/types.h"
#include "contracts/world_camera.h"
#include "render/level_file.h"
#include "render/native_world_drawing.h"
#include "render/vertex_key_set.h"

// Vertex of the level mesh (attributes 0-3 in field order; blend is not an attribute).
struct WorldVertex {
    float position[3];  // level position / 400
    float colour[3];    // colour bytes / 128
    float uv[2];        // adjusted texture corner; 0, 0 untextured
    i32 texture[4];     // page index (-1 none), depth mode, CLUT x / 16, CLUT y
    i32 blend;
};
static_assert(sizeof(WorldVertex) == 52, "WorldVertex is 52 bytes");

u64 triangleKey(u64 a, u64 b, u64 c);

struct PageIndex {
    std::unordered_map<u32, i32> map;        // page id -> index, first page wins
    std::vector<const TexturePage*> pages;  // in index order
};
PageIndex buildPageIndex(const LevelFile& file);

void emitWorldVertex(const WorldSection& section, const std::unordered_map<u32, i32>& pageMap, u32 vertexIndex,
                     const TextureRect* rect, int corner, std::vector<WorldVertex>& out);
// Appends the section's polygons as vertex triples; optionally the section vertex index and the
// polygon ordinal of each emitted vertex. Returns the number of polygons.
std::size_t emitSectionTriangles(const WorldSection& section, const std::unordered_map<u32, i32>& pageMap,
                                 u32 frame, std::vector<WorldVertex>& out, std::vector<u32>* vertexIndices,
                                 std::vector<u32>* ordinals);

// Compiles one stage; 0 after printing "native world shader: %s" with the log.
unsigned compileWorldShader(unsigned type, const std::string& source);

struct WorldShaderSources {
    static const char* const vertex;
    static const char* const geometry;
    static const char* const fragment;
};

class NativeWorld final : public NativeWorldDrawing {
public:
    NativeWorld() { readSwitches(); }
    ~NativeWorld() override;
    NativeWorld(const NativeWorld&) = delete;
    NativeWorld& operator=(const NativeWorld&) = delete;

    bool build(std::span<const u8> levelFile, i32 levelId);
    void release();
    bool isReady() const override { return program != 0 && triangleCount != 0; }
    bool createProgram();

    // Fraction of the vertices located; offset and one key per vertex (all bits set when not found).
    float locateCamera(std::span<const std::array<i32, 3>> inputs, const float (&gameCamera)[3], float (&offset)[3],
                       std::vector<u64>& keys);
    bool searchOffset(std::span<const std::array<i32, 3>> run, const Offset3& centre, i64 radius,
                      Offset3& out) const {
        return searchRunOffset(vertexKeys, run, centre, radius, out);
    }

    i32 lookupTriangle(const u64 (&keys)[3], bool semiTransparent, u32 picture, u32 passToken);
    void commitFrame(u32 picture, bool commit, const float (&camera)[3], float farDistance);
    void drawExtraTriangles(const WorldCamera& camera, float squeeze) override;
    void drawClaimedPolygons(const WorldCamera& camera, const std::vector<i32>& ids, float squeeze) override;
    void bindDrawState(const WorldCamera& camera, float squeeze, unsigned indexBuffer);

    // ---- fields ----
    i32 level = -1;
    unsigned program = 0;
    unsigned vertexArray = 0;
    unsigned vertexBuffer = 0;
    unsigned extraIndexBuffer = 0;
    unsigned claimedIndexBuffer = 0;
    unsigned pageTexture = 0;
    i32 uRot = -1, uCam = -1, uH = -1, uOfs = -1, uPages = -1, uWorld = -1, uWiden = -1, uMinZ = -1, uMaxZ = -1,
        uCull = -1;
    u64 triangleCount = 0;
    VertexKeySet vertexKeys;
    std::unordered_multimap<u64, i32> triangleKeys;
    std::vector<u32> scratchIndices;
    u32 extraIndexCount = 0;
    std::vector<u32> passTokens;
    std::vector<u32> firstTriangles;
    std::vector<u32> lastDrawn;
    std::vector<u8> triangleCounts;
    std::vector<u8> seeThrough;
    std::vector<u32> sections;
    u32 sectionCount = 0;
    std::vector<std::array<float, 6>> sectionBoxes;
    float farLimit = 1e9f;
    u64 lookups = 0, lookupsWithoutCandidate = 0, lookupsWithSeveral = 0, semiTransparentLookups = 0;
    Offset3 lastOffset{0, 0, 0};
    bool lastOffsetValid = false;
    // Switches, read when the world is made: ZT2_NWLOG, ZT2_NWPART, ZT2_NWMINZ.
    bool logging = false;
    i32 partOnly = 0;
    float minDepth = 24.0f;

private:
    void readSwitches();
};
