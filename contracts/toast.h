// One notice over the game.
#pragma once
#include <string>

#include "contracts/ui_colour.h"

struct Toast {
    std::string text;  // upper case
    UiColour colour;
    double expiry = 0.0;  // window-system time
};
