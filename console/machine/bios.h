// Internal types of the native BIOS: call keys and how a call ends.
#pragma once
#include "console/types.h"

namespace psx {

// (vector << 8) | function, vector 0xA0, 0xB0 or 0xC0.
constexpr u32 biosKey(u32 vector, u32 function) { return (vector << 8) | function; }

enum class BiosEnding {
    ReturnToRa,   // v0 = result, pc = ra
    StayAtEntry,  // the same call runs again at the next step
    PcSet,        // the function moved pc itself
};

struct BiosOutcome {
    u32 v0 = 0;
    BiosEnding ending = BiosEnding::ReturnToRa;
};

}  // namespace psx
