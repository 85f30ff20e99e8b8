// The game-files step of start-up.
#include "app/game_files.h"

#include <filesystem>

#include "app/show_error.h"
#include "app/startup.h"
#include "platform/process.h"

namespace {

// Shows the missing-files text followed by the usage text, then gives the game-files exit code.
int endWithMissingFiles(const Config& config, bool attended) {
    showError(config.missingFilesMessage() + kUsageText, attended);
    return kExitGameFiles;
}

// The imported release's data folder goes into the configuration and becomes its game folder.
void recordImport(Config& config, const LaunchOptions& launch, const std::string& programFolder,
                  const psx::GameRelease& release, const std::string& folder) {
    // The configuration key gets the release's data folder name, while the in-memory folder gets
    // the imported path. Resolving again then recomputes the found flags and the chosen release.
    const bool pal = release.id == psx::kReleasePal.id;
    config.setKey(programFolder, pal ? "game_pal" : "game", release.dataFolder);
    (pal ? config.gamePal : config.game) = folder;
    config.resolveGameFolders(programFolder);
    // When the setup screen was asked for and both releases are now present, the region is pinned
    // to the imported release so that the next resolve picks it.
    if (launch.setupScreen && config.palFound && config.ntscFound) {
        config.region = release.key;
        config.setKey(programFolder, "region", release.key);
        config.resolveGameFolders(programFolder);
    }
}

}  // namespace

std::optional<int> provideGameFiles(Config& config, const LaunchOptions& launch, const ScriptSteps& setupScript,
                                    const std::string& programFolder, bool attended, SetupService& setup) {
    const std::string missing = config.missingFilesMessage();
    switch (gameFilesStep(missing, launch)) {
    case GameFilesStep::Continue:
        return std::nullopt;
    case GameFilesStep::MissingFiles:
        return endWithMissingFiles(config, attended);
    case GameFilesStep::Import: {
        const std::filesystem::path folder(programFolder);
        // Each release is imported into its own data folder under the program folder.
        const ImportResult result =
            setup.importDiscImage(launch.importPath, (folder / psx::kReleaseNtscU.dataFolder).string(), {},
                                   (folder / psx::kReleasePal.dataFolder).string(), nullptr);
        // An import counts as failed when it reports failure or names no release.
        if (!result.ok || result.release == nullptr) {
            showError("The game files could not be imported: " + result.message, attended);
            return kExitGameFiles;
        }
        recordImport(config, launch, programFolder, *result.release, result.folder);
        break;
    }
    case GameFilesStep::SetupScreen: {
        // Ctrl+C and SIGTERM end the screen as its close button does, and then the program.
        if (attended) zt::installStopSignals();
        const SetupResult result = setup.runSetupScreen(programFolder, !missing.empty(), launch.hidden, setupScript);
        // A screen that could not open is not the player leaving it.
        if (!result.windowError.empty() && (!missing.empty() || launch.setupOnly)) {
            showError(result.windowError, attended);
            return kExitWindowSystem;
        }
        const bool imported = result.ok && result.release != nullptr;
        if (imported) recordImport(config, launch, programFolder, *result.release, result.folder);
        // A stop request, or leaving without an import when the game cannot or should not start,
        // ends the program with 0.
        if (zt::stopRequested() || (!imported && (!missing.empty() || launch.setupOnly))) {
            return 0;
        }
        break;
    }
    }
    if (launch.setupOnly) return 0;
    // Checked again after any import, because the import may still leave no game files for the
    // chosen release.
    if (!config.missingFilesMessage().empty()) return endWithMissingFiles(config, attended);
    return std::nullopt;
}
