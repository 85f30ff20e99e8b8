// The start menu's three screens together: the start screen, the room list and the waiting
// room, fed with one frame's events and a clock. runLobby is the window loop around it.
#pragma once
#include "ui/room_list.h"
#include "ui/start_menu.h"

#include <optional>
#include <vector>

class LobbyScreens {
public:
    // The start screen's room-list hook is set here.
    LobbyScreens(StartMenu::Setup menu, RoomList::Setup rooms);
    LobbyScreens(const LobbyScreens&) = delete;
    LobbyScreens& operator=(const LobbyScreens&) = delete;

    // One frame: the list refreshed, the events handled by the current mode, the
    // updater, the session pumped or the list kept in range. A result ends the start menu.
    std::optional<StartMenuResult> frame(const std::vector<LobbyEvent>& events, double seconds);
    void draw(UiRenderer& ui, double seconds) const;

    int mode() const { return rooms_.mode(); }
    StartMenu& startMenu() { return menu_; }
    RoomList& rooms() { return rooms_; }

private:
    std::string message_;
    StartMenu menu_;
    RoomList rooms_;
};
