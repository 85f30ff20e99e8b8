// Start-up errors for the player: the session log, standard error, and an error box in an
// attended run.
#pragma once
#include <string>

// Logs `text`, writes it to standard error unless the caller just wrote it there, and in an
// attended run shows it in an error box captioned "Zorbo Tumbleroo 2" until it is closed.
void showError(const std::string& text, bool attended, bool onStandardError = true);
