// The pad word from keys and game pad, the release latch and scripted presses.
#include <gtest/gtest.h>

#include "app/pad_input.h"

namespace {

KeyBindings defaults() {
    KeyBindings b;
    setDefaultBindings(b);
    return b;
}

PadInputState keys(const std::vector<i32>& down) {
    PadInputState s;
    for (i32 k : down) s.keysDown.set(static_cast<size_t>(k));
    return s;
}

PadInputState pad() {
    PadInputState s;
    s.gamepadPresent = true;
    s.gamepadAxes = {0, 0, 0, 0, -1, -1};  // triggers rest at -1
    return s;
}

TEST(ReadPad, KeyboardTable) {
    const std::pair<std::vector<i32>, u16> cases[] = {
        {{}, 0xFFFF},
        {{265}, 0xFFEF},              // UP
        {{262, 90}, 0xBFDF},          // RIGHT + Z (cross)
        {{257, 344}, 0xFFF6},         // ENTER + RIGHT SHIFT: start, select
        {{65, 88, 83}, 0x4FFF},       // square, circle, triangle
        {{81, 87, 69, 82}, 0xF0FF},   // L1, R1, L2, R2
        {{80, 256, 32}, 0xFFFF},      // unbound keys
    };
    for (const auto& [down, word] : cases) EXPECT_EQ(readPad(keys(down), defaults()), word);
}

TEST(ReadPad, BitsOneAndTwoAreNeverCleared) {
    PadInputState all;
    all.keysDown.set();
    EXPECT_EQ(readPad(all, defaults()), 0x0006);
}

TEST(ReadPad, UnboundAndOutOfRangeKeysAreIgnored) {
    KeyBindings b = defaults();
    b.key[0] = 0;
    b.key[1] = -1;   // never produced by loading; must not reach the key states
    b.key[2] = 5000;
    PadInputState all;
    all.keysDown.set();
    EXPECT_EQ(readPad(all, b) & 0x00D0, 0x00D0);
}

TEST(ReadPad, WithoutAGamePadOnlyTheKeyboardCounts) {
    PadInputState s = keys({265});
    s.gamepadButtons[0] = true;  // not a usable pad
    s.gamepadAxes[0] = -1.0f;
    EXPECT_EQ(readPad(s, defaults()), 0xFFEF);
}

TEST(ReadPad, GamePadButtonsTriggersAndStickTable) {
    struct Case {
        const char* name;
        int button;       // -1 none
        int axis;         // -1 none
        float value;
        u16 word;
    };
    const Case cases[] = {
        {"A is cross", 0, -1, 0, 0xBFFF},
        {"dpad left", 14, -1, 0, 0xFF7F},
        {"guide is unbound", 8, -1, 0, 0xFFFF},
        {"LT above 0.5", -1, 4, 0.51f, 0xFEFF},
        {"LT at 0.5 is not held", -1, 4, 0.5f, 0xFFFF},
        {"RT fully", -1, 5, 1.0f, 0xFDFF},
        {"stick left", -1, 0, -0.51f, 0xFF7F},
        {"stick left at -0.5", -1, 0, -0.5f, 0xFFFF},
        {"stick right", -1, 0, 0.6f, 0xFFDF},
        {"stick up", -1, 1, -1.0f, 0xFFEF},
        {"stick down", -1, 1, 0.75f, 0xFFBF},
        {"stick down at 0.5", -1, 1, 0.5f, 0xFFFF},
        {"right stick is not a direction", -1, 2, -1.0f, 0xFFFF},
    };
    for (const Case& c : cases) {
        PadInputState s = pad();
        if (c.button >= 0) s.gamepadButtons[c.button] = true;
        if (c.axis >= 0) s.gamepadAxes[c.axis] = c.value;
        EXPECT_EQ(readPad(s, defaults()), c.word) << c.name;
    }
}

TEST(ReadPad, StickHoldsLeftWithPadLeftUnbound) {
    KeyBindings b;
    loadBindings(b, {}, {{"left", "NONE"}});
    ASSERT_EQ(b.gamepadButton[2], -1);
    PadInputState s = pad();
    s.gamepadButtons[14] = true;  // DPAD LEFT, now unbound
    EXPECT_EQ(readPad(s, b), 0xFFFF);
    s.gamepadAxes[0] = -1.0f;
    EXPECT_EQ(readPad(s, b), 0xFF7F);
}

TEST(ReadPad, KeyboardAndPadTogether) {
    PadInputState s = pad();
    s.keysDown.set(262);       // RIGHT key
    s.gamepadButtons[7] = true;  // START
    EXPECT_EQ(readPad(s, defaults()), 0xFFD7);
}

TEST(GuestPadValue, AutostartHoldsStartInFrames2310To2314) {
    for (u64 frame = 2300; frame <= 2320; ++frame) {
        bool latch = false;
        const u16 word = guestPadValue(std::nullopt, latch, true, frame, 0);
        EXPECT_EQ(word, frame >= 2310 && frame <= 2314 ? 0xFFF7 : 0xFFFF) << frame;
        bool latchOff = false;
        EXPECT_EQ(guestPadValue(std::nullopt, latchOff, false, frame, 0), 0xFFFF);
    }
}

struct Window {
    u64 first;
    u64 last;
    u16 buttons;
};

TEST(GuestPadValue, PressWindowsCoverBothEnds) {
    const std::vector<Window> windows = {{101, 110, 0x0020}, {105, 106, 0x4000}};
    const std::pair<u64, u16> cases[] = {{100, 0}, {101, 0x0020}, {105, 0x4020}, {106, 0x4020}, {110, 0x0020}, {111, 0}};
    for (const auto& [frame, buttons] : cases) {
        EXPECT_EQ(buttonsPressedAt(windows, frame), buttons) << frame;
        bool latch = false;
        EXPECT_EQ(guestPadValue(std::nullopt, latch, false, frame, buttonsPressedAt(windows, frame)),
                  static_cast<u16>(0xFFFF & ~buttons));
    }
}

TEST(GuestPadValue, ReleaseLatchHoldsEverythingBackUntilAllIsLetGo) {
    bool latch = true;
    // Jump still held from the menu: the guest sees nothing, scripted presses included.
    EXPECT_EQ(guestPadValue(u16{0xBFFF}, latch, true, 2311, 0x0020), 0xFFFF);
    EXPECT_TRUE(latch);
    EXPECT_EQ(guestPadValue(u16{0xBFEF}, latch, false, 0, 0), 0xFFFF);
    EXPECT_TRUE(latch);
    // Everything let go once: the latch clears, and the rest applies in this very iteration.
    EXPECT_EQ(guestPadValue(u16{0xFFFF}, latch, false, 105, 0x0020), 0xFFDF);
    EXPECT_FALSE(latch);
    EXPECT_EQ(guestPadValue(u16{0xBFFF}, latch, false, 0, 0), 0xBFFF);
}

TEST(GuestPadValue, NoLiveInputCountsAsNothingHeld) {
    bool latch = true;
    EXPECT_EQ(guestPadValue(std::nullopt, latch, false, 0, 0), 0xFFFF);
    EXPECT_FALSE(latch);
}

}  // namespace

namespace {

TEST(GuestPadValue, PressWindowHoldsEveryFrameWhenAnIterationRunsSeveralFrames) {
    const std::vector<Window> windows = {{101, 110, 0x0020}};
    bool latch = false;
    int heldFrames = 0;
    for (u64 frame = 97; frame < 125;) {  // an unpaced loop: four emulated frames per iteration
        const std::optional<u16> live = latchedPadValue(u16{0xFFFF}, latch);
        ASSERT_TRUE(live);
        for (int i = 0; i < 4; ++i, ++frame) {
            if (!(applyScriptedPresses(*live, false, frame, buttonsPressedAt(windows, frame)) & 0x0020)) ++heldFrames;
        }
    }
    EXPECT_EQ(heldFrames, 10);
}

}  // namespace
