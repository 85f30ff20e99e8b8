// The start menu's input: window callbacks into one event queue, and the game pad's edges.
#pragma once
#include "contracts/lobby_event.h"

#include <vector>

struct GLFWwindow;

// Publishes the queue to the callbacks and installs them on the window.
void attachLobbyInput(GLFWwindow* window, std::vector<LobbyEvent>& queue);
void lobbyKeyCallback(GLFWwindow* window, int key, int scancode, int action, int modifiers);
void lobbyCharCallback(GLFWwindow* window, unsigned int codePoint);
// Removes both callbacks and forgets the queue.
void detachLobbyInput(GLFWwindow* window);

// Up, down, enter and escape from the first game pad, each on the frame it turns on.
class LobbyPadEdges {
public:
    void poll(std::vector<LobbyEvent>& queue);

private:
    bool held_[4] = {};
};
