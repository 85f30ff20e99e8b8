// The last phases: what the main loop works with, the loop and the work after it, shutdown.
#include <cstdio>
#include <string>

#include "app/after_loop.h"
#include "app/live_pad.h"
#include "app/program.h"
#include "app/restart.h"
#include "app/runtime_options.h"
#include "app/services/registry.h"
#include "app/session_log.h"
#include "app/show_error.h"
#include "app/skip_intro.h"
#include "app/software_picture.h"
#include "app/startup.h"
#include "app/window_input.h"
#include "app/zarer.h"
#include "platform/libraries.h"

namespace {

// Adds the frame of a loaded state to every scripted frame number ("--rel").
void shiftScriptedFrames(LaunchOptions& launch, std::uint64_t base) {
    // With a state loaded at frame 1000, a window {50, 60} becomes {1050, 1060}.
    for (PressWindow& w : launch.pressWindows) {
        w.first += base;
        w.last += base;
    }
    for (PokeRequest& p : launch.pokes) p.frame += base;
    for (FakeLevelRequest& r : launch.fakeRequests) r.frame += base;
    // These single frames use 0 for "not set" and move only when nonzero, whereas press windows,
    // pokes and fake requests always move.
    for (std::uint64_t* frame : {&launch.captureFrame, &launch.saveStateFrame, &launch.paceFrom, &launch.menuAt,
                                 &launch.recordFirstFrame}) {
        if (*frame != 0) *frame += base;
    }
}

// The in-game menu with what it is told about the program; none when it cannot start.
void startInGameMenu(const ProgramSettings& s, ProgramServices& services, ProgramWindow& w, ProgramLoop& l) {
    // When init fails the menu is reset, so l.menu is null and every later user of it gets null.
    l.menu = makeInGameMenu();
    MenuPlatform platform;
    platform.online = services.online->isActive();
    GameWindow& window = w.window;
    // The callbacks hold a reference to the window, not a copy of it.
    platform.isFullscreen = [&window] { return window.isFullscreen(); };
    platform.toggleFullscreen = [&window] { window.toggleFullscreen(); };
    // Release id 1 is labelled PAL and any other id NTSC-U.
    platform.releaseLabel = s.release->id == 1 ? "PAL" : "NTSC-U";
    if (!l.menu->init(&l.options, platform)) {
        std::fputs("the in-game menu could not start\n", stderr);
        l.menu.reset();
    }
}

// The intro skip, unless a scripted or loaded start needs the intro as it is.
void skipIntroWhenWanted(const ProgramSettings& s, const ProgramMachine& m, psx::Platform& machine,
                         const RuntimeOptions& options) {
    const LaunchOptions& launch = s.line.launch;
    const bool forceSkip = s.switches.forceSkip;
    // A loaded state, "--autostart", press windows, a save-state frame or "--native" each suppress
    // the skip, while forceSkip overrides them all.
    const bool skipSuppressed = !forceSkip && (!launch.stateToLoad.empty() || launch.autostart ||
                                               !launch.pressWindows.empty() || launch.saveStateFrame != 0 ||
                                               m.nativeRequested);
    // An attended run with "--autostart" and no force gets no skip. An unattended run with
    // forceSkip and the skip option set gets it.
    if (options.skipIntro && !skipSuppressed && (s.attended || forceSkip)) {
        installSkipIntro(machine, *s.release);
        std::printf("skip intro: the game will open the hub room first\n");
        zt::sessionLog("skip intro: the first level is the hub room");
    }
}

}  // namespace

PhaseExit prepareLoop(ProgramSettings& s, ProgramMachine& m, ProgramWindow& w, ProgramServices& services,
                      ProgramLoop& l) {
    psx::Platform& machine = m.machine;
    LaunchOptions& launch = s.line.launch;
    const EnvironmentSwitches& switches = s.switches;

    // Frame callback, live options, bindings.
    machine.onVblank = markFrameDone(l.marks, machine, services.online.get());
    l.options = makeRuntimeOptions(s.config, launch, switches);

    // Disc speed and reverb.
    const StoredSettings inForce = settingsInForce(s.config, switches);
    // The settings in force combine the configuration with the environment switches.
    machine.cdrom.speed = static_cast<u32>(inForce.discSpeed);
    machine.spu.reverbEnabled = inForce.reverb ? 1 : 0;

    // Sound.
    connectAudio(l.audio, machine.spu, switches.wav, l.recording, l.options.volume);
    zt::keepLoadedLibrariesResident();

    // Software picture, in-game menu, window callbacks.
    l.softwarePicture = zt::makeSoftwarePicture();
    startInGameMenu(s, services, w, l);
    // The input callbacks get the menu as their target, which may be null when it could not start.
    setInputMenuTarget(l.menu.get());
    installInputCallbacks(w.window.handle());

    // Diagnostics plugs.
    if (switches.frameLog) machine.cdrom.sectorObserver = makeDiscReadLog(machine);
    if (switches.pcHist) machine.pcHistogram = &l.pcHistogram;
    if (switches.noIdleSkip) machine.idleSkip = false;

    // The records page, the overlay's neighbours and the freeze watchdog.
    l.uiTexts = makeUiTexts();
    l.toasts = makeOverlayToasts();
    l.roster = makeRosterTracker();
    // This aggregate relies on OverlayFeed's field order: timer, online, roster, toasts, menu,
    // texts.
    l.overlay = OverlayFeed{services.runTimer.get(), services.online.get(), l.roster.get(),
                            l.toasts.get(),          l.menu.get(),           l.uiTexts.get()};
    // The records page is filled once before the loop, so it shows the records before any run
    // event arrives.
    l.overlay.rebuildRecordsRows();
    // The watchdog is off with "--native" or the no-watchdog switch, and its hook is installed
    // only when on. The loop then gets null, while the StateKeeper always gets the watchdog's
    // address.
    l.watchdogOn = !m.nativeRequested && !switches.noWatchdog;
    if (l.watchdogOn) l.watchdog.installHook(machine, *s.release);
    StateKeeper& states =
        l.states.emplace(machine, services.runTimer.get(), services.online.get(), services.props.get(), &l.watchdog);

    // The loop, then "--load-state".
    const Config& config = s.config;
    const std::string& programFolder = s.programFolder;
    const RuntimeOptions& options = l.options;
    l.loop.emplace(LoopSetup{
        .machine = machine,
        .window = w.window,
        .options = l.options,
        .launch = launch,
        .switches = switches,
        .environment = s.environment,
        .display = w.display,
        .softwarePicture = l.softwarePicture,
        .marks = l.marks,
        .release = *s.release,
        .renderer = w.renderer.get(),
        .menu = l.menu.get(),
        .online = services.online.get(),
        .livePad = makeLivePadReader(w.window, l.options, launch, s.environment),
        .saveSettings = [&config, &programFolder, &options] { saveSettings(config, programFolder, options); },
        .rendererScale = w.renderer ? s.line.values.scale : 1,
        .configuredRefreshRate = config.refreshRate,
        .nativeCode = m.nativeCode,
        .states = &states,
        .watchdog = l.watchdogOn ? &l.watchdog : nullptr,
        .runTimer = services.runTimer.get(),
        .props = services.props.get(),
        .overlay = &l.overlay,
        .programFolder = programFolder,
    });
    // The state is loaded after the loop exists. On failure the window shuts down and the phase
    // ends with kExitGameFiles.
    if (!launch.stateToLoad.empty()) {
        const StateResult loaded = states.loadState(launch.stateToLoad);
        if (!loaded.ok) {
            showError("Cannot load the saved state: " + loaded.error, s.attended);
            w.window.shutDown();
            return kExitGameFiles;
        }
        std::printf("loaded state %s (frame %llu)\n", launch.stateToLoad.c_str(),
                    static_cast<unsigned long long>(machine.frameCount));
        // With relative frames, every scripted frame becomes an offset from the loaded state's
        // frame.
        if (launch.relativeFrames) shiftScriptedFrames(launch, machine.frameCount);
    }

    // Intro skip; the hang watchdog.
    skipIntroWhenWanted(s, m, machine, l.options);
    // The hang watchdog starts only in attended runs, as the last step before the loop.
    if (s.attended) zt::startHangWatchdog();
    return std::nullopt;
}

LoopOutcome runLoop(ProgramSettings& s, ProgramMachine& m, ProgramLoop& l) {
    LoopOutcome outcome;
    outcome.end = l.loop->run();
    // afterLoop gets how the loop ended, its stop text, its GTE dump list and whether an
    // unattended run failed, and its result becomes the exit status.
    outcome.status = afterLoop(AfterLoop{m.machine, s.switches, l.recording, outcome.end, s.line.launch,
                                         l.loop->stopText(), &l.loop->gteDumpList(), l.loop->unattendedFailed()});
    return outcome;
}

int shutDown(const ProgramSettings& s, ProgramWindow& w, ProgramServices& services, const LoopOutcome& outcome) {
    // For a return to the start menu, the online session leaves before the window system goes, and
    // a new copy starts with the same arguments. The loop's status is returned in both cases.
    if (outcome.end == LoopEnd::BackToStartMenu) {
        services.online->net().leave();
        w.window.shutDown();
        zt::restartProgram(s.argc, s.argv, nullptr);
    } else {
        w.window.shutDown();
    }
    return outcome.status;
}
