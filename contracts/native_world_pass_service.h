// The native world's steps of the main loop's frame pass: locating scenery groups, claiming the
// game's level triangles, and blending cameras for in-between pictures.
#pragma once
#include <array>
#include <cstddef>
#include <utility>
#include <vector>

#include "console/gpu/gpu.h"
#include "console/gte/gte_types.h"
#include "console/types.h"
#include "contracts/screen_vertex.h"
#include "contracts/triangle_claim.h"
#include "contracts/world_camera.h"

class NativeWorldService;

class NativeWorldPassService {
public:
    virtual ~NativeWorldPassService() = default;

    // Claim passes so far; the main loop adds 1 before each pass.
    u32 passToken = 0;
    // The emulated frame, for the log lines; set by the loop before each pass.
    u64 emulatedFrame = 0;

    // Position and rotation from `latest` towards `before` by t, the rest from `latest`; valid only
    // when both are and they are less than 4000 units apart on every axis.
    virtual void blendCamera(WorldCamera& out, const WorldCamera& latest, const WorldCamera& before, float t) = 0;
    // One scenery group sharing a rotation matrix: appends its screen vertices, and when more than
    // half were found in the level sets the camera, the screen centre and the frame's farthest
    // depth, else sets claimFailed. Empties the group and its farthest depth.
    virtual void logNativeWorldPass(const psx::ProjectedVertex& first, NativeWorldService& world,
                                    std::vector<std::array<i32, 3>>& groupInputs,
                                    std::vector<std::array<float, 2>>& groupScreen,
                                    const std::array<float, 3>& gameCamera, std::vector<ScreenVertex>& frameVertices,
                                    bool& claimFailed, WorldCamera& camera, std::array<float, 2>& screenCentre,
                                    float& groupFarthest, float& frameFarthest) = 0;
    // The claim of level triangles for one pass of the world with this frame id.
    virtual TriangleClaim claimWorldTriangle(NativeWorldService& world, u32 frameId) = 0;
    // Claims the draw list's triangles whose three positions match candidates under one frame
    // offset. `offset`, when given, gets the first claim's offset and frameOffsets is emptied.
    virtual std::size_t claimGameTriangles(psx::Gpu& gpu, const std::vector<ScreenVertex>& candidates,
                                           const TriangleClaim& claim, std::pair<i32, i32>* offset) = 0;
};
