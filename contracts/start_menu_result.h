// How the start menu ended.
#pragma once

enum class StartMenuResult : int {
    kPlayOffline = 0,
    kPlayOnline = 1,  // online play already started
    kQuit = 2,
    kInstallUpdate = 3,
    kSwitchRelease = 4,
};
