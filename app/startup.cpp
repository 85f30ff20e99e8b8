// Start-up decisions: program folder, card path, the game-files step, attended runs.
#include "app/startup.h"

#include <filesystem>

std::string programFolderOf(const std::string& programFile, const std::string& argument0) {
    const std::filesystem::path file(programFile.empty() ? argument0 : programFile);
    return file.parent_path().string();
}

std::string memoryCardPath(const std::string& card, const std::string& programFolder) {
    if (card != "memcard0.mcr") return card;
    return (std::filesystem::path(programFolder) / card).string();
}

GameFilesStep gameFilesStep(const std::string& missingMessage, const LaunchOptions& launch) {
    if (!launch.importPath.empty()) return GameFilesStep::Import;
    if (launch.setupScreen || launch.setupOnly) return GameFilesStep::SetupScreen;
    if (missingMessage.empty()) return GameFilesStep::Continue;
    return launch.hidden ? GameFilesStep::MissingFiles : GameFilesStep::SetupScreen;
}

bool isAttendedRun(const LaunchOptions& launch) {
    return !launch.hidden && launch.captureFrame == 0 && launch.menuScript.empty();
}
