// Writes level data files for tests: raw and compressed chunks, entry pages, world sections and
// texture infos, laid out as the decoder reads them.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace testsupport {

using Bytes = std::vector<std::uint8_t>;

inline void put32(Bytes& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}
inline void put16(Bytes& out, std::uint16_t value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}
inline void set32(Bytes& out, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}
inline void padTo2048(Bytes& out) { out.resize((out.size() + 2047) / 2048 * 2048, 0); }

// A 64 KiB page with its header fields.
inline Bytes levelPage(std::uint16_t type, std::uint32_t id) {
    Bytes page(65536, 0);
    page[0] = 0x34;
    page[1] = 0x12;
    page[2] = static_cast<std::uint8_t>(type);
    page[3] = static_cast<std::uint8_t>(type >> 8);
    set32(page, 4, id);
    return page;
}

// The stream of one page's first `decodedSize` bytes: greedy back-references, literal runs.
inline Bytes compressStream(const Bytes& page, std::size_t decodedSize) {
    Bytes stream;
    Bytes literal;
    const auto flush = [&] {
        for (std::size_t at = 0; at < literal.size(); at += 127) {
            const std::size_t n = std::min<std::size_t>(127, literal.size() - at);
            stream.push_back(static_cast<std::uint8_t>(n));
            stream.insert(stream.end(), literal.begin() + at, literal.begin() + at + n);
        }
        literal.clear();
    };
    std::vector<std::vector<std::size_t>> recent(65536);
    std::size_t pos = 0;
    while (pos < decodedSize) {
        std::size_t bestLength = 0, bestDistance = 0;
        const std::size_t left = decodedSize - pos;
        if (left >= 3) {
            const std::uint32_t hash = (page[pos] << 16 | page[pos + 1] << 8 | page[pos + 2]) * 2654435761u >> 16;
            std::vector<std::size_t>& chain = recent[hash];
            for (std::size_t k = chain.size(); k-- > 0 && chain.size() - k <= 8;) {
                const std::size_t distance = pos - chain[k];
                if (distance > 4095) break;
                std::size_t length = 0;
                while (length < 64 && length < left && page[pos + length] == page[pos + length - distance]) ++length;
                if (length > bestLength) {
                    bestLength = length;
                    bestDistance = distance;
                }
            }
            // Runs of one byte repeat from distance 1.
            if (pos > 0 && bestLength < 64) {
                std::size_t length = 0;
                while (length < 64 && length < left && page[pos + length] == page[pos - 1]) ++length;
                if (length > bestLength) {
                    bestLength = length;
                    bestDistance = 1;
                }
            }
        }
        const auto remember = [&](std::size_t from, std::size_t count) {
            for (std::size_t i = from; i < from + count && i + 2 < decodedSize; ++i)
                recent[(page[i] << 16 | page[i + 1] << 8 | page[i + 2]) * 2654435761u >> 16].push_back(i);
        };
        std::size_t code = 0;
        if (bestLength == 64) {
            code = 7;
        } else if (bestLength >= 3) {
            bestLength = std::min<std::size_t>(bestLength, 9);
            code = bestLength - 3;
        } else {
            remember(pos, 1);
            literal.push_back(page[pos++]);
            continue;
        }
        flush();
        const std::uint32_t v = static_cast<std::uint32_t>(bestDistance << 3 | code);
        stream.push_back(static_cast<std::uint8_t>(0x80 | v >> 8));
        stream.push_back(static_cast<std::uint8_t>(v));
        remember(pos, bestLength);
        pos += bestLength;
    }
    flush();
    return stream;
}

// A compressed chunk (not padded): the first decodedSize bytes as a stream, then skip bytes, then
// the rest of the page raw.
inline Bytes compressedChunk(const Bytes& page, std::size_t decodedSize, std::uint32_t skip = 0) {
    Bytes chunk;
    put16(chunk, 0x1235);
    put16(chunk, 0);
    put32(chunk, static_cast<std::uint32_t>(decodedSize));
    put32(chunk, skip);
    const Bytes stream = compressStream(page, decodedSize);
    chunk.insert(chunk.end(), stream.begin(), stream.end());
    chunk.insert(chunk.end(), skip, 0xEE);
    chunk.insert(chunk.end(), page.begin() + static_cast<std::ptrdiff_t>(decodedSize), page.end());
    return chunk;
}

struct EntrySpec {
    std::uint32_t id = 0;
    std::uint32_t type = 0;
    std::vector<Bytes> items;
};

// An entry page holding the entries back to back after the offset list.
inline Bytes entryPage(const std::vector<EntrySpec>& entries) {
    Bytes page = levelPage(0, 0);
    set32(page, 8, static_cast<std::uint32_t>(entries.size()));
    std::size_t at = 20 + 4 * entries.size();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        set32(page, 16 + 4 * i, static_cast<std::uint32_t>(at));
        Bytes entry;
        put32(entry, 0x0100FFFF);
        put32(entry, entries[i].id);
        put32(entry, entries[i].type);
        put32(entry, static_cast<std::uint32_t>(entries[i].items.size()));
        std::size_t offset = 20 + 4 * entries[i].items.size();
        for (const Bytes& item : entries[i].items) {
            put32(entry, static_cast<std::uint32_t>(offset));
            offset += item.size();
        }
        put32(entry, static_cast<std::uint32_t>(offset));
        for (const Bytes& item : entries[i].items) entry.insert(entry.end(), item.begin(), item.end());
        std::copy(entry.begin(), entry.end(), page.begin() + static_cast<std::ptrdiff_t>(at));
        at += entry.size();
        set32(page, 20 + 4 * i, static_cast<std::uint32_t>(at));
    }
    return page;
}

// A file of pages, each as a compressed chunk of the whole page (or raw), padded to 2048.
inline Bytes levelFile(const std::vector<Bytes>& pages, bool compressed = true) {
    Bytes file;
    for (const Bytes& page : pages) {
        const Bytes chunk = compressed ? compressedChunk(page, page.size()) : page;
        file.insert(file.end(), chunk.begin(), chunk.end());
        padTo2048(file);
    }
    return file;
}

struct TextureSpec {
    std::uint8_t u[4] = {};
    std::uint8_t v[4] = {};
    std::uint16_t clutX16 = 0, clutY = 0;
    std::uint16_t pageX = 0, blend = 0, depth = 0, slot = 0;
};

inline Bytes textureInfo(const TextureSpec& t) {
    Bytes out;
    out.push_back(t.u[0]);
    out.push_back(t.v[0]);
    put16(out, static_cast<std::uint16_t>(t.clutX16 | t.clutY << 6));
    out.push_back(t.u[1]);
    out.push_back(t.v[1]);
    put16(out, static_cast<std::uint16_t>(t.pageX | t.blend << 5 | t.depth << 7 | t.slot << 10));
    out.push_back(t.u[2]);
    out.push_back(t.v[2]);
    out.push_back(t.u[3]);
    out.push_back(t.v[3]);
    return out;
}

struct SectionSpec {
    std::uint32_t id = 0x1000;
    std::int32_t origin[3] = {0, 0, 0};
    std::uint32_t originFlag = 0;
    std::vector<std::uint32_t> pageRefs;
    struct Vertex {
        std::int32_t x, y, z;  // vertex units, 12-bit signed
        std::uint32_t colour;
    };
    std::vector<Vertex> vertices;
    struct Polygon {
        std::uint32_t v[4];  // triangles use the first three
        std::uint32_t texture = 0;
        bool animated = false;
    };
    std::vector<Polygon> triangles;
    std::vector<Polygon> quads;
    std::vector<TextureSpec> textures;
    std::vector<std::uint32_t> colours;
    std::vector<std::uint32_t> animated;
};

inline EntrySpec worldSection(const SectionSpec& s) {
    EntrySpec entry{s.id, 3, {}};
    Bytes header;
    for (std::int32_t o : s.origin) put32(header, static_cast<std::uint32_t>(o));
    put32(header, s.originFlag);
    for (std::size_t count : {s.vertices.size(), s.triangles.size(), s.quads.size(), s.textures.size(),
                              s.colours.size(), s.animated.size(), s.pageRefs.size()})
        put32(header, static_cast<std::uint32_t>(count));
    for (std::size_t i = 0; i < 8; ++i) put32(header, i < s.pageRefs.size() ? s.pageRefs[i] : 0);
    entry.items.push_back(header);
    const auto u12 = [](std::int32_t v) { return static_cast<std::uint32_t>(v) & 0xFFF; };
    Bytes vertices;
    for (std::size_t i = s.vertices.size(); i-- > 0;) {
        const auto& v = s.vertices[i];
        put32(vertices, ((v.colour >> 4) & 15) | u12(v.x) << 4 | ((v.colour >> 8) & 3) << 16 | u12(v.y) << 20);
    }
    for (const auto& v : s.vertices) put16(vertices, static_cast<std::uint16_t>((v.colour & 15) | u12(v.z) << 4));
    vertices.resize((vertices.size() + 3) / 4 * 4, 0);
    entry.items.push_back(vertices);
    Bytes triangles;
    for (std::size_t i = s.triangles.size(); i-- > 0;) {
        const auto& t = s.triangles[i];
        put32(triangles, ((t.texture >> 4) & 0x7F) | (t.animated ? 0x80u : 0u) | (t.v[0] & 0xFFF) << 8 | t.v[1] << 20);
    }
    for (const auto& t : s.triangles) put16(triangles, static_cast<std::uint16_t>((t.texture & 15) | t.v[2] << 4));
    triangles.resize((triangles.size() + 3) / 4 * 4, 0);
    entry.items.push_back(triangles);
    Bytes quads;
    for (const auto& q : s.quads) {
        put32(quads, ((q.texture >> 4) & 0x7F) | (q.animated ? 0x80u : 0u) | (q.v[0] & 0xFFF) << 8 | q.v[1] << 20);
        put32(quads, (q.texture & 15) | (q.v[3] & 0xFFF) << 8 | q.v[2] << 20);
    }
    entry.items.push_back(quads);
    Bytes textures;
    for (const auto& t : s.textures) {
        const Bytes info = textureInfo(t);
        textures.insert(textures.end(), info.begin(), info.end());
    }
    entry.items.push_back(textures);
    Bytes colours;
    for (std::uint32_t c : s.colours) put32(colours, c);
    entry.items.push_back(colours);
    Bytes animated;
    for (std::uint32_t a : s.animated) put32(animated, a);
    entry.items.push_back(animated);
    return entry;
}

}  // namespace testsupport
