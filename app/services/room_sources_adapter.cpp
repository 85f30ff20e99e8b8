// The start menu's room sources of online/ as the room list's RoomSources.
#include <memory>

#include "app/services/registry.h"
#include "online/lobby_room_sources.h"

std::unique_ptr<RoomSources> makeRoomSources() { return std::make_unique<LobbyRoomSources>(); }
