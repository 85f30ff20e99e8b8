// FunctionKeys: the table of keys in their fixed order.
#include "app/function_keys.h"

#include <GLFW/glfw3.h>

#include <cstdio>

#include "app/png_file.h"
#include "app/runtime_options.h"
#include "app/save_states.h"
#include "contracts/gl_renderer_service.h"
#include "contracts/in_game_menu_service.h"
#include "platform/files.h"

namespace {
// Indexes into latches_, one per edge-triggered key; F12 has no latch because it acts on every
// check while held.
enum Latch : std::size_t { kF1, kF2, kF11, kF3, kF4, kF6, kF5, kF9 };
// Shot numbers run from 000 to 999, the three digits that "%03d" writes.
constexpr int kShotNumbers = 1000;
}  // namespace

// Returns true only on the first check that sees the key down after a check that saw it up. The
// latch is updated on every call, so holding the key repeats nothing. With no keyHeld callback the
// key reads as up and the latch clears.
bool FunctionKeys::pressed(FunctionKeyContext& c, int key, std::size_t latch) {
    const bool down = c.keyHeld && c.keyHeld(key);
    const bool edge = down && !latches_[latch];
    latches_[latch] = down;
    return edge;
}

void FunctionKeys::show(FunctionKeyContext& c, const std::string& text) {
    if (c.menu) c.menu->showMessage(text, c.now);
}

void FunctionKeys::act(FunctionKeyContext& c) {
    RuntimeOptions& o = c.options;
    if (pressed(c, GLFW_KEY_F1, kF1)) {
        // Cycles the filter 0, 1, 2, 0.
        o.filter = (o.filter + 1) % 3;
        if (c.saveSettings) c.saveSettings();
    }
    // pressed() comes first in each condition, so the latch follows the key even when the rest of
    // the condition is false. A key already held when that condition becomes true therefore does
    // not act.
    if (pressed(c, GLFW_KEY_F2, kF2) && c.renderer) {
        c.glPictureOn = !c.glPictureOn;
        c.machine.gpu.softwareRaster = c.glPictureOnAtStart;
    }
    if (pressed(c, GLFW_KEY_F11, kF11) && c.toggleFullscreen) c.toggleFullscreen();
    if (pressed(c, GLFW_KEY_F3, kF3) && c.onlineActive) {
        o.roster = !o.roster;
        if (c.saveSettings) c.saveSettings();
    }
    if (pressed(c, GLFW_KEY_F4, kF4)) {
        o.timer = !o.timer;
        if (c.saveSettings) c.saveSettings();
    }
    // The slot keys read their latches also while the menu is open, so a key held when the
    // menu closes does not act.
    const bool f6 = pressed(c, GLFW_KEY_F6, kF6);
    const bool f5 = pressed(c, GLFW_KEY_F5, kF5);
    const bool f9 = pressed(c, GLFW_KEY_F9, kF9);
    if (!c.menuOpen) {
        if (f6) {
            // Cycles the slot 1, 2, 3, 4, 1: for example, 4 % 4 + 1 = 1.
            slot_ = slot_ % 4 + 1;
            show(c, "STATE SLOT " + std::to_string(slot_));
        }
        if (f5 && c.states && c.slotPath) {
            const StateResult r = c.states->saveState(c.slotPath(slot_));
            show(c, r.ok ? "STATE " + std::to_string(slot_) + " SAVED" : "CANNOT SAVE: " + r.error);
        }
        if (f9 && c.states && c.slotPath) {
            const StateResult r = c.states->loadState(c.slotPath(slot_));
            show(c, r.ok ? "STATE " + std::to_string(slot_) + " LOADED" : "CANNOT LOAD: " + r.error);
        }
    }
    // With no latch, each act() while F12 is held writes another numbered shot.
    if (c.keyHeld && c.keyHeld(GLFW_KEY_F12) && c.shotPicture) {
        std::vector<std::uint32_t> pixels;
        int width = 0, height = 0;
        c.shotPicture(pixels, width, height);
        writeShot(c.shotFolder, shotNumber_, pixels, width, height);
    }
}

std::string FunctionKeys::writeShot(const std::string& folder, int& next, const std::vector<std::uint32_t>& pixels,
                                    int width, int height) {
    std::vector<unsigned char> png;
    std::string error;
    // An encoding failure returns before `next` is touched, so no number is used up.
    if (!encodePng(pixels, width, height, png, error)) {
        std::fprintf(stderr, "screenshot not written: %s\n", error.c_str());
        return {};
    }
    // Tries numbers from `next` upward and skips any that already exist. For example, with next =
    // 3 and files 003 and 004 present, the shot goes to 005 and next becomes 6.
    for (; next < kShotNumbers; ++next) {
        char name[32];
        std::snprintf(name, sizeof name, "/zt2_shot_%03d.png", next);
        const std::string path = folder + name;
        const zt::NewFileResult result = zt::createNewFile(path, png.data(), png.size(), error);
        if (result == zt::NewFileResult::Exists) continue;
        if (result == zt::NewFileResult::Failed) {
            std::fprintf(stderr, "screenshot not written: %s\n", error.c_str());
            return {};
        }
        // Moves `next` past the written number so the next search does not test it again.
        ++next;
        return path;
    }
    // Every number up to 999 is taken. `next` stays at 1000, so later calls skip the loop and fail
    // at once.
    std::fprintf(stderr, "screenshot not written: %s holds zt2_shot_000.png to zt2_shot_%03d.png\n", folder.c_str(),
                 kShotNumbers - 1);
    return {};
}
