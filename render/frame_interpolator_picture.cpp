// FrameInterpolator: every triangle's motion from the kept pairs, and the moved picture.
#include <cmath>
#include <unordered_map>

#include "render/frame_interpolator.h"

namespace {

// Grid cells are 32 display pixels wide, and entries farther than 64 pixels are ignored. The
// offset 6 keeps nearby weights finite.
constexpr float kCellSize = 32.0f;
constexpr float kGridReach = 64.0f;
constexpr float kGridWeightOffset = 6.0f;

struct GridEntry {
    float cx, cy, dx, dy;
};

// Cell coordinates pass through u32 so that negative cells get their own keys; cx = -1 fills the
// high half with 0xFFFFFFFF.
u64 cellKey(int cx, int cy) { return static_cast<u64>(static_cast<u32>(cx)) << 32 | static_cast<u32>(cy); }

}  // namespace

void FrameInterpolator::deriveVelocities() {
    const float ox = static_cast<float>(current.displayX), oy = static_cast<float>(current.displayY);
    // vertexMap maps a corner's spot (with the semi bit) to that corner's motion. When kept
    // triangles share a spot, the later match's motion stays.
    std::unordered_map<u64, std::pair<float, float>> vertexMap;
    std::unordered_map<u64, std::vector<GridEntry>> grid;
    vertexMap.reserve(keptMatches.size() * 3);
    grid.reserve(keptMatches.size());
    std::vector<int> matchOf(current.items.size(), -1);
    for (std::size_t m = 0; m < keptMatches.size(); ++m) {
        const KeptMatch& kept = keptMatches[m];
        if (!kept.kept) continue;
        matchOf[kept.current] = static_cast<int>(m);
        const psx::GpuCmd& r = current.items[kept.current];
        // Each kept triangle also adds its centroid and mean motion to the grid cell holding that
        // centroid.
        GridEntry entry{0.0f, 0.0f, 0.0f, 0.0f};
        for (int k = 0; k < 3; ++k) {
            vertexMap[spotKey(r.x[k] - ox, r.y[k] - oy, r.semiTransparent != 0)] = {kept.motion.dx(k),
                                                                                     kept.motion.dy(k)};
            entry.cx += (r.x[k] - ox) / 3.0f;
            entry.cy += (r.y[k] - oy) / 3.0f;
            entry.dx += kept.motion.dx(k) / 3.0f;
            entry.dy += kept.motion.dy(k) / 3.0f;
        }
        grid[cellKey(static_cast<int>(std::floor(entry.cx / kCellSize)),
                     static_cast<int>(std::floor(entry.cy / kCellSize)))]
            .push_back(entry);
    }

    for (std::size_t i = 0; i < current.items.size(); ++i) {
        const psx::GpuCmd& r = current.items[i];
        if (r.kind != psx::GpuCmdKind::kTriangle) continue;
        const bool semi = r.semiTransparent != 0;
        TriangleMotion found;
        int foundCount = 0;
        float sumX = 0.0f, sumY = 0.0f;
        for (int k = 0; k < 3; ++k) {
            auto at = vertexMap.find(spotKey(r.x[k] - ox, r.y[k] - oy, semi));
            // A semi-transparent corner falls back to an opaque triangle's motion at the same
            // spot.
            if (at == vertexMap.end() && semi) at = vertexMap.find(spotKey(r.x[k] - ox, r.y[k] - oy, false));
            if (at == vertexMap.end()) continue;
            found.set(k, at->second.first, at->second.second);
            sumX += at->second.first;
            sumY += at->second.second;
            ++foundCount;
        }
        const int own = matchOf[i];
        if (semi && own < 0) {
            // A semi-transparent triangle without a pair moves only when all its corners are known.
            if (foundCount == 3) {
                velocities[i] = found;
                moved[i] = 1;
            }
            continue;
        }
        if (own >= 0) {
            // A triangle's own pair wins, and its per-vertex motion keeps rotation and stretch.
            velocities[i] = keptMatches[static_cast<std::size_t>(own)].motion;
            moved[i] = 1;
        } else if (foundCount > 0) {
            // With only some corners shared with paired triangles, their mean motion moves the
            // whole triangle rigidly.
            const float mx = sumX / static_cast<float>(foundCount), my = sumY / static_cast<float>(foundCount);
            for (int k = 0; k < 3; ++k) velocities[i].set(k, mx, my);
            moved[i] = 1;
        } else {
            const float cx = (r.x[0] + r.x[1] + r.x[2]) / 3.0f - ox, cy = (r.y[0] + r.y[1] + r.y[2]) / 3.0f - oy;
            const int cellX = static_cast<int>(std::floor(cx / kCellSize));
            const int cellY = static_cast<int>(std::floor(cy / kCellSize));
            float weights = 0.0f, wx = 0.0f, wy = 0.0f;
            // The 5 × 5 cells around the centroid's cell cover every entry within 64 pixels, since
            // two 32-pixel cells reach that far. Weights are 1/(d + 6), so d = 0 weighs 1/6 and d
            // = 58 weighs 1/64. moved stays 0 here, so these triangles never grow; with no entry
            // in reach, their motion stays zero.
            for (int gy = -2; gy <= 2; ++gy) {
                for (int gx = -2; gx <= 2; ++gx) {
                    const auto cell = grid.find(cellKey(cellX + gx, cellY + gy));
                    if (cell == grid.end()) continue;
                    for (const GridEntry& e : cell->second) {
                        const float d = std::hypot(e.cx - cx, e.cy - cy);
                        if (d > kGridReach) continue;
                        const float w = 1.0f / (d + kGridWeightOffset);
                        weights += w;
                        wx += w * e.dx;
                        wy += w * e.dy;
                    }
                }
            }
            if (weights > 0.0f) {
                for (int k = 0; k < 3; ++k) velocities[i].set(k, wx / weights, wy / weights);
            }
        }
    }
}

void FrameInterpolator::makePicture(float t, std::vector<psx::GpuCmd>& items, std::vector<std::string>& texts,
                                    MatchStats* outStats) {
    // Matching runs once per closed frame and is reused for every later t.
    if (!matched) match();
    items = current.items;
    texts = current.labelTexts;
    // Only a label's first vertex moves, since that is where its position lies.
    for (const LabelMotion& label : labelMotions) {
        psx::GpuCmd& record = items[static_cast<std::size_t>(label.position)];
        record.x[0] += t * label.dx;
        record.y[0] += t * label.dy;
    }
    for (std::size_t i = 0; i < items.size(); ++i) {
        psx::GpuCmd& r = items[i];
        if (r.kind != psx::GpuCmdKind::kTriangle) continue;
        for (int k = 0; k < 3; ++k) {
            // Motion scales linearly with t: at t = 0.5, a vertex with dx 10 moves 5 pixels toward
            // its previous place.
            r.x[k] += t * velocities[i].dx(k);
            r.y[k] += t * velocities[i].dy(k);
        }
        // Moved opaque triangles grow a little so neighbours that moved slightly apart leave no seam.
        if (!moved[i] || margin <= 0.0f || t <= 0.0f || r.semiTransparent || r.opacity != 255) continue;
        const float cx = (r.x[0] + r.x[1] + r.x[2]) / 3.0f, cy = (r.y[0] + r.y[1] + r.y[2]) / 3.0f;
        for (int k = 0; k < 3; ++k) {
            const float d = std::hypot(r.x[k] - cx, r.y[k] - cy);
            if (d <= 1.0f) continue;
            // Each corner more than 1 pixel from the centroid is pushed margin pixels outward.
            // With margin 0.35, a corner 10 pixels right of the centroid ends up 10.35 pixels
            // away.
            r.x[k] += (r.x[k] - cx) / d * margin;
            r.y[k] += (r.y[k] - cy) / d * margin;
        }
    }
    if (outStats != nullptr) *outStats = stats;
}
