// The game program's start-up in phases: command line and settings, game files and release,
// machine, window and renderer, services, loop, shutdown. Each phase is a function that
// fills its own record and reads the earlier ones. The main function holds the records in
// that order, so that leaving it tears everything down in the reverse order of creation.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/audio_output.h"
#include "app/command_line.h"
#include "app/config.h"
#include "app/display_program.h"
#include "app/environment.h"
#include "app/freeze_watchdog.h"
#include "app/game_window.h"
#include "app/main_loop.h"
#include "app/overlay_feed.h"
#include "app/save_states.h"
#include "console/disc/bundle.h"
#include "console/machine/platform.h"
#include "contracts/gl_renderer_service.h"
#include "contracts/in_game_menu_service.h"
#include "contracts/online_session_service.h"
#include "contracts/overlay_toasts_service.h"
#include "contracts/prop_set_service.h"
#include "contracts/roster_tracker_service.h"
#include "contracts/run_timer_service.h"
#include "contracts/start_menu_service.h"
#include "contracts/ui_texts_service.h"

// The exit code when the program ends in a phase; nothing when start-up goes on.
using PhaseExit = std::optional<int>;

// Command line and settings; then the game files and the release.
struct ProgramSettings {
    int argc = 0;
    char** argv = nullptr;  // for starting a new copy of the program
    std::vector<std::string> args;
    Environment environment;
    EnvironmentSwitches switches;
    Config config;
    psx::Bundle bundle;
    bool appendedData = false;  // the program file carries the game data
    std::string programFolder;
    CommandLine line;
    bool attended = false;
    std::string cardPath;
    const psx::GameRelease* release = nullptr;  // set by the game files phase
};

// ZT2_MPLOG, the configuration, the session log, the command line and its warnings, the game
// folders and the memory card's path.
PhaseExit readSettings(ProgramSettings& settings);
// The import or the setup screen when asked for or when the game files are missing (not with
// appended data); then the release to run.
PhaseExit provideGame(ProgramSettings& settings);

// From the lock file's creation on, its destruction ends the session cleanly: after the
// objects made after the machine are gone, before the machine itself.
struct LockFileGuard {
    bool armed = false;
    LockFileGuard() = default;
    LockFileGuard(const LockFileGuard&) = delete;
    LockFileGuard& operator=(const LockFileGuard&) = delete;
    ~LockFileGuard();
};

// The machine.
struct ProgramMachine {
    psx::Platform machine;
    LockFileGuard lockFileGuard;
    bool nativeRequested = false;  // "--native"
    bool nativeCode = false;       // translated guest code runs
};

// RAM, memory card, boot executable, the mounted disc and the translated code.
PhaseExit startMachine(const ProgramSettings& settings, ProgramMachine& machine);

// Window and renderer.
struct ProgramWindow {
    GameWindow window;
    std::string browserNotice;  // the bug report the player asked for could not open
    DisplayProgram display;
    std::unique_ptr<GlRendererService> renderer;
    psx::PreciseVertexMap preciseVertices;
};

// The window with its OpenGL context; in an attended run the question about an earlier run
// and this run's lock file; the display program and the renderer at the chosen scale.
PhaseExit openWindow(const ProgramSettings& settings, ProgramMachine& machine, ProgramWindow& window);

// The port features and the start menu.
struct ProgramServices {
    std::unique_ptr<OnlineSessionService> online;
    std::unique_ptr<RunTimerService> runTimer;
    std::unique_ptr<PropSetService> props;
    std::unique_ptr<StartMenuService> startMenu;
};

// Online session, level timer and props with their hooks; the start menu, or online play
// from the command line.
PhaseExit startServices(ProgramSettings& settings, ProgramMachine& machine, ProgramWindow& window,
                        ProgramServices& services);

// What the main loop works with.
struct ProgramLoop {
    FrameMarks marks;
    RuntimeOptions options;
    AudioOutput audio;
    std::vector<i16> recording;  // ZT2_WAV
    std::vector<std::uint32_t> softwarePicture;
    std::unique_ptr<InGameMenuService> menu;
    std::unordered_map<u32, u64> pcHistogram;  // ZT2_PCHIST
    std::unique_ptr<UiTextsService> uiTexts;
    std::unique_ptr<OverlayToastsService> toasts;
    std::unique_ptr<RosterTrackerService> roster;
    OverlayFeed overlay;
    FreezeWatchdog watchdog;
    bool watchdogOn = false;
    std::optional<StateKeeper> states;
    std::optional<MainLoop> loop;
};

// The frame callback, the options, sound, the in-game menu and the window's input, the
// overlay, the freeze watchdog, the loop itself, "--load-state", the intro skip and the hang
// watchdog.
PhaseExit prepareLoop(ProgramSettings& settings, ProgramMachine& machine, ProgramWindow& window,
                      ProgramServices& services, ProgramLoop& loop);

// How the loop ended and the exit code of the work after it.
struct LoopOutcome {
    LoopEnd end = LoopEnd::WindowClosed;
    int status = 0;
};

// Runs the loop, then the work after it (the sound file, the GTE dump, the summaries).
LoopOutcome runLoop(ProgramSettings& settings, ProgramMachine& machine, ProgramLoop& loop);

// The window system goes; for a return to the start menu the online socket closes first and a
// new copy of the program starts. Returns the exit code.
int shutDown(const ProgramSettings& settings, ProgramWindow& window, ProgramServices& services,
             const LoopOutcome& outcome);
