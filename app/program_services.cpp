// The services phase of start-up: the port features, then the start menu or online play
// from the command line.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "app/previous_session.h"
#include "app/program.h"
#include "app/restart.h"
#include "app/services/registry.h"
#include "app/session_log.h"
#include "app/show_error.h"
#include "app/startup.h"

namespace {

// Prints the room, then either "this PC / LAN only" followed by the empty rendezvous, or "server "
// followed by the address. Example: room "abc" with no rendezvous prints "online play: room abc,
// this PC / LAN only".
void sayOnlinePlay(const OnlineSettings& online) {
    std::printf("online play: room %s, %s%s\n", online.room.c_str(),
                online.rendezvous.empty() ? "this PC / LAN only" : "server ", online.rendezvous.c_str());
}

// The start menu; what the player chose there. Ends the program for quitting, switching
// releases and an installed update.
PhaseExit runStartMenu(ProgramSettings& s, ProgramWindow& w, ProgramServices& services) {
    // s.release is dereferenced without a check, so it must already be set; provideGame always
    // sets it, to the chosen release or the NTSC-U default.
    const psx::GameRelease& release = *s.release;
    Config& config = s.config;
    OnlineSettings& online = s.line.online;
    // A version from the switches replaces the built-in one, both for the update check and for
    // what the lobby is told.
    const std::string version = s.switches.fakeVersion.value_or(kProgramVersion);
    std::unique_ptr<UpdaterService> updater = makeUpdater();
    // Leftovers of an earlier update are removed on every start-menu run, even with update checks
    // off. The check itself starts only when the configuration allows it, and before the lobby
    // opens.
    updater->removeUpdateLeftovers();
    if (config.update) updater->startCheck(zt::serviceAddresses().repository, version);
    zt::setPhase("lobby");
    // Release id 1 is the PAL release (see its "-pal" file names). A PAL run asks whether NTSC
    // files were found, and any other run asks about PAL.
    const bool otherInstalled = release.id == 1 ? config.ntscFound : config.palFound;
    // The lobby gets the updater only when update checks are on. The notice shown is the browser
    // notice if there is one; otherwise, for an attended run, a kept report notice; otherwise
    // none.
    const StartMenuResult result =
        services.startMenu->runLobby(w.window.handle(), *services.online, online, s.line.lobbyScript,
                                     config.update ? updater.get() : nullptr, version, !s.appendedData,
                                     otherInstalled,
                                     !w.browserNotice.empty() ? w.browserNotice
                                     : s.attended             ? zt::takeKeptReportNotice()
                                                              : std::string());
    // A returned value ends the program with that exit code, while std::nullopt lets start-up go
    // on to its next phase.
    if (result == StartMenuResult::kQuit) {
        w.window.shutDown();
        return 0;
    }
    // The name is saved before the window closes so the new copy starts with it. With the other
    // release installed, its region is written: "ntsc" when leaving PAL, "pal" otherwise. Without
    // it, the new copy starts in setup. The result of the restart is not checked.
    if (result == StartMenuResult::kSwitchRelease) {
        config.setKey(s.programFolder, "name", online.name);
        w.window.shutDown();
        if (otherInstalled) {
            config.setKey(s.programFolder, "region", release.id == 1 ? "ntsc" : "pal");
            zt::restartProgram(s.argc, s.argv, nullptr);
        } else {
            zt::restartProgram(s.argc, s.argv, "--setup");
        }
        return 0;
    }
    // A failed install shows the error and falls through to saving the name, so this run goes on
    // to play without the update.
    if (result == StartMenuResult::kInstallUpdate) {
        std::string error;
        if (updater->apply(error)) {
            std::printf("updated to %s, restarting\n", updater->offeredVersion().c_str());
            w.window.shutDown();
            zt::restartProgram(s.argc, s.argv, nullptr);
            return 0;
        }
        std::fprintf(stderr, "update: %s\n", error.c_str());
        showError("The update could not be installed: " + error, s.attended, false);
    } else if (result == StartMenuResult::kPlayOnline) {
        zt::zarerContext.onlineLine.set(online.room.c_str());
        services.online->installHooks();
        config.setKeys(s.programFolder, {{"name", online.name},
                                         {"room", online.room},
                                         {"rendezvous", online.rendezvous},
                                         {"directory", online.directory}});
        sayOnlinePlay(online);
        return std::nullopt;
    }
    // Every other menu result reaches this line: the name is kept and start-up continues.
    config.setKey(s.programFolder, "name", online.name);
    return std::nullopt;
}

// "--online" and the like: online play starts without the start menu.
void startOnlineFromCommandLine(ProgramSettings& s, ProgramServices& services) {
    // Unlike the start menu, this path starts the session itself. On failure the error is printed
    // and shown, and the game runs without online play.
    std::string error;
    if (services.online->start(s.line.online, error)) {
        zt::zarerContext.onlineLine.set(s.line.online.room.c_str());
        services.online->installHooks();
        if (s.line.online.testGhosts > 0) {
            std::printf("online play: test ghost\n");
        } else {
            sayOnlinePlay(s.line.online);
        }
    } else {
        std::fprintf(stderr, "online play: %s\n", error.c_str());
        showError("Online play: " + error, s.attended, false);
    }
}

}  // namespace

// The run timer is made before the online session is linked to it at the end, so the session never
// gets a missing timer. With native rendering requested, the timer and props are still created,
// but their hooks are not installed.
PhaseExit startServices(ProgramSettings& s, ProgramMachine& m, ProgramWindow& w, ProgramServices& services) {
    // Port features.
    psx::Platform& machine = m.machine;
    const std::filesystem::path folder(s.programFolder);
    services.online = makeOnlineSession(machine);
    services.runTimer =
        makeRunTimer(machine, (folder / (s.release->id == 1 ? "records-pal.txt" : "records.txt")).string());
    if (!m.nativeRequested) services.runTimer->installHooks();
    services.props = makePropSet(machine);
    if (!m.nativeRequested) services.props->installHooks();
    // props.txt is always loaded, and a count of zero prints nothing.
    const int count = services.props->loadFile((folder / "props.txt").string());
    if (count != 0) std::printf("props.txt: %d prop(s)\n", count);
    services.online->setRunTimer(*services.runTimer);

    // The start menu, or online play from the command line.
    const LaunchOptions& launch = s.line.launch;
    // Example: "--hidden" alone gives no menu, but "--hidden --lobby" does if the other conditions
    // hold. Because online play from the command line rules the menu out, at most one of the two
    // paths below runs.
    const bool startMenuWanted = s.config.lobby && !launch.noLobby && !launch.interpreterForced &&
                                 !m.nativeRequested && !s.line.onlineFromCommandLine &&
                                 (launch.lobby || (launch.captureFrame == 0 && !launch.hidden));
    if (startMenuWanted) services.startMenu = makeStartMenu();
    if (services.startMenu) return runStartMenu(s, w, services);
    if (s.line.onlineFromCommandLine) startOnlineFromCommandLine(s, services);
    return std::nullopt;
}
