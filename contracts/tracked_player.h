// One other player as the roster tracks it.
#pragma once
#include <string>

#include "console/types.h"

struct TrackedPlayer {
    u8 slot = 0;
    std::string name;
    i32 level = 255;          // 255 = in no level
    double levelSince = 0.0;  // when it entered the level, seconds
    bool seen = false;        // used during an update
    u32 bestMs = 0;
    i32 lastRunLevel = 255;
    u32 lastRunMs = 0;
    bool lastRunValid = false;
    u8 runCounter = 0;
};
