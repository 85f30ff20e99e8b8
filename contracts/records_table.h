// The level timer's records, one per level in ascending level order.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "console/types.h"

struct LevelRecord {
    u32 best = 0;  // ms, 0 = none
    u32 finished = 0;
    u32 attempts = 0;
    u32 last = 0;      // ms of the last finished run
    std::string date;  // day of the best, year-month-day; empty when not known
};

struct RecordsTable {
    std::string path;  // the records file
    std::map<int, LevelRecord> levels;
    // Set by load when the file exists but could not be read or holds a line that is not a
    // record: save then leaves it as it is. `problems` says why, one text per fault.
    bool damaged = false;
    std::vector<std::string> problems;

    const LevelRecord* find(int level) const;
    // Counts the run; true when it is the level's new best.
    bool addRun(int level, u32 ms, bool finished, const std::string& date);
    // Reads `path`; false when there is none or it cannot be read.
    bool load();
    // Writes `path` through "<path>.part" and a rename; false (with `error`) when nothing was
    // written, also for a damaged file.
    bool save(std::string& error) const;
};
