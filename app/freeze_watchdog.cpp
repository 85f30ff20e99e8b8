// FreezeWatchdog: the page-allocator hook, the snapshots and the rewind.
#include "app/freeze_watchdog.h"

#include <chrono>
#include <cstdio>

#include "app/environment.h"
#include "contracts/in_game_menu_service.h"
#include "contracts/online_session_service.h"
#include "contracts/run_timer_service.h"
#include "app/session_log.h"

u8 currentLevelByte(psx::Platform& machine, const psx::GameRelease& release) {
    const u32 address = release.currentLevel;
    // The aligned word holding the byte is read and shifted down, so a byte at offset 2 in its
    // word is shifted by 16 bits.
    return static_cast<u8>(machine.read32(address & ~3u) >> ((address & 3u) * 8));
}

void FreezeWatchdog::installHook(psx::Platform& machine, const psx::GameRelease& release) {
    // The hook fires on every guest call to the allocator and captures this, so the watchdog must
    // stay alive as long as the hook can run.
    machine.addHook(release.pageAllocator, [this](psx::Platform& m) { onPageAllocatorCall(m.frameCount); });
}

void FreezeWatchdog::onPageAllocatorCall(u64 frame) {
    // A gap longer than kRunGap frames, or a frame count that went backwards as after a state
    // load, starts a new run and allows a new report.
    if (framesBetween(frame, lastCallFrame) > kRunGap || frame < lastCallFrame) {
        runStartFrame = frame;
        callsInRun = 0;
        reported = false;
    }
    lastCallFrame = frame;
    ++callsInRun;
}

void FreezeWatchdog::noteFrame(u64 frame) {
    framesRun_ += framesBetween(frame, lastSeenFrame_);
    lastSeenFrame_ = frame;
}

void FreezeWatchdog::resyncAfterStateLoad(u64 frame) {
    callsInRun = 0;
    // The run is cleared so calls before the load do not count, and the snapshot timer restarts at
    // the loaded frame.
    runStartFrame = 0;
    lastCallFrame = 0;
    lastSnapshotFrame = frame;
    reported = false;
    lastSeenFrame_ = frame;
}

void FreezeWatchdog::step(const WatchdogStep& s) {
    const u64 f = s.machine.frameCount;
    noteFrame(f);
    // inRun is computed before the simulated freeze is injected, so the injection takes effect on
    // the next step.
    const bool inRun = callsInRun != 0 && framesBetween(f, lastCallFrame) <= kRunGap;

    if (const auto fake = s.environment.decimal(env::kFakeFreeze)) {
        if (f >= *fake && restores == 0) {
            callsInRun = 1000;
            // This pretends a run of 1000 calls that started 400 frames back.
            runStartFrame = framesBetween(f, 400);
            lastCallFrame = f;
        }
    }

    if (inRun) {
        if (callsInRun < kStuckCalls || framesBetween(f, runStartFrame) < kStuckFrames) return;
        // After more than kRestoreWindow frames, the restore count starts again, which limits
        // rewinds to kRestoresPerWindow per window.
        if (framesRun_ - restoreWindowStart > kRestoreWindow) {
            restoreWindowStart = framesRun_;
            restores = 0;
        }
        const u8 level = currentLevelByte(s.machine, s.release);
        const int others = s.online ? s.online->othersInLevel : 0;
        if (!snapshots.empty() && restores < kRestoresPerWindow) {
            rewind(s, level, others);
        } else if (!reported) {
            reported = true;
            std::fprintf(stderr,
                         "freeze watchdog: the game is stuck in its page allocator (level %02X, %d other player(s)) "
                         "and there is nothing to go back to\n",
                         level, others);
            if (s.menu) s.menu->showMessage("THE GAME FROZE - F9 LOADS A STATE, ESC MENU", s.now);
        }
        // No snapshot is taken during a run, so a stuck state is never saved.
        return;
    }

    // A snapshot needs the menu closed, kSnapshotEvery frames since the last one, the allocator
    // quiet for more than kQuietFrames, and a level byte other than 0xFF.
    if (!s.menuOpen && framesBetween(f, lastSnapshotFrame) >= kSnapshotEvery &&
        framesBetween(f, lastCallFrame) > kQuietFrames && currentLevelByte(s.machine, s.release) != 0xFF) {
        takeSnapshot(s, f);
    }
}

void FreezeWatchdog::takeSnapshot(const WatchdogStep& s, u64 frame) {
    // The run timer's state travels inside the snapshot and comes back through s.resync after a
    // restore.
    const std::vector<u8> blob = s.runTimer ? s.runTimer->saveRunState() : std::vector<u8>{};
    RewindSnapshot snapshot;
    std::string error;
    const auto start = std::chrono::steady_clock::now();
    const bool ok = s.machine.captureState(blob, snapshot.image, error);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (s.environment.has(env::kSnapLog)) {
        std::printf("[snapshot] frame %llu: %.1f ms, %zu bytes\n", static_cast<unsigned long long>(frame), ms,
                    snapshot.image.size());
    }
    if (ok) {
        snapshot.frame = frame;
        snapshots.push_back(std::move(snapshot));
        while (snapshots.size() > kSnapshots) snapshots.pop_front();
    }
    // The frame is recorded even when the capture fails, so a failing capture is not retried on
    // every frame.
    lastSnapshotFrame = frame;
}

void FreezeWatchdog::rewind(const WatchdogStep& s, u8 level, int others) {
    // The oldest kept snapshot is copied out before the list is cleared.
    RewindSnapshot copy = snapshots.front();
    std::vector<u8> blob;
    std::string error;
    if (!s.machine.restoreState(copy.image, blob, error)) {
        std::fprintf(stderr, "freeze watchdog: cannot go back: %s\n", error.c_str());
        // The calls are cleared, so a run must build up again before the next attempt.
        callsInRun = 0;
        return;
    }
    ++restores;
    if (s.resync) s.resync(blob);
    resyncAfterStateLoad(s.machine.frameCount);
    // Only the restored snapshot is kept, so a repeated freeze goes back to the same point.
    snapshots.clear();
    const u64 frame = copy.frame;
    snapshots.push_back(std::move(copy));
    if (s.online) s.online->holdOff(kOnlineHoldOff);
    std::fprintf(stderr,
                 "freeze watchdog: the game was stuck in its page allocator in level %02X with %d other player(s); "
                 "went back to frame %llu\n",
                 level, others, static_cast<unsigned long long>(frame));
    if (s.menu) s.menu->showMessage("THE GAME FROZE - BACK A FEW SECONDS", s.now);
    zt::setPhase("recovered from a freeze");
}
