// The machine phase and the window and renderer phase of start-up.
#include <cstdio>
#include <string>
#include <vector>

#include "app/previous_session.h"
#include "app/program.h"
#include "app/services/registry.h"
#include "app/session_log.h"
#include "app/show_error.h"
#include "app/startup.h"
#include "platform/process.h"

LockFileGuard::~LockFileGuard() {
    // The guard is armed only by openWindow in attended runs, after the lock file exists.
    // Destruction otherwise does nothing.
    if (armed) zt::endSessionCleanly();
}

namespace {

// The boot executable and the disc from the packed data or the game folder.
PhaseExit loadGame(const ProgramSettings& s, psx::Platform& machine) {
    const psx::GameRelease& release = *s.release;
    const std::string& gameFolder = s.config.game;
    std::vector<std::string> mods = s.config.mods;
    // The configured mods come first, then the command line's extra mods.
    mods.insert(mods.end(), s.line.values.extraMods.begin(), s.line.values.extraMods.end());
    const std::string bootPath = bootExecutablePath(gameFolder, mods, release.bootFile);
    const std::string defaultBootPath = bootExecutablePath(gameFolder, {}, release.bootFile);
    if (s.appendedData) {
        std::vector<u8> image;
        // When the mods leave the boot path equal to the default one, the executable is read from
        // the packed data; otherwise it is loaded from the file the mods point to.
        const bool loaded = bootPath == defaultBootPath
                                ? s.bundle.readEntry(release.bootFile, image) && machine.loadExecutable(image)
                                : machine.loadExecutableFile(bootPath);
        if (!loaded) {
            showError("cannot load the game executable from the packed data", s.attended);
            return kExitGameFiles;
        }
        // The packed data is mounted with all its entries and the mod list.
        if (!machine.mountBundle(s.bundle, s.bundle.entries, mods)) {
            showError("cannot read the packed game data", s.attended);
            return kExitGameFiles;
        }
        return std::nullopt;
    }
    if (!machine.loadExecutableFile(bootPath)) {
        std::fprintf(stderr, "cannot load %s\n", bootPath.c_str());
        showError("cannot load " + bootPath, s.attended, false);
        return kExitGameFiles;
    }
    // Without packed data the disc is built from the game folder with the mods, and a build error,
    // if any, is printed as well.
    if (!machine.mountFolder(gameFolder, mods)) {
        std::fprintf(stderr, "cannot mount %s\n", gameFolder.c_str());
        if (!machine.disc.buildError.empty()) std::fprintf(stderr, "%s\n", machine.disc.buildError.c_str());
        showError("cannot mount " + gameFolder, s.attended, false);
        return kExitGameFiles;
    }
    return std::nullopt;
}

// The OpenGL renderer at "--scale" 2 and more, with the precise vertex map; else the
// software picture.
void startRenderer(const ProgramSettings& s, psx::Platform& machine, ProgramWindow& w) {
    // Below scale 2 the renderer stays null and the software picture is used.
    if (s.line.values.scale < 2) return;
    w.renderer = makeGlRenderer();
    if (w.renderer->init(s.line.values.scale)) {
        machine.gpu.hostRenderer = true;
        // The CPU and the GPU share one precise vertex map owned by the window record; the
        // no-precise switch leaves both pointers unset.
        if (!s.switches.noPrecise) {
            machine.cpu.preciseVertices = &w.preciseVertices;
            machine.gpu.preciseVertices = &w.preciseVertices;
        }
        machine.gpu.softwareRaster = s.switches.softRaster;
    } else {
        std::fputs("OpenGL renderer could not be created; using the software picture\n", stderr);
        // If init fails the renderer is reset, so later code sees null and the GPU draws in
        // software.
        machine.gpu.hostRenderer = false;
        w.renderer.reset();
    }
}

}  // namespace

PhaseExit startMachine(const ProgramSettings& s, ProgramMachine& m) {
    psx::Platform& machine = m.machine;
    // Only values above 2 change the RAM size; 2 or less keep the machine's default.
    if (s.line.values.ramMb > 2) machine.setRamSize(s.line.values.ramMb);
    machine.biosTty = false;
    prepareMemoryCard(machine.memoryCard, s.cardPath);

    // Release, mod folders, boot executable, disc.
    psx::activeReleaseId = s.release->id;
    if (const PhaseExit exitCode = loadGame(s, machine)) return exitCode;

    // Translated guest code; every vertical blank then ends the guest thread's slice.
    const LaunchOptions& launch = s.line.launch;
    m.nativeRequested = launch.nativeRequested;
    // Translated code is tried only when requested, not overridden by the interpreter switch, and
    // for release id 0.
    if (m.nativeRequested && !launch.interpreterForced && s.release->id == 0) {
        m.nativeCode = machine.installNativeCode();
        if (m.nativeCode) {
            // Vertical blanks yield only when translated code was installed.
            machine.yieldAtVblank = true;
        } else {
            std::fputs("no translated engine code linked in (run tools/recomp); using the interpreter\n", stderr);
            zt::sessionLog("--native refused: %s; using the interpreter", machine.nativeRefusal.c_str());
        }
    }
    return std::nullopt;
}

PhaseExit openWindow(const ProgramSettings& s, ProgramMachine& m, ProgramWindow& w) {
    // Window system, window, OpenGL.
    const LaunchOptions& launch = s.line.launch;
    if (!w.window.startWindowSystem()) {
        showError("cannot initialise the window system", s.attended);
        return kExitWindowSystem;
    }
    if (!w.window.create(launch.windowWidth, launch.windowHeight, "Zorbo Tumbleroo 2 (native port)", launch.hidden,
                         s.switches.maximized)) {
        showError("cannot create an OpenGL 3.3 window (update the graphics driver)", s.attended);
        return kExitWindowSystem;
    }
    // A failure to load the OpenGL entry points ends the phase without a message here.
    if (!w.window.loadGlEntryPoints()) return kExitWindowSystem;
    const std::string graphics = w.window.graphicsLine();
    zt::zarerContext.graphicsLine.set(graphics.c_str());
    zt::sessionLog("graphics: %s; release %s; window %dx%d", graphics.c_str(), s.release->key, launch.windowWidth,
                   launch.windowHeight);

    // An earlier run that ended badly, then this run's lock file.
    if (s.attended) {
        // In an attended run, the question about an earlier run and the lock file come first. The
        // guard is armed only then, and the stop signals are installed after it.
        w.browserNotice = zt::reportPreviousSessionAndLock(zt::serviceAddresses().repository);
        m.lockFileGuard.armed = true;
        zt::installStopSignals();
    }

    // Display program and renderer.
    w.display = createDisplayProgram();
    // The display program exists before the renderer is tried, so it is there even when the
    // software picture is used.
    startRenderer(s, m.machine, w);
    return std::nullopt;
}
