// Counts of the last match of two pictures by the in-between matcher.
#pragma once
#include "console/types.h"

struct MatchStats {
    u64 triangles = 0;
    u64 matched = 0;
    u64 semiTransparent = 0;
    u64 semiMatched = 0;
};
