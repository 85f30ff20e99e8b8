// The check value of a sender: a keyed hash (the first four bytes of an HMAC-SHA-256) of its
// IPv4 address, port and uid that only this server can make. Only a sender that receives at
// its address learns its value, so a datagram that carries it was not forged. The secret is
// random at start and renewed every two minutes; values of the previous secret stay good.
// Nothing is kept per sender.
#pragma once
#include <cstdint>

#include "protocol/datagram.h"
#include "protocol/sha256.h"

class AddressCheck {
public:
    static constexpr double kRenewSeconds = 120.0;

    AddressCheck();

    // The value under the current secret; never 0.
    std::uint32_t value(const Endpoint& from, std::uint32_t uid) const { return current_.value(from, uid); }
    // True when `tag` is the value under the previous secret (still good).
    bool previous(const Endpoint& from, std::uint32_t uid, std::uint32_t tag) const {
        return previous_.set() && tag == previous_.value(from, uid);
    }
    // Renews the secret when it is due (the first call only starts the schedule).
    void renewIfDue(double now);

private:
    // HMAC-SHA-256 with one key: the hash states after the key's inner and outer blocks.
    class Key {
    public:
        void reset();  // a new random key
        std::uint32_t value(const Endpoint& from, std::uint32_t uid) const;
        bool set() const { return set_; }

    private:
        Sha256 inner_, outer_;
        bool set_ = false;
    };

    Key current_, previous_;
    double renewedAt_ = kNever;
};
