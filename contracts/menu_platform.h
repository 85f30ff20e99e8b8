// What the in-game menu is told about the program when it starts.
#pragma once
#include <functional>
#include <string>

struct MenuPlatform {
    bool online = false;
    std::function<bool()> isFullscreen;  // may be empty
    std::function<void()> toggleFullscreen;  // may be empty
    std::string releaseLabel;  // "PAL" or "NTSC-U"
};
