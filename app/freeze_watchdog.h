// The freeze watchdog: watches the game's page allocator, keeps two rewind snapshots and
// takes the machine back a few seconds when the game is stuck in the allocator.
#pragma once
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "console/machine/platform.h"
#include "console/types.h"

class Environment;
class InGameMenuService;
class OnlineSessionService;
class RunTimerService;

struct RewindSnapshot {
    std::vector<u8> image;
    u64 frame = 0;
};

// What the loop's step looks at and calls; all of it outlives the step.
struct WatchdogStep {
    psx::Platform& machine;
    const psx::GameRelease& release;
    const Environment& environment;
    bool menuOpen = false;
    RunTimerService* runTimer = nullptr;
    InGameMenuService* menu = nullptr;
    OnlineSessionService* online = nullptr;
    double now = 0.0;
    // Brings everything outside the machine in line after a restore (with the extra blob).
    std::function<void(const std::vector<u8>&)> resync{};
};

class FreezeWatchdog {
public:
    static constexpr u64 kRunGap = 30;            // frames between calls of one run
    static constexpr u64 kStuckCalls = 300;
    static constexpr u64 kStuckFrames = 180;
    static constexpr u64 kRestoreWindow = 3600;   // frames run
    static constexpr i32 kRestoresPerWindow = 3;
    static constexpr u64 kSnapshotEvery = 900;
    static constexpr u64 kQuietFrames = 600;
    static constexpr std::size_t kSnapshots = 2;
    static constexpr u64 kOnlineHoldOff = 1200;

    u64 callsInRun = 0;
    u64 runStartFrame = 0;
    u64 lastCallFrame = 0;
    u64 lastSnapshotFrame = 0;
    u64 restoreWindowStart = 0;  // counted on frames run, which no rewind or load sets back
    i32 restores = 0;
    bool reported = false;
    std::deque<RewindSnapshot> snapshots;  // oldest first

    // Installs onPageAllocatorCall at the release's page allocator.
    void installHook(psx::Platform& machine, const psx::GameRelease& release);
    // One call of the page allocator at emulator frame `frame`.
    void onPageAllocatorCall(u64 frame);
    // The loop's step, after the guest frames of the iteration.
    void step(const WatchdogStep& s);
    // A state load: the rewind list goes.
    void forgetSnapshots() { snapshots.clear(); }
    // After any state load or rewind: the run of calls starts afresh at `frame`.
    void resyncAfterStateLoad(u64 frame);
    // Emulated frames run so far, counted forward only.
    u64 framesRun() const { return framesRun_; }

private:
    void noteFrame(u64 frame);
    void takeSnapshot(const WatchdogStep& s, u64 frame);
    void rewind(const WatchdogStep& s, u8 level, int others);

    u64 framesRun_ = 0;
    u64 lastSeenFrame_ = 0;
};

// a - b, or 0 when b is later: no frame difference wraps.
constexpr u64 framesBetween(u64 later, u64 earlier) { return later > earlier ? later - earlier : 0; }

// The guest byte at the release's current-level address (0xFF for none).
u8 currentLevelByte(psx::Platform& machine, const psx::GameRelease& release);
