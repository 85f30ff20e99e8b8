// Start-menu events written as letters: u d e x (escape) b (backspace); other bytes are skipped.
#pragma once
#include "contracts/lobby_event.h"

#include <string>
#include <vector>

inline std::vector<LobbyEvent> lobbyKeys(const std::string& keys) {
    std::vector<LobbyEvent> list;
    for (char k : keys) {
        switch (k) {
        case 'u': list.push_back({kLobbyUp, 0}); break;
        case 'd': list.push_back({kLobbyDown, 0}); break;
        case 'e': list.push_back({kLobbyEnter, 0}); break;
        case 'x': list.push_back({kLobbyEscape, 0}); break;
        case 'b': list.push_back({kLobbyBackspace, 0}); break;
        default: break;
        }
    }
    return list;
}
