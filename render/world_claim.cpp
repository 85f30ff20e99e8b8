/*
 * Finds the game's scenery triangles in a GPU draw list by matching screen positions. For each
 * frame draw offset it builds a map from the screen key of every shifted screen vertex to that
 * vertex's level key. It then walks the triangle commands and hands the three level keys to a
 * TriangleClaim callback, which decides whether the command is marked claimed. claimWorldTriangle
 * builds such a callback on top of a NativeWorld, and blendCamera interpolates two world cameras
 * linearly.
 */
#include "render/world_claim.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <unordered_map>

#include "render/native_world.h"

namespace {

// The GPU's screen key, or false where the 1/8-pixel value does not fit 32 bits.
bool safeScreenKey(float x, float y, u64& key) {
    // The check rejects NaN, infinity and any value whose 1/8-pixel fixed-point form would reach
    // 2^31; 2147483520 is the largest float below 2^31.
    const auto fits = [](float v) {
        const float fixed = v * 8.0f + 0.5f + 65536.0f;
        return std::isfinite(fixed) && std::fabs(fixed) < 2147483520.0f;
    };
    if (!fits(x) || !fits(y)) return false;
    key = psx::screenKey(x, y);
    return true;
}

}  // namespace

std::size_t claimGameTriangles(std::vector<psx::GpuCmd>& drawList, std::vector<std::pair<i32, i32>>& frameOffsets,
                               const std::vector<ScreenVertex>& vertices, const TriangleClaim& claim,
                               std::pair<i32, i32>* offset) {
    static int calls = 0;
    // Because of short-circuiting, the counter only advances while ZT2_NWDUMP is set, and the dump
    // happens on the 40th such call only.
    const bool dump = std::getenv("ZT2_NWDUMP") != nullptr && ++calls == 40;
    // There is one map per draw offset. A vertex whose shifted position does not fit is left out,
    // and when two vertices share a screen key, the later one wins.
    std::vector<std::unordered_map<u64, u64>> maps(frameOffsets.size());
    for (std::size_t o = 0; o < frameOffsets.size(); ++o) {
        const float dx = static_cast<float>(frameOffsets[o].first);
        const float dy = static_cast<float>(frameOffsets[o].second);
        maps[o].reserve(vertices.size());
        for (const ScreenVertex& v : vertices) {
            u64 key = 0;
            if (safeScreenKey(v.screenX + dx, v.screenY + dy, key)) maps[o][key] = v.key;
        }
    }
    std::size_t count = 0;
    for (psx::GpuCmd& cmd : drawList) {
        if (cmd.kind != psx::GpuCmdKind::kTriangle) continue;
        u64 screen[3];
        bool usable = true;
        // A triangle with any corner that cannot be keyed is skipped entirely.
        for (int i = 0; i < 3 && usable; ++i) usable = safeScreenKey(cmd.x[i], cmd.y[i], screen[i]);
        if (!usable) continue;
        // Offsets are tried in list order. The first offset that matches all three corners decides
        // the outcome, and the loop breaks whether the claim succeeds or is refused, so later
        // offsets are never tried.
        for (std::size_t o = 0; o < maps.size(); ++o) {
            u64 keys[3];
            bool all = true;
            for (int i = 0; i < 3 && all; ++i) {
                const auto found = maps[o].find(screen[i]);
                all = found != maps[o].end();
                if (all) keys[i] = found->second;
            }
            if (!all) continue;
            const bool claimed = claim(keys, cmd);
            if (dump)
                std::printf("[nwdump] tagged tri %s center %.0f,%.0f w %.0f textured %d semi %d clut %d,%d\n",
                            claimed ? "CLAIMED" : "refused", (cmd.x[0] + cmd.x[1] + cmd.x[2]) / 3.0,
                            (cmd.y[0] + cmd.y[1] + cmd.y[2]) / 3.0, static_cast<double>(cmd.w[0]), cmd.textured,
                            cmd.semiTransparent, cmd.clutX, cmd.clutY);
            if (claimed) {
                cmd.claimed = 1;
                cmd.claimOffset[0] = static_cast<i16>(frameOffsets[o].first);
                cmd.claimOffset[1] = static_cast<i16>(frameOffsets[o].second);
                // Only the first claimed triangle reports its offset to the caller.
                if (count == 0 && offset != nullptr) *offset = frameOffsets[o];
                ++count;
            }
            break;
        }
    }
    // The dump then lists the triangles that were left unclaimed.
    if (dump) {
        for (const psx::GpuCmd& cmd : drawList) {
            if (cmd.kind != psx::GpuCmdKind::kTriangle || cmd.claimed) continue;
            std::printf("[nwdump] game tri center %.0f,%.0f w %.0f textured %d semi %d\n",
                        (cmd.x[0] + cmd.x[1] + cmd.x[2]) / 3.0, (cmd.y[0] + cmd.y[1] + cmd.y[2]) / 3.0,
                        static_cast<double>(cmd.w[0]), cmd.textured, cmd.semiTransparent);
        }
    }
    // The offset list is cleared only when the caller asked for the offset.
    if (offset != nullptr) frameOffsets.clear();
    return count;
}

TriangleClaim claimWorldTriangle(NativeWorld& world, u32 picture, const u32& passToken) {
    // world and passToken are captured by reference, so both must outlive the returned callback,
    // and the token is read again at each call.
    return [&world, picture, &passToken](const u64 (&keys)[3], psx::GpuCmd& cmd) {
        const i32 id = world.lookupTriangle(keys, cmd.semiTransparent != 0, picture, passToken);
        // claimId is written for every match, including -1 when the world has no polygon for it.
        cmd.claimId = id;
        if (id != -1) return true;
        // An unmatched semi-transparent triangle is refused. An unmatched opaque one is claimed,
        // and so hidden, only when some corner's key is at or above kUnlocatedVertexKey.
        if (cmd.semiTransparent) return false;
        return keys[0] >= kUnlocatedVertexKey || keys[1] >= kUnlocatedVertexKey || keys[2] >= kUnlocatedVertexKey;
    };
}

WorldCamera blendCamera(const WorldCamera& a, const WorldCamera& b, float t) {
    // Any field that is not blended below is taken from a.
    WorldCamera out = a;
    float apart = 0.0f;
    for (int i = 0; i < 3; ++i) apart = std::max(apart, std::fabs(a.position[i] - b.position[i]));
    // Validity uses the largest single-axis gap: a gap of 3999 on x keeps the result valid, while
    // a gap of 4000 does not.
    out.valid = a.valid && b.valid && apart < 4000.0f;
    for (int i = 0; i < 3; ++i) out.position[i] = a.position[i] + (b.position[i] - a.position[i]) * t;
    // The nine rotation entries are blended one by one, in the same way as the position.
    for (int i = 0; i < 9; ++i) out.rotation[i] = a.rotation[i] + (b.rotation[i] - a.rotation[i]) * t;
    out.projectionDistance = a.projectionDistance + (b.projectionDistance - a.projectionDistance) * t;
    return out;
}
