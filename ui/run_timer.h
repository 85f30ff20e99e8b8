// The level timer: measures each level run in emulated time from three guest hooks and keeps
// the best times in the records file.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "contracts/run_timer_service.h"

namespace psx {
class Platform;
}

struct RunEnd {
    int level = 255;
    u32 ms = 0;
    bool finished = false;
};

// Elapsed ms of `frames` emulated frames: 20 a PAL frame, 1001/60 an NTSC-U frame.
u32 elapsedMs(u64 frames, int releaseId);

// The clock of the current level run.
struct RunClock {
    int current = 255;   // 255 = none
    int cameFrom = 255;  // 255 = none
    bool running = false;
    u64 startFrame = 0;

    void levelOpened(int level);
    // The player can move: the clock runs from `frame` when a level is current and it is stopped.
    void start(u64 frame);
    // A level request at `frame`: 0x3B fails the run, the came-from level finishes it.
    std::optional<RunEnd> endRun(int requested, u64 frame, int releaseId);
    u32 elapsed(u64 frame, int releaseId) const;
};

class RunTimer final : public RunTimerService {
public:
    // Reads the records file at once. `report` gets the records file's problems (stderr and
    // the session log in the program); empty: standard error.
    RunTimer(psx::Platform& platform, const std::string& recordsPath,
             std::function<void(const std::string&)> report = {});

    void installHooks() override;
    void onLevelRequest(i32 level) override;
    void takeEvents(std::vector<RunEvent>& events) override;
    std::vector<u8> saveRunState() const override;
    void restoreRunState(const std::vector<u8>& blob) override;
    u32 bestMs(i32 level) const override;
    u32 currentRunMs() const override;

    // The hooks' steps, with the guest registers they read.
    void onOpenLevel(u32 a0, u32 a1);
    void onObjectUpdate(u32 a0);

    const RunClock& clock() const { return clock_; }
    const std::vector<RunEvent>& pendingEvents() const { return events_; }

private:
    int releaseId() const;
    void syncFields();
    void say(const std::string& text);

    psx::Platform* platform_;
    RunClock clock_;
    std::vector<RunEvent> events_;
    std::function<void(const std::string&)> report_;
    bool saveFailureReported_ = false;
    bool log_ = false;
};
