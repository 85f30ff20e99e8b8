// The start menu's room sources.
#include "online/lobby_room_sources.h"

#include <cstdlib>

#include "online/online_switches.h"

// The old directory connection stops before a new one starts; an empty address opens only the
// browser, and browsing begins only when start succeeds.
LobbyRoomSources::LobbyRoomSources() { browser.lanProbes = std::getenv(kEnvNoLan) == nullptr; }

void LobbyRoomSources::open(const std::string& server, const std::string& address) {
    browser.open(server);
    directory.stop();
    if (!address.empty() && directory.start(address)) directory.startBrowsing();
}
