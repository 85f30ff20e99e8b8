// Level data files: chunks of 64 KiB pages holding texture pages and entries of items, and the
// world sections and texture infos inside them. Little-endian throughout.
#pragma once
#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "console/types.h"

using LevelPage = std::vector<u8>;  // 65536 bytes

// Little-endian fields of level data.
inline u32 levelWord(const u8* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<u32>(p[3]) << 24; }
inline u16 levelHalf(const u8* p) { return static_cast<u16>(p[0] | p[1] << 8); }

struct LevelEntry {
    u32 id = 0;
    u32 type = 0;
    std::vector<std::span<const u8>> items;  // views into the entry's page, kept by the LevelFile
};

struct TexturePage {
    u32 id = 0;
    LevelPage bytes;
};

// Move-only: entry items point into the decoded entry pages it keeps.
struct LevelFile {
    std::vector<LevelEntry> entries;
    std::vector<TexturePage> texturePages;
    u32 pageCount = 0;
    std::vector<std::unique_ptr<LevelPage>> entryPages;

    LevelFile() = default;
    LevelFile(LevelFile&&) = default;
    LevelFile& operator=(LevelFile&&) = default;
    LevelFile(const LevelFile&) = delete;
    LevelFile& operator=(const LevelFile&) = delete;
};

struct DecodedPage {
    LevelPage page;
    std::size_t consumed = 0;
};

// Raises std::runtime_error("KPX: " + text).
[[noreturn]] void throwLevelFileError(const std::string& text);
LevelFile decodeLevelFile(std::span<const u8> file);
std::vector<LevelPage> readPages(std::span<const u8> file);
// `data` runs from the chunk's start to the end of the file.
DecodedPage decompressPage(std::span<const u8> data);
// Keeps the page in the file and appends its entries.
void parseEntryPage(LevelPage page, LevelFile& file);
std::string entryName(u32 id);

// The 12-byte texture info.
struct TextureRect {
    u8 u[4] = {};
    u8 v[4] = {};
    i32 clutX = 0;  // CLUT x / 16
    i32 clutY = 0;
    i32 pageX = 0;  // units of 64 halfwords
    i32 blend = 0;
    i32 depthMode = 0;
    i32 pageSlot = 0;
    float adjustedU[4] = {};  // texels of the page, far edges moved out by one
    float adjustedV[4] = {};

    TextureRect() = default;
    explicit TextureRect(const u8* bytes);
};

TextureRect decodeTextureInfo(const u8* bytes);

struct SectionVertex {
    i32 x = 0, y = 0, z = 0;  // vertex units (16 level units)
    u32 colour = 0;
};

struct SectionTriangle {
    u32 vertex[3] = {};
    u32 texture = 0;
    bool animated = false;
};

struct SectionQuad {
    u32 vertex[4] = {};
    u32 texture = 0;
    bool animated = false;
};

// What a polygon's texture index comes to.
struct TextureChoice {
    enum Kind { kSkip, kUntextured, kRect } kind = kSkip;
    u32 rect = 0;
};

struct WorldSection {
    bool ok = false;
    u32 id = 0;
    i32 originX = 0, originY = 0, originZ = 0;
    bool originFlag = false;
    std::vector<u32> pageRefs;
    std::vector<SectionVertex> vertices;
    std::vector<SectionTriangle> triangles;
    std::vector<SectionQuad> quads;
    std::vector<TextureRect> textures;
    std::vector<u32> colours;
    std::vector<u32> animated;

    TextureChoice resolveTexture(u32 texture, bool isAnimated, u32 frame) const;
};

// The lookup of a polygon's texture index through the animated-texture words.
TextureChoice resolveTextureIndex(const std::vector<u32>& animated, size_t textureCount, u32 texture,
                                  bool isAnimated, u32 frame);

// Not ok when the entry does not fit the layout; never raises.
WorldSection decodeWorldSection(const LevelEntry& entry);
