// The start menu's room sources: its own RoomBrowser and DirectoryClient.
#pragma once
#include <string>
#include <vector>

#include "contracts/room_sources.h"
#include "online/directory_client.h"
#include "online/room_browser.h"

// The directory client is destroyed before the browser. With ZT2_NOLAN the browser asks the
// server only.
class LobbyRoomSources final : public RoomSources {
public:
    LobbyRoomSources();
    void open(const std::string& server, const std::string& directory) override;
    void poll(double seconds) override { browser.poll(seconds); }
    std::vector<BrowsedRoom> browsedRooms() const override { return browser.rooms(); }
    std::vector<DirectoryRoom> directoryRooms() const override { return directory.rooms(); }
    std::vector<DirectoryServer> servers() const override { return directory.servers(); }
    bool directoryAlive() const override { return directory.isAlive(); }
    void closeBrowser() override { closeSocket(browser.socket()); }
    void stopDirectory() override { directory.stop(); }

    RoomBrowser browser;
    DirectoryClient directory;
};
