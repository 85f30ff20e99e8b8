// Typing into the start menu's text fields.
#include "ui/text_entry.h"

bool isNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' || c == '-' ||
           c == '.' || c == '_';
}

// Character and backspace events count as handled even when nothing changes, for example a
// rejected character, a full text or backspace on an empty text.
bool typeInto(std::string& text, const LobbyEvent& event, std::size_t limit, bool (*accept)(char)) {
    if (event.type == kLobbyCharacter) {
        if (accept(event.character) && text.size() < limit) text.push_back(event.character);
        return true;
    }
    if (event.type == kLobbyBackspace) {
        if (!text.empty()) text.pop_back();
        return true;
    }
    return false;
}

// At 0.3 s this gives 0, so the caret shows; at 0.7 s it gives 1, so it hides.
bool caretVisible(double seconds) { return static_cast<long long>(seconds * 2) % 2 == 0; }
