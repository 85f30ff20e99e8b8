// The hang watchdog: a thread that notices a main loop standing still and logs its stack.
#include "app/session_log.h"
#include "app/zarer.h"
#include "platform/thread.h"

namespace zt {

namespace {

// Kept in static storage and refilled on each report.
char hangStackText[kStackText];
FaultInfo hangCapture;

struct WatchdogTimes {
    std::uint64_t wakeMs;
    std::uint64_t stallMs;
};
// By default the thread wakes every 2 s and reports after 20 s without a heartbeat.
// startHangWatchdog replaces both values.
WatchdogTimes watchdogTimes{2000, 20000};

void reportHang(std::uint64_t stalledMs) {
    ZarerContext& z = zarerContext;
    // The main thread answers from a signal handler; on a loaded machine that can take seconds.
    const bool haveStack = captureOtherThread(z.mainThreadHandle, z.mainThreadId, hangCapture, 10000);
    char phase[64];
    z.phase.read(phase, sizeof phase);
    sessionLog("NOT RESPONDING: the main loop has not run for %.0f s (frame %llu, level %02X, guest pc %08X, phase %s). "
               "It may be a window being dragged, a dialog, or a real hang.",
               double(stalledMs) / 1000.0, static_cast<unsigned long long>(z.frame.load()),
               unsigned(z.level.load() & 0xFF), unsigned(z.guestPc.load()), phase);
    if (haveStack) {
        // The names come from the table read at start: no lock the main thread may hold.
        hangStackText[0] = 0;
        formatStackTrace(hangCapture, hangStackText, sizeof hangStackText);
        sessionLog("main thread stack:\n%s", hangStackText);
    }
    if (writeMiniDump("hang.dmp", hangCapture, 2)) sessionLog("hang.dmp written");
}

void watchdogThread() {
    ZarerContext& z = zarerContext;
    HangWatch watch;
    watch.stallMs = watchdogTimes.stallMs;
    // The baseline beat and time are taken at thread start, so the first wake measures the stall
    // from there.
    watch.lastBeat = z.heartbeat.load();
    watch.lastChange = zarerNow();
    while (z.watchdogRunning.load()) {
        sleepMilliseconds(watchdogTimes.wakeMs);
        // Checked again after the sleep, so a stop during the sleep produces no report.
        if (!z.watchdogRunning.load()) break;
        std::uint64_t stalled = 0;
        switch (watch.wake(z.heartbeat.load(), zarerNow(), stalled)) {
        case HangWatch::kRunningAgain:
            sessionLog("the main loop is running again after %.0f s", double(stalled) / 1000.0);
            break;
        case HangWatch::kReport:
            reportHang(stalled);
            break;
        case HangWatch::kNothing:
            break;
        }
    }
}

}  // namespace

// stalledFor is always the time since the last heartbeat change. With stallMs 20000 and a beat
// unchanged since t = 0, the wake at t = 20000 returns kReport; later wakes return kNothing until
// the beat moves. The first wake after that returns kRunningAgain.
HangWatch::Action HangWatch::wake(std::uint64_t beat, std::uint64_t now, std::uint64_t& stalledFor) {
    stalledFor = now - lastChange;
    if (beat != lastBeat) {
        const bool wasReported = reported;
        lastBeat = beat;
        lastChange = now;
        reported = false;
        return wasReported ? kRunningAgain : kNothing;
    }
    if (reported || stalledFor < stallMs) return kNothing;
    reported = true;
    return kReport;
}

void startHangWatchdog(std::uint64_t wakeMs, std::uint64_t stallMs) {
    ZarerContext& z = zarerContext;
    // Only the first call starts the thread; the exchange makes later calls return.
    if (z.watchdogRunning.exchange(true)) return;
    // The calling thread is recorded as the main thread, so this must be called on the thread the
    // heartbeat comes from.
    z.mainThreadId = threadIdNow();
    z.mainThreadHandle = currentThreadHandle();
    watchdogTimes = WatchdogTimes{wakeMs, stallMs};
    installHangCapture();
    // If the thread cannot start, the running flag is cleared so a later call can try again.
    if (!startDetachedThread(watchdogThread, 256 * 1024)) z.watchdogRunning.store(false);
}

}  // namespace zt
