// The guest's context and the hand-over of slices with the thread that runs the machine.
#include <cinttypes>
#include <cstdio>
#include <exception>

#include "console/machine/platform.h"

namespace psx {

namespace {
std::string withCount(const std::string& text, u64 instructions) {
    char suffix[48];
    std::snprintf(suffix, sizeof suffix, " (instructions=%llu)", static_cast<unsigned long long>(instructions));
    return text + suffix;
}
}  // namespace

void Platform::guestThreadMain() {
    try {
        for (;;) {
            try {
                step();
            } catch (const NativeUnwind&) {
                // Host frames of translated code were dropped; go on where the guest went.
                nativeDepth = 0;
            }
        }
    } catch (const GameQuit&) {
    } catch (const std::exception& e) {
        guestError = withCount(e.what(), cpu.instructions);
    } catch (...) {
        guestError = withCount("guest thread ended by an unexpected exception", cpu.instructions);
    }
    settleDevices();
    threadState = GuestThreadState::kStopped;  // the context ends and control goes back to run()
}

void guestThreadProc(Platform* machine) { machine->guestThreadMain(); }

std::string Platform::runNative(u64 budget) {
    if (threadState == GuestThreadState::kStopped) return guestError;
    sliceEnd = cpu.instructions + budget;
    const bool first = threadState == GuestThreadState::kNotStarted;
    threadState = GuestThreadState::kRunning;
    if (first && !guestThread.start(kGuestThreadStack, [this] { guestThreadProc(this); })) {
        guestError = withCount("cannot start the guest thread", cpu.instructions);
        threadState = GuestThreadState::kStopped;
        return guestError;
    }
    // Runs until the slice ends in tick (paused) or the guest stops.
    guestThread.resume();
    return threadState == GuestThreadState::kStopped ? guestError : std::string();
}

void Platform::pauseGuest() {
    threadState = GuestThreadState::kPaused;
    guestThread.suspend();
    quietUntil = 0;  // the machine may have been changed between slices
    if (quitRequested) throw GameQuit{};
}

Platform::~Platform() {
    if (!guestThread.started() || guestThread.finished()) return;
    // The paused guest wakes in tick, throws GameQuit and ends quietly (stopped).
    quitRequested = true;
    guestThread.resume();
}

}  // namespace psx
