// The keys and game-pad buttons bound to the 14 pad actions, as the settings carry them.
#pragma once
#include <array>

#include "console/types.h"

constexpr int kBindActionCount = 14;

struct KeyBindings {
    std::array<i32, kBindActionCount> key{};            // 0 = no key
    std::array<i32, kBindActionCount> gamepadButton{};  // -1 = no button; 0-14 buttons, 104/105 triggers
};
