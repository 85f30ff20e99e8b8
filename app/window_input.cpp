// Key and game-pad states from GLFW, and the key and scroll callbacks of the game window.
#include "app/window_input.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <tuple>

#include "contracts/in_game_menu_service.h"

namespace {

// The one menu target for both callbacks. setInputMenuTarget writes it and the callbacks read it;
// while it is null they return at once.
InGameMenuService* menuTarget = nullptr;

// Page 0 counts as the closed menu, and any other page as open.
bool menuOpen(const InGameMenuService& menu) { return menu.page != 0; }

}  // namespace

PadInputState readWindowInput(GLFWwindow* window) {
    PadInputState input;
    if (window != nullptr) {
        // The loop runs to kLastKeyCode inclusive. Each pressed key sets the bit at its own key
        // code.
        for (int key = kFirstKeyCode; key <= kLastKeyCode; ++key) {
            if (glfwGetKey(window, key) == GLFW_PRESS) input.keysDown.set(static_cast<size_t>(key));
        }
    }
    // The game pad is read even when the window is null, so a null window yields no keys but can
    // still report a pad.
    GLFWgamepadstate pad;
    if (glfwJoystickIsGamepad(GLFW_JOYSTICK_1) == GLFW_TRUE && glfwGetGamepadState(GLFW_JOYSTICK_1, &pad) == GLFW_TRUE) {
        // These asserts tie the array sizes to GLFW's button and axis counts, so the copy loops
        // below stay within pad.buttons and pad.axes.
        static_assert(GLFW_GAMEPAD_BUTTON_LAST + 1 == std::tuple_size_v<decltype(input.gamepadButtons)>);
        static_assert(GLFW_GAMEPAD_AXIS_LAST + 1 == std::tuple_size_v<decltype(input.gamepadAxes)>);
        input.gamepadPresent = true;
        for (size_t i = 0; i < input.gamepadButtons.size(); ++i) input.gamepadButtons[i] = pad.buttons[i] == GLFW_PRESS;
        for (size_t i = 0; i < input.gamepadAxes.size(); ++i) input.gamepadAxes[i] = pad.axes[i];
    }
    return input;
}

void setInputMenuTarget(InGameMenuService* menu) { menuTarget = menu; }

InGameMenuService* inputMenuTarget() { return menuTarget; }

void onKey(GLFWwindow* /*window*/, int key, int /*scancode*/, int action, int /*modifiers*/) {
    if (menuTarget == nullptr) return;
    // The open check comes first, so Escape pressed while the menu is open goes to the menu's own
    // onKey and does not call open() again.
    if (menuOpen(*menuTarget)) {
        menuTarget->onKey(key, action);
    } else if (action == GLFW_PRESS && key == GLFW_KEY_ESCAPE) {
        menuTarget->open();
    }
}

// While the menu is closed, scrolling is dropped.
void onScroll(GLFWwindow* /*window*/, double /*xOffset*/, double yOffset) {
    if (menuTarget != nullptr && menuOpen(*menuTarget)) menuTarget->onWheel(static_cast<float>(yOffset));
}

void installInputCallbacks(GLFWwindow* window) {
    if (window == nullptr) return;
    glfwSetKeyCallback(window, onKey);
    glfwSetScrollCallback(window, onScroll);
}
