// Where the start menu's room list gets its rooms: a room browser and the lobby directory.
#pragma once
#include <string>
#include <vector>

#include "contracts/room_listing.h"

class RoomSources {
public:
    virtual ~RoomSources() = default;
    // The browser opened on `server` (empty: this PC and the local network); the directory
    // client stopped, then browsing `directory` when that is not empty.
    virtual void open(const std::string& server, const std::string& directory) = 0;
    virtual void poll(double seconds) = 0;
    virtual std::vector<BrowsedRoom> browsedRooms() const = 0;
    virtual std::vector<DirectoryRoom> directoryRooms() const = 0;
    virtual std::vector<DirectoryServer> servers() const = 0;
    virtual bool directoryAlive() const = 0;
    virtual void closeBrowser() = 0;
    virtual void stopDirectory() = 0;
};
