// A finished or failed level run of the level timer.
#pragma once
#include "console/types.h"

struct RunEvent {
    i32 level = 255;
    u32 ms = 0;
    u8 finished = 0;
    u8 newBest = 0;
    u32 previousBestMs = 0;  // 0 = none
};
