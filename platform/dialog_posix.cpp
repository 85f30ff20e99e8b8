// Error boxes through zenity or kdialog.
#include "platform/dialog.h"

#include <unistd.h>

#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/process.h"

namespace zt {

namespace {

bool onPath(std::string_view program) {
    const char* path = std::getenv("PATH");
    if (path == nullptr) return false;
    std::string_view rest(path);
    while (!rest.empty()) {
        const std::size_t colon = rest.find(':');
        const std::string_view folder = rest.substr(0, colon);
        const std::string candidate = std::string(folder.empty() ? "." : folder) + "/" + std::string(program);
        if (::access(candidate.c_str(), X_OK) == 0) return true;
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
    return false;
}

bool haveDisplay() {
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (display && *display) || (wayland && *wayland);
}

}  // namespace

bool showErrorDialog(const std::string& caption, const std::string& text) {
    if (!haveDisplay()) return false;
    std::vector<std::string> command;
    if (onPath("zenity")) {
        command = {"zenity", "--error", "--no-markup", "--title", caption, "--text", text};
    } else if (onPath("kdialog")) {
        command = {"kdialog", "--title", caption, "--error", text};
    } else {
        return false;
    }
    const int status = runWithInput(command, "");
    return status >= 0 && status < 128;
}

int askQuestionDialog(const std::string& caption, const std::string& text) {
    if (!haveDisplay()) return -1;
    std::vector<std::string> command;
    if (onPath("zenity")) {
        command = {"zenity", "--question", "--no-markup", "--title", caption, "--text", text};
    } else if (onPath("kdialog")) {
        command = {"kdialog", "--title", caption, "--yesno", text};
    } else {
        return -1;
    }
    const int status = runWithInput(command, "");
    if (status < 0) return -1;
    return status == 0 ? 1 : 0;
}

}  // namespace zt
