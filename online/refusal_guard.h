// When a wrong room password may be told: a refusal answers a guess, so refusals are few
// whatever the source. About two a second in all, and to each IP address a wait that doubles
// with every refusal up to 8 s (from 2 s again after a quiet minute). A member with a wrong
// password still learns it within a second or two and keeps being told while it stays.
#pragma once
#include <cstddef>
#include <cstdint>

#include "online/lru_table.h"
#include "protocol/datagram.h"

class RefusalGuard {
public:
    static constexpr double kInterval = 0.5;      // between any two refusals
    static constexpr double kFirstWait = 2.0;     // after the first refusal to an address
    static constexpr double kLongestWait = 8.0;   // below the 10 s a refusal is shown for
    static constexpr double kQuietSeconds = 60.0;
    static constexpr std::size_t kMaxAddresses = 256;

    RefusalGuard() : addresses_(kMaxAddresses) {}

    void clear() {
        addresses_.clear();
        last_ = kNever;
    }
    // True when a refusal may go to `addr` at `now`; it is counted when so.
    bool allow(std::uint32_t addr, double now);

private:
    struct Waiting {
        double last = kNever;
        double wait = 0.0;
    };

    LruTable<std::uint32_t, Waiting> addresses_;
    double last_ = kNever;
};
