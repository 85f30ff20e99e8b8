// The start menu's room list (mode 1) and waiting room (mode 2): rows merged from the rooms
// heard by the browser and the lobby directory, the name and password prompts, joining.
#pragma once
#include "contracts/online_settings.h"
#include "contracts/room_sources.h"
#include "contracts/start_menu_result.h"
#include "contracts/waiting_room_session.h"
#include "protocol/datagram.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class UiRenderer;
struct LobbyEvent;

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
// "ROOM " and a number from 1000 to 9999, freshly seeded each call.
std::string randomRoomName();

inline constexpr std::size_t kRoomNameMax = 15;
inline constexpr std::size_t kRoomPasswordMax = 15;
inline constexpr int kRoomRowsShown = 5;

class RoomList {
public:
    struct Setup {
        RoomSources* sources = nullptr;
        WaitingRoomSession* session = nullptr;
        OnlineSettings* settings = nullptr;      // the main program's, filled when joining
        std::string* message = nullptr;          // the start menu's message line
        std::function<std::string()> playerName;  // the start menu's player name
        int releaseId = 0;                        // 0 NTSC-U, 1 PAL
    };

    // Copies the rendezvous and directory texts from the settings.
    explicit RoomList(Setup setup);

    void openRoomList(bool local);
    // Mode 1, before the events: poll the browser and build this frame's rows.
    void refresh(double seconds);
    // One event in mode 1 or 2.
    std::optional<StartMenuResult> handle(const LobbyEvent& event, double seconds);
    // Mode 2: pump the session, a refused password; mode 1: selection and scroll in range.
    void afterEvents();
    void joinRoom(const std::string& roomName, const RoomListEntry* entry, const std::string& password,
                  double seconds);
    void draw(UiRenderer& ui, double seconds) const;

    int mode() const { return mode_; }  // 0 the start screen, 1 the list, 2 the waiting room
    bool local() const { return local_; }
    const std::vector<RoomListEntry>& rows() const { return rows_; }
    int selection() const { return selection_; }
    int scroll() const { return scroll_; }
    bool naming() const { return naming_; }
    bool asking() const { return asking_; }
    bool forCreating() const { return forCreating_; }
    const std::string& newRoomName() const { return newName_; }
    const std::string& password() const { return password_; }
    bool creating() const { return creating_; }
    const std::string& waitingRoomName() const { return waitingRoom_; }
    const std::string& message() const { return *setup_.message; }

private:
    void handleList(const LobbyEvent& event, double seconds);
    void handlePassword(const LobbyEvent& event, double seconds);
    void handleName(const LobbyEvent& event);
    std::optional<StartMenuResult> handleWaiting(const LobbyEvent& event);
    void drawList(UiRenderer& ui, double seconds) const;
    void drawPrompt(UiRenderer& ui, double seconds) const;
    void drawWaiting(UiRenderer& ui, double seconds) const;

    Setup setup_;
    std::string rendezvous_, directory_;
    int mode_ = 0;
    bool local_ = false;
    std::vector<RoomListEntry> rows_;
    int selection_ = 0;
    int scroll_ = 0;
    bool naming_ = false;
    std::string newName_;
    bool asking_ = false;
    bool forCreating_ = false;
    std::string password_;
    RoomListEntry pending_;
    bool creating_ = false;
    std::string waitingRoom_;
    double enteredAt_ = 0.0;
    bool locked_ = false;  // the joined room has a password (its room key is not 0)
};
