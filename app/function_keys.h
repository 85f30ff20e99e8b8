// The function keys: filter, picture source, fullscreen, panel, timer, state slots and
// screenshots. Each acts on its press edge, F12 at every check while held.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "console/machine/platform.h"

class GlRendererService;
class InGameMenuService;
class StateKeeper;
struct RuntimeOptions;

// What the keys read and change; the loop fills it once per iteration.
struct FunctionKeyContext {
    std::function<bool(int key)> keyHeld;  // by window-system key code
    RuntimeOptions& options;
    psx::Platform& machine;
    bool& glPictureOn;                      // F2 switches it
    bool glPictureOnAtStart = false;
    bool menuOpen = false;
    bool onlineActive = false;
    double now = 0.0;
    GlRendererService* renderer = nullptr;  // none: F2 does nothing
    InGameMenuService* menu = nullptr;      // none: nothing is shown
    StateKeeper* states = nullptr;          // none: F5 and F9 do nothing
    std::function<void()> saveSettings{};
    std::function<void()> toggleFullscreen{};
    std::function<std::string(int slot)> slotPath{};
    // The F12 picture: the software picture buffer (1024 x 512), or the renderer's display area
    // while the OpenGL picture is shown.
    std::function<void(std::vector<std::uint32_t>& pixels, int& width, int& height)> shotPicture{};
    std::string shotFolder = ".";
};

class FunctionKeys {
public:
    void act(FunctionKeyContext& c);

    int slot() const { return slot_; }

    // Writes "zt2_shot_NNN.png" in `folder` under the first number from `next` that no file
    // holds, never replacing a file; `next` moves past it. The path, or empty on failure.
    static std::string writeShot(const std::string& folder, int& next, const std::vector<std::uint32_t>& pixels,
                                 int width, int height);

private:
    bool pressed(FunctionKeyContext& c, int key, std::size_t latch);
    void show(FunctionKeyContext& c, const std::string& text);

    int slot_ = 1;
    int shotNumber_ = 0;
    std::array<bool, 9> latches_{};
};
