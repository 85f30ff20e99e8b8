// showError: log, standard error, error box.
#include "app/show_error.h"

#include <cstdio>

#include "app/session_log.h"
#include "platform/dialog.h"

// The text always goes to the session log. Standard error is flushed right away, and the dialog
// appears only when attended is true.
void showError(const std::string& text, bool attended, bool onStandardError) {
    zt::sessionLog("%s", text.c_str());
    if (onStandardError) {
        std::fprintf(stderr, "%s\n", text.c_str());
        std::fflush(stderr);
    }
    if (attended) zt::showErrorDialog("Zorbo Tumbleroo 2", text);
}
