// Claiming the game's scenery triangles for the native world, and camera blending.
#pragma once
#include <cstddef>
#include <utility>
#include <vector>

#include "console/gpu/gpu.h"
#include "console/types.h"
#include "contracts/screen_vertex.h"
#include "contracts/triangle_claim.h"
#include "contracts/world_camera.h"

class NativeWorld;

// Claims the draw list's triangles whose three corners match screen vertices under one of the
// frame's draw offsets. `offset`, when given, gets the first claim's draw offset, and the
// draw-offset list is emptied.
std::size_t claimGameTriangles(std::vector<psx::GpuCmd>& drawList, std::vector<std::pair<i32, i32>>& frameOffsets,
                               const std::vector<ScreenVertex>& vertices, const TriangleClaim& claim,
                               std::pair<i32, i32>* offset);

// Asks the world for the level polygon of each triangle; hides opaque triangles with a vertex
// that was not located. Reads the pass token at each call.
TriangleClaim claimWorldTriangle(NativeWorld& world, u32 picture, const u32& passToken);

// Between a (t = 0) and b (t = 1): position, rotation and H blended; valid only when both are
// and they are less than 4000 units apart on every axis.
WorldCamera blendCamera(const WorldCamera& a, const WorldCamera& b, float t);
