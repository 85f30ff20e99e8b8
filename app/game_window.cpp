// GLFW window with its OpenGL 3.3 core context.
#include "app/game_window.h"

#include <glad/gl.h>
// glad first: GLFW must not pull in the system GL header.
#include <GLFW/glfw3.h>

#include "app/session_log.h"
#include "platform/process.h"

// A null description is logged as "?".
void onGlfwError(int code, const char* description) {
    zt::sessionLog("GLFW error %d: %s", code, description ? description : "?");
}

GameWindow::~GameWindow() { shutDown(); }

bool GameWindow::startWindowSystem() {
    glfwSetErrorCallback(onGlfwError);
    // started_ records whether initialisation succeeded, so shutDown() terminates the window
    // system only after it was started.
    started_ = glfwInit() == GLFW_TRUE;
    return started_;
}

bool GameWindow::create(int width, int height, const char* title, bool hidden, bool maximized) {
    // These hints apply to the next glfwCreateWindow call and ask for a forward-compatible 3.3
    // core context.
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
    if (hidden) glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    window_ = glfwCreateWindow(width, height, title, nullptr, nullptr);
    if (window_ == nullptr) return false;
    // A hidden window is never maximized.
    if (maximized && !hidden) glfwMaximizeWindow(window_);
    glfwMakeContextCurrent(window_);
    // Interval 0: buffer swaps do not wait for the display's refresh. setSwapInterval can change
    // this later.
    glfwSwapInterval(0);
    return true;
}

bool GameWindow::loadGlEntryPoints() { return gladLoadGL(glfwGetProcAddress) != 0; }

void GameWindow::shutDown() {
    if (!started_) return;
    // glfwTerminate destroys every window and context, so window_ is cleared and later calls see
    // no window.
    glfwTerminate();
    started_ = false;
    window_ = nullptr;
}

bool windowCloseRequested(GLFWwindow* window) { return glfwWindowShouldClose(window) || zt::stopRequested(); }

// Having no window counts as a close request, so the main loop ends.
bool GameWindow::shouldClose() const { return window_ == nullptr || windowCloseRequested(window_); }

void GameWindow::framebufferSize(int& width, int& height) const {
    width = height = 0;
    if (window_) glfwGetFramebufferSize(window_, &width, &height);
}

bool GameWindow::keyHeld(int key) const { return window_ && glfwGetKey(window_, key) == GLFW_PRESS; }

void GameWindow::setTitle(const char* title) {
    if (window_) glfwSetWindowTitle(window_, title);
}

void GameWindow::setSwapInterval(int interval) { glfwSwapInterval(interval); }

void GameWindow::swapBuffers() {
    if (window_) glfwSwapBuffers(window_);
}

void GameWindow::pollEvents() { glfwPollEvents(); }

double GameWindow::time() const { return glfwGetTime(); }

int GameWindow::monitorRefreshRate() const {
    GLFWmonitor* monitor = window_ ? glfwGetWindowMonitor(window_) : nullptr;
    // A windowed window has no monitor, so the primary monitor's mode is used.
    if (monitor == nullptr) monitor = glfwGetPrimaryMonitor();
    if (monitor == nullptr) return 0;
    const GLFWvidmode* mode = glfwGetVideoMode(monitor);
    return mode ? mode->refreshRate : 0;
}

bool GameWindow::isFullscreen() const { return window_ && glfwGetWindowMonitor(window_) != nullptr; }

void GameWindow::toggleFullscreen() {
    if (window_ == nullptr) return;
    if (isFullscreen()) {
        // Leaving fullscreen restores the position and size saved when it was entered. The
        // defaults are 960 x 720 at 0, 0.
        glfwSetWindowMonitor(window_, nullptr, windowedX_, windowedY_, windowedWidth_, windowedHeight_, 0);
        return;
    }
    GLFWmonitor* monitor = glfwGetPrimaryMonitor();
    const GLFWvidmode* mode = monitor ? glfwGetVideoMode(monitor) : nullptr;
    if (mode == nullptr) return;
    // The windowed geometry is saved before switching, for the way back.
    glfwGetWindowPos(window_, &windowedX_, &windowedY_);
    glfwGetWindowSize(window_, &windowedWidth_, &windowedHeight_);
    glfwSetWindowMonitor(window_, monitor, 0, 0, mode->width, mode->height, mode->refreshRate);
}

std::string GameWindow::graphicsLine() const {
    // glGetString needs a current context; a null answer becomes "?".
    const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    std::string line = std::string(renderer ? renderer : "?") + " / " + (version ? version : "?");
    // The line is cut to at most 159 characters.
    if (line.size() > 159) line.resize(159);
    return line;
}
