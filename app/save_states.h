// Save-state slots, state saves and loads, and what a load resets outside the machine.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "console/machine/platform.h"
#include "console/types.h"

class FrameInterpolatorService;
class FreezeWatchdog;
class OnlineSessionService;
class PropSetService;
class RunTimerService;

struct StateResult {
    bool ok = false;
    std::string error;
};

// programFolder/states/slotN.zt2state, or pal-slotN.zt2state for the European release.
std::string stateSlotPath(const std::string& programFolder, int releaseId, int slot);

// Everything a state save, load or rewind touches; the pointers may be null (absent objects).
class StateKeeper {
public:
    StateKeeper(psx::Platform& machine, RunTimerService* runTimer, OnlineSessionService* online,
                PropSetService* props, FreezeWatchdog* watchdog)
        : machine_(machine),
          runTimer_(runTimer),
          online_(online),
          props_(props),
          watchdog_(watchdog) {}

    // Set by the main loop: restart the pacing clock; arm the input release latch; let the
    // in-between matcher start afresh (its growth margin kept).
    std::function<void()> restartPacing;
    std::function<void()> armReleaseLatch;
    std::function<void()> resetInBetween;

    // The machine with the level timer's run state; "save state: %s" on failure.
    StateResult saveState(const std::string& path);
    // Loads and resyncs, and the rewind list goes; "load state: %s" on failure.
    StateResult loadState(const std::string& path);
    // Brings everything outside the machine in line with a machine that jumped in time.
    void resyncAfterStateLoad(const std::vector<u8>& blob);

private:
    psx::Platform& machine_;
    RunTimerService* runTimer_;
    OnlineSessionService* online_;
    PropSetService* props_;
    FreezeWatchdog* watchdog_;
};
