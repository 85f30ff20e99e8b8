// Writes animated models for level data files: animation entries (type 1) with one frame of raw
// vertices, model entries (type 2) with their command words, and a cube built from them.
#pragma once
#include <array>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/level_writer.h"

namespace testsupport {

// The entry id of a name such as "Bp10.V".
inline std::uint32_t nameId(const std::string& name) {
    static const char kAlphabet[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_!";
    auto at = [](char c) { return static_cast<std::uint32_t>(std::strchr(kAlphabet, c) - kAlphabet); };
    return at(name[0]) << 25 | at(name[1]) << 19 | at(name[2]) << 13 | at(name[3]) << 7 | at(name[5]) << 1 | 1;
}

inline std::uint32_t vertexCommand(std::uint32_t kind, std::uint32_t key, bool reuse, std::uint32_t colour = 0,
                                   std::uint32_t winding = 0, std::uint32_t texture = 0) {
    return kind << 30 | winding << 28 | (reuse ? 1u << 26 : 0) | key << 16 | colour << 9 | texture;
}

inline Bytes words(const std::vector<std::uint32_t>& list) {
    Bytes out;
    for (std::uint32_t w : list) put32(out, w);
    return out;
}

// Header words W0..W19: scales 1024, the counts, vertex base and end, and the page-id list.
struct ModelHeader {
    std::uint32_t commands = 0, colours = 0, textures = 0, animated = 0;
    std::int32_t base = 0, end = 0;
    std::vector<std::uint32_t> pageIds;
};

inline Bytes modelHeader(const ModelHeader& m) {
    Bytes h;
    for (std::size_t i = 0; i < 20; ++i) {
        std::uint32_t w = 0;
        if (i < 3) w = 1024;
        if (i >= 3 && i <= 10 && i - 3 < m.pageIds.size()) w = m.pageIds[i - 3];
        if (i == 11) w = m.commands;
        if (i == 13) w = m.textures;
        if (i == 14) w = static_cast<std::uint32_t>(m.end);
        if (i == 15) w = m.colours;
        if (i == 16) w = static_cast<std::uint32_t>(m.pageIds.size());
        if (i == 18) w = m.animated;
        if (i == 19) w = static_cast<std::uint32_t>(m.base);
        put32(h, w);
    }
    return h;
}

// One frame item: origin (i16 each, 4 per game unit), n vertices, `rawCount` of them before the
// raw end, the raw bytes and any further bytes, padded to whole words.
inline Bytes frameItem(std::uint32_t modelId, const std::vector<std::array<std::uint8_t, 3>>& raw, std::uint32_t n,
                       std::uint32_t rawCount, const Bytes& tail = {}, std::array<std::int16_t, 3> origin = {}) {
    Bytes item;
    put16(item, static_cast<std::uint16_t>(origin[0]));
    put16(item, static_cast<std::uint16_t>(origin[1]));
    put16(item, static_cast<std::uint16_t>(origin[2]));
    put16(item, 0);
    put32(item, n);
    put32(item, 0);
    put32(item, modelId);
    put32(item, 24 + 3 * rawCount);
    for (const auto& v : raw) item.insert(item.end(), v.begin(), v.end());
    item.insert(item.end(), tail.begin(), tail.end());
    while ((item.size() - 24) % 4 != 0) item.push_back(0);
    return item;
}

using CubeTriangle = std::array<int, 3>;

// Corner i of a cube of the given size: x = bit 0, y = bit 1, z = bit 2.
inline std::array<float, 3> cubeCorner(int i, std::array<float, 3> size = {100, 100, 100}) {
    return {float(i & 1) * size[0], float(i >> 1 & 1) * size[1], float(i >> 2 & 1) * size[2]};
}

// The cube's twelve triangles, each wound so that its normal points away from the centre.
inline std::vector<CubeTriangle> outwardCube() {
    const int faces[6][4] = {{0, 2, 6, 4}, {1, 3, 7, 5}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 5, 7, 6}};
    std::vector<CubeTriangle> list;
    for (const auto& f : faces) {
        for (CubeTriangle t : {CubeTriangle{f[0], f[1], f[2]}, CubeTriangle{f[0], f[2], f[3]}}) {
            auto p0 = cubeCorner(t[0]), p1 = cubeCorner(t[1]), p2 = cubeCorner(t[2]);
            float e1[3], e2[3], n[3], dot = 0;
            for (int a = 0; a < 3; ++a) e1[a] = p1[a] - p0[a], e2[a] = p2[a] - p0[a];
            n[0] = e1[1] * e2[2] - e1[2] * e2[1], n[1] = e1[2] * e2[0] - e1[0] * e2[2], n[2] = e1[0] * e2[1] - e1[1] * e2[0];
            for (int a = 0; a < 3; ++a) dot += ((p0[a] + p1[a] + p2[a]) / 3 - 50) * n[a];
            if (dot < 0) std::swap(t[1], t[2]);
            list.push_back(t);
        }
    }
    return list;
}

// A texture of the cube model: one rectangle of a page (u, v from `low` to `high`).
struct CubeTexture {
    std::uint32_t pageId = 0;
    std::uint8_t low = 8, high = 40;
    std::uint16_t depth = 2;  // 15-bit texels
};

// Kind-3 commands give the eight corners keys 1..8; each triangle is a kind-2 command and two more.
// Untextured cubes are coloured 0x332211; textured ones 0x808080 with texture 1 on every triangle.
inline EntrySpec cubeModel(const std::vector<CubeTriangle>& triangles, std::uint32_t id,
                           const CubeTexture* texture = nullptr) {
    std::vector<std::uint32_t> commands;
    for (std::uint32_t i = 0; i < 8; ++i) commands.push_back(vertexCommand(3, i + 1, false));
    const std::uint32_t index = texture ? 1 : 0;
    for (const CubeTriangle& t : triangles) {
        commands.push_back(vertexCommand(2, static_cast<std::uint32_t>(t[0]) + 1, true, 0, 0, index));
        commands.push_back(vertexCommand(3, static_cast<std::uint32_t>(t[1]) + 1, true));
        commands.push_back(vertexCommand(3, static_cast<std::uint32_t>(t[2]) + 1, true));
    }
    ModelHeader h;
    h.commands = static_cast<std::uint32_t>(commands.size());
    h.colours = 1;
    Bytes textures;
    if (texture) {
        h.textures = 1;
        h.pageIds = {texture->pageId};
        TextureSpec spec;
        const std::uint8_t lo = texture->low, hi = texture->high;
        const std::uint8_t us[4] = {lo, hi, lo, hi}, vs[4] = {lo, lo, hi, hi};
        for (int i = 0; i < 4; ++i) spec.u[i] = us[i], spec.v[i] = vs[i];
        spec.depth = texture->depth;
        textures = textureInfo(spec);
    }
    return {id, 2, {modelHeader(h), words(commands), words({texture ? 0x00808080u : 0x00332211u}), textures, {}}};
}

// The animation of a cube of the given size (each side at most 255) whose frame origin is moved
// by `origin` game units: all eight corners as raw vertices.
inline EntrySpec cubeAnimation(std::uint32_t modelId, std::array<float, 3> size = {100, 100, 100},
                               std::array<std::int16_t, 3> origin = {}) {
    std::vector<std::array<std::uint8_t, 3>> raw;
    for (int i = 0; i < 8; ++i) {
        auto c = cubeCorner(i, size);
        raw.push_back({std::uint8_t(c[0]), std::uint8_t(c[2]), std::uint8_t(c[1])});  // c1 = x, c2 = z, c3 = y
    }
    const std::array<std::int16_t, 3> quarters = {static_cast<std::int16_t>(origin[0] * 4),
                                                  static_cast<std::int16_t>(origin[1] * 4),
                                                  static_cast<std::int16_t>(origin[2] * 4)};
    return {nameId("Bp10.V"), 1, {frameItem(modelId, raw, 8, 0, {}, quarters)}};
}

// A texture page whose 15-bit texels are all `texel`, rows 1..127 (row 0 holds the page header).
inline Bytes filledTexturePage(std::uint32_t id, std::uint16_t texel) {
    Bytes page = levelPage(1, id);
    for (std::size_t row = 1; row < 128; ++row)
        for (std::size_t u = 0; u < 256; ++u) {
            page[row * 512 + 2 * u] = static_cast<std::uint8_t>(texel);
            page[row * 512 + 2 * u + 1] = static_cast<std::uint8_t>(texel >> 8);
        }
    return page;
}

}  // namespace testsupport
