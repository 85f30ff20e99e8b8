// The start menu's window loop around its three screens.
#pragma once
#include "contracts/online_settings.h"
#include "contracts/script_steps.h"
#include "contracts/start_menu_result.h"

#include <string>

// Forward declarations are enough here because runLobby takes these types only by pointer or
// reference.
struct GLFWwindow;
class OnlineSessionService;
class UpdaterService;

StartMenuResult runLobby(GLFWwindow* window, OnlineSessionService& online, OnlineSettings& settings,
                         const LobbyScript& script, UpdaterService* updater, const std::string& version,
                         bool offerRelease, bool otherReleaseInstalled, const std::string& startMessage);
