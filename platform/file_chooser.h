// The desktop's file window for picking a disc image (zenity, else kdialog).
#pragma once
#include <functional>
#include <string>
#include <vector>

namespace zt {

struct FileChoice {
    enum Kind { kChosen, kCancelled, kUnavailable };
    Kind kind = kUnavailable;
    std::string path;  // the chosen file, UTF-8
};

// Whether a file window can be shown: a display and zenity or kdialog on PATH.
bool fileChooserAvailable();

// The argument vector of the file window: zenity's when `zenity` is true, else kdialog's.
// `ownerWindow` 0: not attached to a window.
std::vector<std::string> fileChooserArguments(bool zenity, const std::string& initialFolder,
                                              unsigned long ownerWindow, const std::string& title);

// Opens the file window with the disc-image filter and waits for the player: exit 0 with a
// line is a choice, exit 1 a cancel, anything else (or no program) unavailable. The program
// is started with an argument vector (no shell) and its answer read through a pipe of
// bounded length; `whileWaiting` runs about every 16 ms until it ends. An empty title gives
// "Choose your Zorbo Tumbleroo 2 disc image".
FileChoice chooseDiscImageFile(const std::string& initialFolder, unsigned long ownerWindow, const std::string& title,
                               const std::function<void()>& whileWaiting);

}  // namespace zt
