// Keyboard, characters and game pad of the start menu.
#include "app/lobby_input.h"

#include <GLFW/glfw3.h>

namespace {

// The queue of the running start menu; null outside it.
std::vector<LobbyEvent>* lobbyQueue = nullptr;

}  // namespace

// The queue is published even for a null window, so callbacks that are called directly still
// append to it.
void attachLobbyInput(GLFWwindow* window, std::vector<LobbyEvent>& queue) {
    lobbyQueue = &queue;
    if (window == nullptr) return;
    glfwSetKeyCallback(window, lobbyKeyCallback);
    glfwSetCharCallback(window, lobbyCharCallback);
}

// Key repeats go through for up, down and backspace, so holding the key moves or deletes again;
// enter and escape count only on the first press.
void lobbyKeyCallback(GLFWwindow*, int key, int, int action, int) {
    if (lobbyQueue == nullptr || action == GLFW_RELEASE) return;
    const bool press = action == GLFW_PRESS;
    switch (key) {
    case GLFW_KEY_UP: lobbyQueue->push_back({kLobbyUp, 0}); break;
    case GLFW_KEY_DOWN: lobbyQueue->push_back({kLobbyDown, 0}); break;
    case GLFW_KEY_BACKSPACE: lobbyQueue->push_back({kLobbyBackspace, 0}); break;
    case GLFW_KEY_ENTER:
    case GLFW_KEY_KP_ENTER:
        if (press) lobbyQueue->push_back({kLobbyEnter, 0});
        break;
    case GLFW_KEY_ESCAPE:
        if (press) lobbyQueue->push_back({kLobbyEscape, 0});
        break;
    default: break;
    }
}

// Only printable ASCII from 32 to 126 is kept, so the static_cast to char cannot change the value.
void lobbyCharCallback(GLFWwindow*, unsigned int codePoint) {
    if (lobbyQueue == nullptr || codePoint < 32 || codePoint > 126) return;
    lobbyQueue->push_back({kLobbyCharacter, static_cast<char>(codePoint)});
}

// The queue is forgotten even when no window is given.
void detachLobbyInput(GLFWwindow* window) {
    if (window != nullptr) {
        glfwSetKeyCallback(window, nullptr);
        glfwSetCharCallback(window, nullptr);
    }
    lobbyQueue = nullptr;
}

// An event is queued only when an input turns from off to on. When no game pad answers, held_ is
// left as it was.
void LobbyPadEdges::poll(std::vector<LobbyEvent>& queue) {
    GLFWgamepadstate pad;
    if (glfwJoystickIsGamepad(GLFW_JOYSTICK_1) != GLFW_TRUE || glfwGetGamepadState(GLFW_JOYSTICK_1, &pad) != GLFW_TRUE) {
        return;
    }
    // Beyond 0.6 either way, the left stick counts as up (negative Y) or down (positive Y).
    const float stickY = pad.axes[GLFW_GAMEPAD_AXIS_LEFT_Y];
    const bool now[4] = {
        pad.buttons[GLFW_GAMEPAD_BUTTON_DPAD_UP] == GLFW_PRESS || stickY < -0.6f,
        pad.buttons[GLFW_GAMEPAD_BUTTON_DPAD_DOWN] == GLFW_PRESS || stickY > 0.6f,
        pad.buttons[GLFW_GAMEPAD_BUTTON_A] == GLFW_PRESS || pad.buttons[GLFW_GAMEPAD_BUTTON_START] == GLFW_PRESS,
        pad.buttons[GLFW_GAMEPAD_BUTTON_B] == GLFW_PRESS,
    };
    // Indexed in step with now[] and held_.
    const int types[4] = {kLobbyUp, kLobbyDown, kLobbyEnter, kLobbyEscape};
    for (int i = 0; i < 4; ++i) {
        if (now[i] && !held_[i]) queue.push_back({types[i], 0});
        held_[i] = now[i];
    }
}
