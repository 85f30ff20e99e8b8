// One row of the player panel, made afresh every frame.
#pragma once
#include <string>

#include "console/types.h"

struct PlayerPanelRow {
    std::string name;
    u32 colour = 0xFFFFFF;  // 0xRRGGBB
    std::string status;
    std::string time;
    std::string best;
    std::string last;
    bool local = false;  // this program's player
    bool inLevel = false;
};
