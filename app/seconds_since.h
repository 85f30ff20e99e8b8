// The clock of the menu loops: seconds on the steady clock since their start.
#pragma once
#include <chrono>

inline double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}
