// The settings that can change while the game runs: the in-game menu edits them, the program
// builds them at start and writes them back one key at a time.
#pragma once
#include <cstdint>

#include "ui/key_bindings.h"

struct RuntimeOptions {
    std::int32_t volume = 100;
    std::int32_t filter = 2;
    bool nametags = true;
    std::int32_t opacity = 100;
    bool roster = true;
    bool timer = true;
    bool smooth = false;
    std::int32_t textures = 0;
    bool perspective = false;
    bool nativeWorld = false;
    bool skipIntro = true;
    bool props = false;
    bool widescreen = false;
    bool vsync = true;
    KeyBindings bindings{};
};
