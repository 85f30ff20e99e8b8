// Native models: an animated model of a level data file, in the pose of its first frame, as
// triangles in game units with a 256 x 256 texture atlas.
#pragma once
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "render/level_file.h"

struct AnimationFrame {
    i32 originX = 0, originY = 0, originZ = 0;
    u32 vertexCount = 0;  // n
    u32 rawCount = 0;     // r
    u32 modelEntryId = 0;
    std::vector<u8> bytes;
    u32 dataOffset = 0;  // h
};

struct AnimationEntry {
    u32 id = 0;
    std::vector<AnimationFrame> frames;
    bool ok = false;
};

struct PolygonCommand {
    bool reference = false;
    i32 colourA = 0, colourB = 0;
    i32 texture = 0, colour = 0, key = 0;
    bool animated = false, reuse = false;
    i32 kind = 0, winding = 0;
};

struct ModelPolygon {
    i64 vertex[3] = {};  // vertex numbers; with descriptors they start at -B
    i32 colour[3] = {};
    i32 texture = 0;
    i32 kind = 0;
    i32 winding = 0;
    u8 animated = 0;
};

struct VertexDescriptor {
    u32 q[6] = {};  // bases of c1, c2, c3, then bit widths of their deltas
    explicit VertexDescriptor(u32 b = 0)
        : q{b >> 25, (b >> 9) & 0xFF, (b >> 17) & 0xFF, (b >> 6) & 7, b & 7, (b >> 3) & 7} {}
};

struct ModelEntry {
    u32 id = 0;
    i32 scaleX = 0, scaleY = 0, scaleZ = 0;
    i32 vertexBase = 0, vertexEnd = 0;  // B, E
    std::vector<u32> pageIds;
    std::vector<PolygonCommand> commands;
    std::vector<ModelPolygon> polygons;
    std::vector<u32> colours;
    std::vector<TextureRect> textures;
    std::vector<u32> animated;
    std::vector<VertexDescriptor> descriptors;
    bool hasDescriptors = false;
    bool ok = false;

    // The texture rectangle's index, or none for untextured and skipped polygons.
    std::optional<u32> resolveTexture(u32 texture, bool isAnimated, u32 frame) const;
};

struct ModelTriangle {
    float position[3][3] = {};
    float uv[3][2] = {};
    u8 colour[3][3] = {};
    u8 textured = 0;
};

struct AtlasRect {
    i32 pageSlot = 0, depthMode = 0, clutX = 0, clutY = 0;
    i32 minU = 0, minV = 0, maxU = 0, maxV = 0;
    i32 atlasX = 0, atlasY = 0;
};

struct NativeModel {
    std::string name;
    std::string modelName;
    std::vector<ModelTriangle> triangles;
    float boundsMin[3] = {}, boundsMax[3] = {};
    std::vector<u16> atlas;  // 256 x 256, row-major
    bool closed = false;
    bool ok = false;
    std::string error;
};

using ModelVertex = std::array<i32, 3>;  // c1, c2, c3

// Never raises: failures come back in ok and error.
NativeModel buildNativeModel(std::span<const u8> levelFileBytes, const std::string& name);
AnimationEntry parseAnimationEntry(const LevelEntry& entry);
ModelEntry parseModelEntry(const LevelEntry& entry);
bool decodeFrameVertices(const AnimationFrame& frame, const ModelEntry& model, std::vector<ModelVertex>& out);
u16 fetchPageTexel(const TexturePage& page, i32 depthMode, i32 clutX, i32 clutY, i32 u, i32 v);
// Packs the rectangles onto 256 x 256 shelves; the error text, empty when they fit.
std::string packAtlas(std::vector<AtlasRect>& rects);
