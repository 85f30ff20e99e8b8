// The game window: the window system, one window with an OpenGL 3.3 core context, and the
// few questions the main loop asks it.
#pragma once
#include <string>

struct GLFWwindow;

class GameWindow {
public:
    GameWindow() = default;
    ~GameWindow();
    GameWindow(const GameWindow&) = delete;
    GameWindow& operator=(const GameWindow&) = delete;

    // Installs the error callback (errors go to the session log) and starts the window system.
    bool startWindowSystem();
    // An OpenGL 3.3 core window of the size and title, invisible when hidden; its context
    // becomes current with swap interval 0.
    bool create(int width, int height, const char* title, bool hidden, bool maximized);
    // The OpenGL entry points through the window system's lookup.
    bool loadGlEntryPoints();
    // Ends the window system and with it the window and its OpenGL context. No OpenGL call
    // may follow. Safe to call more than once.
    void shutDown();

    GLFWwindow* handle() const { return window_; }
    bool exists() const { return window_ != nullptr; }
    bool shouldClose() const;
    void framebufferSize(int& width, int& height) const;
    bool keyHeld(int key) const;
    void setTitle(const char* title);
    void setSwapInterval(int interval);
    void swapBuffers();
    void pollEvents();
    double time() const;
    // Refresh rate of the monitor the window is on in fullscreen, else the primary monitor's;
    // 0 when unknown.
    int monitorRefreshRate() const;
    bool isFullscreen() const;
    // Fullscreen on the primary monitor in its video mode, or back to the window as it was.
    void toggleFullscreen();
    // "renderer / version" of the current OpenGL context.
    std::string graphicsLine() const;

private:
    bool started_ = false;
    GLFWwindow* window_ = nullptr;
    int windowedX_ = 0, windowedY_ = 0, windowedWidth_ = 960, windowedHeight_ = 720;
};

// The window's close button was pressed, or Ctrl+C or SIGTERM asked the program to stop.
bool windowCloseRequested(GLFWwindow* window);

// The window system's error callback: "GLFW error %d: %s" in the session log.
void onGlfwError(int code, const char* description);
