// Start-up decisions: program folder, card path, the game-files step, attended runs.
#include "app/startup.h"

#include <cstdio>
#include <filesystem>

#include "app/session_log.h"
#include "console/card/memory_card.h"

// An empty programFile falls back to argument0; a bare name with no folder gives an empty string.
std::string programFolderOf(const std::string& programFile, const std::string& argument0) {
    const std::filesystem::path file(programFile.empty() ? argument0 : programFile);
    return file.parent_path().string();
}

std::string windowSizeProblem(const LaunchOptions& launch) {
    // Both sides must pass; 0 or 16385 on either side gives the message, which quotes the option
    // text as typed.
    const auto usable = [](std::int32_t side) { return side >= 1 && side <= kLargestWindowSide; };
    if (usable(launch.windowWidth) && usable(launch.windowHeight)) return {};
    return "bad value for --window: " + launch.windowText + " (width and height must be whole numbers from 1 to " +
           std::to_string(kLargestWindowSide) + ", as in 1280x960)";
}

std::string memoryCardPath(const std::string& card, const std::string& programFolder) {
    // Only the exact default name moves beside the program; "cards/memcard0.mcr" or an absolute
    // path comes back unchanged.
    if (card != "memcard0.mcr") return card;
    return (std::filesystem::path(programFolder) / card).string();
}

// Order matters: an import wins over the setup flags, and those win over the files being present;
// only a hidden run with missing files ends instead of showing the setup screen.
GameFilesStep gameFilesStep(const std::string& missingMessage, const LaunchOptions& launch) {
    if (!launch.importPath.empty()) return GameFilesStep::Import;
    if (launch.setupScreen || launch.setupOnly) return GameFilesStep::SetupScreen;
    if (missingMessage.empty()) return GameFilesStep::Continue;
    return launch.hidden ? GameFilesStep::MissingFiles : GameFilesStep::SetupScreen;
}

bool isAttendedRun(const LaunchOptions& launch) {
    return !launch.hidden && launch.captureFrame == 0 && launch.menuScript.empty();
}

void prepareMemoryCard(psx::MemoryCard& card, const std::string& path) {
    card.path = path;
    // When loading fails, only an Unusable file is moved aside; any other failure goes straight to
    // writing a fresh card below.
    if (card.load()) return;
    if (card.fileState == psx::CardFileState::Unusable) {
        const std::string kept = path + ".bad";
        std::error_code error;
        // When the rename fails, returning early skips the save, so the unusable file is not
        // overwritten.
        std::filesystem::rename(path, kept, error);
        if (error) {
            std::fprintf(stderr, "memory card %s cannot be used (%s) nor moved aside; the card is kept in memory only\n",
                         path.c_str(), card.fileError.c_str());
            zt::sessionLog("memory card %s cannot be used (%s) nor moved aside", path.c_str(), card.fileError.c_str());
            return;
        }
        std::fprintf(stderr, "memory card %s cannot be used (%s); it is kept as %s and a fresh card is made\n",
                     path.c_str(), card.fileError.c_str(), kept.c_str());
        zt::sessionLog("memory card %s cannot be used (%s); kept as %s", path.c_str(), card.fileError.c_str(),
                       kept.c_str());
        // The file is now gone from the path, so the card is marked Missing before the fresh card
        // is written.
        card.fileState = psx::CardFileState::Missing;
    }
    if (!card.save()) std::fprintf(stderr, "cannot create the memory card %s\n", path.c_str());
}

std::string bootExecutablePath(const std::string& gameFolder, const std::vector<std::string>& mods,
                               const std::string& bootFile) {
    std::string path = (std::filesystem::path(gameFolder) / bootFile).string();
    // Every mod folder is checked in order and each hit replaces the earlier one; an error while
    // checking counts as not there.
    for (const std::string& mod : mods) {
        const std::filesystem::path candidate = std::filesystem::path(mod) / bootFile;
        std::error_code error;
        if (std::filesystem::exists(candidate, error)) path = candidate.string();
    }
    return path;
}
