// The rendezvous server's check value as a client keeps it. The server answers a datagram
// whose tag is not the value with a MsgCheck that brings the value and echoes the tag it
// answers; only a MsgCheck that echoes a tag sent in the last few seconds is taken, so a
// stranger who never saw our datagrams cannot hand us a value. Answers of the server count
// only with the value as their tag.
#pragma once
#include <array>
#include <cstdint>

#include "protocol/datagram.h"

class ServerCheck {
public:
    static constexpr double kEchoSeconds = 5.0;

    void reset();
    // The tag for the next datagram to the server: the value, or a new random one while there
    // is none; noted as sent at `now`.
    std::uint32_t tagToSend(double now);
    // A MsgCheck of the right size from the server, for our uid: true when it echoes a recent
    // tag and brings a value other than the one kept (which it replaces).
    bool take(const std::uint8_t* check22, double now);
    // 0 while there is none.
    std::uint32_t value() const { return value_; }
    // The tag of a server answer meant for us.
    bool answers(std::uint32_t tag) const { return value_ != 0 && tag == value_; }

private:
    struct Sent {
        std::uint32_t tag = 0;
        double at = kNever;
    };
    std::uint32_t value_ = 0;
    std::array<Sent, 4> sent_{};
    std::size_t next_ = 0;
};
