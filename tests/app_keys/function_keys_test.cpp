// FunctionKeys: press edges, the menu-open column, the slot keys with a real machine and the
// screenshot files.
#include <gtest/gtest.h>

#include <GLFW/glfw3.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "app/freeze_watchdog.h"
#include "app/function_keys.h"
#include "app/runtime_options.h"
#include "app/save_states.h"
#include "console/machine/platform.h"
#include "tests/support/recording_menu.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;


// Each test gets a real machine booted from the test game, a StateKeeper on it, a recording menu
// and one temp folder that holds both the slot files and the screenshots. The saves and
// fullscreens counters count calls to the two callbacks.
class Keys : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string game = ZT_BUILD_DIR "/test-game/data";
        // The executable and the mounted folder both come from the build tree's test-game data.
        // The loop below then runs the machine in slices of 20000 until frameCount reaches 10, and
        // any non-empty text from run fails the test.
        ASSERT_TRUE(machine.loadExecutableFile(game + "/KBNA_468.21"));
        ASSERT_TRUE(machine.mountFolder(game, {}));
        while (machine.frameCount < 10) ASSERT_EQ(machine.run(20000), "");
    }
    // One check with these keys held.
    void check(std::set<int> held, bool menuOpen = false) {
        // The held set is captured by reference, so the key query answers only for the keys of
        // this one call. A key held over several calls acts once, as the first test shows, so
        // FunctionKeys keeps the held state between calls.
        FunctionKeyContext c{[&held](int key) { return held.count(key) != 0; }, options, machine, glPictureOn};
        c.menuOpen = menuOpen;
        c.menu = &menu;
        c.states = &states;
        c.saveSettings = [this] { ++saves; };
        c.toggleFullscreen = [this] { ++fullscreens; };
        // Slot files go through stateSlotPath under the temp folder, so slot 2 lands at
        // states/slot2.zt2state, as checked below.
        c.slotPath = [this](int slot) { return stateSlotPath(folder.str(), 0, slot); };
        // The screenshot source is a fixed 2x2 picture of one colour, enough for a PNG to be
        // written.
        c.shotPicture = [](std::vector<std::uint32_t>& pixels, int& width, int& height) {
            pixels.assign(4, 0xFF0000FFu);
            width = height = 2;
        };
        c.shotFolder = folder.str();
        keys.act(c);
    }
    // A full press: one call with the key down, then one with nothing down.
    void press(int key, bool menuOpen = false) {
        check({key}, menuOpen);
        check({}, menuOpen);
    }

    testsupport::TempFolder folder{"zt-keys"};
    psx::Platform machine;
    FreezeWatchdog watchdog;
    // The keeper gets only the watchdog; its other three pointers are null.
    StateKeeper states{machine, nullptr, nullptr, nullptr, &watchdog};
    RuntimeOptions options;
    bool glPictureOn = false;
    testsupport::RecordingMenu menu;
    FunctionKeys keys;
    int saves = 0;
    int fullscreens = 0;
};

TEST_F(Keys, SlotKeyCyclesOnPressEdgesAndSaveAndLoadShowTheirTexts) {
    check({GLFW_KEY_F6});
    check({GLFW_KEY_F6});
    check({GLFW_KEY_F6});
    // Three calls with F6 held move the slot from 1 to 2 just once.
    EXPECT_EQ(keys.slot(), 2) << "held, it acts once";
    check({});
    // Four more presses give 3, 4, 1 and 2. Slots run from 1 to 4 and wrap, and each change shows
    // one menu text.
    for (int i = 0; i < 4; ++i) press(GLFW_KEY_F6);
    EXPECT_EQ(keys.slot(), 2);
    EXPECT_EQ(menu.shown, (std::vector<std::string>{"STATE SLOT 2", "STATE SLOT 3", "STATE SLOT 4", "STATE SLOT 1",
                                                    "STATE SLOT 2"}));
    menu.shown.clear();

    // stderr is captured here so that the failed load's log line can be checked at the end.
    testing::internal::CaptureStderr();
    press(GLFW_KEY_F9);
    ASSERT_EQ(menu.shown.size(), 1u);
    EXPECT_EQ(menu.shown[0].rfind("CANNOT LOAD: no saved state at ", 0), 0u) << menu.shown[0];
    // This is the frame at the moment of the save. After 20 more frames, loading slot 2 must bring
    // frameCount back to exactly this value.
    const u64 frame = machine.frameCount;
    press(GLFW_KEY_F5);
    EXPECT_EQ(menu.shown.back(), "STATE 2 SAVED");
    EXPECT_TRUE(fs::exists(folder.path("states/slot2.zt2state")));
    while (machine.frameCount < frame + 20) ASSERT_EQ(machine.run(20000), "");
    press(GLFW_KEY_F9);
    EXPECT_EQ(menu.shown.back(), "STATE 2 LOADED");
    EXPECT_EQ(machine.frameCount, frame);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("load state: no saved state at "), std::string::npos);
}

TEST_F(Keys, WithTheMenuOpenOnlyTheSlotKeysRest) {
    struct Case {
        int key;
        bool acts;
    } cases[] = {{GLFW_KEY_F1, true}, {GLFW_KEY_F4, true}, {GLFW_KEY_F11, true}, {GLFW_KEY_F6, false},
                 {GLFW_KEY_F5, false}, {GLFW_KEY_F9, false}};
    for (const Case& c : cases) {
        const int filter = options.filter, slot = keys.slot(), fullscreenCount = fullscreens;
        const bool timer = options.timer;
        const std::size_t shown = menu.shown.size();
        press(c.key, true);
        // A key counts as acting if it changed the filter, the timer, the fullscreen count or the
        // slot, or if it added a menu text.
        const bool acted = options.filter != filter || options.timer != timer || fullscreens != fullscreenCount ||
                           keys.slot() != slot || menu.shown.size() != shown;
        EXPECT_EQ(acted, c.acts) << c.key;
    }
    // No save ran, so the states folder was never made.
    EXPECT_FALSE(fs::exists(folder.path("states")));
}

TEST_F(Keys, FilterCyclesAndSavesTheSettingsPanelKeyOnlyOnline) {
    // The filter cycles through 0, 1 and 2. From 1, two presses give 2 and then wrap to 0, and
    // each change calls saveSettings once.
    options.filter = 1;
    press(GLFW_KEY_F1);
    EXPECT_EQ(options.filter, 2);
    press(GLFW_KEY_F1);
    EXPECT_EQ(options.filter, 0);
    EXPECT_EQ(saves, 2);
    const bool roster = options.roster;
    // Without an online session F3 leaves both roster and the save count alone.
    press(GLFW_KEY_F3);
    EXPECT_EQ(options.roster, roster) << "offline";
    EXPECT_EQ(saves, 2);
    press(GLFW_KEY_F2);
    EXPECT_FALSE(glPictureOn) << "no renderer";
}

TEST_F(Keys, ScreenshotsTakeTheFirstFreeNumberAndNeverReplaceAFile) {
    std::ofstream(folder.path("zt2_shot_000.png")) << "first";
    std::ofstream(folder.path("zt2_shot_001.png")) << "second";
    // Unlike F6, F12 held over three calls writes three shots. The taken names 000 and 001 are
    // skipped and their contents stay as they were.
    check({GLFW_KEY_F12});
    check({GLFW_KEY_F12});
    check({GLFW_KEY_F12});
    EXPECT_EQ(testsupport::slurp(folder.str("zt2_shot_000.png")), "first");
    EXPECT_EQ(testsupport::slurp(folder.str("zt2_shot_001.png")), "second");
    for (const char* name : {"zt2_shot_002.png", "zt2_shot_003.png", "zt2_shot_004.png"}) {
        // Bytes 1 to 3 of a PNG signature are the letters PNG.
        EXPECT_EQ(testsupport::slurp(folder.str(name)).substr(1, 3), "PNG") << name;
    }
    EXPECT_FALSE(fs::exists(folder.path("zt2_shot_005.png")));
    // A second copy counting from 0 in the same folder takes the next free number.
    int next = 0;
    // A counter starting at 0 skips the five taken names. writeShot returns the full path and
    // leaves the counter one past the number it used.
    EXPECT_EQ(FunctionKeys::writeShot(folder.str(), next, std::vector<std::uint32_t>(4, 0), 2, 2),
              folder.str() + "/zt2_shot_005.png");
    EXPECT_EQ(next, 6);
    // No temporary .part file remains once the writes are done.
    for (const auto& entry : fs::directory_iterator(folder.path())) {
        EXPECT_EQ(entry.path().string().find(".part"), std::string::npos) << entry.path();
    }
}

}  // namespace
