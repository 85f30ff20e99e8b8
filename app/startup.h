// Decisions of the game program's start-up that depend only on its inputs.
#pragma once
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/config.h"

// The program's version, shown in the session log and given to the update check.
inline constexpr const char* kProgramVersion = "0.8.6";

// The code-hosting repository (owner/name) whose releases the update check reads.
inline constexpr const char* kUpdateRepository = "zorbo2-port/zorbo2";
// The code-hosting service: its REST interface and its web pages (new-issue page, downloads).
inline constexpr const char* kUpdateApiBase = "https://api.github.com";
inline constexpr const char* kUpdateWebBase = "https://github.com/";

// Exit codes of start-up: the window system or OpenGL cannot be set up; no usable game files.
inline constexpr int kExitWindowSystem = 1;
inline constexpr int kExitGameFiles = 2;

// A window side the window system is asked for lies in 1..kLargestWindowSide pixels.
inline constexpr int kLargestWindowSide = 16384;

// Why the window size of "--window" cannot be asked for (outside 1..kLargestWindowSide each
// way, or no number), or empty when it can. The program then ends with kExitWindowSystem
// before it makes any window.
std::string windowSizeProblem(const LaunchOptions& launch);

// The folder of the program file; when its path is unknown, the folder of argv[0].
std::string programFolderOf(const std::string& programFile, const std::string& argument0);

// The memory card file: exactly "memcard0.mcr" means the one beside the program; any other
// text stays as given (relative paths count from the current directory).
std::string memoryCardPath(const std::string& card, const std::string& programFolder);

// How start-up goes on after looking for the game files (without appended data).
enum class GameFilesStep {
    Continue,       // the game files are there
    MissingFiles,   // end with the missing-files message and the usage line (exit 2)
    Import,         // import the disc image first
    SetupScreen,    // show the setup screen first
};
GameFilesStep gameFilesStep(const std::string& missingMessage, const LaunchOptions& launch);

// A run is attended when nobody scripted it: no "--hidden", no capture frame, no menu script.
bool isAttendedRun(const LaunchOptions& launch);

namespace psx {
class MemoryCard;
}

// Loads the card file, or writes a fresh formatted card when there is none. A file that
// exists but cannot be used is kept as "<path>.bad" (said on standard error and in the
// session log) and a fresh card takes its place, so no card is ever written over.
void prepareMemoryCard(psx::MemoryCard& card, const std::string& path);

// The boot executable: the game folder's, unless a mod folder holds the boot file (the last
// such mod folder wins).
std::string bootExecutablePath(const std::string& gameFolder, const std::vector<std::string>& mods,
                               const std::string& bootFile);
