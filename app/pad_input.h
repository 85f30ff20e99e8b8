// The emulated pad's button word from the keyboard and the first game pad, and the word the
// guest gets after the release latch and scripted presses. A bit is 0 while its button is held.
#pragma once
#include <array>
#include <bitset>
#include <optional>
#include <vector>

#include "console/types.h"
#include "ui/key_bindings.h"

constexpr u16 kPadNothingHeld = 0xFFFF;
constexpr u16 kPadStart = 0x0008;
constexpr u16 kPadUp = 0x0010;
constexpr u16 kPadRight = 0x0020;
constexpr u16 kPadDown = 0x0040;
constexpr u16 kPadLeft = 0x0080;

// What the window system reports, read once per iteration by the window layer.
struct PadInputState {
    std::bitset<kLastKeyCode + 1> keysDown;  // by window-system key code
    bool gamepadPresent = false;             // joystick 0 has a standard mapping and its state was read
    std::array<bool, 15> gamepadButtons{};   // standard layout: A, B, X, Y, LB, RB, BACK, START, GUIDE, ...
    std::array<float, 6> gamepadAxes{};      // left x, left y (down positive), right x, right y, LT, RT
};

// The pad word from the keyboard and the game pad (pressed above 0.5, not at it); the left
// stick always drives the directions as well.
u16 readPad(const PadInputState& input, const KeyBindings& bindings);

// Scripted frames: "--autostart" holds START in frames 2310-2314.
constexpr u64 kAutostartFirstFrame = 2310;
constexpr u64 kAutostartLastFrame = 2314;

// The release latch over the live word: while set, nothing reaches the guest until the live word
// is 0xFFFF once; then the latch clears. `live` is empty when the run takes no live input.
// The result is empty while the latch holds the word back (nothing else may be applied then).
std::optional<u16> latchedPadValue(std::optional<u16> live, bool& releaseLatch);

// Scripted presses for one emulated frame: "--autostart" and the buttons of the press windows
// covering the frame (`pressed`, see buttonsPressedAt).
u16 applyScriptedPresses(u16 word, bool autostart, u64 frame, u16 pressed);

// The buttons of every window {first, last, buttons} that covers `frame`.
template <class Window>
u16 buttonsPressedAt(const std::vector<Window>& windows, u64 frame) {
    u16 buttons = 0;
    for (const Window& w : windows) {
        if (w.first <= frame && w.last >= frame) buttons |= w.buttons;
    }
    return buttons;
}

// The pad word for the guest: the live word through the latch, then the scripted presses.
// `live` is readPad's word when the run takes live input (no capture frame, no "--hidden", no
// ZT2_NOINPUT), else empty. A loop that runs several emulated frames per iteration keeps the
// latched live word of the iteration and applies the scripted presses before each frame.
u16 guestPadValue(std::optional<u16> live, bool& releaseLatch, bool autostart, u64 frame, u16 pressed);
