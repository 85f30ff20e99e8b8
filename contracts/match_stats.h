// Counts of the last match of two pictures by the in-between matcher.
#pragma once
#include "console/types.h"

struct MatchStats {
    u64 triangles = 0;        // triangles of the newer picture
    u64 matched = 0;          // kept pairs
    u64 semiTransparent = 0;  // semi-transparent triangles of the newer picture
    u64 semiMatched = 0;      // kept pairs of semi-transparent triangles
};
