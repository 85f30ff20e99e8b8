// The game program: start-up in its fixed order of phases, the main loop, and shutdown in
// reverse order (each phase's record is destroyed after the records of the later phases).
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "app/command_line.h"
#include "app/program.h"
#include "platform/files.h"
#include "platform/process.h"

int main(int argc, char** argv) {
    zt::programPath();
    zt::rememberStandardDescriptors();
    std::vector<std::string> args(argv, argv + argc);
    // "--help" prints and ends before anything is read, written or opened.
    if (helpRequested(args)) {
        std::fputs(helpText().c_str(), stdout);
        return 0;
    }

    ProgramSettings settings;
    settings.argc = argc;
    settings.argv = argv;
    settings.args = std::move(args);
    if (const PhaseExit exit = readSettings(settings)) return *exit;
    if (const PhaseExit exit = provideGame(settings)) return *exit;

    ProgramMachine machine;
    if (const PhaseExit exit = startMachine(settings, machine)) return *exit;

    ProgramWindow window;
    if (const PhaseExit exit = openWindow(settings, machine, window)) return *exit;

    ProgramServices services;
    if (const PhaseExit exit = startServices(settings, machine, window, services)) return *exit;

    ProgramLoop loop;
    if (const PhaseExit exit = prepareLoop(settings, machine, window, services, loop)) return *exit;
    const LoopOutcome outcome = runLoop(settings, machine, loop);
    return shutDown(settings, window, services, outcome);
}
