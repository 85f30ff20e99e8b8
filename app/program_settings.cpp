// The first phases of start-up: command line and settings, then the game files and release.
#include <cstdio>
#include <memory>

#include "app/game_files.h"
#include "app/program.h"
#include "app/services/registry.h"
#include "app/session_log.h"
#include "app/show_error.h"
#include "app/startup.h"
#include "platform/files.h"

PhaseExit readSettings(ProgramSettings& s) {
    s.switches = readEnvironmentSwitches(s.environment);

    // Standard output goes to the file of ZT2_MPLOG before anything is printed.
    if (s.switches.mpLog && std::freopen(s.switches.mpLog->c_str(), "w", stdout)) {
        std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
    }

    // Appended data, program folder, session log.
    s.appendedData = s.bundle.openOwnProgram();
    s.programFolder = programFolderOf(zt::programPath(), s.args.empty() ? "" : s.args[0]);
    zt::startSessionLog(s.programFolder.c_str(), kProgramVersion);
    zt::installNewHandler();

    // Configuration file, command line, game folders, card path.
    s.config.load(s.programFolder);
    s.line = readCommandLine(s.args, s.config);
    for (const std::string& warning : s.line.warnings) {
        std::fprintf(stderr, "%s\n", warning.c_str());
        zt::sessionLog("%s", warning.c_str());
    }
    s.attended = isAttendedRun(s.line.launch);
    if (const std::string problem = windowSizeProblem(s.line.launch); !problem.empty()) {
        showError(problem, s.attended);
        return kExitWindowSystem;
    }
    if (!s.appendedData) s.config.resolveGameFolders(s.programFolder);
    s.cardPath = memoryCardPath(s.line.values.card, s.programFolder);
    return std::nullopt;
}

PhaseExit provideGame(ProgramSettings& s) {
    if (!s.appendedData) {
        const std::unique_ptr<SetupService> setup = makeSetup();
        if (const PhaseExit exitCode = provideGameFiles(s.config, s.line.launch, s.line.setupScript, s.programFolder,
                                                        s.attended, *setup)) {
            return exitCode;
        }
    }
    s.release = s.config.chosenRelease ? s.config.chosenRelease : &psx::kReleaseNtscU;
    return std::nullopt;
}
