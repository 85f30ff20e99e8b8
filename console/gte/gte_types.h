// Records the GTE produces for the renderers: precise screen positions and projected vertices.
#pragma once
#include <unordered_map>
#include <vector>

#include "console/types.h"

namespace psx {

// Screen position of a projected vertex at 1/65536 pixel, and its depth.
struct PreciseVertex {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

// Keyed by the packed SXY2 word (y high, x low).
using PreciseVertexMap = std::unordered_map<u32, PreciseVertex>;

// One vertex projected by RTPS/RTPT, with the transform that produced it.
struct ProjectedVertex {
    i32 control[8] = {};  // RT packed, TRX, TRY, TRZ
    float screenX = 0.0f;
    float screenY = 0.0f;
    float sz = 0.0f;
    i16 vx = 0, vy = 0, vz = 0;
    u32 pc = 0;
    i32 ofx = 0;
    i32 ofy = 0;
    u16 h = 0;
};

using ProjectedVertexList = std::vector<ProjectedVertex>;

}  // namespace psx
