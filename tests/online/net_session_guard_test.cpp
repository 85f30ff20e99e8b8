// Strangers on 127.0.0.x against a session of the local network: spare loopback addresses
// stand in for forged sources (what the session sends "back" to them is what a forged victim
// would receive). Bounded: 12 s of stepped time. The same against a server's room is in
// net_session_server_test.cpp.
#include "console/machine/platform.h"
#include "tests/online/http_stand_in.h"
#include "tests/online/online_test_util.h"

using namespace onlinetest;

namespace {

constexpr double kStep = 0.05;
constexpr int kTwelveSeconds = 240;

}  // namespace

TEST(LocalNetworkAddresses, LoopbackPrivateAndLinkLocalOnly) {
    struct Case {
        std::uint8_t a, b, c, d;
        bool local;
    } cases[] = {{127, 0, 0, 9, true},     {10, 1, 2, 3, true},      {172, 16, 0, 1, true},  {172, 31, 255, 255, true},
                 {172, 15, 0, 1, false},   {172, 32, 0, 1, false},   {192, 168, 1, 1, true}, {192, 169, 1, 1, false},
                 {169, 254, 3, 4, true},   {169, 253, 3, 4, false},  {8, 8, 8, 8, false},    {100, 64, 0, 1, false},
                 {255, 255, 255, 255, false}};
    for (const Case& c : cases)
        EXPECT_EQ(localNetworkAddress(makeEndpoint(c.a, c.b, c.c, c.d, 1)), c.local)
            << int(c.a) << "." << int(c.b) << "." << int(c.c) << "." << int(c.d);
}

// A room of the local network: a forged open-room state makes a player of it there, but its
// source gets at most three times what it sent; an address a directory names gets at most
// one probe a second.
TEST(SessionGuard, AForgedStateAndADirectoryEntryGetNoMoreThanTheLimit) {
    quietEnvironment();
    setenv("ZT2_FAKE_PUBLIC", "1", 1);
    Client forged(2), named(5);
    HttpStandIn http;
    http.answer = [&](const SeenRequest& r) {
        if (r.target == "/announce") return StandInAnswer{200, "J\t" + formatEndpoint(named.endpoint()) + "\n"};
        return StandInAnswer{200, ""};
    };
    const std::string room = roomName("Forge");
    auto a = online(room, "ALPHA", "", "", {}, http.base());
    Stepper step;
    ASSERT_TRUE(step.run({a.get()}, [&] { return a->probeCount() == 1; }, 600));
    Tally toForged, toNamed;
    takeFrom(named, a->localPort(), toNamed);
    toNamed = Tally{};

    std::size_t forgedBytes = 0;
    const Endpoint to = loopback(a->localPort());
    for (int i = 0; i < kTwelveSeconds; ++i) {
        if (i % 60 == 0) {  // one forged state every 3 s
            const Bytes d = stateFrom(room, "", 0x7001, namedState("FORGED"));
            forged.send(to, d);
            forgedBytes += d.size();
        }
        step.run({a.get()}, nullptr, 1, kStep);
        takeFrom(forged, a->localPort(), toForged);
        takeFrom(named, a->localPort(), toNamed);
    }
    EXPECT_TRUE(a->peers().count(0x7001)) << "a player of a room of the local network";
    EXPECT_GT(toForged.bytes, 0u);
    EXPECT_LE(toForged.bytes, 3 * forgedBytes);
    EXPECT_GE(toNamed.datagrams, 10) << "probed";
    EXPECT_LE(toNamed.datagrams, 13) << "at most one probe a second";
    a->leave();
    quietEnvironment();
}
