// Keeping the rendezvous server's check value.
#include "online/server_check.h"

#include "platform/net_address.h"

void ServerCheck::reset() {
    value_ = 0;
    sent_.fill(Sent{});
    next_ = 0;
}

// The last four tags sent are kept with their times, the oldest overwritten, so that take can
// match echoes.
std::uint32_t ServerCheck::tagToSend(double now) {
    const std::uint32_t tag = value_ != 0 ? value_ : zt::randomU32();
    sent_[next_] = Sent{tag, now};
    next_ = (next_ + 1) % sent_.size();
    return tag;
}

bool ServerCheck::take(const std::uint8_t* d, double now) {
    const std::uint32_t value = readU32(d + kOffTag), echo = readU32(d + kOffCheckEcho);
    // A zero value, or the one already kept, changes nothing.
    if (value == 0 || value == value_) return false;
    for (const Sent& s : sent_) {
        // The echo must match a tag sent within kEchoSeconds.
        if (s.tag != echo || now - s.at > kEchoSeconds) continue;
        value_ = value;
        return true;
    }
    return false;
}
