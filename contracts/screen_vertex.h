// A scenery vertex of the frame where the game projected it, with the level vertex it is.
#pragma once
#include "console/types.h"

// Key of a vertex that was not located: this plus its index in its group.
inline constexpr u64 kUnlocatedVertexKey = 0x4000000000000000ull;

struct ScreenVertex {
    float screenX = 0.0f;
    float screenY = 0.0f;
    u64 key = 0;  // level vertex key, or kUnlocatedVertexKey + index
};
