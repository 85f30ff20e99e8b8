// UnattendedRun and the window pictures.
#include "app/unattended.h"

#include <glad/gl.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "app/png_file.h"
#include "app/save_states.h"
#include "contracts/in_game_menu_service.h"
#include "contracts/run_timer_service.h"

bool saveWindowPicture(const std::string& path, int width, int height, std::string& error) {
    if (width <= 0 || height <= 0) {
        error = "the window has no picture";
        return false;
    }
    const std::size_t w = static_cast<std::size_t>(width);
    std::vector<std::uint32_t> bottomUp(w * static_cast<std::size_t>(height));
    // Reads the default framebuffer's back buffer, so this must run after drawing and before the
    // swap.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    // Rows are packed without padding so they match the vector's layout.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
    std::vector<std::uint32_t> pixels(bottomUp.size());
    // OpenGL returns the bottom row first, so row r takes source row height-1-r (height 480: row 0
    // takes 479); alpha is forced to 255 whatever the buffer held.
    for (int row = 0; row < height; ++row) {
        const std::size_t from = static_cast<std::size_t>(height - 1 - row) * w;
        const std::size_t to = static_cast<std::size_t>(row) * w;
        for (std::size_t x = 0; x < w; ++x) pixels[to + x] = bottomUp[from + x] | 0xFF000000u;
    }
    return writePngFile(path, pixels, width, height, error);
}

bool pokeAddressMapped(psx::Platform& machine, std::uint32_t address) {
    // Mapped when the CPU gives a host pointer for all four bytes, or when the masked physical
    // address lies in [kIoBase, kIoEnd).
    const std::uint32_t physical = address & r3000::kPhysMask;
    return machine.cpu.hostPointer(address, 4) != nullptr || (physical >= r3000::kIoBase && physical < r3000::kIoEnd);
}

UnattendedRun::Step UnattendedRun::saveStateAt(psx::Platform& machine, StateKeeper& states) {
    // Zero means no save was asked for; at the first frame at or past the target the run ends,
    // whether or not the save worked.
    if (launch_.saveStateFrame == 0 || machine.frameCount < launch_.saveStateFrame) return Step::GoOn;
    const unsigned long long frame = machine.frameCount;
    const char* path = launch_.saveStatePath.c_str();
    if (states.saveState(launch_.saveStatePath).ok) {
        std::printf("state saved at frame %llu to %s\n", frame, path);
    } else {
        std::printf("state NOT saved at frame %llu to %s\n", frame, path);
        std::fprintf(stderr, "state of frame %llu not written to %s\n", frame, path);
        failed_ = true;
    }
    std::fflush(stdout);
    return Step::End;
}

void UnattendedRun::writePokes(psx::Platform& machine) {
    for (PokeRequest& poke : launch_.pokes) {
        // The flag is set before the address check, so a refused poke is not retried; a poke whose
        // frame has already passed fires on the first call.
        if (poke.done || machine.frameCount < poke.frame) continue;
        poke.done = true;
        if (!pokeAddressMapped(machine, poke.address)) {
            std::fprintf(stderr, "poke refused: %08x is outside the memory map\n", poke.address);
            continue;
        }
        machine.write32(poke.address, poke.value);
        std::printf("poked %08x = %08x at frame %llu\n", poke.address, poke.value,
                    static_cast<unsigned long long>(machine.frameCount));
    }
}

void UnattendedRun::passLevelRequests(psx::Platform& machine, RunTimerService* runTimer) {
    for (FakeLevelRequest& request : launch_.fakeRequests) {
        if (request.done || machine.frameCount < request.frame) continue;
        // Marked done even without a run timer, so each request is handled at most once.
        request.done = true;
        if (runTimer) runTimer->onLevelRequest(request.level);
    }
}

UnattendedRun::Step UnattendedRun::menuScript(psx::Platform& machine, InGameMenuService* menu, double now) {
    const std::vector<std::string>& steps = launch_.menuScript;
    // At most one step runs per call, and only once frame menuAt is reached and any wait has
    // passed.
    if (nextStep_ >= steps.size() || machine.frameCount < launch_.menuAt || now < stepWaitUntil_) return Step::GoOn;
    const std::string& step = steps[nextStep_++];
    if (step == "open") {
        if (menu) menu->open();
    } else if (step == "exit") {
        return Step::End;
    } else if (step.rfind("wait:", 0) == 0) {
        // The number after "wait:" is multiplied by 0.016: "wait:60" adds 0.96 to now; text that
        // is not a number gives 0.
        stepWaitUntil_ = now + std::strtod(step.c_str() + 5, nullptr) * 0.016;
    } else if (step.rfind("shot:", 0) == 0) {
        // Only the path is kept here; saveMenuPicture writes it on a frame where the menu is
        // drawn.
        pendingMenuPicture_ = step.substr(5);
    } else if (menu == nullptr || !menu->runScriptStep(step)) {
        std::fprintf(stderr, "unknown menu script step: %s\n", step.c_str());
    }
    return Step::GoOn;
}

void UnattendedRun::saveMenuPicture(int width, int height) {
    if (pendingMenuPicture_.empty()) return;
    std::string error;
    if (saveWindowPicture(pendingMenuPicture_, width, height, error)) {
        std::printf("menu picture saved to %s\n", pendingMenuPicture_.c_str());
    } else {
        std::fprintf(stderr, "menu picture %s not written: %s\n", pendingMenuPicture_.c_str(), error.c_str());
        failed_ = true;
    }
    // Cleared whether or not it was written, so each picture is tried once.
    pendingMenuPicture_.clear();
}

UnattendedRun::Step UnattendedRun::record(psx::Platform& machine, int width, int height) {
    const std::string& folder = launch_.recordFolder;
    // No folder, a zero count or a finished series means there is nothing to record.
    if (folder.empty() || launch_.recordCount == 0 || recordIndex_ >= launch_.recordCount) return Step::GoOn;
    const std::uint64_t frame = machine.frameCount;
    if (frame < launch_.recordFirstFrame || frame < nextRecordFrame_) return Step::GoOn;
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    char name[32];
    // Files are numbered by picture index, not by frame: f0000.png, f0001.png and so on.
    std::snprintf(name, sizeof name, "/f%04llu.png", static_cast<unsigned long long>(recordIndex_));
    std::string error;
    if (!saveWindowPicture(folder + name, width, height, error)) {
        std::fprintf(stderr, "recording picture %s%s of frame %llu not written: %s\n", folder.c_str(), name,
                     static_cast<unsigned long long>(frame), error.c_str());
        failed_ = true;
        return Step::End;
    }
    // An interval of 0 counts as 1; with interval 5 and a picture at frame 100, the next is due at
    // frame 105.
    nextRecordFrame_ = frame + std::max<std::uint64_t>(launch_.recordInterval, 1);
    if (++recordIndex_ < launch_.recordCount) return Step::GoOn;
    std::printf("recorded %llu pictures to %s\n", static_cast<unsigned long long>(recordIndex_), folder.c_str());
    std::fflush(stdout);
    return Step::End;
}

// A "shot:" picture still pending here had no menu frame to be saved on, and it makes the run
// fail.
void UnattendedRun::reportUnwritten() {
    if (!pendingMenuPicture_.empty()) {
        std::fprintf(stderr, "menu picture %s not written: the menu was never open\n", pendingMenuPicture_.c_str());
        failed_ = true;
        pendingMenuPicture_.clear();
    }
}
