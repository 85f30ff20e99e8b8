// A message in place of the in-game menu's description box (an address to type, the files
// to attach): two lines at most, each drawn smaller or shortened until it fits the box.
#pragma once
#include <string_view>

class UiRenderer;

// Text sizes: the usual one, and the smallest a long line is drawn at before it is shortened.
inline constexpr float kMenuMessageSize = 14, kMenuMessageSmallest = 10;

// The box with the message (split at its first line feed; later ones join the second line):
// the first line in red, the second in cream.
void drawMenuMessage(UiRenderer& ui, std::string_view message);
