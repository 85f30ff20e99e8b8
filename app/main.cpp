// The game program: start-up in its fixed order, the main loop, and shutdown in reverse order.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/after_loop.h"
#include "app/audio_output.h"
#include "app/command_line.h"
#include "app/config.h"
#include "app/display_program.h"
#include "app/environment.h"
#include "app/freeze_watchdog.h"
#include "app/game_files.h"
#include "app/game_window.h"
#include "app/main_loop.h"
#include "app/previous_session.h"
#include "app/overlay_feed.h"
#include "app/save_states.h"
#include "app/restart.h"
#include "app/runtime_options.h"
#include "app/services/registry.h"
#include "app/session_log.h"
#include "app/show_error.h"
#include "app/software_picture.h"
#include "app/startup.h"
#include "app/live_pad.h"
#include "app/window_input.h"
#include "app/zarer.h"
#include "app/skip_intro.h"
#include "console/disc/bundle.h"
#include "console/machine/platform.h"
#include "platform/files.h"
#include "platform/libraries.h"
#include "platform/process.h"

namespace {

// Adds the frame of a loaded state to every scripted frame number ("--rel").
void shiftScriptedFrames(LaunchOptions& launch, std::uint64_t base) {
    for (PressWindow& w : launch.pressWindows) {
        w.first += base;
        w.last += base;
    }
    for (PokeRequest& p : launch.pokes) p.frame += base;
    for (FakeLevelRequest& r : launch.fakeRequests) r.frame += base;
    for (std::uint64_t* frame : {&launch.captureFrame, &launch.saveStateFrame, &launch.paceFrom, &launch.menuAt,
                                 &launch.recordFirstFrame}) {
        if (*frame != 0) *frame += base;
    }
}

// From the lock file's creation on, leaving main ends the session cleanly: after the objects
// made after the machine are gone, before the machine itself.
struct LockFileGuard {
    bool armed = false;
    ~LockFileGuard() {
        if (armed) zt::endSessionCleanly();
    }
};

}  // namespace

int main(int argc, char** argv) {
    zt::programPath();
    zt::rememberStandardDescriptors();
    const std::vector<std::string> args(argv, argv + argc);
    // "--help" prints and ends before anything is read, written or opened.
    if (helpRequested(args)) {
        std::fputs(helpText().c_str(), stdout);
        return 0;
    }
    const Environment environment;
    const EnvironmentSwitches switches = readEnvironmentSwitches(environment);

    // Standard output goes to the file of ZT2_MPLOG before anything is printed.
    if (switches.mpLog && std::freopen(switches.mpLog->c_str(), "w", stdout)) {
        std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
    }

    // Configuration, appended data, program folder, session log.
    Config config;
    psx::Bundle bundle;
    const bool appendedData = bundle.openOwnProgram();
    const std::string programFolder = programFolderOf(zt::programPath(), args.empty() ? "" : args[0]);
    zt::startSessionLog(programFolder.c_str(), kProgramVersion);
    zt::installNewHandler();

    // Configuration file, command line, game folders, card path.
    config.load(programFolder);
    CommandLine line = readCommandLine(args, config);
    for (const std::string& warning : line.warnings) {
        std::fprintf(stderr, "%s\n", warning.c_str());
        zt::sessionLog("%s", warning.c_str());
    }
    LaunchOptions& launch = line.launch;
    const bool attended = isAttendedRun(launch);
    if (const std::string problem = windowSizeProblem(launch); !problem.empty()) {
        showError(problem, attended);
        return kExitWindowSystem;
    }
    if (!appendedData) config.resolveGameFolders(programFolder);
    const std::string cardPath = memoryCardPath(line.values.card, programFolder);

    // Game files.
    if (!appendedData) {
        const std::unique_ptr<SetupService> setup = makeSetup();
        if (const auto exitCode =
                provideGameFiles(config, launch, line.setupScript, programFolder, attended, setup.get())) {
            return *exitCode;
        }
    }

    // The machine.
    const std::string gameFolder = config.game;
    psx::Platform machine;
    LockFileGuard lockFileGuard;
    if (line.values.ramMb > 2) machine.setRamSize(line.values.ramMb);
    machine.biosTty = false;
    prepareMemoryCard(machine.memoryCard, cardPath);

    // Release, mod folders, boot executable, disc.
    const psx::GameRelease& release = config.chosenRelease ? *config.chosenRelease : psx::kReleaseNtscU;
    psx::activeReleaseId = release.id;
    std::vector<std::string> mods = config.mods;
    mods.insert(mods.end(), line.values.extraMods.begin(), line.values.extraMods.end());
    const std::string bootPath = bootExecutablePath(gameFolder, mods, release.bootFile);
    const std::string defaultBootPath = bootExecutablePath(gameFolder, {}, release.bootFile);
    if (appendedData) {
        std::vector<u8> image;
        const bool loaded = bootPath == defaultBootPath
                                ? bundle.readEntry(release.bootFile, image) && machine.loadExecutable(image)
                                : machine.loadExecutableFile(bootPath);
        if (!loaded) {
            showError("cannot load the game executable from the packed data", attended);
            return kExitGameFiles;
        }
        if (!machine.mountBundle(bundle, bundle.entries, mods)) {
            showError("cannot read the packed game data", attended);
            return kExitGameFiles;
        }
    } else {
        if (!machine.loadExecutableFile(bootPath)) {
            std::fprintf(stderr, "cannot load %s\n", bootPath.c_str());
            showError("cannot load " + bootPath, attended, false);
            return kExitGameFiles;
        }
        if (!machine.mountFolder(gameFolder, mods)) {
            std::fprintf(stderr, "cannot mount %s\n", gameFolder.c_str());
            if (!machine.disc.buildError.empty()) std::fprintf(stderr, "%s\n", machine.disc.buildError.c_str());
            showError("cannot mount " + gameFolder, attended, false);
            return kExitGameFiles;
        }
    }

    // Translated guest code; every vertical blank then ends the guest thread's slice.
    const bool nativeRequested = launch.nativeRequested;
    bool nativeCode = false;
    if (nativeRequested && !launch.interpreterForced && release.id == 0) {
        nativeCode = machine.installNativeCode();
        if (nativeCode) {
            machine.yieldAtVblank = true;
        } else {
            std::fputs("no translated engine code linked in (run tools/recomp); using the interpreter\n", stderr);
            zt::sessionLog("--native refused: %s; using the interpreter", machine.nativeRefusal.c_str());
        }
    }

    // Window system, window, OpenGL.
    GameWindow window;
    if (!window.startWindowSystem()) {
        showError("cannot initialise the window system", attended);
        return kExitWindowSystem;
    }
    if (!window.create(launch.windowWidth, launch.windowHeight, "Zorbo Tumbleroo 2 (native port)", launch.hidden,
                       switches.maximized)) {
        showError("cannot create an OpenGL 3.3 window (update the graphics driver)", attended);
        return kExitWindowSystem;
    }
    if (!window.loadGlEntryPoints()) return kExitWindowSystem;
    const std::string graphics = window.graphicsLine();
    zt::zarerContext.graphicsLine.set(graphics.c_str());
    zt::sessionLog("graphics: %s; release %s; window %dx%d", graphics.c_str(), release.key, launch.windowWidth,
                   launch.windowHeight);

    // An earlier run that ended badly, then this run's lock file.
    std::string browserNotice;  // the bug report the player asked for could not open
    if (attended) {
        browserNotice = zt::reportPreviousSessionAndLock(zt::serviceAddresses().repository);
        lockFileGuard.armed = true;
        zt::installStopSignals();
    }

    // Display program and renderer.
    const DisplayProgram display = createDisplayProgram();
    std::unique_ptr<GlRendererService> renderer;
    psx::PreciseVertexMap preciseVertices;
    if (line.values.scale >= 2) {
        renderer = makeGlRenderer();
        if (renderer && renderer->init(line.values.scale)) {
            machine.gpu.hostRenderer = true;
            if (!switches.noPrecise) {
                machine.cpu.preciseVertices = &preciseVertices;
                machine.gpu.preciseVertices = &preciseVertices;
            }
            machine.gpu.softwareRaster = switches.softRaster;
        } else {
            std::fputs("OpenGL renderer could not be created; using the software picture\n", stderr);
            machine.gpu.hostRenderer = false;
            renderer.reset();
        }
    }

    // Port features.
    std::unique_ptr<OnlineSessionService> online = makeOnlineSession(machine);
    std::unique_ptr<RunTimerService> runTimer = makeRunTimer(
        machine, (std::filesystem::path(programFolder) / (release.id == 1 ? "records-pal.txt" : "records.txt")).string());
    if (runTimer && !nativeRequested) runTimer->installHooks();
    std::unique_ptr<PropSetService> props = makePropSet(machine);
    if (props) {
        if (!nativeRequested) props->installHooks();
        const int count = props->loadFile((std::filesystem::path(programFolder) / "props.txt").string());
        if (count != 0) std::printf("props.txt: %d prop(s)\n", count);
    }
    if (online && runTimer) online->setRunTimer(*runTimer);

    // The start menu, or online play from the command line.
    const bool startMenuWanted = config.lobby && !launch.noLobby && !launch.interpreterForced && !nativeRequested &&
                                 !line.onlineFromCommandLine &&
                                 (launch.lobby || (launch.captureFrame == 0 && !launch.hidden));
    std::unique_ptr<StartMenuService> startMenu = startMenuWanted ? makeStartMenu() : nullptr;
    if (startMenu && online) {
        const std::string version = switches.fakeVersion.value_or(kProgramVersion);
        std::unique_ptr<UpdaterService> updater = makeUpdater();
        if (updater) {
            updater->removeUpdateLeftovers();
            if (config.update) updater->startCheck(zt::serviceAddresses().repository, version);
        }
        zt::setPhase("lobby");
        const bool otherInstalled = release.id == 1 ? config.ntscFound : config.palFound;
        const StartMenuResult result =
            startMenu->runLobby(window.handle(), *online, line.online, line.lobbyScript,
                                config.update ? updater.get() : nullptr, version, !appendedData, otherInstalled,
                                !browserNotice.empty() ? browserNotice
                                : attended             ? zt::takeKeptReportNotice()
                                                       : std::string());
        if (result == StartMenuResult::kQuit) {
            window.shutDown();
            return 0;
        }
        if (result == StartMenuResult::kSwitchRelease) {
            config.setKey(programFolder, "name", line.online.name);
            window.shutDown();
            if (otherInstalled) {
                config.setKey(programFolder, "region", release.id == 1 ? "ntsc" : "pal");
                zt::restartProgram(argc, argv, nullptr);
            } else {
                zt::restartProgram(argc, argv, "--setup");
            }
            return 0;
        }
        bool offline = true;
        if (result == StartMenuResult::kInstallUpdate && updater) {
            std::string error;
            if (updater->apply(error)) {
                std::printf("updated to %s, restarting\n", updater->offeredVersion().c_str());
                window.shutDown();
                zt::restartProgram(argc, argv, nullptr);
                return 0;
            }
            std::fprintf(stderr, "update: %s\n", error.c_str());
            showError("The update could not be installed: " + error, attended, false);
        } else if (result == StartMenuResult::kPlayOnline) {
            offline = false;
            zt::zarerContext.onlineLine.set(line.online.room.c_str());
            online->installHooks();
            config.setKey(programFolder, "name", line.online.name);
            config.setKey(programFolder, "room", line.online.room);
            config.setKey(programFolder, "rendezvous", line.online.rendezvous);
            config.setKey(programFolder, "directory", line.online.directory);
            std::printf("online play: room %s, %s%s\n", line.online.room.c_str(),
                        line.online.rendezvous.empty() ? "this PC / LAN only" : "server ",
                        line.online.rendezvous.c_str());
        }
        if (offline) config.setKey(programFolder, "name", line.online.name);
    } else if (line.onlineFromCommandLine) {
        std::string error = "not available in this build";
        if (online && online->start(line.online, error)) {
            zt::zarerContext.onlineLine.set(line.online.room.c_str());
            online->installHooks();
            if (line.online.testGhosts > 0) {
                std::printf("online play: test ghost\n");
            } else {
                std::printf("online play: room %s, %s%s\n", line.online.room.c_str(),
                            line.online.rendezvous.empty() ? "this PC / LAN only" : "server ",
                            line.online.rendezvous.c_str());
            }
        } else {
            std::fprintf(stderr, "online play: %s\n", error.c_str());
            showError("Online play: " + error, attended, false);
        }
    }

    // Frame callback, live options, bindings.
    FrameMarks marks;
    machine.onVblank = markFrameDone(marks, machine, online.get());
    RuntimeOptions options = makeRuntimeOptions(config, launch, switches);

    // Disc speed and reverb.
    const StoredSettings inForce = settingsInForce(config, switches);
    machine.cdrom.speed = static_cast<u32>(inForce.discSpeed);
    machine.spu.reverbEnabled = inForce.reverb ? 1 : 0;

    // Sound.
    AudioOutput audio;
    std::vector<i16> recording;
    connectAudio(audio, machine.spu, switches.wav, recording, options.volume);
    zt::keepLoadedLibrariesResident();

    // Software picture, in-game menu, window callbacks.
    std::vector<std::uint32_t> softwarePicture = zt::makeSoftwarePicture();
    std::unique_ptr<InGameMenuService> menu = makeInGameMenu();
    if (menu) {
        MenuPlatform platform;
        platform.online = online && online->isActive();
        platform.isFullscreen = [&window] { return window.isFullscreen(); };
        platform.toggleFullscreen = [&window] { window.toggleFullscreen(); };
        platform.releaseLabel = release.id == 1 ? "PAL" : "NTSC-U";
        if (!menu->init(&options, platform)) {
            std::fputs("the in-game menu could not start\n", stderr);
            menu.reset();
        }
    }

    setInputMenuTarget(menu.get());
    installInputCallbacks(window.handle());

    // Diagnostics plugs.
    std::unordered_map<u32, u64> pcHistogram;
    if (switches.frameLog) machine.cdrom.sectorObserver = makeDiscReadLog(machine);
    if (switches.pcHist) machine.pcHistogram = &pcHistogram;
    if (switches.noIdleSkip) machine.idleSkip = false;

    // The records page, the overlay's neighbours and the freeze watchdog.
    std::unique_ptr<UiTextsService> uiTexts = makeUiTexts();
    std::unique_ptr<OverlayToastsService> toasts = makeOverlayToasts();
    std::unique_ptr<RosterTrackerService> roster = makeRosterTracker();
    OverlayFeed overlay{runTimer.get(), online.get(), roster.get(), toasts.get(), menu.get(), uiTexts.get()};
    overlay.rebuildRecordsRows();
    FreezeWatchdog watchdog;
    const bool watchdogOn = !nativeRequested && !switches.noWatchdog;
    if (watchdogOn) watchdog.installHook(machine, release);
    StateKeeper states(machine, runTimer.get(), online.get(), props.get(), &watchdog);

    // "--load-state".
    MainLoop loop(LoopSetup{
        .machine = machine,
        .window = window,
        .options = options,
        .launch = launch,
        .switches = switches,
        .environment = environment,
        .display = display,
        .softwarePicture = softwarePicture,
        .marks = marks,
        .release = release,
        .renderer = renderer.get(),
        .menu = menu.get(),
        .online = online.get(),
        .livePad = makeLivePadReader(window, options, launch, environment),
        .saveSettings = [&] { saveSettings(config, programFolder, options); },
        .rendererScale = renderer ? line.values.scale : 1,
        .configuredRefreshRate = config.refreshRate,
        .nativeCode = nativeCode,
        .states = &states,
        .watchdog = watchdogOn ? &watchdog : nullptr,
        .runTimer = runTimer.get(),
        .props = props.get(),
        .overlay = &overlay,
        .programFolder = programFolder,
    });
    if (!launch.stateToLoad.empty()) {
        const StateResult loaded = states.loadState(launch.stateToLoad);
        if (!loaded.ok) {
            showError("Cannot load the saved state: " + loaded.error, attended);
            window.shutDown();
            return kExitGameFiles;
        }
        std::printf("loaded state %s (frame %llu)\n", launch.stateToLoad.c_str(),
                    static_cast<unsigned long long>(machine.frameCount));
        if (launch.relativeFrames) shiftScriptedFrames(launch, machine.frameCount);
    }

    // Intro skip.
    const bool skipSuppressed = !switches.forceSkip && (!launch.stateToLoad.empty() || launch.autostart ||
                                                        !launch.pressWindows.empty() || launch.saveStateFrame != 0 ||
                                                        nativeRequested);
    if (options.skipIntro && !skipSuppressed && (attended || switches.forceSkip)) {
        installSkipIntro(machine, release);
        std::printf("skip intro: the game will open the hub room first\n");
        zt::sessionLog("skip intro: the first level is the hub room");
    }

    // The hang watchdog.
    if (attended) zt::startHangWatchdog();

    // The main loop, then the work after it.
    const LoopEnd end = loop.run();
    const int status =
        afterLoop(AfterLoop{machine, switches, recording, end, launch, loop.stopText(), &loop.gteDumpList(),
                            loop.unattendedFailed()});
    if (end == LoopEnd::BackToStartMenu) {
        if (online) online->net().leave();
        window.shutDown();
        zt::restartProgram(argc, argv, nullptr);
    } else {
        window.shutDown();
    }
    return status;
}
