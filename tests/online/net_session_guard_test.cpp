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
// source gets at most three times what it sent and a probe a second; an address a directory
// names gets at most one probe a second.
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
    EXPECT_LE(toForged.bytes, 3 * forgedBytes + 13 * kStateSize);
    EXPECT_GE(toNamed.datagrams, 10) << "probed";
    EXPECT_LE(toNamed.datagrams, 13) << "at most one probe a second";
    a->leave();
    quietEnvironment();
}

namespace {

// Datagrams of `kind` waiting at any of the clients.
int countKindAt(std::vector<std::unique_ptr<Client>>& clients, std::uint8_t kind) {
    int n = 0;
    for (auto& c : clients) n += countKind(*c, kind);
    return n;
}

}  // namespace

// A locked room: 600 wrong tags from 600 ports of 30 addresses in 10 s are told about twice a
// second in all, while a member with the right password plays on at the full rate.
TEST(SessionGuard, WrongTagsFromManyPortsAndAddressesGetAboutTwoRefusalsASecond) {
    quietEnvironment();
    const std::string room = roomName("Oracle");
    auto a = online(room, "ALPHA", "", "pw4");
    auto b = online(room, "BRAVO", "", "pw4", {serverText(a->localPort())});
    Stepper step;
    ASSERT_TRUE(step.run({a.get(), b.get()}, [&] { return directWith(*a, *b) && directWith(*b, *a); }));

    std::vector<std::unique_ptr<Client>> guessers;
    for (int i = 0; i < 600; ++i) guessers.push_back(std::make_unique<Client>(std::uint8_t(10 + i % 30)));
    // Wrong tags of one wrong key (a key costs thousands of hashes to derive).
    const std::uint32_t roomId = computeRoomId(room);
    const std::uint64_t wrongKey = deriveRoomKey(room, "guess");
    const auto guess = [&](std::uint32_t uid) {
        Bytes d = makeStateDatagram(roomId, uid, namedState("G"));
        stampDatagram(d, 0, stateTag(wrongKey, roomId, uid, d.data() + kHeaderSize));
        return d;
    };
    const Endpoint to = loopback(a->localPort());
    int moves = 0;
    std::int32_t last = a->peers().at(b->uid()).state.pos[0];
    for (int i = 0; i < 200; ++i) {  // 10 s
        for (int k = 0; k < 3; ++k) {
            const int g = 3 * i + k;
            guessers[g]->send(to, guess(0x6000 + g));
        }
        ++b->localState.pos[0];
        step.run({a.get(), b.get()}, nullptr, 1, kStep);
        const std::int32_t now = a->peers().at(b->uid()).state.pos[0];
        moves += now != last;
        last = now;
    }
    const int refusals = countKindAt(guessers, MsgRejected);
    std::printf("refusals to 600 wrong tags in 10 s: %d; the member's states taken: %d of 200 rounds\n", refusals,
                moves);
    EXPECT_LE(refusals, 21);
    EXPECT_GE(refusals, 10) << "wrong passwords are still told";
    EXPECT_GE(moves, 190);
    EXPECT_EQ(a->peers().size(), 1u);
    EXPECT_FALSE(b->passwordRejected());
}

// A directory naming 64 ports of one address: that address gets a few probes a second in all.
TEST(SessionGuard, SixtyFourPortsOfOneAddressGetAFewProbesASecond) {
    quietEnvironment();
    setenv("ZT2_FAKE_PUBLIC", "1", 1);
    std::vector<std::unique_ptr<Client>> ports;
    std::string joiners;
    for (int i = 0; i < 64; ++i) {
        ports.push_back(std::make_unique<Client>(5));
        joiners += "J\t" + formatEndpoint(ports.back()->endpoint()) + "\n";
    }
    HttpStandIn http;
    http.answer = [&](const SeenRequest& r) {
        if (r.target == "/announce") return StandInAnswer{200, joiners};
        return StandInAnswer{200, ""};
    };
    auto a = online(roomName("Ports"), "ALPHA", "", "", {}, http.base());
    Stepper step;
    ASSERT_TRUE(step.run({a.get()}, [&] { return a->probeCount() == 64; }, 600));
    Tally probes;
    for (auto& p : ports) takeFrom(*p, a->localPort(), probes);
    probes = Tally{};
    for (int i = 0; i < 200; ++i) {  // 10 s
        step.run({a.get()}, nullptr, 1, kStep);
        for (auto& p : ports) takeFrom(*p, a->localPort(), probes);
    }
    std::printf("probes to 64 ports of one address in 10 s: %d\n", probes.datagrams);
    EXPECT_LE(probes.datagrams, 4 * 10 + 4);
    EXPECT_GE(probes.datagrams, 30) << "still probed";
    a->leave();
    quietEnvironment();
}
