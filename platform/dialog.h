// Error boxes for a player at the desktop, through the desktop's own dialog programs.
#pragma once
#include <string>

namespace zt {

// A desktop display is there (DISPLAY or WAYLAND_DISPLAY set).
bool desktopDisplayPresent();

// Shows an error box with `caption` and `text` through zenity or kdialog when one is
// installed and a display is there, and waits until it is closed. The texts are passed as
// arguments (no shell, no markup). False when no box could be shown.
bool showErrorDialog(const std::string& caption, const std::string& text);

// Asks through zenity or kdialog in the same way: 1 yes, 0 no, -1 when no question could
// be shown.
int askQuestionDialog(const std::string& caption, const std::string& text);

}  // namespace zt
