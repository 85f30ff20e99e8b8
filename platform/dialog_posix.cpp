// Error boxes through zenity or kdialog.
#include "platform/dialog.h"

#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/process.h"

namespace zt {

namespace {

// findOnPath gives an empty string when the program is not found.
bool onPath(std::string_view program) { return !findOnPath(program).empty(); }

}  // namespace

// A variable that is set but empty counts as unset.
bool desktopDisplayPresent() {
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (display && *display) || (wayland && *wayland);
}

bool showErrorDialog(const std::string& caption, const std::string& text) {
    if (!desktopDisplayPresent()) return false;
    std::vector<std::string> command;
    // zenity is preferred; kdialog is used only when zenity is missing, and neither means no box.
    if (onPath("zenity")) {
        command = {"zenity", "--error", "--no-markup", "--title", caption, "--text", text};
    } else if (onPath("kdialog")) {
        command = {"kdialog", "--title", caption, "--error", text};
    } else {
        return false;
    }
    const int status = runWithInput(command, "");
    // A negative status means the dialog could not be run; 128 and above also counts as failure,
    // anything else as a box that was shown and closed.
    return status >= 0 && status < 128;
}

int askQuestionDialog(const std::string& caption, const std::string& text) {
    if (!desktopDisplayPresent()) return -1;
    std::vector<std::string> command;
    if (onPath("zenity")) {
        command = {"zenity", "--question", "--no-markup", "--title", caption, "--text", text};
    } else if (onPath("kdialog")) {
        command = {"kdialog", "--title", caption, "--yesno", text};
    } else {
        return -1;
    }
    // Exit status 0 is yes; any other non-negative status is no.
    const int status = runWithInput(command, "");
    if (status < 0) return -1;
    return status == 0 ? 1 : 0;
}

}  // namespace zt
