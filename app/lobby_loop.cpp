// runLobby: the start menu's own frame loop in the game window.
#include "app/lobby_loop.h"

#include "app/back_buffer.h"
#include "app/game_window.h"
#include "app/lobby_input.h"
#include "app/png_file.h"
#include "app/seconds_since.h"
#include "app/services/registry.h"
#include "contracts/menu_viewport.h"
#include "contracts/updater_service.h"
#include "console/machine/platform.h"
#include "platform/libraries.h"
#include "ui/lobby_screens.h"
#include "ui/ui_renderer.h"

#include <glad/gl.h>
// glad first: GLFW must not pull in the system GL header.
#include <GLFW/glfw3.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace {

// Detaches the callbacks when runLobby ends, also by an exception.
struct LobbyInputGuard {
    // May be null; detachLobbyInput then only forgets the queue.
    GLFWwindow* window;
    ~LobbyInputGuard() { detachLobbyInput(window); }
};

// Reads the back buffer, so it must run after drawing and before the swap. A failed write is only
// logged.
void savePicture(const std::string& path, int width, int height) {
    const std::vector<std::uint32_t> picture = readBackBufferPicture(width, height);
    std::string error;
    if (!writePngFile(path, picture, width, height, error)) {
        std::fprintf(stderr, "lobby picture %s not written: %s\n", path.c_str(), error.c_str());
        return;
    }
    std::printf("lobby picture saved to %s\n", path.c_str());
    std::fflush(stdout);
}

}  // namespace

// Returns kPlayOffline when the UI renderer cannot start, kQuit on a window close or a script
// exit, and otherwise the result that the screens choose.
StartMenuResult runLobby(GLFWwindow* window, OnlineSessionService& online, OnlineSettings& settings,
                         const LobbyScript& script, UpdaterService* updater, const std::string& version,
                         bool offerRelease, bool otherReleaseInstalled, const std::string& startMessage) {
    UiRenderer ui;
    if (!ui.init()) return StartMenuResult::kPlayOffline;
    // The driver's libraries stay mapped when the program ends from here (leak reports).
    zt::keepLoadedLibrariesResident();
    // Declared before the guard, so the guard detaches the callbacks before the queue they write
    // to is destroyed.
    std::vector<LobbyEvent> queue;
    attachLobbyInput(window, queue);
    LobbyInputGuard guard{window};

    StartMenu::Setup setup;
    setup.playerName = defaultPlayerName(settings.name);
    setup.version = version;
    setup.offerRelease = offerRelease;
    setup.otherReleaseInstalled = otherReleaseInstalled;
    setup.releaseId = psx::activeReleaseId;
    setup.updater = updater;
    setup.startMessage = startMessage;
    // Destroyed in reverse order: the screens, the directory client, then the browser.
    const std::unique_ptr<RoomSources> sources = makeRoomSources();
    const std::unique_ptr<WaitingRoomSession> session = makeWaitingRoomSession(online);
    RoomList::Setup rooms;
    rooms.sources = sources.get();
    rooms.session = session.get();
    rooms.settings = &settings;
    rooms.releaseId = psx::activeReleaseId;
    LobbyScreens screens(std::move(setup), std::move(rooms));
    LobbyScriptRunner runner(script.steps);
    LobbyPadEdges pad;
    unsigned pictures = 0;
    const auto start = std::chrono::steady_clock::now();

    // On a release switch the menu's player name is written back into the settings, so the caller
    // gets it.
    const auto finish = [&](StartMenuResult result) {
        if (result == StartMenuResult::kSwitchRelease) settings.name = screens.startMenu().playerName();
        return result;
    };
    while (!windowCloseRequested(window)) {
        glfwPollEvents();
        pad.poll(queue);
        const LobbyScriptRunner::Frame step = runner.step(queue);
        // A script exit ends the menu before the screens run for this frame.
        if (step.exit) return finish(StartMenuResult::kQuit);
        const double seconds = secondsSince(start);
        const std::optional<StartMenuResult> result = screens.frame(queue, seconds);
        // Cleared after each frame, so every event reaches exactly one frame of the screens.
        queue.clear();
        if (result) return finish(*result);

        int width = 0, height = 0;
        glfwGetFramebufferSize(window, &width, &height);
        // The whole window is cleared to black first; only then is the viewport narrowed to the
        // menu area, so the bars around it stay black.
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(0, 0, width, height);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        const zt::Viewport menu = zt::menuViewport(width, height);
        glViewport(menu.x, menu.y, menu.width, menu.height);
        ui.drawBackground(seconds);
        screens.draw(ui, seconds);
        ui.flush();
        // Pictures are numbered from 0, as prefix_0.png, prefix_1.png and so on, and are saved
        // only on script shot steps that have a prefix.
        if (step.shot && !script.shotPrefix.empty()) {
            savePicture(script.shotPrefix + "_" + toDecimalString(pictures) + ".png", width, height);
            ++pictures;
        }
        glfwSwapBuffers(window);
        // About 16 ms pass after each swap whatever the swap waits for. The loop sleeps again,
        // rounding up to whole milliseconds, until the deadline is reached.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(16);
        for (auto now = std::chrono::steady_clock::now(); now < deadline; now = std::chrono::steady_clock::now()) {
            const auto rest = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
            std::this_thread::sleep_for(rest);
        }
    }
    return StartMenuResult::kQuit;
}
