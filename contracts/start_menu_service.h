// The start menu in the game window.
#pragma once
#include <string>

#include "contracts/online_settings.h"
#include "contracts/script_steps.h"
#include "contracts/start_menu_result.h"

struct GLFWwindow;
class OnlineSessionService;
class UpdaterService;

class StartMenuService {
public:
    virtual ~StartMenuService() = default;

    // Runs no emulated frames; writes the chosen room and player into `settings` and starts online
    // play itself when the player joins a room. `updater` is null when no check was started.
    // `startMessage` is shown on the message line from the first frame (empty: none).
    virtual StartMenuResult runLobby(GLFWwindow* window, OnlineSessionService& online, OnlineSettings& settings,
                                     const LobbyScript& script, UpdaterService* updater, const std::string& version,
                                     bool offerRelease, bool otherReleaseInstalled,
                                     const std::string& startMessage) = 0;
};
