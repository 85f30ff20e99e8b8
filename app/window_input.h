// The window side of input: the key and game-pad states the window system reports, and the
// window's key and scroll callbacks that serve the in-game menu.
#pragma once
#include "app/pad_input.h"

struct GLFWwindow;
class InGameMenuService;

// Keys 32..348 pressed in the window, and joystick 0 when it is a standard-mapped game pad
// whose state can be read (15 buttons, 6 axes); otherwise the pad counts as absent.
PadInputState readWindowInput(GLFWwindow* window);

// The in-game menu the callbacks serve, one for the process, set by start-up; null (the
// start value) makes both callbacks do nothing.
void setInputMenuTarget(InGameMenuService* menu);
InGameMenuService* inputMenuTarget();

// Key callback: while the menu is open it gets every key event; while it is closed a press of
// Escape opens it and every other event is ignored. Scan code and modifiers are not used.
void onKey(GLFWwindow* window, int key, int scancode, int action, int modifiers);
// Scroll callback: the vertical offset goes to the open menu's wheel.
void onScroll(GLFWwindow* window, double xOffset, double yOffset);

// Makes onKey and onScroll the window's key and scroll callbacks.
void installInputCallbacks(GLFWwindow* window);
