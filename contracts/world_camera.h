// The game's camera record, shared by the renderer, the native world and the main loop.
#pragma once
#include "render/world_camera.h"
