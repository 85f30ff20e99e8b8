// What the game may send to an address that has not shown that it receives what we send.
// Nothing a member or the rendezvous server sends back carries anything of ours, so every
// address stays under the limit for as long as it is known: while nothing at all came from
// it, one datagram a second (a probe); once something came, at most three times the bytes
// received from it. A peer streams to us at the rate we stream to it, so play is never
// slowed; a forged source gets at most three times what the forger spent.
#pragma once
#include <cstddef>
#include <cstdint>
#include <unordered_map>

#include "protocol/datagram.h"

class AddressBudget {
public:
    static constexpr std::uint64_t kFactor = 3;
    static constexpr double kProbeInterval = 1.0;
    static constexpr std::size_t kMaxAddresses = 1024;

    void clear() { entries_.clear(); }
    // Counts a datagram of `bytes` that came from `from`.
    void received(const Endpoint& from, std::size_t bytes, double now);
    // True when `bytes` may go to `to` at `now`; they are counted as sent when so.
    bool allowSend(const Endpoint& to, std::size_t bytes, double now);

    std::size_t size() const { return entries_.size(); }

private:
    struct Entry {
        std::uint64_t received = 0;
        std::uint64_t sent = 0;  // since something came: probes before are not charged
        double lastProbe = kNever;
        double lastActive = kNever;
    };
    Entry& entryFor(const Endpoint& e, double now);

    std::unordered_map<Endpoint, Entry, EndpointHash> entries_;
};
