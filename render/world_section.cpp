// World sections, texture infos and the animated-texture lookup of level data files.
#include <algorithm>

#include "render/level_file.h"

namespace {

// The low 12 bits are sign-extended by shifting them to the top and arithmetically back down:
// 0xFFF gives -1 and 0x7FF gives 2047.
i32 signed12(u32 bits) { return static_cast<i32>(bits << 20) >> 20; }

// Moves each far corner out by one texel, one corner after the other.
void adjustFarEdges(float (&c)[4]) {
    // A corner counts as far when it exceeds one of the others. Each test sees the earlier
    // corners' new values, so {0,8,0,8} becomes {0,9,0,9}.
    if (c[0] > c[1] || c[0] > c[2]) c[0] += 1;
    if (c[1] > c[0] || c[1] > c[2]) c[1] += 1;
    if (c[2] > c[1] || c[2] > c[0]) c[2] += 1;
    if (c[3] > c[1] || c[3] > c[2] || c[3] > c[0]) c[3] += 1;
}

}  // namespace

TextureRect::TextureRect(const u8* bytes) {
    // These are the byte offsets of the four (u, v) pairs. The CLUT half-word sits at byte 2 and
    // the page half-word at byte 6.
    static constexpr int kCorner[4] = {0, 4, 8, 10};
    for (int i = 0; i < 4; ++i) {
        u[i] = bytes[kCorner[i]];
        v[i] = bytes[kCorner[i] + 1];
    }
    const u16 clut = levelHalf(bytes + 2);
    const u16 page = levelHalf(bytes + 6);
    // The CLUT x is the low 4 bits and the CLUT y is bit 6 and up. The page half-word holds x in
    // bits 0-3, blend in bits 5-6, depth mode in bits 7-8 and the slot in bits 10 and up.
    clutX = clut & 15;
    clutY = clut >> 6;
    pageX = page & 15;
    blend = (page >> 5) & 3;
    depthMode = (page >> 7) & 3;
    pageSlot = page >> 10;
    // The u base is pageX * 64, multiplied by 4 for depth mode 0, by 2 for mode 1, and by 1 for
    // modes 2 and 3. For example, pageX 3 with depth mode 0 gives 768.
    const i32 base = (pageX * 64) << (2 - std::min(depthMode, 2));
    for (int i = 0; i < 4; ++i) {
        adjustedU[i] = static_cast<float>(base + u[i]);
        adjustedV[i] = static_cast<float>(v[i]);
    }
    adjustFarEdges(adjustedU);
    adjustFarEdges(adjustedV);
}

TextureRect decodeTextureInfo(const u8* bytes) { return TextureRect(bytes); }

WorldSection decodeWorldSection(const LevelEntry& entry) {
    WorldSection section;
    // Any other shape returns the default section, whose ok flag stays false.
    if (entry.type != 3 || entry.items.size() != 7 || entry.items[0].size() != 76) return section;
    const u8* header = entry.items[0].data();
    const u64 counts[6] = {levelWord(header + 16), levelWord(header + 20), levelWord(header + 24),
                           levelWord(header + 28), levelWord(header + 32), levelWord(header + 36)};
    // Vertex and triangle items hold 6 bytes per entry, a word plus a half-word, rounded up to a
    // multiple of 4: 5 vertices need 32 bytes.
    const auto round4 = [](u64 size) { return (size + 3) / 4 * 4; };
    const u64 sizes[6] = {round4(6 * counts[0]), round4(6 * counts[1]), 8 * counts[2],
                          12 * counts[3],        4 * counts[4],         4 * counts[5]};
    // One size mismatch rejects the whole entry, which keeps every read below within its item.
    for (int i = 0; i < 6; ++i)
        if (entry.items[i + 1].size() != sizes[i]) return section;
    section.id = entry.id;
    section.originX = static_cast<i32>(levelWord(header));
    section.originY = static_cast<i32>(levelWord(header + 4));
    section.originZ = static_cast<i32>(levelWord(header + 8));
    section.originFlag = levelWord(header + 12) != 0;
    // At most 8 references are read; 44 + 8 * 4 = 76 fills the header exactly.
    const u32 refs = std::min<u32>(levelWord(header + 40), 8);
    for (u32 i = 0; i < refs; ++i) section.pageRefs.push_back(levelWord(header + 44 + 4 * i));

    const std::size_t v = counts[0], t = counts[1], q = counts[2];
    const u8* vertices = entry.items[1].data();
    section.vertices.resize(v);
    for (std::size_t i = 0; i < v; ++i) {
        // The words are stored in reverse entry order, while the half-words follow all the words
        // in forward order.
        const u32 word = levelWord(vertices + 4 * (v - 1 - i));
        const u16 half = levelHalf(vertices + 4 * v + 2 * i);
        SectionVertex& out = section.vertices[i];
        out.x = signed12((word >> 4) & 0xFFF);
        out.y = signed12(word >> 20);
        out.z = signed12(half >> 4);
        // The colour packs the half-word's low nibble, the word's low nibble and word bits 16-17
        // into 10 bits.
        out.colour = (half & 15) | (word & 15) << 4 | ((word >> 16) & 3) << 8;
    }
    const u8* triangles = entry.items[2].data();
    section.triangles.resize(t);
    for (std::size_t i = 0; i < t; ++i) {
        const u32 word = levelWord(triangles + 4 * (t - 1 - i));
        const u16 half = levelHalf(triangles + 4 * t + 2 * i);
        SectionTriangle& out = section.triangles[i];
        // The texture index is 11 bits, with the low 4 bits coming from the half-word. Bit 7 flags
        // animation, and each corner index is 12 bits.
        out.texture = (half & 15) | (word & 0x7F) << 4;
        out.animated = (word >> 7) & 1;
        out.vertex[0] = (word >> 8) & 0xFFF;
        out.vertex[1] = word >> 20;
        out.vertex[2] = half >> 4;
    }
    const u8* quads = entry.items[3].data();
    section.quads.resize(q);
    for (std::size_t i = 0; i < q; ++i) {
        const u32 w0 = levelWord(quads + 8 * i);
        const u32 w1 = levelWord(quads + 8 * i + 4);
        SectionQuad& out = section.quads[i];
        out.texture = (w1 & 15) | (w0 & 0x7F) << 4;
        out.animated = (w0 >> 7) & 1;
        out.vertex[0] = (w0 >> 8) & 0xFFF;
        out.vertex[1] = w0 >> 20;
        // The second word's two fields fill vertex[3] and then vertex[2], in that order.
        out.vertex[3] = (w1 >> 8) & 0xFFF;
        out.vertex[2] = w1 >> 20;
    }
    for (u64 i = 0; i < counts[3]; ++i) section.textures.emplace_back(entry.items[4].data() + 12 * i);
    for (u64 i = 0; i < counts[4]; ++i) section.colours.push_back(levelWord(entry.items[5].data() + 4 * i));
    for (u64 i = 0; i < counts[5]; ++i) section.animated.push_back(levelWord(entry.items[6].data() + 4 * i));
    section.ok = true;
    return section;
}

TextureChoice WorldSection::resolveTexture(u32 texture, bool isAnimated, u32 frame) const {
    return resolveTextureIndex(animated, textures.size(), texture, isAnimated, frame);
}

TextureChoice resolveTextureIndex(const std::vector<u32>& animated, size_t textureCount, u32 texture,
                                  bool isAnimated, u32 frame) {
    const u64 count = animated.size();
    i64 number = 0;
    if (!isAnimated) {
        // Plain texture numbers are 1-based: 0 means untextured, and texture 5 gives rect 4.
        if (texture == 0) return {TextureChoice::kUntextured, 0};
        number = static_cast<i64>(texture) - 1;
    } else {
        // An animated index past the table returns the default choice.
        if (texture >= count) return {};
        const u32 w = animated[texture];
        const u32 base = w & 0x7FF;
        if (base == 0) return {TextureChoice::kUntextured, 0};
        // An entry with its top bit set is fixed: base plus bits 29-30, minus 1.
        if (w >> 31) {
            number = static_cast<i64>(base) + ((w >> 29) & 3) - 1;
        } else {
            // k is base + ((frame / (divisor + 1) + phase) & mask), with the divisor in bits
            // 26-30, the phase in bits 19-25 and the mask in bits 12-18. For base 10, divisor 3,
            // phase 1, mask 3 and frame 9: (2 + 1) & 3 = 3, so k = 13.
            const u32 k = base + ((frame / (((w >> 26) & 0x1F) + 1) + ((w >> 19) & 0x7F)) & ((w >> 12) & 0x7F));
            // With bit 11 set, k names a second animated entry, and that entry's fixed number is
            // used.
            if ((w >> 11) & 1) {
                if (k >= count) return {};
                const u32 w2 = animated[k];
                number = static_cast<i64>(w2 & 0x7FF) + ((w2 >> 29) & 3) - 1;
            } else {
                number = static_cast<i64>(k) - 1;
            }
        }
    }
    // A number outside the texture list returns the default choice.
    if (number < 0 || static_cast<u64>(number) >= textureCount) return {};
    return {TextureChoice::kRect, static_cast<u32>(number)};
}
