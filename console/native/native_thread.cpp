// The guest thread and the hand-over of slices with the main thread.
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
    std::lock_guard<std::mutex> lock(threadMutex);
    threadState = 3;
    threadWake.notify_all();
}

void guestThreadProc(Platform* machine) { machine->guestThreadMain(); }

std::string Platform::runNative(u64 budget) {
    std::unique_lock<std::mutex> lock(threadMutex);
    if (threadState == 3) return guestError;
    sliceEnd = cpu.instructions + budget;
    const bool first = threadState == 0;
    threadState = 1;
    if (first) {
        if (!guestThread.start(kGuestThreadStack, [this] { guestThreadProc(this); })) {
            guestError = withCount("cannot start the guest thread", cpu.instructions);
            threadState = 3;
            return guestError;
        }
    } else {
        threadWake.notify_all();
    }
    threadWake.wait(lock, [this] { return threadState != 1; });
    return threadState == 3 ? guestError : std::string();
}

Platform::~Platform() {
    if (!guestThread.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(threadMutex);
        quitRequested = true;
    }
    threadWake.notify_all();
    guestThread.join();
}

}  // namespace psx
