// runSetupScreen: the window, its callbacks and the frame loop around SetupScreen.
#include "app/setup_loop.h"

#include <glad/gl.h>
// glad first: GLFW must not pull in the system GL header.
#include <GLFW/glfw3.h>

// GLFW's X11 window id (glfw3native.h would pull in the X11 extension headers).
extern "C" unsigned long glfwGetX11Window(GLFWwindow* window);

#include <chrono>
#include <cstdio>
#include <optional>
#include <thread>
#include <vector>

#include "app/back_buffer.h"
#include "app/environment.h"
#include "app/game_window.h"
#include "app/png_file.h"
#include "app/seconds_since.h"
#include "platform/file_chooser.h"
#include "platform/libraries.h"
#include "ui/setup_screen.h"
#include "ui/ui_renderer.h"

namespace {

// The screen the window callbacks feed; set while the callbacks are installed.
SetupScreen* gSetupScreen = nullptr;

// Events that arrive while no screen is installed are dropped.
void queueEvent(int type, float x = 0, float y = 0, std::string path = {}) {
    if (gSetupScreen != nullptr) gSetupScreen->queue(SetupEvent{type, x, y, std::move(path)});
}

void setupKeyCallback(GLFWwindow* window, int key, int, int action, int mods) {
    // Only presses count; GLFW_REPEAT and releases are ignored, so holding a key does not repeat
    // it.
    if (action != GLFW_PRESS) return;
    switch (key) {
    case GLFW_KEY_ESCAPE:
        queueEvent(SetupEvent::kEscape);
        break;
    case GLFW_KEY_ENTER:
    case GLFW_KEY_KP_ENTER:
        queueEvent(SetupEvent::kEnter);
        break;
    case GLFW_KEY_DOWN:
        queueEvent(SetupEvent::kDown);
        break;
    case GLFW_KEY_UP:
        queueEvent(SetupEvent::kUp);
        break;
    case GLFW_KEY_BACKSPACE:
        queueEvent(SetupEvent::kBackspace);
        break;
    case GLFW_KEY_V:
        // Ctrl+V pastes the clipboard as one event. An empty clipboard, reported as null, queues
        // nothing.
        if ((mods & GLFW_MOD_CONTROL) != 0) {
            const char* text = glfwGetClipboardString(window);
            if (text != nullptr) queueEvent(SetupEvent::kPaste, 0, 0, text);
        }
        break;
    default:
        break;
    }
}

// Encodes the code point as UTF-8. For example, U+00E9 (233) becomes 0xC3 (0xC0 | 3) then 0xA9
// (0x80 | 0x29).
void setupCharCallback(GLFWwindow*, unsigned int codepoint) {
    std::string utf8;
    if (codepoint < 0x80) {
        utf8.push_back(static_cast<char>(codepoint));
    } else if (codepoint < 0x800) {
        utf8 = {static_cast<char>(0xC0 | codepoint >> 6), static_cast<char>(0x80 | (codepoint & 0x3F))};
    } else if (codepoint < 0x10000) {
        utf8 = {static_cast<char>(0xE0 | codepoint >> 12), static_cast<char>(0x80 | (codepoint >> 6 & 0x3F)),
                static_cast<char>(0x80 | (codepoint & 0x3F))};
    } else {
        utf8 = {static_cast<char>(0xF0 | codepoint >> 18), static_cast<char>(0x80 | (codepoint >> 12 & 0x3F)),
                static_cast<char>(0x80 | (codepoint >> 6 & 0x3F)), static_cast<char>(0x80 | (codepoint & 0x3F))};
    }
    // Control characters below 32 are encoded but never queued. Enter and Backspace arrive through
    // the key callback instead.
    if (codepoint >= 32) queueEvent(SetupEvent::kCharacter, 0, 0, utf8);
}

void setupMouseButtonCallback(GLFWwindow* window, int button, int action, int) {
    // Only left presses count. The cursor position is queued in window coordinates, as
    // glfwGetCursorPos reports it.
    if (button != GLFW_MOUSE_BUTTON_LEFT || action != GLFW_PRESS) return;
    double x = 0, y = 0;
    glfwGetCursorPos(window, &x, &y);
    queueEvent(SetupEvent::kClick, static_cast<float>(x), static_cast<float>(y));
}

void setupDropCallback(GLFWwindow*, int count, const char** paths) {
    // Of several dropped files, only the first path is queued.
    if (count >= 1 && paths != nullptr && paths[0] != nullptr) queueEvent(SetupEvent::kDrop, 0, 0, paths[0]);
}

// Both sizes are passed because the framebuffer is in pixels and the window in screen coordinates,
// and the two can differ on scaled displays.
SetupViewport currentViewport(GLFWwindow* window) {
    int fbW = 0, fbH = 0, winW = 0, winH = 0;
    glfwGetFramebufferSize(window, &fbW, &fbH);
    glfwGetWindowSize(window, &winW, &winH);
    return setupViewport(fbW, fbH, winW, winH);
}

void drawFrame(UiRenderer& ui, const SetupScreen& screen, const SetupViewport& v, double seconds) {
    // The whole framebuffer is cleared black first. The viewport is then narrowed to the view
    // rectangle, so the area outside it stays as black bars.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, v.framebufferWidth, v.framebufferHeight);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glViewport(static_cast<int>(v.offX), static_cast<int>(v.offY), v.viewW, v.viewH);
    ui.drawBackground(seconds);
    drawSetupPage(ui, screen.pageView());
    ui.flush();
}

void savePicture(const std::string& path, int width, int height) {
    // Called after drawFrame and before glfwSwapBuffers, so the back buffer still holds the frame
    // just drawn.
    const std::vector<std::uint32_t> picture = readBackBufferPicture(width, height);
    std::string error;
    if (!writePngFile(path, picture, width, height, error)) {
        std::fprintf(stderr, "setup picture could not be written: %s\n", error.c_str());
        return;
    }
    std::printf("setup picture saved to %s\n", path.c_str());
    std::fflush(stdout);
}

// Installs the window callbacks feeding `screen`; removes them again however the loop ends.
struct SetupCallbacks {
    GLFWwindow* window;
    // The screen pointer is set before the callbacks are registered, so any event they deliver
    // already has a target.
    SetupCallbacks(GLFWwindow* w, SetupScreen& screen) : window(w) {
        gSetupScreen = &screen;
        glfwSetKeyCallback(window, setupKeyCallback);
        glfwSetCharCallback(window, setupCharCallback);
        glfwSetMouseButtonCallback(window, setupMouseButtonCallback);
        glfwSetDropCallback(window, setupDropCallback);
    }
    // The callbacks are removed before the pointer is cleared. Registration in the constructor
    // happens in the opposite order.
    ~SetupCallbacks() {
        glfwSetKeyCallback(window, nullptr);
        glfwSetCharCallback(window, nullptr);
        glfwSetMouseButtonCallback(window, nullptr);
        glfwSetDropCallback(window, nullptr);
        gSetupScreen = nullptr;
    }
    SetupCallbacks(const SetupCallbacks&) = delete;
    SetupCallbacks& operator=(const SetupCallbacks&) = delete;
};

}  // namespace

SetupResult runSetupScreen(const std::string& programFolder, bool gameFilesMissing, bool hidden,
                           const ScriptSteps& script) {
    GameWindow setupWindow;
    // A failed start returns a result that carries only the reason in windowError.
    const auto notOpened = [](const char* why) {
        SetupResult result;
        result.windowError = why;
        return result;
    };
    if (!setupWindow.startWindowSystem()) return notOpened("cannot initialise the window system");
    if (!setupWindow.create(960, 720, "Zorbo Tumbleroo 2 - game files", hidden, false)) {
        return notOpened("cannot create an OpenGL 3.3 window (update the graphics driver)");
    }
    // An interval of 1 ties each buffer swap to the display refresh.
    setupWindow.setSwapInterval(1);
    if (!setupWindow.loadGlEntryPoints()) return notOpened("cannot load the OpenGL 3.3 entry points");
    GLFWwindow* window = setupWindow.handle();

    UiRenderer ui;
    if (!ui.init()) return notOpened("cannot set up the drawing of the setup screen");
    // The driver's libraries stay mapped when the program ends (leak reports).
    zt::keepLoadedLibrariesResident();

    SetupScreen::Options options;
    options.programFolder = programFolder;
    options.gameFilesMissing = gameFilesMissing;
    options.hidden = hidden;
    options.script = script;
    options.chooserAvailable = zt::fileChooserAvailable();
    options.homeFolder = Environment().text("HOME").value_or("");
    // The chooser lambda is stored in options before the screen exists, so it reaches the screen
    // through this pointer. The pointer is set just after construction, and the lambda captures it
    // by reference.
    SetupScreen* screenForChooser = nullptr;
    const auto start = std::chrono::steady_clock::now();
    options.chooser = [&](const std::string& folder, const std::string& title) {
        // The setup window's X11 id is handed to the file window as its owner.
        const unsigned long owner = static_cast<unsigned long>(glfwGetX11Window(window));
        // While the file window is open the screen keeps drawing; its events are dropped.
        return zt::chooseDiscImageFile(folder, owner, title, [&] {
            glfwPollEvents();
            // While the file window is open, events collected from the setup window are discarded
            // rather than acted on later.
            screenForChooser->dropEvents();
            drawFrame(ui, *screenForChooser, currentViewport(window), secondsSince(start));
            glfwSwapBuffers(window);
        });
    };
    SetupScreen screen(std::move(options));
    screenForChooser = &screen;

    // Held in an optional so that reset() can remove the callbacks at a chosen point, before the
    // worker is joined.
    std::optional<SetupCallbacks> callbacks(std::in_place, window, screen);
    unsigned pictures = 0;

    while (!windowCloseRequested(window)) {
        if (screen.quitRequested()) break;
        glfwPollEvents();
        GLFWgamepadstate pad;
        if (glfwJoystickIsGamepad(GLFW_JOYSTICK_1) && glfwGetGamepadState(GLFW_JOYSTICK_1, &pad)) {
            screen.padReading(setupPadFrom(pad.buttons, pad.axes));
        }
        // scriptStep reports whether a picture should be taken this frame.
        const bool shot = screen.scriptStep();
        const SetupViewport viewport = currentViewport(window);
        screen.handleEvents(viewport);
        screen.finishCopy();
        drawFrame(ui, screen, viewport, secondsSince(start));
        // Pictures are saved only when a prefix is set, named prefix_0.png, prefix_1.png and so on
        // in order.
        if (shot && !script.shotPrefix.empty()) {
            savePicture(script.shotPrefix + "_" + std::to_string(pictures) + ".png", viewport.framebufferWidth,
                        viewport.framebufferHeight);
            ++pictures;
        }
        glfwSwapBuffers(window);
        // The file window is opened after the swap, and its own draw callback keeps the screen
        // drawn while it is open.
        if (screen.takeFileWindowRequest()) screen.pickDiscImage();
        screen.endWhenIdle();
        // Each iteration also waits 8 ms, on top of the swap interval.
        std::this_thread::sleep_until(std::chrono::steady_clock::now() + std::chrono::milliseconds(8));
    }

    // The callbacks are removed first, so no event is queued into the screen while the worker is
    // being joined.
    callbacks.reset();
    // A copy still running is waited for; its outcome is not reported.
    screen.joinWorker();
    return screen.result();
}
