// The level timer's records, one per level in ascending level order.
#pragma once
#include <map>
#include <string>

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
};
