// Server address resolution, the local-address probe and the STUN client's messages.
#include "online/address_discovery.h"

#include <cstring>
#include <string>

#include "platform/trim_blanks.h"
#include "platform/net_address.h"

// The port comes after the last colon, so "host:7777" splits there. At most five digits are read,
// so the number stays below 100000 before the range test: "host:99999" passes the digit test and
// is refused here, and "host:" is refused for having no digits.
bool resolveServer(std::string_view text, Endpoint& out) {
    const std::string t = trimBlanks(text);
    std::string host = t;
    std::uint32_t port = kDefaultPort;
    const std::size_t colon = t.rfind(':');
    if (colon != std::string::npos) {
        host = t.substr(0, colon);
        const std::string digits = t.substr(colon + 1);
        if (digits.empty() || digits.size() > 5) return false;
        port = 0;
        for (char c : digits) {
            if (c < '0' || c > '9') return false;
            port = port * 10 + std::uint32_t(c - '0');
        }
        if (port > 65535) return false;
    }
    // With no colon the port stays kDefaultPort. An empty host or port 0 ("host:0") is refused
    // before any lookup is made.
    if (host.empty() || port == 0) return false;
    std::uint32_t addr = 0;
    if (!zt::lookupIPv4(host, addr)) return false;
    // The endpoint is built with a zero address and the looked-up address is stored over it, so
    // the port is the only part makeEndpoint supplies.
    Endpoint e = makeEndpoint(0, 0, 0, 0, std::uint16_t(port));
    e.addr = addr;
    out = e;
    return true;
}

std::uint32_t probeLocalAddress(std::uint32_t addr) { return zt::localAddressToward(addr); }

StunTransaction newStunTransaction() {
    StunTransaction id{};
    zt::randomBytes(id.data(), id.size());
    return id;
}

// Bytes 0 and 1 are the Binding Request type and bytes 2 and 3, the body length, stay zero. Bytes
// 4 to 7 are kStunCookie's bytes, high byte first, and the 12-byte transaction id follows them.
std::array<std::uint8_t, kStunHeaderSize> makeStunRequest(const StunTransaction& id) {
    std::array<std::uint8_t, kStunHeaderSize> r{};
    r[0] = 0x00;
    r[1] = 0x01;
    r[4] = 0x21;
    r[5] = 0x12;
    r[6] = 0xA4;
    r[7] = 0x42;
    std::memcpy(r.data() + 8, id.data(), id.size());
    return r;
}

namespace {

std::uint16_t be16(const std::uint8_t* p) { return std::uint16_t((p[0] << 8) | p[1]); }

}  // namespace

StunMatch readStunResponse(const std::uint8_t* data, std::size_t size, const StunTransaction& id,
                           Endpoint& mapped, bool& found) {
    found = false;
    // A response must have the success type, the cookie and this transaction's id. Anything else
    // is NotStun, so the caller can go on to test the datagram as game traffic.
    if (size < kStunHeaderSize || data[0] != 0x01 || data[1] != 0x01) return StunMatch::NotStun;
    if (data[4] != 0x21 || data[5] != 0x12 || data[6] != 0xA4 || data[7] != 0x42) return StunMatch::NotStun;
    if (std::memcmp(data + 8, id.data(), id.size()) != 0) return StunMatch::NotStun;
    // Attributes are read up to the length the header declares, but never past the received size.
    // An attribute whose value would run past the datagram ends the reading.
    const std::size_t end = kStunHeaderSize + be16(data + 2);
    std::size_t at = kStunHeaderSize;
    while (at < end && at + 4 <= size) {
        const std::uint16_t type = be16(data + at);
        const std::size_t len = be16(data + at + 2);
        const std::uint8_t* v = data + at + 4;
        if (at + 4 + len > size) break;
        const bool xorMapped = type == 0x0020;
        // Only IPv4 values of at least 8 bytes are taken. The XOR form has its port XORed with the
        // cookie's high half and its address XORed with the cookie's bytes.
        if ((xorMapped || type == 0x0001) && len >= 8 && v[1] == 0x01) {
            std::uint8_t a[4] = {v[4], v[5], v[6], v[7]};
            std::uint16_t port = be16(v + 2);
            if (xorMapped) {
                port ^= 0x2112;
                const std::uint8_t cookie[4] = {0x21, 0x12, 0xA4, 0x42};
                for (int i = 0; i < 4; ++i) a[i] ^= cookie[i];
            }
            mapped = makeEndpoint(a[0], a[1], a[2], a[3], port);
            found = true;
            // A plain mapped address does not end the loop, so a later XOR form can still replace
            // it. The XOR form is final.
            if (xorMapped) break;
        }
        // Values are padded to four bytes: a length of 5 advances 4 + 8 = 12.
        at += 4 + ((len + 3) & ~std::size_t(3));
    }
    // Consumed is returned even when no address was found. `found` tells the two cases apart.
    return StunMatch::Consumed;
}
