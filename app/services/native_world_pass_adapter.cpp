// The native world's per-frame steps of render/ behind the frame pass seam.
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "app/services/registry.h"
#include "contracts/native_world_pass_service.h"
#include "contracts/native_world_service.h"
#include "render/native_world.h"
#include "render/world_claim.h"

namespace {

class NativeWorldPassAdapter final : public NativeWorldPassService {
public:
    void blendCamera(WorldCamera& out, const WorldCamera& latest, const WorldCamera& before, float t) override {
        out = ::blendCamera(latest, before, t);
    }

    void logNativeWorldPass(const psx::ProjectedVertex& first, NativeWorldService& world,
                            std::vector<std::array<i32, 3>>& groupInputs, std::vector<std::array<float, 2>>& groupScreen,
                            const std::array<float, 3>& gameCamera, std::vector<ScreenVertex>& frameVertices,
                            bool& claimFailed, WorldCamera& camera, std::array<float, 2>& screenCentre,
                            float& groupFarthest, float& frameFarthest) override {
        // An empty group changes no output.
        if (groupInputs.empty()) return;
        NativeWorld& mesh = *world.mesh();
        float located[3] = {0.0f, 0.0f, 0.0f};
        float fraction = 0.0f;
        const float cameraIn[3] = {gameCamera[0], gameCamera[1], gameCamera[2]};
        // Keys start at all ones. A key below kUnlocatedVertexKey marks a vertex found in the
        // level; each unfound vertex gets kUnlocatedVertexKey plus its index, so no two share a
        // key (for example, index 2 gives kUnlocatedVertexKey + 2).
        keys_.assign(groupInputs.size(), ~u64{0});
        fraction = mesh.locateCamera(groupInputs, cameraIn, located, keys_);
        for (std::size_t i = 0; i < groupInputs.size(); ++i) {
            const bool found = keys_[i] < kUnlocatedVertexKey;
            frameVertices.push_back({groupScreen[i][0], groupScreen[i][1], found ? keys_[i] : kUnlocatedVertexKey + i});
        }
        if (logging_)
            std::printf("[nw] frame %llu: %zu scenery vertices, %.1f%% found in the level; camera %.0f %.0f %.0f "
                        "(game %.0f %.0f %.0f)\n",
                        static_cast<unsigned long long>(emulatedFrame), groupInputs.size(), fraction * 100.0,
                        static_cast<double>(located[0]), static_cast<double>(located[1]),
                        static_cast<double>(located[2]), static_cast<double>(gameCamera[0]),
                        static_cast<double>(gameCamera[1]), static_cast<double>(gameCamera[2]));
        // The claim fails at half or fewer found: 5 of 10 vertices gives 0.5 and fails, leaving
        // the camera as it was.
        if (fraction <= 0.5f) {
            claimFailed = true;
        } else {
            // The rotation comes from the first vertex's control words, the position from the
            // located point rather than the game's camera, and the centre from the signed high
            // halves of ofx and ofy.
            for (int i = 0; i < 9; ++i)
                camera.rotation[i] = static_cast<float>(rotationEntry(first, i));
            for (int a = 0; a < 3; ++a) camera.position[a] = located[a];
            camera.projectionDistance = static_cast<float>(first.h);
            screenCentre = {static_cast<float>(static_cast<i16>(first.ofx >> 16)),
                            static_cast<float>(static_cast<i16>(first.ofy >> 16))};
            // The frame's farthest depth grows only from groups whose camera was accepted.
            frameFarthest = std::max(frameFarthest, groupFarthest);
            camera.valid = true;
        }
        // The group is cleared whether or not the claim failed, so the next group starts empty.
        groupInputs.clear();
        groupScreen.clear();
        groupFarthest = 0.0f;
    }

    TriangleClaim claimWorldTriangle(NativeWorldService& world, u32 frameId) override {
        return ::claimWorldTriangle(*world.mesh(), frameId, passToken);
    }

    std::size_t claimGameTriangles(psx::Gpu& gpu, const std::vector<ScreenVertex>& candidates,
                                   const TriangleClaim& claim, std::pair<i32, i32>* offset) override {
        return ::claimGameTriangles(gpu.drawList, gpu.frameOffsets, candidates, claim, offset);
    }

private:
    // Rotation entry i (row by row) of the five packed control words.
    static i16 rotationEntry(const psx::ProjectedVertex& v, int i) {
        // Entry i is in word i/2: the low half for even i, the high half for odd i. For example,
        // entry 3 is control[1] >> 16, and entry 8 is the low half of control[4].
        const u32 word = static_cast<u32>(v.control[i / 2]);
        return static_cast<i16>(i % 2 == 0 ? word & 0xFFFF : word >> 16);
    }

    // Logging is read once, at construction, and is on for any value of ZT2_NWLOG.
    bool logging_ = std::getenv("ZT2_NWLOG") != nullptr;
    // The key buffer is kept as a member so its storage is reused from group to group.
    std::vector<u64> keys_;
};

}  // namespace

std::unique_ptr<NativeWorldPassService> makeNativeWorldPass() {
    return std::make_unique<NativeWorldPassAdapter>();
}
