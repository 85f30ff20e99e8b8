// The level timer and its records.
#pragma once
#include <vector>

#include "contracts/records_table.h"
#include "contracts/run_event.h"
#include "console/types.h"

class RunTimerService {
public:
    virtual ~RunTimerService() = default;

    i32 currentLevel = 255;  // 255 = none
    bool running = false;
    // The last result.
    i32 lastLevel = 255;
    u32 lastMs = 0;
    bool lastValid = false;
    RecordsTable records;

    // The level timer's guest hooks.
    virtual void installHooks() = 0;
    // As if the game asked for the level: a due run ends, the records are saved, an event is added.
    virtual void onLevelRequest(i32 level) = 0;
    // Moves the pending events to the end of `events`.
    virtual void takeEvents(std::vector<RunEvent>& events) = 0;
    // The 8 bytes a saved state carries: i32 current level, i32 came-from level.
    virtual std::vector<u8> saveRunState() const = 0;
    virtual void restoreRunState(const std::vector<u8>& blob) = 0;
    // The level's best time in ms, 0 when none.
    virtual u32 bestMs(i32 level) const = 0;
    // The running level's time in ms, 0 when no run is running.
    virtual u32 currentRunMs() const = 0;
};
