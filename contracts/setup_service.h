// Getting the game files: disc-image import and the setup screen.
#pragma once
#include <functional>
#include <string>

#include "console/machine/release.h"
#include "console/types.h"
#include "contracts/import_result.h"
#include "contracts/script_steps.h"
#include "contracts/setup_result.h"

class SetupService {
public:
    virtual ~SetupService() = default;

    using Progress = std::function<void(u64 done, u64 total)>;

    // Copies the game files out of a disc image; runs to its end on the calling thread.
    // `progress` may be empty; `required` null accepts either release.
    virtual ImportResult importDiscImage(const std::string& image, const std::string& ntscFolder,
                                         const Progress& progress, const std::string& palFolder,
                                         const psx::GameRelease* required) = 0;
    // The setup screen in a window of its own until the player continues or leaves.
    virtual SetupResult runSetupScreen(const std::string& programFolder, bool filesMissing, bool hidden,
                                       const ScriptSteps& script) = 0;
};
