// Texts and colours shared by the menus, the notices and the player panel.
#pragma once
#include <string>

#include "console/types.h"

// "M:SS.T" under one hour, "H:MM:SS" from one hour on; tenths rounded, negatives as 0.
std::string formatClock(double seconds);
// The level's name, else "LEVEL %02X" of its low byte.
std::string levelName(int level);
// The local date as year-month-day.
std::string todayText();
