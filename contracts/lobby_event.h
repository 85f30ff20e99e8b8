// One input event of the start menu, as the window's callbacks and the menu's script make them.
#pragma once

// 0 up, 1 down, 2 enter, 3 escape, 4 backspace, 5 character.
struct LobbyEvent {
    int type = 0;
    char character = 0;
};
enum LobbyEventType : int {
    kLobbyUp = 0,
    kLobbyDown = 1,
    kLobbyEnter = 2,
    kLobbyEscape = 3,
    kLobbyBackspace = 4,
    kLobbyCharacter = 5,
};
