// The start menu as the program's StartMenuService.
#include <memory>

#include "app/lobby_loop.h"
#include "app/services/registry.h"
#include "contracts/start_menu_service.h"

namespace {

// Holds no state. The one override forwards every argument unchanged to the free runLobby.
class StartMenuAdapter final : public StartMenuService {
public:
    StartMenuResult runLobby(GLFWwindow* window, OnlineSessionService& online, OnlineSettings& settings,
                             const LobbyScript& script, UpdaterService* updater, const std::string& version,
                             bool offerRelease, bool otherReleaseInstalled, const std::string& startMessage) override {
        // The :: is required: an unqualified runLobby would resolve to this member and call itself
        // forever.
        return ::runLobby(window, online, settings, script, updater, version, offerRelease, otherReleaseInstalled,
                          startMessage);
    }
};

}  // namespace

// Each call gives the caller a fresh adapter to own.
std::unique_ptr<StartMenuService> makeStartMenu() { return std::make_unique<StartMenuAdapter>(); }
