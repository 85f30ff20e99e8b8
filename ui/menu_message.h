// A message in place of the in-game menu's description box (an address to type, the files
// to attach): two lines at most, each drawn smaller or shortened until it fits the box.
#pragma once
#include <string>
#include <string_view>
#include <vector>

class UiRenderer;

// The description box of the item pages.
inline constexpr float kMenuMessageX = 56, kMenuMessageY = 400, kMenuMessageWidth = 528, kMenuMessageHeight = 40;
// Text sizes: the usual one, and the smallest a long line is drawn at before it is shortened.
inline constexpr float kMenuMessageSize = 14, kMenuMessageSmallest = 10;

struct MenuMessageLine {
    std::string text;
    float size = kMenuMessageSize;
};

// The lines of `message` (split at line feeds; a third and later line join the second) that
// fit `width`: each at the usual size, else smaller down to the smallest, else shortened
// keeping its start and its end.
std::vector<MenuMessageLine> menuMessageLines(const UiRenderer& ui, std::string_view message, float width);

// The box with the message: the first line in red, the second in cream.
void drawMenuMessage(UiRenderer& ui, std::string_view message);
