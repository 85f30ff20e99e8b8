// Pad word of the keyboard and game pad, release latch and scripted presses.
#include "app/pad_input.h"

// The word starts with every button released. Each bound key code from 1 to kLastKeyCode that is
// down clears its action's bit; codes of 0 or below are never read.
u16 readPad(const PadInputState& input, const KeyBindings& bindings) {
    u16 word = kPadNothingHeld;
    for (int i = 0; i < kBindActionCount; ++i) {
        const i32 key = bindings.key[i];
        if (key > 0 && key <= kLastKeyCode && input.keysDown[static_cast<size_t>(key)]) word &= ~kBindActions[i].padBit;
    }
    if (!input.gamepadPresent) return word;
    for (int i = 0; i < kBindActionCount; ++i) {
        const i32 button = bindings.gamepadButton[i];
        bool held = false;
        // Codes of 100 and above name an axis counted from 0 (105 is RT), held above 0.5. Codes 0
        // to 14 are buttons, and any other code never holds.
        if (button >= 100) {
            const i32 axis = button - 100;
            held = axis < static_cast<i32>(input.gamepadAxes.size()) && input.gamepadAxes[axis] > 0.5f;
        } else if (button >= 0 && button <= 14) {
            held = input.gamepadButtons[button];
        }
        if (held) word &= ~kBindActions[i].padBit;
    }
    // The left stick clears the direction bits whatever the bindings say; y is positive downwards,
    // so y = 0.7 clears kPadDown.
    const float x = input.gamepadAxes[0], y = input.gamepadAxes[1];
    if (x < -0.5f) word &= ~kPadLeft;
    if (x > 0.5f) word &= ~kPadRight;
    if (y < -0.5f) word &= ~kPadUp;
    if (y > 0.5f) word &= ~kPadDown;
    return word;
}

// An empty `live` counts as 0xFFFF, so without live input the latch clears on the first call. With
// the latch set and START held (0xFFF7), the result is empty and the latch stays; the next 0xFFFF
// clears it and is returned.
std::optional<u16> latchedPadValue(std::optional<u16> live, bool& releaseLatch) {
    const u16 word = live.value_or(kPadNothingHeld);
    if (releaseLatch) {
        if (word != kPadNothingHeld) return std::nullopt;
        releaseLatch = false;
    }
    return word;
}

u16 applyScriptedPresses(u16 word, bool autostart, u64 frame, u16 pressed) {
    // Each bit of `pressed` clears its button, e.g. word 0xFFFF with pressed 0x0010 gives 0xFFEF.
    if (autostart && frame >= kAutostartFirstFrame && frame <= kAutostartLastFrame) word &= ~kPadStart;
    return word & ~pressed;
}

u16 guestPadValue(std::optional<u16> live, bool& releaseLatch, bool autostart, u64 frame, u16 pressed) {
    const std::optional<u16> word = latchedPadValue(live, releaseLatch);
    // While the latch holds, the guest sees nothing held, and the scripted presses are skipped
    // too.
    if (!word) return kPadNothingHeld;
    return applyScriptedPresses(*word, autostart, frame, pressed);
}
