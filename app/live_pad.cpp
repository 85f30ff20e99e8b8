// The window's input state turned into the pad word.
#include "app/live_pad.h"

#include <GLFW/glfw3.h>

#include "app/pad_input.h"

namespace {

PadInputState readInputState(GLFWwindow* window) {
    PadInputState state;
    for (int key = kFirstKeyCode; key <= kLastKeyCode; ++key) {
        if (glfwGetKey(window, key) == GLFW_PRESS) state.keysDown.set(static_cast<std::size_t>(key));
    }
    GLFWgamepadstate pad;
    if (glfwJoystickIsGamepad(GLFW_JOYSTICK_1) && glfwGetGamepadState(GLFW_JOYSTICK_1, &pad)) {
        state.gamepadPresent = true;
        for (int b = 0; b < 15; ++b) state.gamepadButtons[b] = pad.buttons[b] == GLFW_PRESS;
        for (int a = 0; a < 6; ++a) state.gamepadAxes[a] = pad.axes[a];
    }
    return state;
}

}  // namespace

LivePadReader makeLivePadReader(const GameWindow& window, const RuntimeOptions& options, const LaunchOptions& launch,
                                const Environment& environment) {
    return [&window, &options, &launch, &environment]() -> std::optional<std::uint16_t> {
        if (launch.captureFrame != 0 || launch.hidden || environment.has(env::kNoInput) || !window.exists()) {
            return std::nullopt;
        }
        return readPad(readInputState(window.handle()), options.bindings);
    };
}
