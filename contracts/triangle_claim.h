// Whether the native world takes over one of the game's triangles.
#pragma once
#include <functional>

#include "console/gpu/gpu.h"
#include "console/types.h"

// (the three level vertex keys of a triangle, its record) -> whether the triangle is claimed.
using TriangleClaim = std::function<bool(const u64 (&keys)[3], psx::GpuCmd& record)>;
