// Native models: the animation and model entries and the frame's vertices.
#include <unordered_map>

#include "render/native_model.h"

namespace {

// Reads animation entries into frames (origin, counts, model id and a copy of the item bytes) and
// model entries into scales, page ids, colours, texture infos, animated words, optional vertex
// descriptors and polygon commands. assemblePolygons turns the command list, together with its
// per-command vertex numbers, into triangles. decodeFrameVertices gives each frame its vertices,
// either as raw 3-byte triples after dataOffset or, when the model has descriptors, from signed
// deltas read through BitStream after the raw bytes. buildNativeModel calls these in the order
// animation, model, vertices.
i32 signedWord(const u8* p) { return static_cast<i32>(levelWord(p)); }

// Bit k of the frame's stream: bit 31 - k mod 32 of the word at h + 4 (k / 32); 0 outside.
class BitStream {
public:
    BitStream(const AnimationFrame& frame, u64 start) : frame(frame), position(start) {}
    // The position advances even past the end of the data, so reads beyond it return zeros and the
    // count stays aligned.
    u32 bit() {
        const u64 word = frame.dataOffset + 4 * (position / 32);
        const u32 shift = 31 - static_cast<u32>(position % 32);
        ++position;
        if (word + 4 > frame.bytes.size()) return 0;
        return (levelWord(frame.bytes.data() + word) >> shift) & 1;
    }
    i32 field(u32 width) {
        const bool sign = bit() != 0;
        i32 magnitude = 0;
        for (u32 i = 0; i < width; ++i) magnitude = magnitude * 2 + static_cast<i32>(bit());
        // A sign bit is followed by width magnitude bits, most significant first, and a set sign
        // subtracts 2^width. With width 3, the bits 1,0,1,1 give -8 + 3 = -5, so the range is -8
        // to 7.
        return (sign ? -(1 << width) : 0) + magnitude;
    }

private:
    const AnimationFrame& frame;
    u64 position;
};

}  // namespace

// Each item is one frame: signed origin halves at 0, 2 and 4, vertex count at 8, e at 12, model id
// at 16 and g at 20. The data starts at h = 24 + 40e, and (g - h) / 3 raw vertices sit there: e =
// 0 and g = 54 give 10.
AnimationEntry parseAnimationEntry(const LevelEntry& entry) {
    AnimationEntry out;
    out.id = entry.id;
    if (entry.type != 1 || entry.items.empty()) return out;
    for (std::span<const u8> item : entry.items) {
        if (item.size() < 24) return {entry.id, {}, false};
        const u32 n = levelWord(item.data() + 8);
        const i64 e = signedWord(item.data() + 12);
        const i64 g = signedWord(item.data() + 20);
        const i64 h = 24 + 40 * e;
        const i64 length = static_cast<i64>(item.size());
        // One bad item makes the whole entry fail, with no frames.
        if (n > 65536 || e < 0 || h > g || g > length || (length - h) % 4 != 0) return {entry.id, {}, false};
        AnimationFrame f;
        f.originX = static_cast<i16>(levelHalf(item.data()));
        f.originY = static_cast<i16>(levelHalf(item.data() + 2));
        f.originZ = static_cast<i16>(levelHalf(item.data() + 4));
        f.vertexCount = n;
        f.rawCount = static_cast<u32>((g - h) / 3);
        f.modelEntryId = levelWord(item.data() + 16);
        f.bytes.assign(item.begin(), item.end());
        f.dataOffset = static_cast<u32>(h);
        out.frames.push_back(std::move(f));
    }
    out.ok = true;
    return out;
}

std::optional<u32> ModelEntry::resolveTexture(u32 texture, bool isAnimated, u32 frame) const {
    TextureChoice choice = resolveTextureIndex(animated, textures.size(), texture, isAnimated, frame);
    if (choice.kind != TextureChoice::kRect) return std::nullopt;
    return choice.rect;
}

namespace {

// k counts the non-reference commands, in step with numbers. L is the last reference command, A
// the last kind-0 or kind-2 command, and K0 and K2 hold k at the last kind-0 and kind-2 commands.
// S is the last kind-2 command that made a triangle. col gives 0 for reference commands and
// indices out of range.
void assemblePolygons(ModelEntry& m, const std::vector<i64>& numbers) {
    const auto& R = m.commands;
    const i64 N = static_cast<i64>(R.size());
    auto col = [&](i64 i) { return i >= 0 && i < N && !R[i].reference ? R[i].colour : 0; };
    auto V = [&](i64 i) { return i >= 0 && i < static_cast<i64>(numbers.size()) ? numbers[i] : 0; };
    i64 L = -1, A = -1, K0 = -1, K2 = -1, S = -3, k = 0;
    for (i64 j = 0; j < N; ++j) {
        const PolygonCommand& c = R[j];
        if (c.reference) {
            L = j;
            continue;
        }
        const i32 refA = L >= 0 ? R[L].colourA : 0;
        const i32 refB = L >= 0 ? R[L].colourB : 0;
        ModelPolygon p;
        bool made = false;
        if (c.kind == 0) {
            if (k >= 2) {
                made = true;
                // Each kind-0 triangle uses the current number and the two before it. The colour
                // of a reference command stands in for a neighbour's colour when that reference
                // lies between the commands.
                p.vertex[0] = V(k), p.vertex[1] = V(k - 1), p.vertex[2] = V(k - 2);
                p.colour[0] = col(j);
                if (L == j - 1) {
                    p.colour[1] = refA, p.colour[2] = refB;
                } else {
                    p.colour[1] = col(j - 1);
                    p.colour[2] = L == j - 2 ? refA : col(j - 2);
                }
            }
            K0 = k, A = j;
        } else if (c.kind == 1) {
            if (k >= 1 && K0 >= 2) {
                made = true;
                // The third vertex comes from the latest kind-2 start if it came after the last
                // kind-0 command, and otherwise from two before that kind-0 command.
                p.vertex[0] = V(k), p.vertex[1] = V(k - 1), p.vertex[2] = K2 > K0 ? V(K2) : V(K0 - 2);
                p.colour[0] = col(j);
                p.colour[1] = L == j - 1 ? refA : col(j - 1);
                p.colour[2] = L < A - 2 ? col(A - 2) : L == A - 2 ? refA : refB;
            }
        } else if (c.kind == 2) {
            // A kind-2 command within two of the last kind-2 triangle makes nothing, so with S = 4
            // the commands at 5 and 6 are skipped and the one at 7 makes a triangle.
            if (j + 2 < N && S + 2 < j) {
                made = true;
                p.vertex[0] = V(k), p.vertex[1] = V(k + 1), p.vertex[2] = V(k + 2);
                p.colour[0] = col(j), p.colour[1] = col(j + 1), p.colour[2] = col(j + 2);
                S = j;
            }
            K2 = k, A = j;
        }
        if (made) {
            p.texture = c.texture, p.kind = c.kind, p.winding = c.winding, p.animated = c.animated;
            m.polygons.push_back(p);
        }
        // k advances for every non-reference command, whether it made a triangle or not.
        ++k;
    }
}

}  // namespace

// Item 0 is 20 header words. The sizes of the others are checked against them: item 1 holds
// commands (W11), 2 colours (W15), 3 twelve-byte texture infos (W13), 4 animated words (W18), and
// the optional item 5 holds W14 - W19 descriptors. The scales are W0 to W2, and at most 8 page ids
// start at W3.
ModelEntry parseModelEntry(const LevelEntry& entry) {
    ModelEntry m;
    m.id = entry.id;
    const auto& items = entry.items;
    if (entry.type != 2 || items.size() < 5 || items.size() > 6 || items[0].size() != 80) return m;
    i64 W[20];
    for (int i = 0; i < 20; ++i) W[i] = signedWord(items[0].data() + 4 * i);
    const auto sizeIs = [&](size_t item, i64 bytes) { return static_cast<i64>(items[item].size()) == bytes; };
    if (!sizeIs(1, 4 * W[11]) || !sizeIs(2, 4 * W[15]) || !sizeIs(3, 12 * W[13]) || !sizeIs(4, 4 * W[18])) return m;
    const bool six = items.size() == 6;
    if (six && (W[14] - W[19] < 0 || !sizeIs(5, 4 * (W[14] - W[19])))) return m;

    m.scaleX = static_cast<i32>(W[0]), m.scaleY = static_cast<i32>(W[1]), m.scaleZ = static_cast<i32>(W[2]);
    m.vertexBase = static_cast<i32>(W[19]), m.vertexEnd = static_cast<i32>(W[14]);
    for (i64 i = 0; i < std::min<i64>(W[16], 8); ++i) m.pageIds.push_back(static_cast<u32>(W[3 + i]));
    for (size_t i = 0; i + 4 <= items[2].size(); i += 4) m.colours.push_back(levelWord(items[2].data() + i));
    for (size_t i = 0; i + 12 <= items[3].size(); i += 12) m.textures.push_back(decodeTextureInfo(items[3].data() + i));
    for (size_t i = 0; i + 4 <= items[4].size(); i += 4) m.animated.push_back(levelWord(items[4].data() + i));
    m.hasDescriptors = six;
    if (six)
        for (size_t i = 0; i + 4 <= items[5].size(); i += 4) m.descriptors.emplace_back(levelWord(items[5].data() + i));

    std::vector<i64> numbers;
    std::unordered_map<i32, i64> remembered;
    // With descriptors, fresh vertex numbers start at -W19.
    i64 counter = six ? -i64{m.vertexBase} : 0;
    for (size_t i = 0; i + 4 <= items[1].size(); i += 4) {
        const u32 d = levelWord(items[1].data() + i);
        if (d == 0xFFFFFFFFu) break;
        PolygonCommand c;
        // Words below 0x10000 are reference commands carrying two 7-bit colours, from bit 2 and
        // from bit 9.
        if (d < 0x10000) {
            c.reference = true;
            c.colourA = static_cast<i32>((d >> 2) & 0x7F);
            c.colourB = static_cast<i32>((d >> 9) & 0x7F);
        } else {
            // Texture is bits 0 to 7, animated bit 8, colour bits 9 to 15, key bits 16 to 23,
            // reuse bit 26, winding bits 28 and 29, and kind bits 30 and 31.
            c.texture = static_cast<i32>(d & 0xFF);
            c.animated = (d >> 8) & 1;
            c.colour = static_cast<i32>((d >> 9) & 0x7F);
            c.key = static_cast<i32>((d >> 16) & 0xFF);
            c.reuse = (d >> 26) & 1;
            c.winding = static_cast<i32>((d >> 28) & 3);
            c.kind = static_cast<i32>(d >> 30);
            if (c.reuse) {
                auto it = remembered.find(c.key);
                // Reuse takes the number remembered under the key, or 0 when there is none.
                numbers.push_back(it == remembered.end() ? 0 : it->second);
            } else {
                numbers.push_back(counter);
                // A fresh number is remembered under its key unless the key is 0x57.
                if (c.key != 0x57) remembered[c.key] = counter;
                ++counter;
            }
        }
        m.commands.push_back(c);
    }
    assemblePolygons(m, numbers);
    m.ok = true;
    return m;
}

// The first min(r, n) vertices are copied from 3-byte triples at h. Without descriptors, all n
// vertices must be such triples. With descriptors, the bit stream starts after the 24r bits of raw
// bytes, and descriptor i writes vertex i, replacing a raw vertex when i < r.
bool decodeFrameVertices(const AnimationFrame& frame, const ModelEntry& model, std::vector<ModelVertex>& out) {
    const u64 n = frame.vertexCount, r = frame.rawCount, h = frame.dataOffset;
    const u64 length = frame.bytes.size();
    out.assign(n, ModelVertex{0, 0, 0});
    auto raw = [&](u64 i) {
        const u8* p = frame.bytes.data() + h + 3 * i;
        out[i] = {p[0], p[1], p[2]};
    };
    for (u64 i = 0; i < std::min(r, n); ++i) raw(i);
    if (!model.hasDescriptors) {
        if (r > n || h + 3 * n > length) return false;
        for (u64 i = r; i < n; ++i) raw(i);
        return true;
    }
    const u64 D = model.descriptors.size();
    if (D > n) return false;
    const u64 T = 8 * (length - h);
    BitStream bits(frame, 24 * r);
    u64 K = 24 * r;
    i32 p1 = 0, p2 = 0, p3 = 0;
    for (u64 i = 0; i < D; ++i) {
        const u32* q = model.descriptors[i].q;
        // Each vertex reads three sign-plus-magnitude fields. T is the number of bits from h to
        // the end.
        const u64 width = u64{q[3]} + q[4] + q[5] + 3;
        if (K + width > T) return false;
        // The fields are read in the order c1, c3, c2.
        const i32 X = bits.field(q[3]);
        const i32 Z = bits.field(q[5]);
        const i32 Y = bits.field(q[4]);
        K += width;
        // Each value is its base (doubled for c1) plus the delta plus the previous value, except
        // that width 7 drops the previous value, and the result wraps to 8 bits. A base of 10, a
        // delta of -3 and a previous 50 give 67.
        const i32 c1 = (2 * static_cast<i32>(q[0]) + X + (q[3] == 7 ? 0 : p1)) & 0xFF;
        const i32 c2 = (static_cast<i32>(q[1]) + Y + (q[4] == 7 ? 0 : p2)) & 0xFF;
        const i32 c3 = (static_cast<i32>(q[2]) + Z + (q[5] == 7 ? 0 : p3)) & 0xFF;
        out[i] = {c1, c2, c3};
        p1 = c1, p2 = c2, p3 = c3;
    }
    return true;
}
