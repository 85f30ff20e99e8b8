// What GlRenderer asks of the native world: readiness and its two draws.
#pragma once
#include <vector>

#include "console/types.h"
#include "contracts/world_camera.h"

class NativeWorldDrawing {
public:
    virtual ~NativeWorldDrawing() = default;
    // The level mesh is built and its program exists.
    virtual bool isReady() const = 0;
    // The frame's extra level triangles, drawn once before the frame's first polygon.
    virtual void drawExtraTriangles(const WorldCamera& camera, float widescreenFactor) = 0;
    // Level polygons in place of the game's claimed triangles, in queue order.
    virtual void drawClaimedPolygons(const WorldCamera& camera, const std::vector<i32>& ids,
                                     float widescreenFactor) = 0;
};
