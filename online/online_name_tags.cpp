// Name tags: finds every puppet's figure among the vertices the GTE projected during the frame
// by its unique scale, labels it with the player's name and marks its vertices see-through.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "console/machine/platform.h"
#include "online/online_session.h"

namespace {

// Only runs of at least this many consecutive captured vertices that share one projection state
// become groups. Shorter runs are skipped.
constexpr size_t kShortestRun = 8;
// A vertex counts toward a group's position figures only when its sz is positive and both screen
// coordinates lie within ±1000.
constexpr float kScreenRange = 1000.0f;
// A group with fewer usable vertices than this keeps topY and the medians as ProjectedGroup
// constructs them.
constexpr size_t kUsableNeeded = 8;
// The world group is the largest run that has at least this many vertices.
constexpr u32 kWorldVertices = 1000;
// When |det| is below this, the world rotation is not inverted and no tag is placed this frame.
constexpr double kSmallestDeterminant = 1000.0;
constexpr u32 kFigureVertices = 200;
// This is a relative bound. A column length of 4096 tolerates a difference of just under 4.9.
constexpr double kMatchTolerance = 0.0012;
constexpr float kMargin = 8.0f;
constexpr float kTagAbove = 3.0f;
constexpr float kTopmostTag = 14.0f;
// This is a percent floor for see-through opacity, so a setting of 0 still gives 10 * 255 / 100 =
// 25.
constexpr i32 kLowestOpacity = 10;

// Screen key at 1/8 pixel of a drawn position (drawing offset added).
u32 keyPart(i32 offset, float screen) {
    // The 65536 bias keeps drawn positions above -8192 pixels positive, so adding 0.5 and
    // truncating rounds to the nearest 1/8 pixel. With offset 0 and screen -2.0 the result is -16
    // + 0.5 + 65536, which gives 65520.
    return u32(i32((float(offset) + screen) * 8.0f + 0.5f + 65536.0f));
}

bool sameProjection(const psx::ProjectedVertex& a, const psx::ProjectedVertex& b) {
    // Vertices stay in one run only while their first eight control words are equal, so any change
    // of projection state starts a new group.
    return std::equal(a.control, a.control + 8, b.control);
}

}  // namespace

// Returns the milliseconds spent. Every exit goes through done, which empties captured so that the
// next frame's capture starts fresh.
double OnlineSession::placeNameTags() {
    const auto t0 = std::chrono::steady_clock::now();
    const auto done = [&] {
        captured.clear();
        return double(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - t0)
                          .count()) /
               1e6;
    };
    if (puppets.empty() || captured.empty()) return done();

    groups_.clear();
    // Groups are only contiguous runs, so a figure drawn in two separated runs yields two groups.
    for (size_t first = 0; first < captured.size();) {
        size_t end = first + 1;
        while (end < captured.size() && sameProjection(captured[end], captured[first])) ++end;
        if (end - first >= kShortestRun) {
            ProjectedGroup g;
            const i32* c = captured[first].control;
            const u32 words[5] = {u32(c[0]), u32(c[1]), u32(c[2]), u32(c[3]), u32(c[4])};
            i16 r[9];
            // unpackRotation takes the first five control words and turns them into the group's
            // nine rotation entries.
            unpackRotation(words, r);
            for (int i = 0; i < 9; ++i) g.rotation[i] = r[i];
            g.count = u32(end - first);
            g.first = first;
            g.end = end;
            xs_.clear();
            ys_.clear();
            for (size_t i = first; i < end; ++i) {
                const psx::ProjectedVertex& v = captured[i];
                if (v.sz > 0.0f && std::fabs(v.screenX) <= kScreenRange && std::fabs(v.screenY) <= kScreenRange) {
                    xs_.push_back(v.screenX);
                    ys_.push_back(v.screenY);
                }
            }
            if (xs_.size() >= kUsableNeeded) {
                std::sort(xs_.begin(), xs_.end());
                std::sort(ys_.begin(), ys_.end());
                const size_t n = xs_.size();
                // topY takes the 2nd percentile rather than the minimum. With n = 100 it is
                // ys_[2], so two stray vertices cannot lift the tag. X and Y are sorted
                // separately, so the two medians may come from different vertices.
                g.topY = ys_[n / 50];
                g.medianX = xs_[n / 2];
                g.medianY = ys_[n / 2];
            }
            groups_.push_back(g);
        }
        first = end;
    }

    const ProjectedGroup* world = nullptr;
    for (const ProjectedGroup& g : groups_) {
        // The strict > keeps the earliest of several equally large groups.
        if (g.count >= kWorldVertices && (!world || g.count > world->count)) world = &g;
    }
    if (!world) return done();
    const double* m = world->rotation;
    const double det = m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
                       m[2] * (m[3] * m[7] - m[4] * m[6]);
    if (std::fabs(det) < kSmallestDeterminant) return done();
    // adj is the adjugate, so dividing by det gives the inverse. The 4096 factor keeps that
    // inverse in the rotation's fixed-point scale, so w times a group's rotation takes the world's
    // part out of it.
    const double adj[9] = {m[4] * m[8] - m[5] * m[7], m[2] * m[7] - m[1] * m[8], m[1] * m[5] - m[2] * m[4],
                           m[5] * m[6] - m[3] * m[8], m[0] * m[8] - m[2] * m[6], m[2] * m[3] - m[0] * m[5],
                           m[3] * m[7] - m[4] * m[6], m[1] * m[6] - m[0] * m[7], m[0] * m[4] - m[1] * m[3]};
    double w[9];
    for (int i = 0; i < 9; ++i) w[i] = adj[i] / det * 4096.0;

    psx::Gpu& gpu = machine_.gpu;
    // A nameTagOpacity of 50 gives 127, and 100 or more gives 255.
    gpu.labelOpacity =
        nameTagOpacity >= 100 ? u8(255) : u8(std::max(nameTagOpacity, kLowestOpacity) * 255 / 100);

    for (const auto& [slot, puppet] : puppets) {
        // A puppet gets no tag when afterUpdate has not yet recorded its column lengths or when it
        // has no name.
        if (!puppet.hasColumnLengths || puppet.name.empty()) continue;
        const ProjectedGroup* best = nullptr;
        // Starting at the tolerance means only a group under it can become best. Equal errors keep
        // the earlier group.
        double bestError = kMatchTolerance;
        for (const ProjectedGroup& g : groups_) {
            // This skips the world itself, groups under kFigureVertices, and groups whose topY
            // exceeds 1e8.
            if (&g == world || g.count < kFigureVertices || g.topY > 1e8f) continue;
            double error = 0.0;
            for (int j = 0; j < 3; ++j) {
                const double c0 = g.rotation[j], c1 = g.rotation[3 + j], c2 = g.rotation[6 + j];
                const double v0 = w[0] * c0 + w[1] * c1 + w[2] * c2;
                const double v1 = w[3] * c0 + w[4] * c1 + w[5] * c2;
                const double v2 = w[6] * c0 + w[7] * c1 + w[8] * c2;
                const double len = std::sqrt(v0 * v0 + v1 * v1 + v2 * v2);
                const double l = puppet.columnLengths[j];
                // The error is the worst relative mismatch across the three columns. The divisor
                // is at least 1, so tiny lengths cannot inflate it.
                error = std::max(error, std::fabs(len - l) / (l > 1.0 ? l : 1.0));
            }
            if (error < bestError) {
                best = &g;
                bestError = error;
            }
            // Every group within tolerance, not only the best one, has its vertices marked
            // see-through. Each key holds the drawn x in its high 32 bits and the drawn y in its
            // low 32 bits.
            if (nameTagOpacity < 100 && error < kMatchTolerance) {
                for (size_t i = g.first; i < g.end; ++i) {
                    const psx::ProjectedVertex& v = captured[i];
                    gpu.remoteVertexKeys.insert(u64(keyPart(gpu.drawOffsetX, v.screenX)) << 32 |
                                                keyPart(gpu.drawOffsetY, v.screenY));
                }
            }
        }
        // The counter advances once per puppet checked, so with several puppets the printed line
        // rotates among them.
        if (debug() && ++tagDebugCounter_ % 120 == 0) {
            std::printf("[mp] frame %llu: \"%s\" %s\n", static_cast<unsigned long long>(machine_.frameCount),
                        puppet.name.c_str(), best ? "is on screen" : "is not on screen");
        }
        if (!best) continue;
        // The tag is dropped when the figure's median lies within 8 pixels of a display edge or
        // outside the display.
        if (best->medianX < kMargin || best->medianX > float(gpu.displayWidth) - kMargin ||
            best->medianY < kMargin || best->medianY > float(gpu.displayHeight) - kMargin) {
            continue;
        }
        psx::GpuLabel label;
        label.text = puppet.name;
        label.x = best->medianX;
        // A topY of 20 gives y = 17. A topY of 5 would give 2, so it is raised to 14.
        label.y = std::max(best->topY - kTagAbove, kTopmostTag);
        const u32 c = playerColour(slot);
        // This swaps the low and high bytes, so 0x112233 becomes 0x332211.
        label.color = (c & 0x00FF00) | (c >> 16 & 0xFF) | (c & 0xFF) << 16;
        label.originX = gpu.drawOffsetX;
        label.originY = gpu.drawOffsetY;
        // The see-through keys above are inserted even when tags are off; only the label depends
        // on nameTagsOn.
        if (nameTagsOn) gpu.labels.push_back(std::move(label));
    }
    return done();
}
