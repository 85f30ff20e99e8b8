// The check value: HMAC-SHA-256 of address, port and uid under a renewed secret.
#include "server/address_check.h"

#include <cstring>

#include "platform/net_address.h"
#include "protocol/room_key.h"

void AddressCheck::Key::reset() {
    std::uint8_t secret[32];
    zt::randomBytes(secret, sizeof secret);
    std::uint8_t block[64];
    // This is the standard HMAC precomputation: the 32-byte secret is zero-padded to 64 bytes and
    // XORed with 0x36 or 0x5C, and one block is compressed into each state, so value() only has to
    // hash the message.
    for (int pass = 0; pass < 2; ++pass) {
        const std::uint8_t pad = pass == 0 ? 0x36 : 0x5C;
        std::memset(block, pad, sizeof block);
        for (std::size_t i = 0; i < sizeof secret; ++i) block[i] ^= secret[i];
        Sha256& state = pass == 0 ? inner_ : outer_;
        state.reset();
        state.compress(block);
    }
    // The secret and the padded block are wiped once the two states hold them.
    wipeSecret(secret, sizeof secret);
    wipeSecret(block, sizeof block);
    set_ = true;
}

std::uint32_t AddressCheck::Key::value(const Endpoint& from, std::uint32_t uid) const {
    std::uint8_t message[10];
    // The address and port bytes are copied in their stored order, while the uid goes through
    // writeU32.
    std::memcpy(message, &from.addr, 4);
    std::memcpy(message + 4, &from.port, 2);
    writeU32(message + 6, uid);
    Sha256 inner = inner_;
    // The total length counts the 64-byte key block that was already compressed.
    const Sha256::Digest innerDigest = inner.finish(message, sizeof message, 64 + sizeof message);
    Sha256 outer = outer_;
    const Sha256::Digest digest = outer.finish(innerDigest.data(), innerDigest.size(), 64 + innerDigest.size());
    const std::uint32_t v = readU32(digest.data());
    // A zero hash value is mapped to 1, so a value is never 0.
    return v == 0 ? 1u : v;
}

AddressCheck::AddressCheck() { current_.reset(); }

void AddressCheck::renewIfDue(double now) {
    // The first call, or a clock that runs backwards, only restarts the schedule.
    if (renewedAt_ == kNever || now < renewedAt_) {
        renewedAt_ = now;
        return;
    }
    // After a long pause both secrets are new: no value older than two periods stays good.
    for (int n = 0; n < 2 && now - renewedAt_ >= kRenewSeconds; ++n) {
        previous_ = current_;
        current_.reset();
        renewedAt_ += kRenewSeconds;
    }
    if (now - renewedAt_ >= kRenewSeconds) renewedAt_ = now;
}
