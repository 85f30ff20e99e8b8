// Native models: triangles, the texture atlas, closedness and winding.
#include <algorithm>
#include <cmath>
#include <exception>
#include <map>
#include <tuple>
#include <unordered_map>

#include "render/native_model.h"

// Builds a NativeModel by finding the type-1 animation entry whose name matches, taking its first
// frame and that frame's type-2 model entry, and decoding the frame's vertices. Builder turns each
// model polygon into a triangle with scaled position, colour and page UVs. For textured triangles
// it collects distinct source rectangles, which packAtlas places on 256 x 256 shelves.
// fetchPageTexel then copies the texels into the atlas, and the UVs are shifted into atlas space.
// orient checks whether the mesh is closed and flips every triangle if the faces point inward.
// buildNativeModel turns any exception into an empty model that carries the message.
u16 fetchPageTexel(const TexturePage& page, i32 depthMode, i32 clutX, i32 clutY, i32 u, i32 v) {
    if (page.bytes.size() < 128u * 512u) return 0;
    const u8* bytes = page.bytes.data();
    const i32 row = std::clamp(v, 0, 127);
    auto word = [&](i32 r, i32 index) { return levelHalf(bytes + r * 512 + index * 2); };
    // Depth 0 reads 4-bit indices, two per byte with the low nibble first, so u = 5 is the high
    // nibble of byte 2. Depth 1 reads one byte per index. Both look the index up in CLUT row
    // clutY, starting at entry 16 * clutX. Any other depth reads the 16-bit texel directly.
    if (depthMode == 0 || depthMode == 1) {
        i32 value;
        if (depthMode == 0) {
            const i32 x = std::clamp(u, 0, 1023);
            const u8 b = bytes[row * 512 + x / 2];
            value = (x & 1) ? b >> 4 : b & 0xF;
        } else {
            value = bytes[row * 512 + std::clamp(u, 0, 511)];
        }
        const i64 index = std::clamp<i64>(16 * i64{clutX} + value, 0, 255);
        return word(std::clamp(clutY, 0, 127), static_cast<i32>(index));
    }
    return word(row, std::clamp(u, 0, 255));
}

// Each rectangle takes (max - min + 2) texels per side, one extra so the far edge is included.
// Rectangles are placed left to right, and a new shelf starts below the tallest one in the row
// when the next would pass x = 256. With widths of 100 each, the third rectangle starts a new
// shelf. atlasX and atlasY are written even when a later rectangle fails.
std::string packAtlas(std::vector<AtlasRect>& rects) {
    i32 x = 0, y = 0, shelf = 0;
    for (AtlasRect& r : rects) {
        const i64 w = i64{r.maxU} - r.minU + 2, h = i64{r.maxV} - r.minV + 2;
        if (w > 256 || h > 256) return "a texture is too large for the atlas";
        if (x + w > 256) y += shelf, x = 0, shelf = 0;
        if (y + h > 256) return "the textures do not fit in the atlas";
        r.atlasX = x, r.atlasY = y;
        x += static_cast<i32>(w);
        shelf = std::max(shelf, static_cast<i32>(h));
    }
    return {};
}

namespace {

struct Builder {
    NativeModel& out;
    const AnimationFrame& frame;
    const ModelEntry& model;
    const std::vector<ModelVertex>& vertices;
    const std::unordered_map<u32, const TexturePage*>& pages;
    std::vector<AtlasRect> rects;
    // This runs parallel to out.triangles and holds an index into rects for each triangle.
    std::vector<i32> triangleRect;  // -1 untextured

    void extend(const float* p, bool fresh) {
        for (int a = 0; a < 3; ++a) {
            // When fresh is set, the bounds are first reset to this point.
            if (fresh) out.boundsMin[a] = out.boundsMax[a] = p[a];
            out.boundsMin[a] = std::min(out.boundsMin[a], p[a]);
            out.boundsMax[a] = std::max(out.boundsMax[a], p[a]);
        }
    }

    void add(const ModelPolygon& poly) {
        std::optional<u32> rect;
        // Texture 0 is untextured unless it is animated. A nonzero texture that resolves to
        // nothing drops the polygon.
        if (poly.texture == 0) {
            if (poly.animated) rect = model.resolveTexture(0, true, 0);
        } else {
            rect = model.resolveTexture(static_cast<u32>(poly.texture), poly.animated, 0);
            if (!rect) return;
        }
        i64 index[3];
        for (int i = 0; i < 3; ++i) {
            // Polygon vertex numbers are shifted by rawCount. A triangle with any index outside
            // the frame's vertices is dropped.
            index[i] = poly.vertex[i] + frame.rawCount;
            if (index[i] < 0 || index[i] >= static_cast<i64>(frame.vertexCount)) return;
        }
        // Reversed only for winding 1 or 3, and only when exactly one of "kind is 2" and "winding
        // is 3" holds. So kind 0 with winding 3 is reversed, kind 2 with winding 3 is not, and
        // kind 2 with winding 1 is.
        const bool reversed = ((poly.kind == 2) != (poly.winding == 3)) && (poly.winding == 1 || poly.winding == 3);
        ModelTriangle t;
        for (int c = 0; c < 3; ++c) {
            const int m = reversed ? 2 - c : c;
            const ModelVertex& v = vertices[static_cast<size_t>(index[m])];
            // The game x axis comes from c1, y from c3 and z from c2. The origin is divided by 4
            // and the scale by 1024, so c1 = 10, originX = 8 and scaleX = 1024 give 12.
            t.position[c][0] = static_cast<float>((v[0] + frame.originX / 4.0) * model.scaleX / 1024.0);
            t.position[c][1] = static_cast<float>((v[2] + frame.originY / 4.0) * model.scaleY / 1024.0);
            t.position[c][2] = static_cast<float>((v[1] + frame.originZ / 4.0) * model.scaleZ / 1024.0);
            const i32 ci = poly.colour[m];
            // A colour index outside the table falls back to mid grey.
            const u32 word = ci >= 0 && static_cast<size_t>(ci) < model.colours.size() ? model.colours[ci] : 0x808080;
            t.colour[c][0] = word & 0xFF, t.colour[c][1] = (word >> 8) & 0xFF, t.colour[c][2] = (word >> 16) & 0xFF;
            extend(t.position[c], c == 0 && out.triangles.empty());
        }
        i32 rectIndex = -1;
        if (rect) {
            const TextureRect& tr = model.textures[*rect];
            int order[3] = {2, 1, 0};
            // UV corners are taken in the order 2, 1, 0. They are taken in the order 0, 1, 2 when
            // a non-kind-2 triangle is reversed, or when a kind-2 triangle has a winding other
            // than 1.
            if ((poly.kind != 2 && reversed) || (poly.kind == 2 && poly.winding != 1)) order[0] = 0, order[2] = 2;
            for (int c = 0; c < 3; ++c) {
                t.uv[c][0] = tr.adjustedU[order[c]];
                t.uv[c][1] = tr.adjustedV[order[c]];
            }
            // A triangle whose page slot has no loaded texture page is dropped, even after its
            // positions were used to extend the bounds.
            if (tr.pageSlot < 0 || static_cast<size_t>(tr.pageSlot) >= model.pageIds.size() ||
                !pages.count(model.pageIds[static_cast<size_t>(tr.pageSlot)]))
                return;
            AtlasRect a;
            a.pageSlot = tr.pageSlot, a.depthMode = tr.depthMode, a.clutX = tr.clutX, a.clutY = tr.clutY;
            a.minU = a.minV = INT32_MAX, a.maxU = a.maxV = INT32_MIN;
            for (int c = 0; c < 3; ++c) {
                // The 0.002 lets a UV just under an integer count as that integer: 4.999 floors to
                // 5.
                const i32 u = static_cast<i32>(std::floor(t.uv[c][0] + 0.002)), w = static_cast<i32>(std::floor(t.uv[c][1] + 0.002));
                a.minU = std::min(a.minU, u), a.maxU = std::max(a.maxU, u);
                a.minV = std::min(a.minV, w), a.maxV = std::max(a.maxV, w);
            }
            auto same = [&](const AtlasRect& b) {
                return std::tie(b.pageSlot, b.depthMode, b.clutX, b.clutY, b.minU, b.minV, b.maxU, b.maxV) ==
                       std::tie(a.pageSlot, a.depthMode, a.clutX, a.clutY, a.minU, a.minV, a.maxU, a.maxV);
            };
            // An identical rectangle is shared. When none matches, the index equals the size
            // before the push, which is the new rectangle's index.
            auto found = std::find_if(rects.begin(), rects.end(), same);
            rectIndex = static_cast<i32>(found - rects.begin());
            if (found == rects.end()) rects.push_back(a);
            t.textured = 1;
        }
        out.triangles.push_back(t);
        triangleRect.push_back(rectIndex);
    }
};

// Quarter-unit rounding lets positions that are nearly equal meet as the same point.
i64 quantise(float v) { return static_cast<i64>(std::llround(static_cast<double>(v) * 4.0)); }

void orient(NativeModel& m) {
    using Point = std::tuple<i64, i64, i64>;
    // Each undirected edge is counted, keyed with its smaller point first.
    std::map<std::pair<Point, Point>, int> edges;
    for (const ModelTriangle& t : m.triangles) {
        for (int i = 0; i < 3; ++i) {
            const float* a = t.position[i];
            const float* b = t.position[(i + 1) % 3];
            Point p{quantise(a[0]), quantise(a[1]), quantise(a[2])};
            Point q{quantise(b[0]), quantise(b[1]), quantise(b[2])};
            ++edges[p < q ? std::make_pair(p, q) : std::make_pair(q, p)];
        }
    }
    // The mesh is closed only when every edge is shared by exactly two triangles.
    m.closed = std::all_of(edges.begin(), edges.end(), [](const auto& e) { return e.second == 2; });
    if (!m.closed) return;
    double c[3], sum = 0;
    for (int a = 0; a < 3; ++a) c[a] = (double(m.boundsMin[a]) + m.boundsMax[a]) / 2;
    for (const ModelTriangle& t : m.triangles) {
        double p[3][3];
        for (int i = 0; i < 3; ++i)
            for (int a = 0; a < 3; ++a) p[i][a] = t.position[i][a];
        const double e1[3] = {p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]};
        const double e2[3] = {p[2][0] - p[0][0], p[2][1] - p[0][1], p[2][2] - p[0][2]};
        const double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
        // This sums the dot product of (triangle centroid minus bounding-box centre) with the
        // unnormalised normal. A negative total means the faces mostly point inward.
        for (int a = 0; a < 3; ++a) sum += ((p[0][a] + p[1][a] + p[2][a]) / 3 - c[a]) * n[a];
    }
    if (sum < 0) {
        for (ModelTriangle& t : m.triangles) {
            // Swapping corners 1 and 2 together with their UVs and colours reverses the winding
            // and keeps each attribute with its corner.
            std::swap(t.position[1], t.position[2]);
            std::swap(t.uv[1], t.uv[2]);
            std::swap(t.colour[1], t.colour[2]);
        }
    }
}

void build(std::span<const u8> bytes, NativeModel& out) {
    const std::string& name = out.name;
    LevelFile file = decodeLevelFile(bytes);
    const LevelEntry* animation = nullptr;
    for (const LevelEntry& e : file.entries)
        if (e.type == 1 && entryName(e.id) == name) {
            animation = &e;
            break;
        }
    if (!animation) {
        // The error lists the entries whose names contain "10.", with their types.
        out.error = "no animation " + name + " in the level; entries:";
        for (const LevelEntry& e : file.entries) {
            const std::string n = entryName(e.id);
            if (n.find("10.") != std::string::npos) out.error += " " + n + "/t" + std::to_string(e.type);
        }
        return;
    }
    const AnimationEntry anim = parseAnimationEntry(*animation);
    if (!anim.ok || anim.frames.empty()) {
        out.error = "animation " + name + " cannot be read";
        return;
    }
    const AnimationFrame& frame = anim.frames[0];
    ModelEntry model;
    // If no type-2 entry matches, model keeps ok false and the build stops below.
    for (const LevelEntry& e : file.entries)
        if (e.type == 2 && e.id == frame.modelEntryId) {
            model = parseModelEntry(e);
            break;
        }
    if (!model.ok) {
        out.error = "the model of " + name + " (" + entryName(frame.modelEntryId) + ") is not in the level";
        return;
    }
    out.modelName = entryName(frame.modelEntryId);
    std::vector<ModelVertex> vertices;
    if (!decodeFrameVertices(frame, model, vertices)) {
        out.error = "the frame does not match the model";
        return;
    }
    std::unordered_map<u32, const TexturePage*> pages;
    for (const TexturePage& p : file.texturePages) pages[p.id] = &p;
    Builder b{out, frame, model, vertices, pages, {}, {}};
    for (const ModelPolygon& p : model.polygons) b.add(p);
    if (out.triangles.empty()) {
        out.error = "the model has no polygons";
        return;
    }
    // Atlas texels that no rectangle covers stay 0.
    out.atlas.assign(256 * 256, 0);
    out.error = packAtlas(b.rects);
    if (!out.error.empty()) return;
    for (const AtlasRect& r : b.rects) {
        const TexturePage& page = *pages.at(model.pageIds[static_cast<size_t>(r.pageSlot)]);
        // The copy includes the one extra row and column counted in packAtlas.
        for (i32 row = 0; row < r.maxV - r.minV + 2; ++row)
            for (i32 col = 0; col < r.maxU - r.minU + 2; ++col)
                out.atlas[static_cast<size_t>((r.atlasY + row) * 256 + r.atlasX + col)] =
                    fetchPageTexel(page, r.depthMode, r.clutX, r.clutY, r.minU + col, r.minV + row);
    }
    for (size_t i = 0; i < out.triangles.size(); ++i) {
        // Untextured triangles keep their UVs unchanged.
        if (b.triangleRect[i] < 0) continue;
        const AtlasRect& r = b.rects[static_cast<size_t>(b.triangleRect[i])];
        for (auto& uv : out.triangles[i].uv) {
            // A UV of 40 from a rectangle with minU 38 placed at atlasX 100 becomes 102.
            uv[0] = uv[0] - static_cast<float>(r.minU) + static_cast<float>(r.atlasX);
            uv[1] = uv[1] - static_cast<float>(r.minV) + static_cast<float>(r.atlasY);
        }
    }
    orient(out);
    out.ok = true;
}

}  // namespace

NativeModel buildNativeModel(std::span<const u8> levelFileBytes, const std::string& name) {
    NativeModel out;
    out.name = name;
    try {
        build(levelFileBytes, out);
    } catch (const std::exception& e) {
        // The output is reset so that no partial triangles or atlas come back with the error, and
        // only the name is restored.
        out = NativeModel{};
        out.name = name;
        out.error = e.what();
    }
    return out;
}
