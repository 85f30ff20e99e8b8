// The server's event lines: a few of each kind a second, whatever comes in. Under a flood of
// new rooms and members the lines left out are counted, and one summary line every 10 s tells
// how many ("... 14203 more joins and 13998 time-outs in the last 10 s"), so no stranger can
// fill the operator's disk.
#pragma once
#include <array>
#include <cstdint>
#include <cstdio>

#include "protocol/datagram.h"

// Where the event and statistics lines go (nullptr output = no lines).
struct ServerLog {
    std::FILE* out = stdout;
    bool quiet = false;
};

enum class ServerEvent : std::uint8_t { RoomOpened, Joined, Left, TimedOut, RoomClosed };
inline constexpr std::size_t kServerEventKinds = 5;

class EventLines {
public:
    static constexpr std::uint32_t kLinesPerSecond = 4;  // of each kind
    static constexpr double kSummarySeconds = 10.0;

    explicit EventLines(ServerLog log) : log_(log) {}

    bool printing() const { return !log_.quiet && log_.out; }
    // True when a line of `kind` may be printed at `now`; counts it as left out when not.
    bool take(ServerEvent kind, double now);
    // "[%8.1f] text" and a line end, flushed.
    void print(double now, const char* text);
    // The summary of what was left out, once 10 s have passed since the first of them.
    void summarise(double now);

private:
    struct Kind {
        double windowStart = kNever;
        std::uint32_t printed = 0;
        std::uint64_t leftOut = 0;
    };

    ServerLog log_;
    std::array<Kind, kServerEventKinds> kinds_{};
    bool leftOut_ = false;  // since the last summary
    double firstLeftOut_ = 0.0;
};
