// Typing into the start menu's text fields: the characters a name takes, characters and
// backspace into a text, and the caret's blink.
#pragma once
#include <cstddef>
#include <string>

#include "contracts/lobby_event.h"

bool isNameChar(char c);
// A character event appends an accepted character while the text is shorter than `limit`;
// backspace removes the last one. False for the other events.
bool typeInto(std::string& text, const LobbyEvent& event, std::size_t limit, bool (*accept)(char));
// Whether the caret shows at this time: even half-seconds.
bool caretVisible(double seconds);
