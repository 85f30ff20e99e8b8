// The action table, binding with swap, and loading from the configuration's texts.
#include "ui/key_bindings.h"

// Rows are in action order, so an action index from 0 to 13 picks its row; setDefaultBindings and
// loadBindings read the defaults and configName by that same index.
const std::array<BindAction, kBindActionCount> kBindActions = {{
    {"up", "UP", 0x0010, 265, 11},
    {"down", "DOWN", 0x0040, 264, 13},
    {"left", "LEFT", 0x0080, 263, 14},
    {"right", "RIGHT", 0x0020, 262, 12},
    {"cross", "JUMP - CROSS", 0x4000, 90, 0},
    {"square", "SPIN - SQUARE", 0x8000, 65, 2},
    {"circle", "CIRCLE", 0x2000, 88, 1},
    {"triangle", "TRIANGLE", 0x1000, 83, 3},
    {"l1", "L1", 0x0400, 81, 4},
    {"r1", "R1", 0x0800, 87, 5},
    {"l2", "L2", 0x0100, 69, 104},
    {"r2", "R2", 0x0200, 82, 105},
    {"start", "START", 0x0008, 257, 7},
    {"select", "SELECT", 0x0001, 344, 6},
}};

namespace {

// 0 passes because it is the key slots' unbound value; any other key must lie in 32..348 and not
// be reserved.
bool bindableKey(i32 key) { return key == 0 || (key >= kFirstKeyCode && key <= kLastKeyCode && !isReservedKey(key)); }

bool bindableButton(i32 button) {
    // -1 is the button slots' unbound value; any other code must be listed in kGamepadButtonNames,
    // so 104 passes but 15 does not.
    if (button == -1) return true;
    for (const NamedCode& row : kGamepadButtonNames) {
        if (row.code == button) return true;
    }
    return false;
}

// Binds `value` to `action`; the first action that had it gets the action's old value.
void assignWithSwap(std::array<i32, kBindActionCount>& slots, int action, i32 value, i32 none) {
    // Unbinding skips the search, so several actions can be unbound at once without the unbind
    // moving onto another action.
    if (value != none) {
        for (int i = 0; i < kBindActionCount; ++i) {
            if (slots[i] == value) {
                // Example: keys {265, 264, ...}; binding 264 to action 0 gives action 1 the old
                // 265. Rebinding an action to its own value leaves every slot as it was.
                if (i != action) slots[i] = slots[action];
                break;
            }
        }
    }
    slots[action] = value;
}

// Every later action that repeats an earlier one's binding loses it.
void clearDuplicates(std::array<i32, kBindActionCount>& slots, i32 none) {
    for (int i = 0; i < kBindActionCount; ++i) {
        if (slots[i] == none) continue;
        for (int j = i + 1; j < kBindActionCount; ++j) {
            // Earlier actions win: with keys {90, 90, 90, ...}, slots 1 and 2 become none.
            if (slots[j] == slots[i]) slots[j] = none;
        }
    }
}

}  // namespace

void assignKey(KeyBindings& bindings, int action, i32 key) {
    if (action < 0 || action >= kBindActionCount || !bindableKey(key)) return;
    assignWithSwap(bindings.key, action, key, 0);
}

void assignGamepadButton(KeyBindings& bindings, int action, i32 button) {
    if (action < 0 || action >= kBindActionCount || !bindableButton(button)) return;
    assignWithSwap(bindings.gamepadButton, action, button, -1);
}

void setDefaultBindings(KeyBindings& bindings) {
    for (int i = 0; i < kBindActionCount; ++i) {
        bindings.key[i] = kBindActions[i].defaultKey;
        bindings.gamepadButton[i] = kBindActions[i].defaultGamepadButton;
    }
}

void loadBindings(KeyBindings& bindings, const BindingTexts& keyTexts, const BindingTexts& padTexts) {
    // Defaults come first, so an action missing from the texts keeps its default.
    setDefaultBindings(bindings);
    for (int i = 0; i < kBindActionCount; ++i) {
        const auto it = padTexts.find(kBindActions[i].configName);
        if (it == padTexts.end()) continue;
        const i32 button = parseGamepadButtonName(it->second);
        if (button != -1) {
            bindings.gamepadButton[i] = button;
        } else if (it->second == "NONE" || it->second == "none") {
            bindings.gamepadButton[i] = -1;
        }
    }
    // Clearing runs after all texts are read. If pad_up loads 0 while cross keeps its default 0,
    // cross, the later action, is left unbound.
    clearDuplicates(bindings.gamepadButton, -1);
    for (int i = 0; i < kBindActionCount; ++i) {
        const auto it = keyTexts.find(kBindActions[i].configName);
        if (it == keyTexts.end()) continue;
        const i32 key = parseKeyName(it->second);
        if (key != 0) {
            // A reserved key in the text is dropped and the slot keeps its default.
            if (!isReservedKey(key)) bindings.key[i] = key;
        } else if (it->second == "NONE") {
            bindings.key[i] = 0;
        }
    }
    clearDuplicates(bindings.key, 0);
}
