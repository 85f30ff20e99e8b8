// Getting the game files before the machine starts: "--import", a disc image as the first
// argument, or the setup screen.
#pragma once
#include <optional>
#include <string>

#include "app/command_line.h"
#include "app/config.h"
#include "contracts/setup_service.h"

// Imports the disc image or runs the setup screen as `step` says, records the imported
// release's folder ("game" = "data" or "game_pal" = "data-pal") and resolves the game folders
// again. Returns the exit code when the program ends here, nothing when start-up goes on.
std::optional<int> provideGameFiles(Config& config, const LaunchOptions& launch, const ScriptSteps& setupScript,
                                    const std::string& programFolder, bool attended, SetupService& setup);
