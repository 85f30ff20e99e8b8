// The colour of a player slot, shared by the name tags, the notices and the player panel.
#pragma once
#include "console/types.h"

// 0xRRGGBB; slots repeat every five, negative slots too.
u32 playerColour(i32 slot);
