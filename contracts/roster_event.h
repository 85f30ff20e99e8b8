// A change in the room that the roster noticed.
#pragma once
#include <string>

#include "console/types.h"

enum RosterEventKind : i32 {
    kJoinedRoom = 0,
    kLeftRoom = 1,
    kEnteredLevel = 2,
    kLeftLevel = 3,  // seconds spent
    kFinishedRun = 4,  // seconds = run time
    kFailedRun = 5,
};

struct RosterEvent {
    i32 kind = kJoinedRoom;
    std::string name;
    i32 level = 255;  // 255 when not used
    double seconds = 0.0;
};
