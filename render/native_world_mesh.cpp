// The level mesh: sections to triangles, vertex and triangle keys, polygons, section boxes and
// the page texture.
#include <glad/gl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "render/native_world.h"

// Sorting makes the hash the same for any order of the three vertex keys. Different triples can
// still collide, which is one reason triangleKeys holds several candidates per key.
u64 triangleKey(u64 a, u64 b, u64 c) {
    u64 k[3] = {a, b, c};
    std::sort(k, k + 3);
    u64 h = k[0] * 0x9E3779B97F4A7C15ull;
    h = (h ^ (h >> 29) ^ k[1]) * 0xBF58476D1CE4E5B9ull;
    h = (h ^ (h >> 31) ^ k[2]) * 0x94D049BB133111EBull;
    return h ^ (h >> 32);
}

PageIndex buildPageIndex(const LevelFile& file) {
    PageIndex index;
    for (const TexturePage& page : file.texturePages) {
        // A repeated page id keeps its first index, and pages only grows when the id is new, so an
        // index stored in map points into pages.
        if (index.map.emplace(page.id, static_cast<i32>(index.pages.size())).second) index.pages.push_back(&page);
    }
    return index;
}

void emitWorldVertex(const WorldSection& section, const std::unordered_map<u32, i32>& pageMap, u32 vertexIndex,
                     const TextureRect* rect, int corner, std::vector<WorldVertex>& out) {
    const SectionVertex& v = section.vertices[vertexIndex];
    // Only sections whose originFlag is clear are offset by their origin.
    const bool placed = !section.originFlag;
    WorldVertex w{};
    // Vertex coordinates are scaled by 16 in 64 bits. For example, v.x = 10 with originX = 1000
    // gives 1160, stored as 2.9 after the division by 400.
    const i64 position[3] = {16 * static_cast<i64>(v.x) + (placed ? section.originX : 0),
                             16 * static_cast<i64>(v.y) + (placed ? section.originY : 0),
                             16 * static_cast<i64>(v.z) + (placed ? section.originZ : 0)};
    for (int a = 0; a < 3; ++a) w.position[a] = static_cast<float>(position[a]) / 400.0f;
    // An out-of-range colour index falls back to 0x808080. Channel c takes bits 8c to 8c+7 divided
    // by 128, so a byte of 0x80 becomes 1.0.
    const u32 colour = v.colour < section.colours.size() ? section.colours[v.colour] : 0x808080u;
    for (int c = 0; c < 3; ++c) w.colour[c] = static_cast<float>((colour >> (8 * c)) & 0xFF) * (1.0f / 128.0f);
    // The default is untextured. uv and blend stay zero from the value initialisation.
    w.texture[0] = -1;
    if (rect != nullptr) {
        w.uv[0] = rect->adjustedU[corner];
        w.uv[1] = rect->adjustedV[corner];
        w.texture[1] = rect->depthMode;
        w.texture[2] = rect->clutX;
        w.texture[3] = rect->clutY;
        w.blend = rect->blend;
        // A slot past pageRefs, or a page id not in pageMap, leaves the page index at -1, so the
        // vertex draws untextured.
        if (static_cast<std::size_t>(rect->pageSlot) < section.pageRefs.size()) {
            const auto found = pageMap.find(section.pageRefs[static_cast<std::size_t>(rect->pageSlot)]);
            if (found != pageMap.end()) w.texture[0] = found->second;
        }
    }
    out.push_back(w);
}

std::size_t emitSectionTriangles(const WorldSection& section, const std::unordered_map<u32, i32>& pageMap,
                                 u32 frame, std::vector<WorldVertex>& out, std::vector<u32>* vertexIndices,
                                 std::vector<u32>* ordinals) {
    const std::size_t v = section.vertices.size();
    std::size_t polygons = 0;
    const auto emit = [&](u32 index, const TextureRect* rect, int corner) {
        emitWorldVertex(section, pageMap, index, rect, corner, out);
        if (vertexIndices != nullptr) vertexIndices->push_back(index);
        // Every vertex of one polygon gets the ordinal the polygon will have, because polygons is
        // incremented only after its last emit.
        if (ordinals != nullptr) ordinals->push_back(static_cast<u32>(polygons));
    };
    const auto polygon = [&](const u32* indices, int corners, u32 texture, bool animated) {
        // A polygon with any vertex index out of range is dropped and not counted.
        for (int i = 0; i < corners; ++i)
            if (indices[i] >= v) return;
        const TextureChoice choice = section.resolveTexture(texture, animated, frame);
        if (choice.kind == TextureChoice::kSkip) return;
        const TextureRect* rect = choice.kind == TextureChoice::kRect ? &section.textures[choice.rect] : nullptr;
        // The first triangle uses texture corners 1, 0 and 2. For a quad 0 1 2 3, the second
        // triangle is 0 3 2, which shares corners 0 and 2.
        emit(indices[0], rect, 1);
        emit(indices[1], rect, 0);
        emit(indices[2], rect, 2);
        if (corners == 4) {
            emit(indices[0], rect, 1);
            emit(indices[3], rect, 3);
            emit(indices[2], rect, 2);
        }
        ++polygons;
    };
    // Triangles are emitted before quads, so ordinals number the triangles first.
    for (const SectionTriangle& t : section.triangles) polygon(t.vertex, 3, t.texture, t.animated);
    for (const SectionQuad& q : section.quads) polygon(q.vertex, 4, q.texture, q.animated);
    return polygons;
}

NativeWorld::~NativeWorld() { release(); }

void NativeWorld::readSwitches() {
    logging = std::getenv("ZT2_NWLOG") != nullptr;
    // A non-numeric ZT2_NWPART reads as 0, which keeps both draws. A non-numeric ZT2_NWMINZ reads
    // as 0.
    if (const char* part = std::getenv("ZT2_NWPART")) partOnly = std::atoi(part);
    if (const char* minZ = std::getenv("ZT2_NWMINZ")) minDepth = std::strtof(minZ, nullptr);
}

void NativeWorld::release() {
    if (vertexBuffer != 0) glDeleteBuffers(1, &vertexBuffer);
    if (extraIndexBuffer != 0) glDeleteBuffers(1, &extraIndexBuffer);
    if (claimedIndexBuffer != 0) glDeleteBuffers(1, &claimedIndexBuffer);
    if (vertexArray != 0) glDeleteVertexArrays(1, &vertexArray);
    if (pageTexture != 0) glDeleteTextures(1, &pageTexture);
    // Zeroing the handles makes a repeated release a no-op. The program is not deleted here and is
    // reused by the next build.
    vertexBuffer = extraIndexBuffer = claimedIndexBuffer = vertexArray = pageTexture = 0;
    vertexKeys.clear();
    triangleKeys.clear();
    scratchIndices.clear();
    passTokens.clear();
    firstTriangles.clear();
    lastDrawn.clear();
    triangleCounts.clear();
    seeThrough.clear();
    sections.clear();
    sectionBoxes.clear();
    level = -1;
    triangleCount = 0;
    extraIndexCount = 0;
    sectionCount = 0;
}

bool NativeWorld::build(std::span<const u8> bytes, i32 levelId) {
    // Any previous level's buffers and tables are dropped before decoding.
    release();
    LevelFile file;
    try {
        // A decoding failure returns false and leaves the world empty.
        file = decodeLevelFile(bytes);
    } catch (const std::exception&) {
        return false;
    }
    if (!createProgram()) return false;
    const PageIndex pages = buildPageIndex(file);
    std::vector<WorldVertex> mesh;
    std::vector<u32> vertexIndices;
    std::vector<u32> ordinals;
    for (const LevelEntry& entry : file.entries) {
        // Only entries whose type is 3 are decoded as world sections.
        if (entry.type != 3) continue;
        const WorldSection section = decodeWorldSection(entry);
        // Sections with originFlag set are skipped here, so keyOf and the boxes always add the
        // origin.
        if (!section.ok || section.originFlag || section.vertices.empty()) continue;
        const std::size_t start = mesh.size();
        vertexIndices.clear();
        ordinals.clear();
        // Frame 0 is passed to resolveTexture for animated textures.
        const std::size_t built = emitSectionTriangles(section, pages.map, 0, mesh, &vertexIndices, &ordinals);
        if (logging)
            std::printf("[nw] section %08x: %zu triangles + %zu quads in the file, %zu polygons built\n", section.id,
                        section.triangles.size(), section.quads.size(), built);
        if (built == 0) continue;
        const auto keyOf = [&](u32 index) {
            const SectionVertex& v = section.vertices[index];
            return levelVertexKey(section.originX + 16 * static_cast<i64>(v.x),
                                  section.originY + 16 * static_cast<i64>(v.y),
                                  section.originZ + 16 * static_cast<i64>(v.z));
        };
        // Each run of equal ordinals is one polygon of 3 or 6 vertices. Its id is its position in
        // firstTriangles across all sections, and its first triangle is (start + a) / 3 in the
        // whole mesh.
        for (std::size_t a = 0; a < ordinals.size();) {
            std::size_t b = a;
            while (b < ordinals.size() && ordinals[b] == ordinals[a]) ++b;
            const i32 id = static_cast<i32>(firstTriangles.size());
            firstTriangles.push_back(static_cast<u32>((start + a) / 3));
            triangleCounts.push_back(static_cast<u8>((b - a) / 3));
            sections.push_back(sectionCount);
            const WorldVertex& first = mesh[start + a];
            // A polygon is see-through when its first vertex has a page and a blend other than 3.
            seeThrough.push_back(first.texture[0] >= 0 && first.blend != 3);
            // The polygon's distinct level vertex keys are collected. A quad repeats corners 0 and
            // 2, so it has 4 keys and gets all 4 three-key subsets as triangle keys. A game
            // triangle built on either diagonal then finds it.
            std::vector<u64> keys;
            for (std::size_t i = a; i < b; ++i) {
                const u64 key = keyOf(vertexIndices[i]);
                if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(key);
            }
            for (std::size_t i = 0; i < keys.size(); ++i)
                for (std::size_t j = i + 1; j < keys.size(); ++j)
                    for (std::size_t k = j + 1; k < keys.size(); ++k)
                        triangleKeys.emplace(triangleKey(keys[i], keys[j], keys[k]), id);
            a = b;
        }
        std::array<float, 6> box{};
        for (u32 i = 0; i < section.vertices.size(); ++i) {
            // Every vertex of the section is added, including vertices no polygon uses.
            vertexKeys.insert(keyOf(i));
            const SectionVertex& v = section.vertices[i];
            const float p[3] = {static_cast<float>(section.originX + 16 * static_cast<i64>(v.x)),
                                static_cast<float>(section.originY + 16 * static_cast<i64>(v.y)),
                                static_cast<float>(section.originZ + 16 * static_cast<i64>(v.z))};
            for (int axis = 0; axis < 3; ++axis) {
                // The first vertex seeds both corners of the box, in level units (before the
                // division by 400).
                box[axis] = i == 0 ? p[axis] : std::min(box[axis], p[axis]);
                box[3 + axis] = i == 0 ? p[axis] : std::max(box[3 + axis], p[axis]);
            }
        }
        sectionBoxes.push_back(box);
        ++sectionCount;
    }
    triangleCount = mesh.size() / 3;
    // A level with no triangles is released again, which leaves isReady false.
    if (triangleCount == 0) {
        release();
        return false;
    }
    // Tokens and draw stamps start at 0, which commitFrame reads as never drawn.
    passTokens.assign(firstTriangles.size(), 0);
    lastDrawn.assign(firstTriangles.size(), 0);
    // An offset found in another level is not reused.
    lastOffsetValid = false;

    glGenVertexArrays(1, &vertexArray);
    glBindVertexArray(vertexArray);
    glGenBuffers(1, &vertexBuffer);
    glGenBuffers(1, &extraIndexBuffer);
    glGenBuffers(1, &claimedIndexBuffer);
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh.size() * sizeof(WorldVertex)), mesh.data(),
                 GL_STATIC_DRAW);
    // With a buffer bound, the attribute pointer arguments are byte offsets into it.
    const auto at = [](std::size_t offset) { return reinterpret_cast<const void*>(offset); };
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(WorldVertex), at(offsetof(WorldVertex, position)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(WorldVertex), at(offsetof(WorldVertex, colour)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(WorldVertex), at(offsetof(WorldVertex, uv)));
    glEnableVertexAttribArray(3);
    // The integer form keeps the page, depth mode and CLUT values as integers for the shader's
    // ivec4.
    glVertexAttribIPointer(3, 4, GL_INT, sizeof(WorldVertex), at(offsetof(WorldVertex, texture)));
    // This element binding is recorded in vertexArray. Each draw rebinds its own buffer in
    // bindDrawState.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, extraIndexBuffer);

    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    // Each page is 128 rows high, so the page count is capped to fit the maximum texture height
    // and at most 127. For example, 16384 gives 127 and 4096 gives 32.
    const std::size_t pageLimit = std::min<std::size_t>(127, std::max<GLint>(maxSize, 128) / 128);
    // At least one page row is allocated, even when the file has no pages.
    const std::size_t n = std::clamp<std::size_t>(pages.pages.size(), 1, pageLimit);
    glActiveTexture(GL_TEXTURE3);
    glGenTextures(1, &pageTexture);
    glBindTexture(GL_TEXTURE_2D, pageTexture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // The texture is 512 single-byte texels wide. Pages beyond the cap are not uploaded; reads
    // past the texture return 0, which the fragment shader discards.
    const std::vector<u8> zeros(512 * 128 * n, 0);  // rows of missing pages read as 0
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8UI, 512, static_cast<GLsizei>(128 * n), 0, GL_RED_INTEGER,
                 GL_UNSIGNED_BYTE, zeros.data());
    for (std::size_t i = 0; i < std::min(n, pages.pages.size()); ++i)
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, static_cast<GLint>(128 * i), 512, 128, GL_RED_INTEGER, GL_UNSIGNED_BYTE,
                        pages.pages[i]->bytes.data());
    // Nearest filtering is required for the unsigned-integer texture to be complete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glActiveTexture(GL_TEXTURE0);
    glBindVertexArray(0);
    level = levelId;
    return true;
}
