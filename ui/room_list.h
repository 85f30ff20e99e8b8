// The rows of the start menu's room list: rooms heard by the browser and the lobby directory,
// merged by name, then the directory's rendezvous servers.
#pragma once
#include "online/directory_client.h"
#include "online/room_browser.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct RoomListEntry {
    std::uint32_t kind = 0;  // 0 create a room, 1 a room, 2 a rendezvous server
    std::string name;
    int players = 0;
    std::string rendezvous;
    std::vector<Endpoint> endpoints;
    bool listed = false;
    std::string serverAddress;
    bool locked = false;
};

// Spaces removed, a..z upper-cased: "Room 12" and "ROOM12" are one room.
std::string normaliseRoomName(std::string_view text);
// Index of the first row of the same room, or none.
std::optional<std::size_t> findRoomListEntry(const std::vector<RoomListEntry>& rows, const DirectoryRoom& room);
// The create row, the merged rooms by players (stable), then the servers.
std::vector<RoomListEntry> collectRoomEntries(const std::vector<BrowsedRoom>& browsed,
                                              const std::vector<DirectoryRoom>& directoryRooms,
                                              const std::vector<DirectoryServer>& servers);
