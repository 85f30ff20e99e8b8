// The desktop around the game: opening addresses and folders, other
// processes of the player.
#pragma once
#include <string>

namespace zt {

// Starts "xdg-open" with `target` as its one argument (no shell). True when it ended with
// exit code 0 within 5 s, or still runs then (it is reaped later).
bool openWithDesktop(const std::string& target);

// True when a process with this id exists (also one of another user).
bool processIsRunning(unsigned long id);
unsigned long ownProcessId();

}  // namespace zt
