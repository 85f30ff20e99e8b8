// One iteration of the main loop in its fixed order, pacing, emulation and presentation.
#include "app/main_loop.h"

#include <glad/gl.h>
// glad first: GLFW must not pull in the system GL header.
#include <GLFW/glfw3.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <thread>
#include <vector>

#include "app/pad_input.h"
#include "app/png_file.h"
#include "app/previous_session.h"
#include "app/services/registry.h"
#include "app/session_log.h"
#include "app/software_picture.h"
#include "app/viewports.h"
#include "platform/fatal.h"

namespace {

// How long the page and the files of a bug report without a browser stay on the menu.
constexpr double kBrowserNoticeSeconds = 30.0;

}  // namespace

// The returned callback marks the end of an emulated frame. runFrame stops its slice loop on
// frameDone and compares the stored flip count against the GPU when it runs its extra flip slices.
// marks and machine are captured by reference and must outlive the callback; online may be null.
std::function<void()> markFrameDone(FrameMarks& marks, psx::Platform& machine, OnlineSessionService* online) {
    return [&marks, &machine, online] {
        marks.frameDone = true;
        marks.flipsAtVblank = machine.gpu.displayStartChanges;
        marks.instructionsAtVblank = machine.cpu.instructions;
        if (online) online->pump();
    };
}

// Several lambdas set up here capture this, so the MainLoop must stay at its address for as long
// as the window, states or in-between code can call them.
MainLoop::MainLoop(LoopSetup setup)
    : s_(std::move(setup)),
      nativePass_(s_.machine, s_.release),
      pacer_(s_.release.frameRate),
      inBetween_(makeFrameInterpolator(), s_.launch.smoothT, s_.switches.continuous, s_.switches.smoothLog,
                 static_cast<float>(s_.switches.grow)),
      unattended_(s_.launch),
      diagnostics_({s_.machine, s_.release, s_.switches, s_.environment, s_.online}) {
    inBetween_.cameraAt = [this](float t) { return nativePass_.inBetweenCamera(t); };
    glPictureOn_ = s_.renderer != nullptr;
    if (s_.states) {
        // The state code calls these hooks itself. Restarting the pacer at the current time and
        // frame keeps it from treating frames skipped by a state load as due.
        s_.states->restartPacing = [this] { pacer_.restart(s_.window.time(), s_.machine.frameCount); };
        s_.states->armReleaseLatch = [this] { releaseLatch_ = true; };
        s_.states->resetInBetween = [this] { inBetween_.resetMatcher(); };
    }
    const double now = s_.window.time();
    pacer_.restart(now, s_.machine.frameCount);
    lastSecond_ = now;
}

// If the window is already closing, run returns WindowClosed without iterating. Otherwise end
// holds whatever the last iterate set. It stays WindowClosed when the loop ends because the window
// is closing.
LoopEnd MainLoop::run() {
    LoopEnd end = LoopEnd::WindowClosed;
    if (s_.window.shouldClose()) return end;
    while (iterate(end)) {
    }
    unattended_.reportUnwritten();
    return end;
}

// Reads the aligned 32-bit word and shifts out the addressed byte as in a little-endian word. For
// an address ending in 3, the word at the address ending in 0 is shifted right by 24.
std::uint8_t guestLevel(psx::Platform& machine, const psx::GameRelease& release) {
    const std::uint32_t address = release.currentLevel;
    const std::uint32_t word = machine.read32(address & ~3u);
    return static_cast<std::uint8_t>(word >> ((address & 3u) * 8));
}

void MainLoop::publishContext() {
    zt::zarerContext.frame.exchange(s_.machine.frameCount);
    zt::zarerContext.level.exchange(guestLevel(s_.machine, s_.release));
    zt::zarerContext.guestPc.exchange(s_.machine.cpu.pc);
    // A menu page other than 0 means the menu is open; iterate uses the same test.
    zt::setPhase(s_.menu && s_.menu->page != 0 ? "menu" : "playing");
    zt::heartbeat();
}

// Both lines are logged only when the value differs from the last one logged. The player count is
// tracked only while an online session is active.
void MainLoop::logLevelAndPlayers() {
    const int level = guestLevel(s_.machine, s_.release);
    if (level != lastLoggedLevel_) {
        zt::sessionLog("level %02X (frame %llu)", level, static_cast<unsigned long long>(s_.machine.frameCount));
        lastLoggedLevel_ = level;
    }
    if (s_.online && s_.online->isActive() && s_.online->othersInLevel != lastLoggedPlayers_) {
        lastLoggedPlayers_ = s_.online->othersInLevel;
        zt::sessionLog("online: %d other player(s) in this level (room %s)", lastLoggedPlayers_,
                       s_.online->room.c_str());
    }
}

// Fires once, on the first iteration at or after the configured frame. Any mode that matches none
// of the names, including the default "null", reaches the last call.
void MainLoop::testZarer() {
    if (!s_.switches.testZarer || testZarerDone_ || s_.machine.frameCount < s_.switches.testZarer->frame) return;
    testZarerDone_ = true;
    const std::string mode = s_.switches.testZarer->mode.value_or("null");
    zt::sessionLog("ZT2_TESTZARER: %s at frame %llu", mode.c_str(),
                   static_cast<unsigned long long>(s_.machine.frameCount));
    if (mode == "throw") throw std::runtime_error("test exception");
    if (mode == "abort") std::abort();
    if (mode == "fastfail") zt::killOwnProcess();
    if (mode == "exit") zt::endProcessNow(5);
    if (mode == "hang") {
        for (;;) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (mode == "oom") {
        for (;;) {
            auto* block = new char[std::size_t{1} << 30];
            block[0] = 1;
        }
    }
    zt::writeToAddressZero();
}

// Runs only when more than one second has passed since the last run. snprintf cuts the settings
// line to 255 characters.
void MainLoop::onceASecond(double now) {
    if (now - lastSecond_ <= 1.0) return;
    lastSecond_ = now;
    char line[256];
    const RuntimeOptions& o = s_.options;
    std::snprintf(line, sizeof line,
                  "scale %d, smooth %d, widescreen %d, perspective %d, native world %d, textures %d, vsync %d, "
                  "filter %d, native code %d",
                  s_.rendererScale, o.smooth, o.widescreen, o.perspective, o.nativeWorld, o.textures, o.vsync,
                  o.filter, s_.nativeCode);
    zt::zarerContext.settingsLine.set(line);
    zt::refreshLockFile();
    zt::logAlive();
}

// The pad word comes from the latched live pad with scripted presses laid over it; with no live
// word, nothing is held. Slices run until the frame-done callback fires or the guest stops.
void MainLoop::runFrame() {
    psx::Platform& machine = s_.machine;
    const std::uint64_t frame = machine.frameCount;
    machine.padButtons = liveWord_ ? applyScriptedPresses(*liveWord_, s_.launch.autostart, frame,
                                                          buttonsPressedAt(s_.launch.pressWindows, frame))
                                   : kPadNothingHeld;
    // The OpenGL renderer is in use while its picture is shown (F2 switches to the software one).
    if (s_.props) s_.props->enabled = s_.options.props && s_.renderer != nullptr && glPictureOn_;
    // Cleared before running; only the frame-done callback sets it again.
    s_.marks.frameDone = false;
    while (!s_.marks.frameDone && stop_.empty()) stop_ = machine.run(kSliceInstructions);
    // Extra flip slices run only while smoothing on the OpenGL renderer outside native mode, and
    // only if the guest has not stopped.
    if (!s_.options.smooth || s_.renderer == nullptr || machine.nativeMode || !stop_.empty()) return;
    // Up to kFlipSlices short slices run until the display start address changes after the frame's
    // end mark, or until the guest stops.
    for (int i = 0; i < kFlipSlices && stop_.empty(); ++i) {
        if (machine.gpu.displayStartChanges != s_.marks.flipsAtVblank) break;
        stop_ = machine.run(kFlipSliceInstructions);
    }
    diagnostics_.afterFlipSlices(s_.marks.flipsAtVblank, s_.marks.instructionsAtVblank);
}

// Holding Tab runs unpaced. With a capture frame set, the run is also unpaced until frame
// paceFrom, or for the whole run if paceFrom is 0. When the pacer finds nothing due, idle is set
// and no frame runs.
bool MainLoop::emulateFrames(double now, bool& idle) {
    bool unpaced = s_.window.keyHeld(GLFW_KEY_TAB);
    if (!unpaced && s_.launch.captureFrame != 0) {
        unpaced = s_.launch.paceFrom == 0 || s_.machine.frameCount < s_.launch.paceFrom;
    }
    paced_ = !unpaced;
    inBetweenWanted_ = inBetween_.wanted(inBetweenView(paced_));
    const zt::PacingDecision decision = pacer_.decide(now, s_.machine.frameCount, unpaced, inBetweenWanted_);
    idle = decision.idle;
    if (decision.idle) return false;
    {
        const LoopDiagnostics::Timed timed = diagnostics_.timed(LoopStage::Emulate);
        nativePass_.beforeFrames(s_.options.nativeWorld, s_.renderer, diagnostics_.gteSwitches());
        // Runs the number of frames the pacer found due, stopping early if the guest stops.
        for (int i = 0; i < decision.framesToRun && stop_.empty(); ++i) runFrame();
    }
    nativePass_.afterFrames(s_.renderer);
    return diagnostics_.dumpFramePassed();
}

// No emulation runs while the menu is open. Mouse and gamepad feed the menu only when no menu
// script drives it. The 16 ms sleep limits this path to about 62 iterations a second.
void MainLoop::menuOpenPath() {
    menuWasOpen_ = true;
    s_.window.pollEvents();
    if (s_.launch.menuScript.empty()) {
        feedMenuFromMouse();
        feedMenuFromGamepad();
    }
    s_.machine.padButtons = kPadNothingHeld;
    if (s_.online) s_.online->pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(16));
}

// Maps the cursor into the menu's 640 x 480 space. For example, with a viewport at x 160 and 1280
// wide, a cursor at 800 gives (800 - 160) / 1280 * 640 = 320. max(…, 1) avoids a division by zero
// for an empty viewport.
void MainLoop::feedMenuFromMouse() {
    GLFWwindow* window = s_.window.handle();
    if (window == nullptr) return;
    int width = 0, height = 0;
    glfwGetWindowSize(window, &width, &height);
    const zt::Viewport rect = zt::menuViewport(width, height);
    double cx = 0.0, cy = 0.0;
    glfwGetCursorPos(window, &cx, &cy);
    const float x = static_cast<float>((cx - rect.x) / std::max(rect.width, 1) * 640.0);
    const float y = static_cast<float>((cy - rect.y) / std::max(rect.height, 1) * 480.0);
    s_.menu->onMouse(x, y, glfwGetMouseButton(window, GLFW_MOUSE_BUTTON_LEFT) == GLFW_PRESS);
    const bool right = glfwGetMouseButton(window, GLFW_MOUSE_BUTTON_RIGHT) == GLFW_PRESS;
    // Escape is sent only on the frame the right button goes down, not while it is held.
    if (right && !rightButtonWasDown_) s_.menu->onKey(GLFW_KEY_ESCAPE, GLFW_PRESS);
    rightButtonWasDown_ = right;
}

// The 15 gamepad buttons plus the two triggers (pressed past 0.5) form 17 buttons; the triggers
// reach the menu as 104 and 105. Presses are detected against the previous call's state, and only
// the first new press is passed per call.
void MainLoop::feedMenuFromGamepad() {
    GLFWgamepadstate pad;
    if (!glfwJoystickIsGamepad(GLFW_JOYSTICK_1) || !glfwGetGamepadState(GLFW_JOYSTICK_1, &pad)) return;
    std::array<bool, 17> buttons{};
    for (int b = 0; b < 15; ++b) buttons[b] = pad.buttons[b] == GLFW_PRESS;
    buttons[15] = pad.axes[GLFW_GAMEPAD_AXIS_LEFT_TRIGGER] > 0.5f;
    buttons[16] = pad.axes[GLFW_GAMEPAD_AXIS_RIGHT_TRIGGER] > 0.5f;
    // After the menu closes, iterate disarms navigation. The first call after the menu opens again
    // then only records the pad state, so a button already held is not taken as a press.
    const bool armed = padNavigationArmed_;
    if (s_.menu->isWaitingForPadButton() && armed) {
        for (int b = 0; b < 17; ++b) {
            if (buttons[b] && !padButtons_[b]) {
                s_.menu->onGamepadButton(b < 15 ? b : 104 + (b - 15));
                break;
            }
        }
    }
    // The stick counts as a direction past 0.6 either way. A acts as Enter and B as Escape.
    const float sx = pad.axes[GLFW_GAMEPAD_AXIS_LEFT_X], sy = pad.axes[GLFW_GAMEPAD_AXIS_LEFT_Y];
    const std::array<bool, 6> directions = {
        buttons[GLFW_GAMEPAD_BUTTON_DPAD_UP] || sy < -0.6f,    buttons[GLFW_GAMEPAD_BUTTON_DPAD_DOWN] || sy > 0.6f,
        buttons[GLFW_GAMEPAD_BUTTON_DPAD_LEFT] || sx < -0.6f,  buttons[GLFW_GAMEPAD_BUTTON_DPAD_RIGHT] || sx > 0.6f,
        buttons[GLFW_GAMEPAD_BUTTON_A],                        buttons[GLFW_GAMEPAD_BUTTON_B]};
    constexpr int kKeys[6] = {GLFW_KEY_UP, GLFW_KEY_DOWN, GLFW_KEY_LEFT, GLFW_KEY_RIGHT, GLFW_KEY_ENTER, GLFW_KEY_ESCAPE};
    // While the menu waits for a pad button to bind, directions are not sent, so the binding press
    // does not also move the menu.
    if (armed && !s_.menu->isWaitingForPadButton()) {
        for (int i = 0; i < 6; ++i) {
            if (directions[i] && !padDirections_[i]) s_.menu->onKey(kKeys[i], GLFW_PRESS);
        }
    }
    padButtons_ = buttons;
    padDirections_ = directions;
    padNavigationArmed_ = true;
}

void MainLoop::render(int width, int height) {
    const LoopDiagnostics::Timed timed = diagnostics_.timed(LoopStage::Render);
    const bool smoothing = s_.renderer != nullptr && s_.options.smooth && glPictureOn_;
    // The in-between matcher is fed before the renderer draws the new draw list, and the
    // in-between picture is chosen and drawn after it.
    const bool newPicture = inBetween_.feed(smoothing, s_.machine.gpu);
    renderHandOver(width, height);
    inBetween_.decideAndDraw(inBetweenView(paced_), newPicture, s_.machine.gpu, s_.renderer);
}

void MainLoop::renderHandOver(int width, int height) {
    pictureAspect_ = zt::pictureAspect(width, height, s_.options.widescreen, s_.launch.captureMid);
    if (s_.renderer == nullptr) return;
    s_.renderer->textureFilter = s_.options.textures;
    s_.renderer->perspective = s_.options.perspective;
    s_.renderer->nativeWorld = nativePass_.rendererWorld();
    // For a 16:9 picture aspect the factor is (4/3) / (16/9) = 0.75; at 4:3 it is 1. An empty draw
    // list leaves the renderer's last picture in place.
    s_.renderer->widescreenFactor = (4.0f / 3.0f) / pictureAspect_;
    if (!s_.machine.gpu.drawList.empty()) s_.renderer->renderFrame(s_.machine.gpu);
}

void MainLoop::present(int width, int height) {
    const psx::Gpu& gpu = s_.machine.gpu;
    PresentedPicture picture;
    // The OpenGL picture is shown only when it is switched on, a renderer exists and the display
    // is enabled and not in 24-bit mode. Otherwise the software picture is converted and uploaded.
    const bool glPath = glPictureOn_ && s_.renderer != nullptr && gpu.displayEnabled && !gpu.display24Bit;
    presentedOpenGl_ = glPath;
    if (glPath) {
        const float scale = static_cast<float>(s_.renderer->scale);
        // iterate resets drawn before render, so the in-between texture is shown only if one was
        // drawn in this iteration.
        picture.texture = inBetween_.drawn ? s_.renderer->inBetweenTexture : s_.renderer->pictureTexture;
        // rect gives position and size as fractions of the 1024 x 512 display memory. For example,
        // a display 320 wide gives 320 / 1024 = 0.3125.
        picture.rect[0] = static_cast<float>(gpu.displayX) / 1024.0f;
        picture.rect[1] = static_cast<float>(gpu.displayY) / 512.0f;
        picture.areaWidth = static_cast<float>(gpu.displayWidth) * scale;
        picture.areaHeight = static_cast<float>(gpu.displayHeight) * scale;
        picture.aspect = pictureAspect_;
        picture.linear = true;
    } else {
        zt::convertSoftwarePicture(gpu, s_.softwarePicture);
        uploadSoftwarePicture(s_.display, s_.softwarePicture);
        picture.texture = s_.display.softwareTexture;
        picture.areaWidth = static_cast<float>(gpu.displayWidth);
        picture.areaHeight = static_cast<float>(gpu.displayHeight);
        picture.aspect = 4.0f / 3.0f;
        picture.linear = s_.options.filter != 0;
    }
    picture.rect[2] = static_cast<float>(gpu.displayWidth) / 1024.0f;
    picture.rect[3] = static_cast<float>(gpu.displayHeight) / 512.0f;
    presentPicture(s_.display, picture, s_.options.filter, width, height);

    // The menu and the overlay are drawn over the picture in the menu viewport; the overlay is
    // left out while the menu is open.
    const zt::Viewport menu = zt::menuViewport(width, height);
    glViewport(menu.x, menu.y, menu.width, menu.height);
    if (s_.menu) s_.menu->draw(s_.window.time());
    if (s_.overlay && !menuOpenNow_) s_.overlay->draw(s_.options, s_.window.time());
}

// The first frame with a puppet is recorded only when captureAfterPuppet is set. With capture
// frame 100, afterPuppet 30 and the first puppet seen at frame 250, the capture is due at frame
// 280.
bool MainLoop::captureDue() {
    const std::uint64_t frame = s_.machine.frameCount;
    const std::uint64_t afterPuppet = s_.launch.captureAfterPuppet;
    if (afterPuppet != 0 && !puppetSeen_ && s_.online && s_.online->puppetCount() > 0) {
        puppetSeen_ = true;
        firstPuppetFrame_ = frame;
    }
    if (s_.launch.captureFrame == 0 || frame < s_.launch.captureFrame) return false;
    return afterPuppet == 0 || (puppetSeen_ && frame >= firstPuppetFrame_ + afterPuppet);
}

// Once the capture frame is reached, this ends the run with CaptureFailed if the capture can never
// happen.
bool MainLoop::captureNeverDue(LoopEnd& end) {
    if (s_.launch.captureFrame == 0 || s_.machine.frameCount < s_.launch.captureFrame) return false;
    const char* why = nullptr;
    if (s_.launch.captureAfterPuppet != 0 && !(s_.online && s_.online->isActive())) {
        why = "it waits for another player in the level and online play is off";
    } else if (s_.launch.captureMid && s_.renderer == nullptr) {
        why = "in-between pictures need the OpenGL renderer (--scale 2 or more)";
    }
    if (why == nullptr) return false;
    std::fprintf(stderr, "capture of frame %llu cannot be taken: %s\n",
                 static_cast<unsigned long long>(s_.launch.captureFrame), why);
    end = LoopEnd::CaptureFailed;
    return true;
}

void MainLoop::watchdogStep(double now) {
    if (s_.watchdog == nullptr) return;
    WatchdogStep step{s_.machine, s_.release, s_.environment};
    step.menuOpen = menuOpenNow_;
    step.runTimer = s_.runTimer;
    step.menu = s_.menu;
    step.online = s_.online;
    step.now = now;
    step.resync = [this](const std::vector<u8>& blob) {
        if (s_.states) s_.states->resyncAfterStateLoad(blob);
    };
    s_.watchdog->step(step);
}

void MainLoop::functionKeys(double now) {
    FunctionKeyContext c{[this](int key) { return s_.window.keyHeld(key); }, s_.options, s_.machine, glPictureOn_};
    c.glPictureOnAtStart = glPictureOnAtStart_;
    c.menuOpen = menuOpenNow_;
    c.onlineActive = s_.online && s_.online->isActive();
    c.now = now;
    c.renderer = s_.renderer;
    c.menu = s_.menu;
    c.states = s_.states;
    c.saveSettings = s_.saveSettings;
    c.toggleFullscreen = [this] { s_.window.toggleFullscreen(); };
    c.slotPath = [this](int slot) { return stateSlotPath(s_.programFolder, s_.release.id, slot); };
    // A screenshot uses the renderer readback when the last present went through OpenGL. Otherwise
    // it uses the whole software picture.
    c.shotPicture = [this](std::vector<std::uint32_t>& pixels, int& width, int& height) {
        if (presentedOpenGl_ && s_.renderer) {
            s_.renderer->readPixels(s_.machine.gpu, pixels, width, height, false);
            return;
        }
        pixels = s_.softwarePicture;
        width = zt::kPictureWidth;
        height = zt::kPictureHeight;
    };
    keys_.act(c);
}

// Called after present and before the swap, so the back buffer still holds this iteration's
// window. Rows are flipped to top first and alpha is forced to 0xFF. A window of zero size gives
// an empty pixel list.
LoopEnd MainLoop::captureWindow(int width, int height) {
    const unsigned long long frame = s_.machine.frameCount;
    std::vector<std::uint32_t> bottomUp(static_cast<std::size_t>(std::max(width, 0)) * std::max(height, 0));
    std::vector<std::uint32_t> pixels(bottomUp.size());
    if (!bottomUp.empty()) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        glReadBuffer(GL_BACK);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
        for (int row = 0; row < height; ++row) {
            for (int x = 0; x < width; ++x) {
                pixels[static_cast<std::size_t>(row) * width + x] =
                    bottomUp[static_cast<std::size_t>(height - 1 - row) * width + x] | 0xFF000000u;
            }
        }
    }
    std::string error;
    if (!writePngFile(s_.launch.capturePath, pixels, width, height, error)) {
        std::fprintf(stderr, "window capture of frame %llu not written: %s\n", frame, error.c_str());
        return LoopEnd::CaptureFailed;
    }
    std::printf("window captured at frame %llu to %s (%dx%d), path %s\n", frame, s_.launch.capturePath.c_str(), width,
                height, presentedOpenGl_ ? "opengl" : "software");
    std::fflush(stdout);
    return LoopEnd::Captured;
}

LoopEnd MainLoop::capture() {
    const psx::Gpu& gpu = s_.machine.gpu;
    std::vector<std::uint32_t> pixels;
    int width = 0, height = 0;
    if (s_.renderer) {
        s_.renderer->readPixels(gpu, pixels, width, height, false);
    } else {
        // The software picture of this frame's display area.
        zt::convertSoftwarePicture(gpu, s_.softwarePicture);
        // The display size is clamped to the software picture, and each row is copied from a row
        // kPictureWidth pixels long.
        width = static_cast<int>(std::min<std::uint32_t>(gpu.displayWidth, zt::kPictureWidth));
        height = static_cast<int>(std::min<std::uint32_t>(gpu.displayHeight, zt::kPictureHeight));
        pixels.resize(static_cast<std::size_t>(width) * height);
        for (int row = 0; row < height; ++row) {
            std::copy_n(s_.softwarePicture.begin() + static_cast<std::ptrdiff_t>(row) * zt::kPictureWidth, width,
                        pixels.begin() + static_cast<std::ptrdiff_t>(row) * width);
        }
    }
    const unsigned long long frame = s_.machine.frameCount;
    const std::string& path = s_.launch.capturePath;
    std::string error;
    if (!writePngFile(path, pixels, width, height, error)) {
        std::fprintf(stderr, "capture of frame %llu not written: %s\n", frame, error.c_str());
        return LoopEnd::CaptureFailed;
    }
    std::printf("captured frame %llu to %s (%dx%d)\n", frame, path.c_str(), width, height);
    std::fflush(stdout);
    return LoopEnd::Captured;
}

void MainLoop::takeMenuRequest() {
    if (s_.menu == nullptr) return;
    // The request is cleared before it is acted on, so each one is taken once. StartMenu sets both
    // flags, and the next iterate ends with BackToStartMenu.
    const MenuRequest request = s_.menu->request;
    s_.menu->request = MenuRequest::None;
    if (request == MenuRequest::Quit) quitRequested_ = true;
    if (request == MenuRequest::StartMenu) quitRequested_ = restartRequested_ = true;
    if (request == MenuRequest::BugReport) {
        const std::string repository = zt::serviceAddresses().repository;
        const std::string body = zt::buildBugReportBody("");
        const bool opened = zt::openBugReportPage(repository, "Bug report", body);
        const double now = s_.window.time();
        s_.menu->showMessage(opened ? "OPENING THE BUG REPORT IN YOUR BROWSER" : "CANNOT OPEN THE BROWSER", now);
        // The notice replaces the short message and stays for kBrowserNoticeSeconds.
        if (!opened) {
            // The page and the files stay on the open menu until the player moves on.
            s_.menu->message =
                zt::reportWithoutBrowser(repository, "Bug report", body, zt::reportFileNames()).menuNotice();
            s_.menu->messageExpiry = now + kBrowserNoticeSeconds;
        }
    }
    // Changed options are saved once per change.
    if (s_.menu->changed) {
        s_.menu->changed = false;
        if (s_.saveSettings) s_.saveSettings();
    }
}

void MainLoop::swapAndPoll() {
    {
        const LoopDiagnostics::Timed timed = diagnostics_.timed(LoopStage::Swap);
        s_.window.swapBuffers();
        s_.window.pollEvents();
    }
    diagnostics_.swapped();
}

void MainLoop::setSwapInterval() {
    // Vsync is used only when the option is on, no capture frame is set and the window is not
    // hidden. The window is told only when the wanted value changes.
    const int wanted = s_.options.vsync && s_.launch.captureFrame == 0 && !s_.launch.hidden ? 1 : 0;
    if (wanted == swapInterval_) return;
    s_.window.setSwapInterval(wanted);
    swapInterval_ = wanted;
}

void MainLoop::sixtyFrameMark() {
    psx::Platform& machine = s_.machine;
    // Runs when at least 60 frames have passed since the last mark. snprintf cuts the title to 127
    // characters.
    if (machine.frameCount < lastSixtyMark_ + 60) return;
    lastSixtyMark_ = machine.frameCount;
    diagnostics_.sixtyFrames();
    char title[128];
    if (s_.online && s_.online->isActive()) {
        std::snprintf(title, sizeof title, "Zorbo Tumbleroo 2 - online: %s", s_.online->statusText().c_str());
    } else {
        std::snprintf(title, sizeof title, "Zorbo Tumbleroo 2 (native port) - frame %llu",
                      static_cast<unsigned long long>(machine.frameCount));
    }
    s_.window.setTitle(title);
}

// Returns false with end set when the run should stop, and true to go on.
bool MainLoop::iterate(LoopEnd& end) {
    // Quit or restart when asked; the live state for reports, the logs and diagnostics.
    glPictureOnAtStart_ = glPictureOn_;
    if (quitRequested_) {
        end = restartRequested_ ? LoopEnd::BackToStartMenu : LoopEnd::Quit;
        return false;
    }
    publishContext();
    logLevelAndPlayers();
    testZarer();
    const double now = s_.window.time();
    onceASecond(now);
    diagnostics_.iterationStarts();

    // The menu script.
    if (unattended_.menuScript(s_.machine, s_.menu, now) == UnattendedRun::Step::End) {
        end = LoopEnd::Unattended;
        return false;
    }

    // Menu state, pacing, and the emulated frames that are due.
    menuOpenNow_ = s_.menu && s_.menu->page != 0;
    refreshRate_ = zt::monitorRefreshRate(s_.switches.fakeHz, s_.configuredRefreshRate, s_.window.monitorRefreshRate());
    // When the menu closes, pad navigation is disarmed, the release latch is armed and pacing
    // restarts from now, so time spent in the menu is not run as due frames.
    if (menuWasOpen_ && !menuOpenNow_) {
        menuWasOpen_ = false;
        padNavigationArmed_ = false;
        releaseLatch_ = true;
        pacer_.restart(now, s_.machine.frameCount);
    }
    // stop_ is cleared here, so it holds only a stop from this iteration's frames.
    stop_.clear();
    if (menuOpenNow_) {
        menuOpenPath();
    } else {
        bool idle = false;
        const bool dumpFramePassed = emulateFrames(now, idle);
        if (idle) {
            s_.window.pollEvents();
            liveWord_ = latchedPadValue(s_.livePad ? s_.livePad() : std::nullopt, releaseLatch_);
            // untilNext is the time left before the next frame is due. At 60 frames a second with
            // 0.7 frames due, it is 0.3 / 60 = 5 ms and the loop sleeps 1 ms; at 0.9 due, it is
            // about 1.7 ms and the loop only yields.
            const double untilNext = (1.0 - pacer_.framesDue(s_.window.time(), s_.machine.frameCount)) / pacer_.frameRate();
            if (untilNext > 0.0025) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            } else {
                std::this_thread::yield();
            }
            return !s_.window.shouldClose();
        }
        // A passed dump frame ends the run only if the guest did not stop; a stop is reported
        // below.
        if (dumpFramePassed && stop_.empty()) {
            end = LoopEnd::GteDumpFrame;
            return false;
        }
    }

    // A stopped guest ends the run.
    if (!stop_.empty()) {
        std::fprintf(stderr, "guest stopped: %s\n", stop_.c_str());
        zt::sessionLog("guest stopped: %s", stop_.c_str());
        lastStop_ = stop_;
        end = LoopEnd::GuestStopped;
        return false;
    }

    // The freeze watchdog; the unattended state save at its frame.
    watchdogStep(now);
    if (s_.states && unattended_.saveStateAt(s_.machine, *s_.states) == UnattendedRun::Step::End) {
        end = LoopEnd::Unattended;
        return false;
    }

    // Options the online session reads every iteration; pokes and level requests.
    if (s_.online) {
        s_.online->nameTagsOn = s_.options.nametags;
        s_.online->nameTagOpacity = s_.options.opacity;
    }
    unattended_.writePokes(s_.machine);
    unattended_.passLevelRequests(s_.machine, s_.runTimer);

    // Run and roster events become notices.
    if (s_.overlay) s_.overlay->eventsToNotices(now);

    // Render, capture or present.
    const bool captureNow = captureDue();
    // Checked in every iteration, so a capture that can never be due ends the run instead of
    // waiting forever.
    if (captureNeverDue(end)) return false;
    int width = 0, height = 0;
    s_.window.framebufferSize(width, height);
    // Reset before render so that present and the flicker readback see whether an in-between
    // picture was drawn in this iteration.
    inBetween_.drawn = false;
    if (!menuOpenNow_) {
        s_.machine.gpu.flushLabels();
        render(width, height);
        diagnostics_.drawListHandedOver();
    }
    if (captureNow && s_.launch.captureMid) {
        if (captureInBetweenDue(end)) return false;
    } else if (captureNow && !s_.launch.windowCapture) {
        end = capture();
        return false;
    }
    present(width, height);
    if (menuOpenNow_) unattended_.saveMenuPicture(width, height);

    // The menu's request and changed options; the window capture.
    takeMenuRequest();
    if (captureNow && s_.launch.windowCapture && !s_.launch.captureMid) {
        end = captureWindow(width, height);
        return false;
    }

    // Diagnostics, swap interval, swap and poll.
    diagnostics_.pictureDrawn(width, height, menuOpenNow_, inBetween_.drawn, inBetween_.fraction);
    setSwapInterval();
    if (unattended_.record(s_.machine, width, height) == UnattendedRun::Step::End) {
        end = LoopEnd::Unattended;
        return false;
    }
    // Without vsync, the in-between pictures are paced here against the monitor refresh rate
    // before the swap.
    if (inBetweenWanted_ && swapInterval_ == 0) {
        inBetween_.paceWait(refreshRate_, [this] { return s_.window.time(); }, [] { std::this_thread::yield(); });
    }
    swapAndPoll();

    // The pad word for the next frames.
    if (menuOpenNow_) {
        s_.machine.padButtons = kPadNothingHeld;
    } else {
        liveWord_ = latchedPadValue(s_.livePad ? s_.livePad() : std::nullopt, releaseLatch_);
    }

    // The function keys.
    functionKeys(s_.window.time());

    // Every 60 emulated frames.
    sixtyFrameMark();
    return !s_.window.shouldClose();
}
