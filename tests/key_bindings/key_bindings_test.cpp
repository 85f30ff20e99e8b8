// Names of keys and buttons, binding with swap, and loading from configuration texts.
#include <gtest/gtest.h>

#include "ui/key_bindings.h"

namespace {

constexpr int kUp = 0, kLeft = 2, kCross = 4, kL2 = 10, kStart = 12, kSelect = 13;

TEST(KeyNames, NameTable) {
    const std::pair<i32, const char*> cases[] = {
        {0, "NONE"},        {81, "Q"},          {48, "0"},         {57, "9"},            {335, "NUMPAD ENTER"},
        {336, "KEY 336"},   {290, "KEY 290"},   {291, "KEY 291"},  {292, "F3"},          {314, "F25"},
        {320, "NUMPAD 0"},  {329, "NUMPAD 9"},  {32, "SPACE"},     {344, "RIGHT SHIFT"}, {330, "NUMPAD DOT"},
        {-1, "KEY -1"},
    };
    for (const auto& [code, name] : cases) EXPECT_EQ(keyName(code), name) << code;
}

TEST(KeyNames, ParseTable) {
    const std::pair<const char*, i32> cases[] = {
        {"KEY 336", 336},     {"left shift", 340}, {"  LEFT SHIFT", 0}, {"f12", 301},     {"F3", 292},
        {"f25", 314},         {"F26", 0},          {"F1", 0},           {"numpad 7", 327}, {"NUMPAD 10", 0},
        {"space", 32},        {"SPACE   ", 32},    {"z", 90},           {"5", 53},         {"", 0},
        {"NONE", 0},          {"none", 0},         {"ESCAPE", 0},       {"KEY 256", 256},  {"KEY ", 0},
        {"KEY 12abc", 0},     {"KEY 40x", 40},     {"KEY -1", 0},       {"KEY 31", 0},     {"KEY 32", 32},
        {"KEY 348", 348},     {"KEY 349", 0},      {"KEY 99999999999", 0}, {"KEY 0", 0},   {"BUTTON 3", 0},
        {"zz", 0},
    };
    for (const auto& [text, code] : cases) EXPECT_EQ(parseKeyName(text), code) << "[" << text << "]";
}

TEST(KeyNames, EveryBindableKeyNameReadsBack) {
    for (i32 code = kFirstKeyCode; code <= kLastKeyCode; ++code) EXPECT_EQ(parseKeyName(keyName(code)), code) << code;
}

TEST(GamepadButtonNames, Table) {
    EXPECT_EQ(gamepadButtonName(104), "LT");
    EXPECT_EQ(gamepadButtonName(-1), "NONE");
    EXPECT_EQ(gamepadButtonName(20), "BUTTON 20");
    EXPECT_EQ(parseGamepadButtonName("BUTTON 20"), -1);
    EXPECT_EQ(parseGamepadButtonName("NONE"), -1);
    EXPECT_EQ(parseGamepadButtonName("dpad left  "), 14);
    EXPECT_EQ(parseGamepadButtonName("rt"), 105);
    for (const NamedCode& row : kPadButtonNames) EXPECT_EQ(parseGamepadButtonName(gamepadButtonName(row.code)), row.code);
}

TEST(ReservedKeys, Table) {
    for (i32 key : {256, 258, 290, 291, 292, 293, 294, 295, 298, 300, 301}) EXPECT_TRUE(isReservedKey(key)) << key;
    for (i32 key : {296, 297, 299, 257, 32, 0}) EXPECT_FALSE(isReservedKey(key)) << key;
}

KeyBindings defaults() {
    KeyBindings b;
    setDefaultBindings(b);
    return b;
}

TEST(AssignKey, SwapsWithTheActionThatHadTheKey) {
    KeyBindings b = defaults();
    assignKey(b, kUp, 90);  // Z, cross's key
    EXPECT_EQ(b.key[kUp], 90);
    EXPECT_EQ(b.key[kCross], 265);
}

TEST(AssignKey, RefusedAndUnchangedCases) {
    struct Case {
        int action;
        i32 key;
    };
    const Case refused[] = {{kUp, 256}, {kUp, 301}, {14, 80}, {-1, 80}, {kUp, -1}, {kUp, 31}, {kUp, 349}, {kUp, 1000}};
    for (const Case& c : refused) {
        KeyBindings b = defaults();
        assignKey(b, c.action, c.key);
        EXPECT_EQ(b.key, defaults().key) << c.action << " " << c.key;
    }
    KeyBindings b = defaults();
    assignKey(b, kUp, 265);  // already its own key
    EXPECT_EQ(b.key, defaults().key);
    assignKey(b, kUp, 0);  // unbinds
    EXPECT_EQ(b.key[kUp], 0);
    assignKey(b, kLeft, 0);  // 0 never matches another unbound action
    EXPECT_EQ(b.key[kUp], 0);
    EXPECT_EQ(b.key[kLeft], 0);
}

TEST(AssignGamepadButton, SwapsAndRefusesUnnamedButtons) {
    KeyBindings b = defaults();
    assignGamepadButton(b, kCross, 104);  // L2's trigger
    EXPECT_EQ(b.gamepadButton[kCross], 104);
    EXPECT_EQ(b.gamepadButton[kL2], 0);
    for (i32 button : {15, 20, 99, 100, 106, -2}) {
        KeyBindings c = defaults();
        assignGamepadButton(c, kUp, button);
        EXPECT_EQ(c.gamepadButton, defaults().gamepadButton) << button;
    }
    assignGamepadButton(b, kStart, -1);
    EXPECT_EQ(b.gamepadButton[kStart], -1);
}

struct LoadCase {
    const char* name;
    BindingTexts keys;
    BindingTexts pads;
    std::vector<std::pair<int, i32>> keyExpected;  // action, key
    std::vector<std::pair<int, i32>> padExpected;  // action, button
};

TEST(LoadBindings, Table) {
    const LoadCase cases[] = {
        {"space names the space bar", {{"cross", "space"}}, {}, {{kCross, 32}}, {}},
        {"ESCAPE is no name", {{"start", "ESCAPE"}}, {}, {{kStart, 257}}, {}},
        {"KEY 256 is reserved", {{"start", "KEY 256"}}, {}, {{kStart, 257}}, {}},
        {"F12 is reserved", {{"start", "f12"}}, {}, {{kStart, 257}}, {}},
        {"NONE unbinds", {{"start", "NONE"}}, {}, {{kStart, 0}}, {}},
        {"none keeps the key", {{"start", "none"}}, {}, {{kStart, 257}}, {}},
        {"pad none unbinds", {}, {{"start", "none"}}, {}, {{kStart, -1}}},
        {"pad NONE unbinds", {}, {{"up", "NONE"}}, {}, {{kUp, -1}}},
        {"pad nonsense keeps", {}, {{"up", "BUTTON 20"}}, {}, {{kUp, 11}}},
        {"earlier row wins Z", {{"up", "Z"}}, {}, {{kUp, 90}, {kCross, 0}}, {{kUp, 11}, {kCross, 0}}},
        {"earlier row wins UP", {{"cross", "UP"}}, {}, {{kUp, 265}, {kCross, 0}}, {}},
        {"trigger kept by the earlier row", {}, {{"cross", "LT"}, {"l2", "LT"}}, {}, {{kCross, 104}, {kL2, -1}}},
        {"KEY outside the key range", {{"up", "KEY 5000"}, {"down", "KEY -1"}}, {}, {{kUp, 265}, {1, 264}}, {}},
        {"KEY inside the range", {{"select", "KEY 300"}, {"up", "KEY 80"}}, {}, {{kSelect, 344}, {kUp, 80}}, {}},
        {"unknown action names are not read", {{"jump", "P"}}, {}, {{kCross, 90}}, {}},
        {"trailing blanks", {{"left", "left alt   "}}, {{"left", "dpad up "}}, {{kLeft, 342}}, {{kLeft, -1}, {kUp, 11}}},
    };
    for (const LoadCase& c : cases) {
        KeyBindings b;
        loadBindings(b, c.keys, c.pads);
        for (const auto& [action, key] : c.keyExpected) EXPECT_EQ(b.key[action], key) << c.name << " action " << action;
        for (const auto& [action, button] : c.padExpected)
            EXPECT_EQ(b.gamepadButton[action], button) << c.name << " action " << action;
    }
}

TEST(LoadBindings, NoInvalidCodeSurvivesAnyText) {
    const char* texts[] = {"KEY 1", "KEY 349", "KEY 2147483648", "KEY -5", "KEY 0", "BUTTON 99", "KEY 256", "", "  ", "\t"};
    for (const char* text : texts) {
        BindingTexts keys, pads;
        for (const BindAction& a : kBindActions) {
            keys[a.configName] = text;
            pads[a.configName] = text;
        }
        KeyBindings b;
        loadBindings(b, keys, pads);
        for (int i = 0; i < kBindActionCount; ++i) {
            EXPECT_TRUE(b.key[i] == 0 || (b.key[i] >= kFirstKeyCode && b.key[i] <= kLastKeyCode && !isReservedKey(b.key[i])))
                << text;
            EXPECT_NE(gamepadButtonName(b.gamepadButton[i]).rfind("BUTTON ", 0), 0u) << text;
        }
    }
}

TEST(LoadBindings, WrittenNamesReadBackToTheSameBindings) {
    KeyBindings b = defaults();
    assignKey(b, kUp, 336);
    assignKey(b, kStart, 0);
    assignGamepadButton(b, kSelect, -1);
    assignGamepadButton(b, kCross, 105);
    BindingTexts keys, pads;
    for (int i = 0; i < kBindActionCount; ++i) {
        keys[kBindActions[i].configName] = keyName(b.key[i]);
        pads[kBindActions[i].configName] = gamepadButtonName(b.gamepadButton[i]);
    }
    KeyBindings read;
    loadBindings(read, keys, pads);
    EXPECT_EQ(read.key, b.key);
    EXPECT_EQ(read.gamepadButton, b.gamepadButton);
}

}  // namespace
