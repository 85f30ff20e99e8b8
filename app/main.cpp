// The game program: start-up in its fixed order, the run, and shutdown in reverse order.
#include <cstdio>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/config.h"
#include "app/environment.h"
#include "app/session_log.h"
#include "app/startup.h"
#include "console/disc/bundle.h"
#include "platform/files.h"

namespace {

constexpr int kExitGameFilesMissing = 2;

// The missing-files message and the usage line, on standard error and in the session log.
int endWithMissingFiles(const Config& config) {
    const std::string text = config.missingFilesMessage() + kUsageText;
    std::fprintf(stderr, "%s\n", text.c_str());
    zt::sessionLog("%s", text.c_str());
    return kExitGameFilesMissing;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv, argv + argc);
    const Environment environment;
    const EnvironmentSwitches switches = readEnvironmentSwitches(environment);

    // Standard output goes to the file of ZT2_MPLOG before anything is printed.
    if (switches.mpLog && std::freopen(switches.mpLog->c_str(), "w", stdout)) {
        std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
    }

    Config config;
    psx::Bundle bundle;
    const bool appendedData = bundle.openOwnProgram();
    const std::string programFolder = programFolderOf(zt::programPath(), args.empty() ? "" : args[0]);

    zt::startSessionLog(programFolder.c_str(), kProgramVersion);
    zt::installNewHandler();

    config.load(programFolder);
    CommandLine line = readCommandLine(args, config);
    if (!appendedData) config.resolveGameFolders(programFolder);
    const std::string cardPath = memoryCardPath(line.values.card, programFolder);

    if (!appendedData) {
        switch (gameFilesStep(config.missingFilesMessage(), line.launch)) {
        case GameFilesStep::Continue:
            break;
        case GameFilesStep::MissingFiles:
            return endWithMissingFiles(config);
        case GameFilesStep::Import:
            // No disc-image import in this build yet.
            zt::sessionLog("The game files could not be imported: the disc-image import is not part of this build");
            std::fprintf(stderr, "The game files could not be imported: the disc-image import is not part of this build\n");
            return kExitGameFilesMissing;
        case GameFilesStep::SetupScreen:
            // No setup screen in this build yet: missing files end as with "--hidden".
            if (line.launch.setupOnly) return 0;
            if (!config.missingFilesMessage().empty()) return endWithMissingFiles(config);
            break;
        }
    }
    (void)cardPath;
    return 0;
}
