// The bouncy box in the frame's draw list.
#include <algorithm>
#include <cstdio>

#include "console/machine/platform.h"
#include "console/machine/release.h"
#include "render/prop_set.h"

// Returns false when no new scenery vertex has been captured since the last draw, or when the
// capture's h is 0. The nine rotation entries are signed 16-bit halves of the captured GTE control
// words, in 4.12 fixed point to match the /4096 in buildPolygons.
bool PropSet::readCamera() {
    if (cameraStamp == platform.cpu.watchedVertexHits) return false;
    const i32* c = cameraCapture.control;
    // low and high take the signed lower and upper halves: the word 0x0000F000 gives low -4096 and
    // high 0.
    auto low = [](i32 w) { return static_cast<float>(static_cast<i16>(w & 0xFFFF)); };
    auto high = [](i32 w) { return static_cast<float>(static_cast<i16>(static_cast<u32>(w) >> 16)); };
    const float r[9] = {low(c[0]), high(c[0]), low(c[1]), high(c[1]), low(c[2]), high(c[2]), low(c[3]), high(c[3]), low(c[4])};
    std::copy(r, r + 9, cameraRotation);
    const psx::GameRelease* release = psx::currentRelease();
    for (u32 i = 0; i < 3; ++i)
        cameraPosition[i] = release ? static_cast<float>(static_cast<i32>(platform.read32(release->cameraPosition + 4 * i))) : 0;
    cameraDistance = cameraCapture.h;
    // When h is 0 the capture is marked invalid, and draw skips the frame rather than project with
    // a zero distance.
    cameraValid = cameraCapture.h != 0;
    // ofx and ofy are 16.16 fixed point, so 0x00A00000 gives 160.
    screenOffsetX = static_cast<float>(cameraCapture.ofx) / 65536.0f;
    screenOffsetY = static_cast<float>(cameraCapture.ofy) / 65536.0f;
    return cameraValid;
}

// Scales and places each model vertex, squashes its height, and projects it with the captured
// camera. Triangles too near the camera are dropped, and for closed models so are back faces. The
// rest are appended far first. deepest receives the largest vertex depth of the kept triangles.
void PropSet::buildPolygons(const LevelBox& box, std::vector<psx::GpuCmd>& out, float& deepest, float offsetX,
                            float offsetY, const psx::GpuCmd& pattern) {
    deepest = 0;
    const NativeModel& m = models[static_cast<size_t>(box.slot)];
    const float t = 1.0f - 0.14f * box.squash, s = box.scale;
    const float* R = cameraRotation;
    struct Keyed {
        float key;
        psx::GpuCmd cmd;
    };
    std::vector<Keyed> list;
    for (const ModelTriangle& tri : m.triangles) {
        float q[3][3], depth[3], sx[3], sy[3];
        bool near = false;
        for (int c = 0; c < 3; ++c) {
            const float* p = tri.position[c];
            q[c][0] = s * p[0] + box.originX;
            // Heights are scaled toward boundsMin y, so squashing keeps the model's bottom on the
            // floor: at t 0.86, a vertex 100 above the bottom ends up 86 above it, before scale.
            q[c][1] = ((p[1] - m.boundsMin[1]) * t + m.boundsMin[1]) * s + box.originY;
            q[c][2] = s * p[2] + box.originZ;
            const float d[3] = {q[c][0] - cameraPosition[0], q[c][1] - cameraPosition[1], q[c][2] - cameraPosition[2]};
            // Depth is the third rotation row applied to the camera-relative point, divided by
            // 4096 for the 4.12 rotation.
            depth[c] = (R[6] * d[0] + R[7] * d[1] + R[8] * d[2]) / 4096;
            // A single vertex nearer than 250 drops the whole triangle, which also keeps the
            // perspective divide away from zero and negative depths.
            if (depth[c] < 250) near = true;
            // Perspective projection: camera-space x times h over depth, plus the screen offset; x
            // 200, h 256 and depth 1024 give 50 plus the offset.
            sx[c] = (R[0] * d[0] + R[1] * d[1] + R[2] * d[2]) / 4096 * cameraDistance / depth[c] + screenOffsetX;
            sy[c] = (R[3] * d[0] + R[4] * d[1] + R[5] * d[2]) / 4096 * cameraDistance / depth[c] + screenOffsetY;
        }
        if (near) continue;
        if (m.closed) {
            const double e1[3] = {q[1][0] - q[0][0], q[1][1] - q[0][1], q[1][2] - q[0][2]};
            const double e2[3] = {q[2][0] - q[0][0], q[2][1] - q[0][1], q[2][2] - q[0][2]};
            const double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
            double facing = 0;
            // facing is the normal dotted with the vector from a vertex to the camera. Zero,
            // negative or NaN results are culled, so the triangle winding decides which side is
            // visible.
            for (int a = 0; a < 3; ++a) facing += n[a] * (double(cameraPosition[a]) - q[0][a]);
            if (!(facing > 0)) continue;
        }
        // Starting from the frame's first scenery triangle copies the state this code does not
        // set, while texture, transparency and claim fields are reset for prop drawing.
        psx::GpuCmd cmd = pattern;
        cmd.kind = psx::GpuCmdKind::kTriangle;
        cmd.textured = cmd.propTexture = tri.textured;
        cmd.rawTexture = 0, cmd.semiTransparent = 0, cmd.opacity = 255, cmd.claimed = 0;
        cmd.claimOffset[0] = cmd.claimOffset[1] = 0;
        cmd.claimId = -1;
        for (int c = 0; c < 3; ++c) {
            cmd.x[c] = offsetX + sx[c], cmd.y[c] = offsetY + sy[c];
            // u is offset by 256 per slot so it addresses that model's column in the prop pixel
            // sheet.
            cmd.u[c] = 256.0f * static_cast<float>(box.slot) + tri.uv[c][0], cmd.v[c] = tri.uv[c][1];
            cmd.w[c] = depth[c];
            for (int k = 0; k < 3; ++k) cmd.color[c][k] = tri.colour[c][k];
            deepest = std::max(deepest, depth[c]);
        }
        list.push_back({(depth[0] + depth[1] + depth[2]) / 3, cmd});
    }
    // Sorted by mean depth, far first, so nearer triangles are drawn over farther ones; the stable
    // sort keeps model order on ties.
    std::stable_sort(list.begin(), list.end(), [](const Keyed& a, const Keyed& b) { return a.key > b.key; });
    for (const Keyed& k : list) out.push_back(k.cmd);
}

// Called after each display list. It inserts the boxes' triangles into the current frame's part of
// the draw list, once per new camera capture, and only when the frame already holds at least 100
// triangles.
void PropSet::draw() {
    psx::Gpu& gpu = platform.gpu;
    if (!enabled || !gpu.hostRenderer) return;
    const i32 level = currentLevel();
    if (level != boxLevel) selectLevel(level);
    if (levelBoxes.empty() || cameraStamp == platform.cpu.watchedVertexHits) return;
    std::vector<psx::GpuCmd>& list = gpu.drawList;
    size_t start = 0;
    // The frame's commands start after the last display-start marker, or at 0 when there is none.
    for (size_t i = list.size(); i-- > 0;)
        if (list[i].kind == psx::GpuCmdKind::kDisplayStart) {
            start = i + 1;
            break;
        }
    std::vector<float> depths;
    size_t triangles = 0, known = 0;
    const psx::GpuCmd* pattern = nullptr;
    for (size_t i = start; i < list.size(); ++i) {
        const psx::GpuCmd& c = list[i];
        // depths holds -1 for commands of unknown depth: non-triangles, and triangles with any w
        // at or below 1.
        float d = -1;
        if (c.kind == psx::GpuCmdKind::kTriangle) {
            ++triangles;
            if (!pattern) pattern = &c;
            if (c.w[0] > 1 && c.w[1] > 1 && c.w[2] > 1) d = (c.w[0] + c.w[1] + c.w[2]) / 3, ++known;
        }
        depths.push_back(d);
    }
    if (!pattern || triangles < 100 || !readCamera()) return;
    // Stamping the capture stops a second draw call on the same capture from inserting the boxes
    // twice.
    cameraStamp = platform.cpu.watchedVertexHits;
    const psx::GpuCmd templateCmd = *pattern;
    const float offsetX = static_cast<float>(gpu.drawOffsetX), offsetY = static_cast<float>(gpu.drawOffsetY);
    for (const LevelBox& box : levelBoxes) {
        std::vector<psx::GpuCmd> cmds;
        float D = 0;
        buildPolygons(box, cmds, D, offsetX, offsetY, templateCmd);
        if (cmds.empty()) continue;
        size_t g = depths.size();
        // With at least 50 known depths, each box goes where it breaks the far-to-near order
        // least. With fewer it is appended at the end, drawn over everything.
        if (known >= 50) {
            // Cost at g: known depths below D before g plus depths above D from g on.
            size_t cost = 0;
            // Example: depths 900, 800, 300 and 200 with D 500 start at cost 2, fall to 0 after
            // 800 and then rise, so g is 2, between 800 and 300.
            for (float d : depths) cost += d > D ? 1 : 0;
            size_t best = cost;
            g = 0;
            for (size_t i = 0; i < depths.size(); ++i) {
                if (depths[i] >= 0 && depths[i] < D) ++cost;
                if (depths[i] > D) --cost;
                if (cost < best) best = cost, g = i + 1;
            }
        }
        list.insert(list.begin() + static_cast<std::ptrdiff_t>(start + g), cmds.begin(), cmds.end());
        // D is recorded for each inserted command, so a later box's search counts them and depths
        // stays aligned with the list.
        depths.insert(depths.begin() + static_cast<std::ptrdiff_t>(g), cmds.size(), D);
    }
    ++drawCount;
    if (propLogEnabled() && drawCount % 30 == 1)
        std::printf("[prop] frame %llu: drawn (camera %.0f %.0f %.0f, h %.0f, known depths %zu)\n",
                    static_cast<unsigned long long>(platform.frameCount), cameraPosition[0], cameraPosition[1],
                    cameraPosition[2], cameraDistance, known);
}
