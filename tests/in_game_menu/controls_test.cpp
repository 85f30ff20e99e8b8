// Rebinding through the CONTROLS page, and the "zt2.cfg" lines it leads to.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/config.h"
#include "app/runtime_options.h"
#include "tests/support/temp_folder.h"
#include "ui/in_game_menu.h"
#include "ui/key_bindings.h"

namespace {

// Key codes in GLFW's numbering; printable keys such as 'P' are their ASCII capitals.
constexpr int kEscape = 256, kEnter = 257, kBackspace = 259, kDelete = 261, kDown = 264;
// Binding rows 4 and 5, whose default keys are Z and A; the saved file writes them as key_cross
// and key_square.
constexpr int kJump = 4, kSpin = 5;  // action rows
// Tab and F1 are refused as reserved; Q only serves the repeat and release cases.
constexpr int kKeyZ = 90, kKeyA = 65, kKeyQ = 81, kKeyTab = 258, kKeyF1 = 290;

// A menu on default bindings, left on the CONTROLS page at row 0 in the key column: three DOWNs
// from RESUME reach item 3, which is CONTROLS on this offline menu.
struct ControlsRig {
    ControlsRig() {
        setDefaultBindings(options.bindings);
        MenuPlatform platform;
        platform.releaseLabel = "PAL";
        menu.attach(&options, platform);
        menu.bakeGlyphs();
        menu.open();
        for (const char* s : {"down", "down", "down", "enter"}) menu.runScriptStep(s);
    }
    void press(int key, int action = 1) { menu.onKey(key, action); }
    // Steps with DOWN, which wraps, until the wanted row is selected; this also reaches the RESET
    // row.
    void toRow(int row) {
        while (menu.rebindRow != row) press(kDown);
    }
    RuntimeOptions options;
    InGameMenu menu;
};

TEST(Controls, OpensOnTheFirstRow) {
    ControlsRig rig;
    EXPECT_EQ(rig.menu.page, kMenuControls);
    EXPECT_EQ(rig.menu.rebindRow, 0);
    EXPECT_EQ(rig.menu.rebindColumn, 0);
    rig.press(263 + 2);  // UP wraps to BACK
    EXPECT_EQ(rig.menu.rebindRow, kControlsBack);
    rig.press(263);  // LEFT on the button row selects RESET
    EXPECT_EQ(rig.menu.rebindRow, kControlsReset);
    // RIGHT (262) on the button row goes back to BACK.
    rig.press(262);
    EXPECT_EQ(rig.menu.rebindRow, kControlsBack);
    rig.press(kEnter);
    EXPECT_EQ(rig.menu.page, kMenuPaused);
    EXPECT_EQ(rig.menu.selection, 3);
}

TEST(Controls, BindingSwaps) {
    ControlsRig rig;
    rig.toRow(kJump);
    rig.press(kEnter);
    ASSERT_EQ(rig.menu.page, kMenuWaiting);
    EXPECT_FALSE(rig.menu.isWaitingForPadButton());
    rig.press(kKeyA);  // spin's key
    EXPECT_EQ(rig.menu.page, kMenuControls);
    EXPECT_TRUE(rig.menu.changed);
    // A was already spin's key, so the two rows trade: jump takes A and spin takes jump's old Z.
    EXPECT_EQ(rig.options.bindings.key[kJump], kKeyA);
    EXPECT_EQ(rig.options.bindings.key[kSpin], kKeyZ);
}

TEST(Controls, WaitingForAKey) {
    struct Case {
        const char* what;
        int key;
        int action;
        bool stillWaiting;
        i32 bound;
        const char* message;
    };
    // Reserved keys keep waiting and show a message; keys at 31 and 349, the unknown -1, repeats
    // and releases keep waiting silently; ESC ends the wait unchanged; BACKSPACE and DELETE clear
    // to 0; any other key binds, ENTER included.
    const Case cases[] = {
        {"reserved TAB", kKeyTab, 1, true, kKeyZ, "THAT KEY IS RESERVED"},
        {"reserved F1", kKeyF1, 1, true, kKeyZ, "THAT KEY IS RESERVED"},
        {"unknown key", -1, 1, true, kKeyZ, ""},
        {"beyond the key range", 349, 1, true, kKeyZ, ""},
        {"below the key range", 31, 1, true, kKeyZ, ""},
        {"a repeat", kKeyQ, 2, true, kKeyZ, ""},
        {"a release", kKeyQ, 0, true, kKeyZ, ""},
        {"escape cancels", kEscape, 1, false, kKeyZ, ""},
        {"backspace clears", kBackspace, 1, false, 0, ""},
        {"delete clears", kDelete, 1, false, 0, ""},
        {"a free key", 'P', 1, false, 'P', ""},
        {"enter is a key too", kEnter, 1, false, kEnter, ""},
    };
    for (const Case& c : cases) {
        ControlsRig rig;
        rig.toRow(kJump);
        rig.press(kEnter);
        // The clock is set after ENTER, so a reserved-key message expires 2.5 s later, at 9.5.
        rig.menu.now = 7.0;
        rig.press(c.key, c.action);
        EXPECT_EQ(rig.menu.page == kMenuWaiting, c.stillWaiting) << c.what;
        EXPECT_EQ(rig.options.bindings.key[kJump], c.bound) << c.what;
        EXPECT_EQ(rig.menu.message, c.message) << c.what;
        if (*c.message) {
            EXPECT_DOUBLE_EQ(rig.menu.messageExpiry, 9.5) << c.what;
        }
        // changed is set only when the binding ends different from the default Z, so ESC and
        // refused keys leave it false.
        EXPECT_EQ(rig.menu.changed, c.bound != kKeyZ) << c.what;
        rig.menu.onGamepadButton(3);  // buttons do nothing while waiting for a key
        EXPECT_EQ(rig.options.bindings.gamepadButton[kJump], 0) << c.what;
    }
}

TEST(Controls, WaitingForAPadButton) {
    ControlsRig rig;
    rig.toRow(kJump);
    rig.press(262);  // game pad column
    rig.press(kEnter);
    ASSERT_TRUE(rig.menu.isWaitingForPadButton());
    rig.press('P');  // keys other than escape, backspace and delete do nothing
    EXPECT_TRUE(rig.menu.isWaitingForPadButton());
    rig.menu.onGamepadButton(99);  // a button without a name keeps waiting
    EXPECT_TRUE(rig.menu.isWaitingForPadButton());
    // X is spin's default button 2, so the pad bindings trade: jump takes 2 and spin gets jump's
    // old 0.
    ASSERT_TRUE(rig.menu.runScriptStep("pad:X"));  // square's button: swap
    EXPECT_EQ(rig.menu.page, kMenuControls);
    EXPECT_EQ(rig.options.bindings.gamepadButton[kJump], 2);
    EXPECT_EQ(rig.options.bindings.gamepadButton[kSpin], 0);
    EXPECT_TRUE(rig.menu.changed);
    // A new wait on the same pad cell, then BACKSPACE: a cleared pad button is -1, where a cleared
    // key is 0.
    rig.press(kEnter);
    rig.press(kBackspace);
    EXPECT_EQ(rig.options.bindings.gamepadButton[kJump], -1);
}

TEST(Controls, DeleteClearsOnceAndBackspaceOnlyWhileWaiting) {
    ControlsRig rig;
    rig.toRow(kJump);
    rig.press(kBackspace);
    EXPECT_EQ(rig.options.bindings.key[kJump], kKeyZ);
    EXPECT_FALSE(rig.menu.changed);
    rig.press(kDelete, 2);  // a repeat does nothing
    EXPECT_EQ(rig.options.bindings.key[kJump], kKeyZ);
    // A fresh DELETE press clears the selected cell to 0 without opening a wait.
    rig.press(kDelete);
    EXPECT_EQ(rig.options.bindings.key[kJump], 0);
    EXPECT_TRUE(rig.menu.changed);
    rig.menu.changed = false;
    rig.press(kDelete, 2);
    EXPECT_FALSE(rig.menu.changed);
    rig.toRow(kControlsReset);
    rig.press(kDelete);
    EXPECT_FALSE(rig.menu.changed);
}

TEST(Controls, ResetRestoresAllDefaults) {
    ControlsRig rig;
    for (int i = 0; i < kBindActionCount; ++i) {
        rig.options.bindings.key[static_cast<std::size_t>(i)] = 0;
        rig.options.bindings.gamepadButton[static_cast<std::size_t>(i)] = -1;
    }
    // With now at 3.0, DEFAULTS RESTORED expires at 5.0, 2 s on.
    rig.menu.now = 3.0;
    rig.toRow(kControlsReset);
    rig.press(kEnter);
    EXPECT_EQ(rig.menu.page, kMenuControls);
    EXPECT_TRUE(rig.menu.changed);
    EXPECT_EQ(rig.menu.message, "DEFAULTS RESTORED");
    EXPECT_DOUBLE_EQ(rig.menu.messageExpiry, 5.0);
    for (int i = 0; i < kBindActionCount; ++i) {
        EXPECT_EQ(rig.options.bindings.key[static_cast<std::size_t>(i)], kBindActions[static_cast<std::size_t>(i)].defaultKey);
        EXPECT_EQ(rig.options.bindings.gamepadButton[static_cast<std::size_t>(i)],
                  kBindActions[static_cast<std::size_t>(i)].defaultGamepadButton);
    }
    // A draw at exactly the expiry keeps the message; the first draw after it clears it.
    rig.menu.drawFrame(5.0);
    EXPECT_EQ(rig.menu.message, "DEFAULTS RESTORED");
    rig.menu.drawFrame(5.01);
    EXPECT_TRUE(rig.menu.message.empty());
}

TEST(Controls, MouseOnCells) {
    ControlsRig rig;
    rig.menu.drawFrame(0.0);
    // Each of the 14 action rows records three cells (label, key, pad) and the two buttons one
    // each: 14 × 3 + 2 = 44 targets.
    ASSERT_EQ(rig.menu.hitRects.size(), 14u * 3 + 2);
    // Rows start at y 90 with a pitch of 22; 5 px in lands inside row kSpin: 90 + 110 + 5 = 205.
    const float y = 90 + 22 * kSpin + 5;
    rig.menu.onMouse(500, y, false);  // a move selects the row and the column
    EXPECT_EQ(rig.menu.rebindRow, kSpin);
    EXPECT_EQ(rig.menu.rebindColumn, 1);
    rig.menu.onMouse(100, y + 22, false);  // the label cell selects only the row
    EXPECT_EQ(rig.menu.rebindRow, kSpin + 1);
    EXPECT_EQ(rig.menu.rebindColumn, 1);
    rig.menu.onMouse(100, y + 22, true);  // a press on the label does nothing more
    EXPECT_EQ(rig.menu.page, kMenuControls);
    rig.menu.onMouse(100, y + 22, false);
    // x 300 is the key cell of row kSpin, so the press moves both row and column there before the
    // wait starts.
    rig.menu.onMouse(300, y, true);  // a press on the key cell starts waiting
    EXPECT_EQ(rig.menu.page, kMenuWaiting);
    EXPECT_EQ(rig.menu.rebindRow, kSpin);
    EXPECT_EQ(rig.menu.rebindColumn, 0);
    rig.menu.onMouse(300, y, false);
    rig.menu.onMouse(320, y, true);  // nothing while waiting
    EXPECT_EQ(rig.menu.page, kMenuWaiting);
    rig.press(kEscape);
    rig.menu.onMouse(320, y, false);
    // Both buttons sit at y 410, RESET at x 200 and BACK at x 400.
    ASSERT_TRUE(rig.menu.runScriptStep("click:200/410"));  // RESET
    EXPECT_EQ(rig.menu.message, "DEFAULTS RESTORED");
    ASSERT_TRUE(rig.menu.runScriptStep("click:400/410"));  // BACK
    EXPECT_EQ(rig.menu.page, kMenuPaused);
}

// Reads a whole file as text; a file that cannot be opened yields an empty string.
std::string readText(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(Controls, SavedConfigurationLines) {
    testsupport::TempFolder folder("zt-controls");
    std::ofstream(folder.path("zt2.cfg")) << "name = Bob\n";
    const auto before = std::filesystem::current_path();
    // The working directory stays the temporary folder from the load through the save and is put
    // back before the file is read.
    std::filesystem::current_path(folder.path());
    Config config;
    ASSERT_TRUE(config.load(folder.str()));
    ControlsRig rig;
    rig.toRow(kJump);
    // Jump gets key A (spin takes Z), then pad RT; DOWN and DELETE clear spin's pad button; LEFT
    // and ENTER open a key wait on spin that KEY 300 does not fill, since key_square stays Z, and
    // ESC ends it.
    for (const char* step : {"enter", "key:A", "right", "enter", "pad:RT", "down", "del", "left", "enter",
                             "key:KEY 300", "esc"}) {
        ASSERT_TRUE(rig.menu.runScriptStep(step)) << step;
    }
    ASSERT_TRUE(rig.menu.changed);
    saveSettings(config, folder.str(), rig.options);
    std::filesystem::current_path(before);
    const std::string text = readText(folder.path("zt2.cfg"));
    // Rows are written under pad-button names, jump as cross and spin as square; pad_r2 = A is the
    // row that had RT, now holding jump's old button.
    for (const char* line : {"key_cross = A\n", "key_square = Z\n", "pad_cross = RT\n", "pad_r2 = A\n",
                             "pad_square = NONE\n", "key_start = ENTER\n"}) {
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    }
    EXPECT_EQ(text.find("KEY -"), std::string::npos) << text;
}

}  // namespace
