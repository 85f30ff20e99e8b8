// One scenery vertex of a frame as the native world located it on screen.
#pragma once
#include "render/world_claim.h"
