// Per-address sending limits.
#include "online/address_budget.h"

namespace {

constexpr double kIdleSeconds = 60.0;
// A probe may go when the previous one is this close to a second old (frame times wobble).
constexpr double kProbeSlack = 1e-6;

}  // namespace

AddressBudget::Entry& AddressBudget::entryFor(const Endpoint& e, double now) {
    auto it = entries_.find(e);
    if (it != entries_.end()) return it->second;
    if (entries_.size() >= kMaxAddresses) {
        // Idle addresses go first, else the one quiet for longest.
        auto oldest = entries_.end();
        for (auto i = entries_.begin(); i != entries_.end();) {
            if (now - i->second.lastActive > kIdleSeconds) {
                i = entries_.erase(i);
                continue;
            }
            if (oldest == entries_.end() || i->second.lastActive < oldest->second.lastActive) oldest = i;
            ++i;
        }
        if (entries_.size() >= kMaxAddresses && oldest != entries_.end()) entries_.erase(oldest);
    }
    return entries_[e];
}

void AddressBudget::received(const Endpoint& from, std::size_t bytes, double now) {
    Entry& e = entryFor(from, now);
    e.received += bytes;
    e.lastActive = now;
}

bool AddressBudget::allowSend(const Endpoint& to, std::size_t bytes, double now) {
    Entry& e = entryFor(to, now);
    bool allowed;
    if (e.received == 0) {
        allowed = now - e.lastProbe >= kProbeInterval - kProbeSlack;
        if (allowed) e.lastProbe = now;
    } else {
        allowed = e.sent + bytes <= kFactor * e.received;
    }
    if (allowed) {
        if (e.received != 0) e.sent += bytes;
        e.lastActive = now;
    }
    return allowed;
}
