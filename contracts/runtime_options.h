// The settings that can change while the game runs: the in-game menu edits them, the program
// builds them at start and writes them back in one save.
#pragma once
#include <cstdint>

#include "contracts/key_bindings.h"
#include "contracts/settings_table.h"

// The live settings (their fields and defaults come from the settings table) and the bindings.
struct RuntimeOptions : LiveSettings {
    KeyBindings bindings{};
};
