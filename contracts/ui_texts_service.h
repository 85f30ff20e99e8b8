// Level names, clock texts and player colours shared by the menus, the notices and the panel.
#pragma once
#include <string>

#include "console/types.h"

class UiTextsService {
public:
    virtual ~UiTextsService() = default;

    // The level's display name, else "LEVEL %02X".
    virtual std::string levelName(i32 level) const = 0;
    // The clock text, tenths rounded.
    virtual std::string formatClock(double seconds) const = 0;
    // 0xRRGGBB.
    virtual u32 playerColour(i32 slot) const = 0;
};
