// Server addresses, the local-address probe and the STUN client against a loopback stand-in.
#include <cstring>

#include "online/address_discovery.h"
#include "platform/net_address.h"
#include "tests/online/online_test_util.h"

using namespace onlinetest;

// With no port the server port is 7777. Spaces around the text are ignored. Ports must be plain
// digits from 1 to 65535: no sign, no trailing text, not 0 and not 70000.
TEST(ResolveServer, HostAndPortForms) {
    struct Case {
        const char* text;
        bool ok;
        std::uint16_t port;
    };
    const Case cases[] = {
        {"localhost", true, 7777},      {"localhost:7778", true, 7778}, {"  localhost:7778\t", true, 7778},
        {"127.0.0.1:1", true, 1},       {"localhost:65535", true, 65535},
        {"localhost:", false, 0},       {":7777", false, 0},            {"localhost:70000", false, 0},
        {"localhost:0", false, 0},      {"localhost:abc", false, 0},    {"localhost:+80", false, 0},
        {"localhost:80x", false, 0},    {"", false, 0},                 {"   ", false, 0},
    };
    // "localhost" is the system resolver's: a root without /etc/hosts does not know it.
    std::uint32_t address = 0;
    // The resolver is checked first, because the successful localhost cases depend on it.
    const bool resolverKnowsLocalhost = zt::lookupIPv4("localhost", address) && address == zt::loopbackAddress();
    for (const Case& c : cases) {
        // Only the successful cases that name localhost are left out; the failing cases and the
        // numeric one still run.
        if (c.ok && !resolverKnowsLocalhost && std::strstr(c.text, "localhost")) continue;
        Endpoint e;
        EXPECT_EQ(resolveServer(c.text, e), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(e, loopback(c.port)) << c.text;
        }
    }
    // The skip comes last, after every case that could run has been checked.
    if (!resolverKnowsLocalhost) {
        GTEST_SKIP() << "the system resolver does not know \"localhost\" as 127.0.0.1 (is /etc/hosts missing?): "
                        "its host-name cases were left out";
    }
}

// Probing a route to the loopback address should report the loopback address as the local address.
TEST(ProbeLocalAddress, FindsTheLoopbackRoute) {
    EXPECT_EQ(probeLocalAddress(zt::loopbackAddress()), zt::loopbackAddress());
}

namespace {

using Bytes = std::vector<std::uint8_t>;

void put16(Bytes& b, std::uint16_t v) {
    // High byte first, network order.
    b.push_back(std::uint8_t(v >> 8));
    b.push_back(std::uint8_t(v));
}

// An address attribute: type, family and the values as they go on the wire.
void addressAttribute(Bytes& b, std::uint16_t type, std::uint8_t family, std::uint16_t port, const Bytes& addr) {
    // The length counts the reserved byte, the family, the port and the address, e.g. 8 for IPv4,
    // which makes a 12-byte attribute.
    put16(b, type);
    put16(b, std::uint16_t(4 + addr.size()));
    b.push_back(0);
    b.push_back(family);
    put16(b, port);
    b.insert(b.end(), addr.begin(), addr.end());
}

Bytes response(const StunTransaction& id, const Bytes& attributes, std::int32_t lengthDelta = 0) {
    // 0x0101 is the STUN binding success type. It is followed by the length, the magic cookie, the
    // 12-byte transaction id and the attributes. lengthDelta makes the header length disagree with
    // the bytes that follow.
    Bytes b = {0x01, 0x01};
    put16(b, std::uint16_t(std::int32_t(attributes.size()) + lengthDelta));
    b.insert(b.end(), {0x21, 0x12, 0xA4, 0x42});
    b.insert(b.end(), id.begin(), id.end());
    b.insert(b.end(), attributes.begin(), attributes.end());
    return b;
}

// 203.0.113.5:40000 written plainly and XOR-ed with the cookie.
const Bytes kPlainAddr = {203, 0, 113, 5};
// Each address byte is XOR-ed with the matching cookie byte, and the port with the cookie's top 16
// bits, 0x2112.
const Bytes kXorAddr = {203 ^ 0x21, 0 ^ 0x12, 113 ^ 0xA4, 5 ^ 0x42};
constexpr std::uint16_t kXorPort = 40000 ^ 0x2112;

}  // namespace

TEST(Stun, ResponsesAndTheirAttributes) {
    const StunTransaction id = newStunTransaction();
    const Endpoint plain = makeEndpoint(203, 0, 113, 5, 40000);
    const Endpoint mappedOther = makeEndpoint(198, 51, 100, 7, 1234);
    Bytes mapped, xorOnly, mappedThenXor, xorThenMapped, v6ThenMapped, pastEnd;
    addressAttribute(mapped, 0x0001, 1, 1234, {198, 51, 100, 7});
    addressAttribute(xorOnly, 0x0020, 1, kXorPort, kXorAddr);
    mappedThenXor = mapped;
    mappedThenXor.insert(mappedThenXor.end(), xorOnly.begin(), xorOnly.end());
    xorThenMapped = xorOnly;
    xorThenMapped.insert(xorThenMapped.end(), mapped.begin(), mapped.end());
    addressAttribute(v6ThenMapped, 0x0020, 2, 1, Bytes(16, 7));
    v6ThenMapped.insert(v6ThenMapped.end(), mapped.begin(), mapped.end());
    // An XOR address attribute whose length of 0xFFF0 runs far past the data; the reader must stop
    // without reading it, so nothing is found.
    pastEnd = {0x00, 0x20, 0xFF, 0xF0, 0, 1, 0, 0};
    Bytes padded;  // an unknown attribute of 5 bytes (padded to 8) before the address
    put16(padded, 0x8022);
    put16(padded, 5);
    // The 5-byte value is padded to 8, so the reader must skip to a 4-byte boundary to reach the
    // address.
    padded.insert(padded.end(), {'a', 'b', 'c', 'd', 'e', 0, 0, 0});
    padded.insert(padded.end(), xorOnly.begin(), xorOnly.end());

    StunTransaction other = id;
    // Flipping one bit of the id makes the response belong to another transaction, so it is not
    // taken as this STUN exchange.
    other[11] ^= 1;
    struct Case {
        const char* what;
        Bytes datagram;
        StunMatch match;
        bool found;
        Endpoint endpoint;
    };
    // XOR-mapped overrides a mapped address seen earlier and ends the walk. An IPv6 address is
    // skipped. Lengths beyond the datagram are bounded by it. A length 12 short cuts off the XOR
    // attribute, leaving the mapped address. 19 bytes is one less than the header.
    const std::vector<Case> cases = {
        {"mapped only", response(id, mapped), StunMatch::Consumed, true, mappedOther},
        {"xor only", response(id, xorOnly), StunMatch::Consumed, true, plain},
        {"mapped then xor", response(id, mappedThenXor), StunMatch::Consumed, true, plain},
        {"xor ends the walk", response(id, xorThenMapped), StunMatch::Consumed, true, plain},
        {"ipv6 skipped", response(id, v6ThenMapped), StunMatch::Consumed, true, mappedOther},
        {"padding", response(id, padded), StunMatch::Consumed, true, plain},
        {"past the end", response(id, pastEnd), StunMatch::Consumed, false, {}},
        {"length beyond the datagram", response(id, xorOnly, 400), StunMatch::Consumed, true, plain},
        {"length short of the attribute", response(id, mappedThenXor, -12), StunMatch::Consumed, true, mappedOther},
        {"old transaction", response(other, xorOnly), StunMatch::NotStun, false, {}},
        {"too short", Bytes(19, 1), StunMatch::NotStun, false, {}},
    };
    for (const Case& c : cases) {
        Endpoint e;
        bool found = false;
        // An exact-size heap copy so that ASan sees any read past the end.
        std::unique_ptr<std::uint8_t[]> copy(new std::uint8_t[c.datagram.size()]);
        std::memcpy(copy.get(), c.datagram.data(), c.datagram.size());
        EXPECT_EQ(readStunResponse(copy.get(), c.datagram.size(), id, e, found), c.match) << c.what;
        EXPECT_EQ(found, c.found) << c.what;
        if (c.found) {
            EXPECT_EQ(e, c.endpoint) << c.what;
        }
    }
}

TEST(Stun, ASessionLearnsItsPublicAddressFromALoopbackStandIn) {
    quietEnvironment();
    // STUN is switched off by ZT2_NOSTUN, so the variable is removed for this test.
    unsetenv("ZT2_NOSTUN");
    Client stun;
    auto s = std::make_unique<NetSession>();
    s->stunServer = serverText(endpointPortHost(stun.endpoint()));
    SessionParams p;
    p.room = roomName("Stun");
    std::string error;
    ASSERT_TRUE(s->goOnline(p, error));
    Stepper step;
    step.run({s.get()}, nullptr, 1);
    const std::optional<Bytes> request = stun.receive();
    ASSERT_TRUE(request);
    // A binding request is only the 20-byte header: type 0x0001 and length 0.
    ASSERT_EQ(request->size(), kStunHeaderSize);
    EXPECT_EQ((*request)[0], 0x00);
    EXPECT_EQ((*request)[1], 0x01);
    EXPECT_EQ((*request)[2] | (*request)[3], 0);
    StunTransaction id;
    // The transaction id sits after the type, the length and the cookie, at bytes 8 to 19; the
    // reply must echo it.
    std::memcpy(id.data(), request->data() + 8, 12);
    Bytes xorOnly;
    addressAttribute(xorOnly, 0x0020, 1, kXorPort, kXorAddr);
    stun.send(loopback(s->localPort()), response(id, xorOnly));
    // Up to 20 steps until the public address is learned.
    ASSERT_TRUE(step.run({s.get()}, [&] { return s->publicEndpoint.valid(); }, 20));
    EXPECT_EQ(s->publicEndpoint, makeEndpoint(203, 0, 113, 5, 40000));
    // Requests go on every 15 s once the address is known.
    stun.drain();
    // 100 steps of 0.1 s give 10 s without a request; 60 more reach 16 s, past the 15 s interval,
    // giving exactly one.
    step.run({s.get()}, nullptr, 100, 0.1);  // 10 s
    EXPECT_TRUE(stun.drain().empty());
    step.run({s.get()}, nullptr, 60, 0.1);
    EXPECT_EQ(stun.drain().size(), 1u);
    // Called again to restore the quiet settings after the test.
    quietEnvironment();
}
