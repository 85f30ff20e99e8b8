// Key bindings of the 14 pad actions: the action table, names of keys and game-pad buttons
// as the configuration file and the CONTROLS page show them, binding with swap, loading.
// Key codes are the window system's (GLFW) key codes.
#pragma once
#include <array>
#include <map>
#include <string>
#include <string_view>

#include "console/types.h"
#include "contracts/key_bindings.h"

struct BindAction {
    const char* configName;   // "key_" / "pad_" + this in the configuration
    const char* displayName;
    u16 padBit;               // cleared in the pad word while held
    i32 defaultKey;
    i32 defaultGamepadButton;
};

extern const std::array<BindAction, kBindActionCount> kBindActions;

struct NamedCode {
    i32 code;
    const char* name;
};
extern const std::array<NamedCode, 37> kKeyNames;
extern const std::array<NamedCode, 17> kGamepadButtonNames;
inline constexpr const std::array<NamedCode, 17>& kPadButtonNames = kGamepadButtonNames;

// Key codes the window system can report: 32 (SPACE) to 348 (MENU).
constexpr i32 kFirstKeyCode = 32;
constexpr i32 kLastKeyCode = 348;

std::string keyName(i32 key);
// 0 when the text names no key; "KEY n" outside the window system's key range names none.
i32 parseKeyName(std::string_view text);
std::string gamepadButtonName(i32 button);
// -1 when the text names no button.
i32 parseGamepadButtonName(std::string_view text);
bool isReservedKey(i32 key);

// Bind with swap: the action that had the key (button) gets the action's old one. Refused for an
// action above 13, a reserved key, a key outside the window system's range (0 unbinds) and a
// button without a name (-1 unbinds).
void assignKey(KeyBindings& bindings, int action, i32 key);
void assignGamepadButton(KeyBindings& bindings, int action, i32 button);
void setDefaultBindings(KeyBindings& bindings);

// Texts keyed by action config name: the values of "key_<name>" and "pad_<name>".
using BindingTexts = std::map<std::string, std::string, std::less<>>;
void loadBindings(KeyBindings& bindings, const BindingTexts& keyTexts, const BindingTexts& padTexts);
