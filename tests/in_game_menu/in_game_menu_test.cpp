// The in-game menu as tables of step sequences: page, selection, options, changed, request.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/runtime_options.h"
#include "ui/in_game_menu.h"

namespace {

// Owns the options and the menu and acts as the platform: its fullscreen state is the `fullscreen`
// field, and each toggle flips it and counts in `toggles`.
struct MenuRig {
    explicit MenuRig(bool online = false) {
        MenuPlatform platform;
        platform.online = online;
        // The callbacks capture this, so a rig must stay where it was built; a copied or moved rig
        // would leave them pointing at the old object.
        platform.isFullscreen = [this] { return fullscreen; };
        platform.toggleFullscreen = [this] { fullscreen = !fullscreen; ++toggles; };
        platform.releaseLabel = "NTSC-U";
        menu.attach(&options, platform);
        menu.bakeGlyphs();
    }
    // 'open' and 'draw' are handled here; every other step goes to runScriptStep and must be
    // recognised, or the test fails on that step.
    void run(const std::vector<std::string>& steps) {
        for (const std::string& s : steps) {
            if (s == "open") {
                menu.open();
            } else if (s == "draw") {
                // Draws at the menu's own clock, so drawing does not move time on; the draw also
                // records hitRects and pulls the selection into the page's range.
                menu.drawFrame(menu.now);
                menu.vertexCount();
            } else {
                ASSERT_TRUE(menu.runScriptStep(s)) << s;
            }
        }
    }
    RuntimeOptions options;
    InGameMenu menu;
    bool fullscreen = false;
    int toggles = 0;
};

// One row of the StepTables table: `before` edits the options ahead of the steps, the expected
// page, selection, changed flag and request follow, and `check` tests the options afterwards.
struct Case {
    const char* what;
    bool online;
    std::function<void(RuntimeOptions&)> before;
    std::vector<std::string> steps;
    int page;
    int selection;
    bool changed;
    MenuRequest request;
    std::function<bool(const RuntimeOptions&)> check;
};

using R = MenuRequest;

// Defaults for rows with nothing to set up or check.
bool anything(const RuntimeOptions&) { return true; }
void nothing(RuntimeOptions&) {}

// Offline PAUSED holds RESUME, SETTINGS, RECORDS, CONTROLS, REPORT A BUG, MAIN MENU and QUIT GAME
// as items 0 to 6; online it has eight, with the ONLINE page at 2 and RECORDS at 3. SETTINGS opens
// on DISPLAY, then SOUND AND TIMER and SKIP THE INTRO; UP from its top wraps to BACK, and one more
// UP is EXPERIMENTAL. Leaving a sub-page lands on the item that opened it.
TEST(InGameMenu, StepTables) {
    // VOLUME steps by 5 within 0 to 100 and OPACITY by 5 within 10 to 100; a step at either end,
    // or ENTER on VOLUME, changes nothing and leaves changed false. PICTURE cycles filter 0, 1, 2
    // both ways with wrap (2 right gives 0) and ENTER steps it forward; the toggles flip on LEFT,
    // RIGHT or ENTER as the cases use them. FULLSCREEN goes through the platform, so changed stays
    // false. Confirm pages open on NO and take UP or LEFT to reach YES; ESC backs out to PAUSED.
    const std::vector<Case> cases = {
        {"opens on RESUME", false, nothing, {"open"}, kMenuPaused, 0, false, R::None, anything},
        {"RESUME closes", false, nothing, {"open", "enter"}, kMenuClosed, 0, false, R::None, anything},
        {"escape closes", false, nothing, {"open", "esc"}, kMenuClosed, 0, false, R::None, anything},
        {"7 items offline wrap up to QUIT", false, nothing, {"open", "up"}, kMenuPaused, 6, false, R::None, anything},
        {"8 items online wrap up to QUIT", true, nothing, {"open", "up"}, kMenuPaused, 7, false, R::None, anything},
        {"down wraps", false, nothing, {"open", "up", "down"}, kMenuPaused, 0, false, R::None, anything},
        {"settings opens on DISPLAY", false, nothing, {"open", "down", "enter"}, kMenuSettings, 0, false, R::None,
         anything},
        {"SETTINGS then BACK lands on SETTINGS", false, nothing,
         {"open", "down", "enter", "up", "enter"}, kMenuPaused, 1, false, R::None, anything},
        {"SETTINGS then escape lands on SETTINGS", false, nothing,
         {"open", "down", "enter", "esc"}, kMenuPaused, 1, false, R::None, anything},
        {"DISPLAY then BACK lands on DISPLAY", false, nothing,
         {"open", "down", "enter", "enter", "up", "enter"}, kMenuSettings, 0, false, R::None, anything},
        {"SOUND AND TIMER then escape lands on it", false, nothing,
         {"open", "down", "enter", "down", "enter", "esc"}, kMenuSettings, 1, false, R::None, anything},
        {"saved settings selection survives PAUSED", false, nothing,
         {"open", "down", "enter", "down", "down", "down", "enter", "esc", "esc", "enter"}, kMenuSettings, 3, false,
         R::None,
         anything},
        {"reopening lands on RESUME", false, nothing,
         {"open", "down", "enter", "down", "esc", "esc", "open"}, kMenuPaused, 0, false, R::None, anything},
        {"VOLUME at 100 right stays", false, nothing,
         {"open", "down", "enter", "down", "enter", "right"}, kMenuSoundTimer, 0, false, R::None,
         [](const RuntimeOptions& o) { return o.volume == 100; }},
        {"VOLUME left", false, nothing,
         {"open", "down", "enter", "down", "enter", "left", "left"}, kMenuSoundTimer, 0, true, R::None,
         [](const RuntimeOptions& o) { return o.volume == 90; }},
        {"VOLUME at 0 left stays", false, [](RuntimeOptions& o) { o.volume = 0; },
         {"open", "down", "enter", "down", "enter", "left"}, kMenuSoundTimer, 0, false, R::None,
         [](const RuntimeOptions& o) { return o.volume == 0; }},
        {"VOLUME enter does nothing", false, nothing,
         {"open", "down", "enter", "down", "enter", "enter"}, kMenuSoundTimer, 0, false, R::None,
         [](const RuntimeOptions& o) { return o.volume == 100; }},
        {"OPACITY at 10 left stays", true, [](RuntimeOptions& o) { o.opacity = 10; },
         {"open", "down", "down", "enter", "down", "left"}, kMenuOnline, 1, false, R::None,
         [](const RuntimeOptions& o) { return o.opacity == 10; }},
        {"OPACITY at 100 right stays", true, nothing,
         {"open", "down", "down", "enter", "down", "right"}, kMenuOnline, 1, false, R::None,
         [](const RuntimeOptions& o) { return o.opacity == 100; }},
        {"OPACITY left", true, nothing,
         {"open", "down", "down", "enter", "down", "left"}, kMenuOnline, 1, true, R::None,
         [](const RuntimeOptions& o) { return o.opacity == 95; }},
        {"PICTURE from SHARP right is NEAREST", false, nothing,
         {"open", "down", "enter", "enter", "down", "right"}, kMenuDisplay, 1, true, R::None,
         [](const RuntimeOptions& o) { return o.filter == 0; }},
        {"PICTURE from NEAREST left is SHARP", false, [](RuntimeOptions& o) { o.filter = 0; },
         {"open", "down", "enter", "enter", "down", "left"}, kMenuDisplay, 1, true, R::None,
         [](const RuntimeOptions& o) { return o.filter == 2; }},
        {"PICTURE enter steps on", false, [](RuntimeOptions& o) { o.filter = 0; },
         {"open", "down", "enter", "enter", "down", "enter"}, kMenuDisplay, 1, true, R::None,
         [](const RuntimeOptions& o) { return o.filter == 1; }},
        {"TEXTURES switches", false, nothing,
         {"open", "down", "enter", "enter", "down", "down", "left"}, kMenuDisplay, 2, true, R::None,
         [](const RuntimeOptions& o) { return o.textures == 1; }},
        {"LEVEL TIMER toggles", false, nothing,
         {"open", "down", "enter", "down", "enter", "down", "enter"}, kMenuSoundTimer, 1, true, R::None,
         [](const RuntimeOptions& o) { return !o.timer; }},
        {"SKIP THE INTRO toggles either way", false, nothing,
         {"open", "down", "enter", "down", "down", "left"}, kMenuSettings, 2, true, R::None,
         [](const RuntimeOptions& o) { return !o.skipIntro; }},
        {"EXPERIMENTAL toggles", false, nothing,
         {"open", "down", "enter", "up", "up", "enter", "enter", "down", "right", "down", "left", "down", "enter"},
         kMenuExperimental, 3, true, R::None,
         [](const RuntimeOptions& o) { return o.nativeWorld && o.widescreen && o.smooth && o.props; }},
        {"ONLINE page toggles", true, nothing,
         {"open", "down", "down", "enter", "enter", "down", "down", "enter"}, kMenuOnline, 2, true, R::None,
         [](const RuntimeOptions& o) { return !o.nametags && !o.roster; }},
        {"FULLSCREEN does not set changed", false, nothing,
         {"open", "down", "enter", "enter", "enter"}, kMenuDisplay, 0, false, R::None, anything},
        {"REPORT A BUG stays open", false, nothing,
         {"open", "down", "down", "down", "down", "enter"}, kMenuPaused, 4, false, R::BugReport, anything},
        {"QUIT GAME asks, NO by default", false, nothing,
         {"open", "up", "enter", "enter"}, kMenuPaused, 6, false, R::None, anything},
        {"QUIT GAME YES", false, nothing, {"open", "up", "enter", "up", "enter"}, kMenuClosed, 6, false, R::Quit,
         anything},
        {"MAIN MENU YES", false, nothing,
         {"open", "up", "up", "enter", "left", "enter"}, kMenuClosed, 5, false, R::StartMenu, anything},
        {"confirm escape", false, nothing, {"open", "up", "enter", "up", "esc"}, kMenuPaused, 6, false, R::None,
         anything},
        {"confirm arrows switch twice", false, nothing,
         {"open", "up", "enter", "up", "down", "enter"}, kMenuPaused, 6, false, R::None, anything},
        {"RECORDS enter returns", false, nothing,
         {"open", "down", "down", "enter", "enter"}, kMenuPaused, 2, false, R::None, anything},
        {"RECORDS without rows does not scroll", false, nothing,
         {"open", "down", "down", "enter", "down"}, kMenuRecords, 0, false, R::None, anything},
        {"online RECORDS link", true, nothing, {"open", "down", "down", "down", "enter"}, kMenuRecords, 0, false,
         R::None,
         anything},
        {"CONTROLS opens", false, nothing, {"open", "down", "down", "down", "enter"}, kMenuControls, 0, false, R::None,
         anything},
        {"down moves", false, nothing, {"open", "down"}, kMenuPaused, 1, false, R::None, anything},
    };
    // Each case builds its own rig, online or not, so nothing carries over from one case to the
    // next.
    for (const Case& c : cases) {
        MenuRig rig(c.online);
        c.before(rig.options);
        rig.run(c.steps);
        EXPECT_EQ(rig.menu.page, c.page) << c.what;
        if (c.page != kMenuClosed) {
            EXPECT_EQ(rig.menu.selection, c.selection) << c.what;
        }
        EXPECT_EQ(rig.menu.changed, c.changed) << c.what;
        EXPECT_EQ(rig.menu.request, c.request) << c.what;
        EXPECT_TRUE(c.check(rig.options)) << c.what;
    }
}

TEST(InGameMenu, FullscreenCallsThePlatform) {
    MenuRig rig;
    rig.run({"open", "down", "enter", "enter"});
    // Display opens on FULLSCREEN, whose value comes from the platform's isFullscreen, not from
    // the options.
    EXPECT_EQ(rig.menu.valueText(kItemFullscreen), "OFF");
    rig.run({"enter", "left"});
    // ENTER and LEFT each called toggleFullscreen once, so the state is back to off; RIGHT then
    // turns it on.
    EXPECT_EQ(rig.toggles, 2);
    rig.run({"right"});
    EXPECT_EQ(rig.menu.valueText(kItemFullscreen), "ON");
    InGameMenu bare;
    RuntimeOptions options;
    // With a default MenuPlatform, adjusting FULLSCREEN leaves it reading OFF and changed false.
    bare.attach(&options, MenuPlatform{});
    bare.adjust(kItemFullscreen, 1);
    EXPECT_EQ(bare.valueText(kItemFullscreen), "OFF");
    EXPECT_FALSE(bare.changed);
}

TEST(InGameMenu, ShorterPageLimitsTheSelection) {
    MenuRig rig(true);
    rig.run({"open", "up"});
    EXPECT_EQ(rig.menu.selection, 7);
    rig.menu.online = false;  // 7 items now
    rig.run({"draw"});
    // The draw pulls the selection back into the seven-item page: 7 becomes 6.
    EXPECT_EQ(rig.menu.selection, 6);
    // Set past the end by hand, DOWN wraps to 0 instead of going to 8.
    rig.menu.selection = 7;
    rig.run({"down"});
    EXPECT_EQ(rig.menu.selection, 0);
}

// Action 1 is a press, 2 a repeat and 0 a release: repeats move the selection but neither activate
// nor go back.
TEST(InGameMenu, KeyRepeats) {
    MenuRig rig;
    rig.menu.open();
    rig.menu.onKey(264, 2);  // DOWN repeat moves
    EXPECT_EQ(rig.menu.selection, 1);
    rig.menu.onKey(257, 2);  // ENTER repeat does nothing
    EXPECT_EQ(rig.menu.page, kMenuPaused);
    rig.menu.onKey(256, 2);  // ESC repeat does nothing
    EXPECT_EQ(rig.menu.page, kMenuPaused);
    rig.menu.onKey(264, 0);  // releases are ignored
    EXPECT_EQ(rig.menu.selection, 1);
    rig.menu.onKey(335, 1);  // NUMPAD ENTER
    EXPECT_EQ(rig.menu.page, kMenuSettings);
    // A closed menu ignores keys, so UP (265) leaves it closed.
    rig.menu.page = kMenuClosed;
    rig.menu.onKey(265, 1);
    EXPECT_EQ(rig.menu.page, kMenuClosed);
}

// Nine rows fit: scrolling stops at rows - 9, never goes below 0 and does not wrap.
TEST(InGameMenu, RecordsScroll) {
    struct Case {
        int rows;
        std::vector<std::string> steps;
        int scroll;
    };
    // For example 10 rows allow one step, so a second DOWN stays at 1, while 12 rows allow three.
    const Case cases[] = {{9, {"down"}, 0},           {10, {"down"}, 1},           {10, {"down", "down"}, 1},
                          {12, {"down", "down", "up"}, 1}, {12, {"up"}, 0}};
    for (const Case& c : cases) {
        MenuRig rig;
        rig.menu.recordsRows.assign(static_cast<std::size_t>(c.rows), RecordsRow{"HUB ROOM", "-", "0 / 1"});
        rig.run({"open", "down", "down", "enter"});
        rig.run(c.steps);
        EXPECT_EQ(rig.menu.recordsScroll, c.scroll) << c.rows;
        // A wheel of -1 scrolls one row down and a wheel of 0 does nothing.
        rig.menu.onWheel(-1.0f);
        rig.menu.onWheel(0.0f);
        // For 12 rows at scroll 1: min(1 + 1, 12 - 9) = 2; for 10 rows at scroll 1 the limit of 1
        // holds it.
        EXPECT_EQ(rig.menu.recordsScroll, std::min(c.scroll + 1, std::max(0, c.rows - 9))) << c.rows;
    }
}

TEST(InGameMenu, Wheel) {
    MenuRig rig;
    // With the menu closed the wheel opens nothing.
    rig.menu.onWheel(1.0f);  // closed
    EXPECT_EQ(rig.menu.page, kMenuClosed);
    rig.run({"open"});
    // A positive wheel moves up, from RESUME round to QUIT GAME at 6; the -2.5 below lands back on
    // 0, the wrap of one step down.
    rig.menu.onWheel(1.0f);
    EXPECT_EQ(rig.menu.selection, 6);
    rig.menu.onWheel(-2.5f);
    EXPECT_EQ(rig.menu.selection, 0);
    rig.run({"up", "enter"});
    // On the quit confirmation, wheel up moves the choice from the default NO to 0, the YES that
    // ConfirmByMouse clicks.
    rig.menu.onWheel(1.0f);
    EXPECT_EQ(rig.menu.confirmChoice, 0);
    rig.run({"esc", "down", "down", "down", "down", "enter"});
    // On CONTROLS, wheel up from row 0 wraps to the last row, 15.
    rig.menu.onWheel(1.0f);
    EXPECT_EQ(rig.menu.rebindRow, 15);
}

TEST(InGameMenu, NoticeWhileClosed) {
    MenuRig rig;
    // The notice is upper-cased, lasts 2 s from the given time, and is drawn even with the menu
    // closed.
    rig.menu.showMessage("State saved", 10.0);
    EXPECT_EQ(rig.menu.notice, "STATE SAVED");
    EXPECT_DOUBLE_EQ(rig.menu.noticeExpiry, 12.0);
    rig.menu.drawFrame(12.0);  // at the expiry still shown
    EXPECT_GT(rig.menu.vertexCount(), 0u);
    EXPECT_EQ(rig.menu.notice, "STATE SAVED");
    rig.menu.drawFrame(12.001);
    EXPECT_TRUE(rig.menu.notice.empty());
}

TEST(InGameMenu, UnknownScriptSteps) {
    MenuRig rig;
    rig.menu.open();
    // Unknown words, key and pad names, malformed coordinates, an empty step and an out-of-range
    // key number are all refused without touching the menu.
    for (const char* step : {"jump", "key:NOT A KEY", "pad:Z", "click:abc", "move:1/x", "", "key:KEY 5000"}) {
        EXPECT_FALSE(rig.menu.runScriptStep(step)) << step;
    }
    EXPECT_EQ(rig.menu.page, kMenuPaused);
    EXPECT_EQ(rig.menu.selection, 0);
    EXPECT_TRUE(rig.menu.runScriptStep("pad:A"));  // known, ignored when not waiting
}

// Mouse through the targets a draw records.
TEST(InGameMenu, MouseTargets) {
    MenuRig rig(true);
    rig.run({"open", "draw"});
    // Online PAUSED has eight items, one target each.
    ASSERT_EQ(rig.menu.hitRects.size(), 8u);
    // Rows start at y 94 with a pitch of 38, each target's top 3 above its row: 94 + 38 - 3 = 129
    // for item 1.
    EXPECT_FLOAT_EQ(rig.menu.hitRects[1].y, 94 + 38 - 3);
    // A move selects, a press activates.
    rig.menu.onMouse(200, 94 + 38 * 3 + 10, false);
    EXPECT_EQ(rig.menu.selection, 3);
    rig.menu.onMouse(200, 94 + 38 + 10, false);
    rig.menu.onMouse(200, 94 + 38 + 10, true);
    EXPECT_EQ(rig.menu.page, kMenuSettings);
    rig.menu.onMouse(200, 94 + 38 + 10, false);
    // SOUND AND TIMER (5 items: first row 112, pitch 44), then VOLUME's slider.
    rig.run({"draw"});
    // The draw before this recorded the SETTINGS targets; y 112 + 44 + 10 = 166 falls on row 1,
    // SOUND AND TIMER.
    rig.menu.onMouse(200, 112 + 44 + 10, true);
    rig.menu.onMouse(200, 112 + 44 + 10, false);
    ASSERT_EQ(rig.menu.page, kMenuSoundTimer);
    rig.run({"draw"});
    // The bar spans x 262 to 406; a press 72 px in, halfway, maps volume's 0 to 100 onto 50.
    EXPECT_FLOAT_EQ(rig.menu.sliderX, 262);
    EXPECT_FLOAT_EQ(rig.menu.sliderWidth, 144);
    rig.options.volume = 30;
    rig.menu.onMouse(262 + 72, 130, true);  // t = 0.5
    EXPECT_EQ(rig.options.volume, 50);
    // Drag index 0 is VOLUME's row, held until a release.
    EXPECT_EQ(rig.menu.sliderDragIndex, 0);
    EXPECT_TRUE(rig.menu.changed);
    // While the press is held, the value follows x even with the pointer far off the row.
    rig.menu.onMouse(600, 400, true);  // held: beyond the end clamps
    EXPECT_EQ(rig.options.volume, 100);
    rig.menu.onMouse(0, 400, true);
    EXPECT_EQ(rig.options.volume, 0);
    rig.menu.onMouse(0, 400, false);
    EXPECT_EQ(rig.menu.sliderDragIndex, -1);
    // Outside the bar a press activates (VOLUME: nothing).
    rig.menu.changed = false;
    // x 140 is left of the bar, so the press goes to the item, and VOLUME has no ENTER action.
    rig.menu.onMouse(140, 130, true);
    rig.menu.onMouse(140, 130, false);
    EXPECT_EQ(rig.options.volume, 0);
    EXPECT_FALSE(rig.menu.changed);
}

TEST(InGameMenu, OpacitySlider) {
    MenuRig rig(true);
    rig.run({"open", "down", "down", "enter", "draw"});
    ASSERT_EQ(rig.menu.page, kMenuOnline);
    const float y = 112 + 44 + 10;
    // OPACITY maps the same bar onto 10 to 100: halfway gives 10 + 0.5 × 90 = 55.
    rig.menu.onMouse(262 + 72, y, true);
    EXPECT_EQ(rig.options.opacity, 55);
    rig.menu.onMouse(1000, y, true);
    EXPECT_EQ(rig.options.opacity, 100);
    rig.menu.onMouse(-50, y, true);
    EXPECT_EQ(rig.options.opacity, 10);
    rig.menu.changed = false;
    rig.menu.onMouse(-60, y, true);  // same value: not changed
    EXPECT_FALSE(rig.menu.changed);
    rig.menu.onMouse(-60, y, false);
    // Script drag and release.
    rig.run({"drag:334/166", "move:406/166", "release"});
    // The drag steps press at x 334 (55) and move to 406, the bar's right end, giving 100 before
    // the release.
    EXPECT_EQ(rig.options.opacity, 100);
    EXPECT_EQ(rig.menu.sliderDragIndex, -1);
}

TEST(InGameMenu, ConfirmByMouse) {
    MenuRig rig;
    rig.run({"open", "up", "enter", "draw"});
    ASSERT_EQ(rig.menu.page, kMenuConfirmQuit);
    // The confirmation records two targets: YES at y 240 and NO at 290.
    ASSERT_EQ(rig.menu.hitRects.size(), 2u);
    // Hovering alone sets confirmChoice to 0, YES.
    rig.menu.onMouse(320, 240, false);
    EXPECT_EQ(rig.menu.confirmChoice, 0);
    rig.run({"click:320/290"});
    EXPECT_EQ(rig.menu.page, kMenuPaused);
    // ENTER on QUIT GAME reopens the confirmation, and the draw records its targets again before
    // the click.
    rig.run({"enter", "draw", "click:320/240"});
    EXPECT_EQ(rig.menu.page, kMenuClosed);
    EXPECT_EQ(rig.menu.request, MenuRequest::Quit);
}

TEST(InGameMenu, RecordsHasNoTargets) {
    MenuRig rig;
    rig.menu.recordsRows.assign(3, RecordsRow{"HUB ROOM", "0:01.0", "1 / 1"});
    rig.run({"open", "down", "down", "enter", "draw"});
    // The records page draws no targets, so a click there is ignored.
    EXPECT_TRUE(rig.menu.hitRects.empty());
    rig.run({"click:320/120"});
    EXPECT_EQ(rig.menu.page, kMenuRecords);
}

}  // namespace
