// Building the room list's rows.
#include "ui/room_list.h"

#include <algorithm>
#include <random>

#include "platform/upper_ascii.h"

std::string normaliseRoomName(std::string_view text) {
    std::string name;
    for (char c : text) {
        if (c == ' ') continue;
        name.push_back(upperAscii(c));
    }
    return name;
}

// Each row's name is normalised again on every call, and the first match wins when two rows share
// one normalised name.
std::optional<std::size_t> findRoomListEntry(const std::vector<RoomListEntry>& rows, const DirectoryRoom& room) {
    const std::string wanted = normaliseRoomName(room.name);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (normaliseRoomName(rows[i].name) == wanted) return i;
    }
    return std::nullopt;
}

std::vector<RoomListEntry> collectRoomEntries(const std::vector<BrowsedRoom>& browsed,
                                              const std::vector<DirectoryRoom>& directoryRooms,
                                              const std::vector<DirectoryServer>& servers) {
    // Slot 0 starts as a default entry, whose kind 0 makes it the create row.
    std::vector<RoomListEntry> result(1);
    std::vector<RoomListEntry> rooms;
    for (const BrowsedRoom& room : browsed) {
        RoomListEntry row;
        row.kind = 1;
        row.name = room.name;
        row.players = room.players;
        row.locked = room.locked;
        rooms.push_back(row);
    }
    for (const DirectoryRoom& room : directoryRooms) {
        // Searches the rows gathered so far, so a directory room merges into a browsed row or into
        // an earlier directory row with the same normalised name.
        const std::optional<std::size_t> found = findRoomListEntry(rooms, room);
        if (!found) {
            RoomListEntry row;
            row.kind = 1;
            row.name = room.name;
            rooms.push_back(row);
        }
        // When nothing matched, the row just pushed is the last one, so that new row is the one
        // filled in.
        RoomListEntry& row = rooms[found.value_or(rooms.size() - 1)];
        // The larger count wins rather than the sum: a room heard with 3 players by the browser
        // and 5 in the directory shows 5.
        row.players = std::max(row.players, static_cast<int>(room.players));
        row.rendezvous = room.rendezvous;
        row.endpoints = room.members;
        row.listed = true;
        // A room counts as locked if either source reports it locked.
        row.locked = row.locked || room.locked;
    }
    // Only the room rows are sorted, most players first; equal counts keep browser-then-directory
    // order, and the create row stays first and the servers last.
    std::stable_sort(rooms.begin(), rooms.end(),
                     [](const RoomListEntry& a, const RoomListEntry& b) { return a.players > b.players; });
    result.insert(result.end(), rooms.begin(), rooms.end());
    for (const DirectoryServer& server : servers) {
        RoomListEntry row;
        row.kind = 2;
        row.name = server.name;
        row.players = server.players;
        row.serverAddress = server.address;
        result.push_back(row);
    }
    return result;
}

std::string randomRoomName() {
    std::random_device device;
    std::mt19937 twister(device());
    return "ROOM " + std::to_string(twister() % 9000 + 1000);
}
