// Sessions without a rendezvous server: seeds, tags, spoofed and junk datagrams, the local
// network on 127.0.0.1.
#include <random>

#include "tests/online/online_test_util.h"
#include "tests/support/private_network.h"

using namespace onlinetest;

namespace {

class Local : public ::testing::Test {
protected:
    void SetUp() override { quietEnvironment(); }
    void TearDown() override { quietEnvironment(); }
    Stepper step_;
};

}  // namespace

TEST_F(Local, SeedsMeetAndTenSecondsOfSilenceForgetAPeer) {
    const std::string room = roomName("Seed");
    auto b = online(room, "BRAVO");
    auto a = online(room, "ALPHA", "", "", {serverText(b->localPort()), "bogus", "127.0.0.1:0"});
    EXPECT_EQ(a->serverStatus(), 0);
    ASSERT_TRUE(step_.run({a.get(), b.get()}, [&] { return directWith(*a, *b) && directWith(*b, *a); }));
    EXPECT_EQ(a->probeCount(), 1u);
    step_.run({a.get()}, [&] { return a->peers().empty(); }, 200, 0.1);
    EXPECT_TRUE(a->peers().empty());
    EXPECT_GT(step_.t - b->now, 10.0);
}

TEST_F(Local, DifferentPasswordsRejectBothWays) {
    const std::string room = roomName("Pw");
    auto a = online(room, "ALPHA", "", "one");
    auto b = online(room, "BRAVO", "", "two");
    a->addProbe(loopback(b->localPort()));
    b->addProbe(loopback(a->localPort()));
    ASSERT_TRUE(step_.run({a.get(), b.get()}, [&] { return a->passwordRejected() && b->passwordRejected(); }));
    EXPECT_TRUE(a->peers().empty());
    EXPECT_TRUE(b->peers().empty());
}

TEST_F(Local, AWrongTagIsAnsweredAtMostEveryTwoSecondsAndAChangedByteIsDropped) {
    const std::string room = roomName("Tag");
    auto a = online(room, "ALPHA", "", "pass");
    Client x;
    const Endpoint to = loopback(a->localPort());
    int rejections = 0;
    const Bytes wrong = stateFrom(room, "wrong", 0x5001, namedState("X"));
    for (int i = 0; i < 100; ++i) {  // 5 s of stepped time, one wrong state per step
        x.send(to, wrong);
        step_.run({a.get()}, nullptr, 1);
        rejections += countKind(x, MsgRejected);
    }
    EXPECT_GE(rejections, 2);
    EXPECT_LE(rejections, 3);
    EXPECT_TRUE(a->peers().empty());

    Bytes good = stateFrom(room, "pass", 0x5002, namedState("Y"));
    Bytes changed = good;
    changed[kHeaderSize + 20] ^= 1;
    x.send(to, changed);
    step_.run({a.get()}, nullptr, 2);
    EXPECT_TRUE(a->peers().empty());
    x.send(to, good);
    ASSERT_TRUE(step_.run({a.get()}, [&] { return hasStateOf(*a, 0x5002); }, 20));
    EXPECT_EQ(a->peers().at(0x5002).chosen, x.endpoint());
}

TEST_F(Local, AMemberRefusalCountsWithoutAServer) {
    const std::string room = roomName("Ref");
    auto a = online(room, "ALPHA");
    Client x;
    x.send(loopback(a->localPort()), makeDatagram(MsgRejected, computeRoomId(room), a->uid()));
    step_.run({a.get()}, nullptr, 5);
    EXPECT_FALSE(a->passwordRejected()) << "own uid";
    x.send(loopback(a->localPort()), makeDatagram(MsgRejected, computeRoomId(room), 0x77));
    ASSERT_TRUE(step_.run({a.get()}, [&] { return a->passwordRejected(); }, 20));
}

// The session's server is a test socket; a real peer streams beside spoofed datagrams.
TEST_F(Local, SpoofedDatagramsChangeNothing) {
    const std::string room = roomName("Spoof");
    const std::uint32_t roomId = computeRoomId(room);
    Client server, peer, attacker;
    auto a = online(room, "ALPHA", serverText(endpointPortHost(server.endpoint())));
    const Endpoint to = loopback(a->localPort());
    peer.send(to, stateFrom(room, "", 0x100, namedState("PEER")));
    ASSERT_TRUE(step_.run({a.get()}, [&] { return hasStateOf(*a, 0x100); }, 20));
    constexpr std::uint32_t kValue = 0xC0FFEE01;
    ASSERT_TRUE(giveCheck(server, *a, step_, kValue));

    PeerEntry entry;
    entry.uid = 0x200;
    entry.name = makeNameField("GHOST");
    entry.publicEp = attacker.endpoint();
    const Bytes list = ztest::withRegion(makePeerListDatagram(roomId, &entry, 1), 0);
    Bytes relayedNew = stateFrom(room, "", 0x300, namedState("R"));
    relayedNew[kOffKind] = MsgRelayed;
    Bytes ownState = stateFrom(room, "", a->uid(), namedState("ME"));
    Bytes ownRelayed = ownState;
    ownRelayed[kOffKind] = MsgRelayed;
    Bytes pal = stateFrom(room, "", 0x400, namedState("PAL"), 1);
    Bytes long97 = stateFrom(room, "", 0x500, namedState("LONG"));
    long97.push_back(0);
    Bytes otherRoom = stateFrom(room + "x", "", 0x600, namedState("OTHER"));

    struct Case {
        const char* what;
        Client* from;
        Bytes datagram;
    };
    const std::vector<Case> cases = {
        {"bye from a non-chosen endpoint", &attacker, makeDatagram(MsgBye, roomId, 0x100)},
        {"peer list not from the server", &attacker, list},
        {"peer list from the server without the session's check value", &server, list},
        {"peer list from the server with another value", &server, ztest::withCheck(list, kValue + 1)},
        {"relay not from the server", &attacker, relayedNew},
        {"own uid", &attacker, ownState},
        {"own uid relayed by the server", &server, ownRelayed},
        {"other region", &attacker, pal},
        {"97 bytes", &attacker, long97},
        {"other room", &attacker, otherRoom},
    };
    for (const Case& c : cases) {
        c.from->send(to, c.datagram);
        peer.send(to, stateFrom(room, "", 0x100, namedState("PEER")));
        step_.run({a.get()}, nullptr, 3);
        ASSERT_EQ(a->peers().size(), 1u) << c.what;
        EXPECT_EQ(a->peers().at(0x100).chosen, peer.endpoint()) << c.what;
    }
    // Sanity: the same list from the server with the value is taken, and the peer's own
    // goodbye counts.
    server.send(to, ztest::withCheck(list, kValue));
    ASSERT_TRUE(step_.run({a.get()}, [&] { return a->peers().count(0x200) == 1; }, 20));
    peer.send(to, makeDatagram(MsgBye, roomId, 0x100));
    ASSERT_TRUE(step_.run({a.get()}, [&] { return a->peers().count(0x100) == 0; }, 20));
}

// Goodbyes from a peer's own endpoint while its states keep coming (its socket stands in for a
// forger's) change nothing: each state cancels the goodbye before it. A goodbye followed by
// silence takes effect after half a second.
TEST_F(Local, AGoodbyeTakesEffectOnlyWhenTheStatesStop) {
    const std::string room = roomName("Bye");
    const std::uint32_t roomId = computeRoomId(room);
    auto a = online(room, "ALPHA");
    const Endpoint to = loopback(a->localPort());
    Client peer;
    int taken = 0;
    for (int i = 0; i < 60; ++i) {  // 3 s: a state every step, a goodbye every other step
        peer.send(to, stateFrom(room, "", 0x100, namedState("PEER", i + 1)));
        if (i % 2 == 1) peer.send(to, makeDatagram(MsgBye, roomId, 0x100));
        step_.run({a.get()}, nullptr, 1);
        ASSERT_TRUE(a->peers().count(0x100)) << "step " << i;
        taken += a->peers().at(0x100).state.pos[0] == i + 1;
    }
    EXPECT_EQ(taken, 60);

    // The goodbye, then silence: the player stays for 0.5 s, then goes.
    peer.send(to, makeDatagram(MsgBye, roomId, 0x100));
    step_.run({a.get()}, nullptr, 1);  // taken here
    for (int i = 1; i < 10; ++i) {
        step_.run({a.get()}, nullptr, 1);
        ASSERT_TRUE(a->peers().count(0x100)) << i * 0.05 << " s after the goodbye";
    }
    step_.run({a.get()}, nullptr, 1, 0.1);
    EXPECT_FALSE(a->peers().count(0x100)) << "0.55 s after the goodbye";
}

TEST_F(Local, AJunkFloodIsBoundedAndTheRealPeerStreamsOn) {
    const std::string room = roomName("Flood");
    const std::uint32_t roomId = computeRoomId(room);
    auto a = online(room, "ALPHA");
    const Endpoint to = loopback(a->localPort());
    Client peer, flood;
    flood.socket().setBufferSizes(1 << 22, 1 << 22);
    peer.send(to, stateFrom(room, "", 0x100, namedState("PEER", 1)));
    ASSERT_TRUE(step_.run({a.get()}, [&] { return hasStateOf(*a, 0x100); }, 20));

    std::mt19937 rng(7);
    for (int i = 0; i < 3000; ++i) {
        Bytes d;
        switch (i % 3) {
            case 0: d = stateFrom(room, "", 0x1000 + std::uint32_t(i), namedState("F")); break;  // new members
            case 1: d = Bytes(1 + rng() % 600); for (auto& b : d) b = std::uint8_t(rng()); break;
            default: d = makePaddedDatagram(MsgLanProbe, 0x9000 + std::uint32_t(i)); break;
        }
        flood.send(to, d);
    }
    peer.send(to, stateFrom(room, "", 0x100, namedState("PEER", 2)));
    for (int i = 0; i < 20 && a->peers().at(0x100).state.pos[0] != 2; ++i) {
        step_.run({a.get()}, nullptr, 1);
        EXPECT_LE(a->peers().size(), kMaxPeers);
        EXPECT_LE(a->probeCount(), kMaxProbes);
        if (i % 5 == 0) peer.send(to, stateFrom(room, "", 0x100, namedState("PEER", 2)));
    }
    ASSERT_TRUE(a->peers().count(0x100));
    EXPECT_EQ(a->peers().at(0x100).state.pos[0], 2);
    EXPECT_EQ(a->peers().size(), kMaxPeers);
    (void)roomId;
}

TEST_F(Local, TheLocalNetworkOnLoopbackFindsSessionsAndTheEleventh) {
    // Other tests' sessions, and those of a second test run on the machine, take game ports of
    // the machine's network: in a network of its own, where it may make one, the test has them all.
    const testsupport::PrivateNetwork network(0);
    if (network.left()) {
        ASSERT_TRUE(network.ready()) << network.reason();
    }
    unsetenv("ZT2_NOLAN");
    const std::string room = roomName("Lan");
    auto a = online(room, "ALPHA");
    auto b = online(room, "BRAVO");
    ASSERT_TRUE(step_.run({a.get(), b.get()}, [&] { return directWith(*a, *b) && directWith(*b, *a); }));
    EXPECT_EQ(a->peers().count(a->uid()), 0u);
    EXPECT_EQ(a->peers().size(), 1u);

    // Every game port taken: the next session binds a port chosen by the system.
    std::vector<zt::UdpSocket> holders;
    for (std::uint16_t port = kFirstGamePort; port <= kLastGamePort; ++port) {
        zt::UdpSocket s;
        if (s.open() && s.bind(port)) holders.push_back(std::move(s));
    }
    auto c = online(room, "CHARLIE");
    EXPECT_TRUE(c->localPort() < kFirstGamePort || c->localPort() > kLastGamePort);
    ASSERT_TRUE(step_.run({a.get(), b.get(), c.get()}, [&] { return directWith(*a, *c) && directWith(*c, *a); }));
}

TEST_F(Local, SlotsTheFirstPathAndTheRelayToAPeerKnownOnlyFromRelays) {
    const std::string longName = roomName("Slots") + "-and-more-after-15";
    Client server, p1, p1other, p2, p3;
    auto a = online(longName, "ALPHA", serverText(endpointPortHost(server.endpoint())));
    EXPECT_EQ(a->roomName().size(), 15u);
    const std::string room = a->roomName();
    const Endpoint to = loopback(a->localPort());
    p1.send(to, stateFrom(room, "", 0x11, namedState("P1")));
    p2.send(to, stateFrom(room, "", 0x22, namedState("P2")));
    ASSERT_TRUE(step_.run({a.get()}, [&] { return a->peers().size() == 2; }, 20));
    EXPECT_EQ(a->peers().at(0x11).state.slot, 1);
    EXPECT_EQ(a->peers().at(0x22).state.slot, 2);

    // A second direct path of the same member is ignored while the first is fresh.
    p1other.send(to, stateFrom(room, "", 0x11, namedState("P1", 5)));
    step_.run({a.get()}, nullptr, 3);
    EXPECT_EQ(a->peers().at(0x11).chosen, p1.endpoint());
    EXPECT_EQ(a->peers().at(0x11).state.pos[0], 0);

    // Slots are not reused before the counter has gone round.
    p1.send(to, makeDatagram(MsgBye, computeRoomId(room), 0x11));
    ASSERT_TRUE(step_.run({a.get()}, [&] { return a->peers().count(0x11) == 0; }, 20));
    p3.send(to, stateFrom(room, "", 0x33, namedState("P3")));
    ASSERT_TRUE(step_.run({a.get()}, [&] { return a->peers().count(0x33) == 1; }, 20));
    EXPECT_EQ(a->peers().at(0x33).state.slot, 3);

    // A member known only from the server's relays is answered through the server at once,
    // with the server's check value.
    constexpr std::uint32_t kValue = 0xC0FFEE02;
    ASSERT_TRUE(giveCheck(server, *a, step_, kValue));
    server.drain();
    Bytes relayed = stateFrom(room, "", 0x44, namedState("R"));
    relayed[kOffKind] = MsgRelayed;
    server.send(to, relayed);
    ASSERT_TRUE(step_.run({a.get()}, [&] { return hasStateOf(*a, 0x44); }, 20));
    bool relayTo44 = false;
    for (int i = 0; i < 5 && !relayTo44; ++i) {
        step_.run({a.get()}, nullptr, 1);
        for (const Bytes& d : server.drain())
            relayTo44 = relayTo44 || (d.size() == kRelaySize && d[kOffKind] == MsgRelay &&
                                      readU32(d.data() + kOffRelayTarget) == 0x44 &&
                                      readU32(d.data() + kOffRelayCheck) == kValue);
    }
    EXPECT_TRUE(relayTo44);
    EXPECT_FALSE(a->peers().at(0x44).chosen.valid());
}

// Five seconds of real time at the NTSC frame rate: a test socket, a third member of the room,
// counts the state rounds one session sends while it also streams to a second session.
TEST_F(Local, StateRoundsReachThirtyASecondAndNeverMore) {
    using Clock = std::chrono::steady_clock;
    const std::string room = roomName("Rate");
    auto b = online(room, "BRAVO");
    auto a = online(room, "ALPHA", "", "", {serverText(b->localPort())});
    ASSERT_TRUE(step_.run({a.get(), b.get()}, [&] { return directWith(*a, *b) && directWith(*b, *a); }));
    Client counter;
    const Endpoint toA = loopback(a->localPort());
    const Bytes hello = stateFrom(room, "", 0x700, namedState("COUNT"));
    counter.send(toA, hello);
    ASSERT_TRUE(step_.run({a.get(), b.get()}, [&] { return hasStateOf(*a, 0x700); }, 20));

    counter.drain();  // rounds of the stepped time before
    const double frame = 1001.0 / 60000.0;
    const double base = step_.t + 1.0;
    const auto start = Clock::now();
    std::vector<double> rounds;  // the session's clock at each round the counter received
    int lateFrames = 0;
    for (int i = 0;; ++i) {
        const auto due = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(i * frame));
        std::this_thread::sleep_until(due);
        const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        if (elapsed >= 5.0) break;
        lateFrames += elapsed - i * frame > frame;
        const double t = base + elapsed;
        a->update(t);
        b->update(t);
        // Streams to A as a real member does (about 30 a second), so A may stream back at full rate.
        if (i % 2 == 0) counter.send(toA, hello);
        for (const Bytes& d : counter.drain()) {
            if (d.size() >= kHeaderSize && d[kOffKind] == MsgState && readU32(d.data() + kOffUid) == a->uid()) {
                rounds.push_back(t);
            }
        }
    }
    ASSERT_TRUE(directWith(*a, *b));
    int perSecond[5] = {};
    for (double t : rounds) ++perSecond[std::min(4, static_cast<int>(t - base))];
    for (int s = 0; s < 5; ++s) {
        EXPECT_GE(perSecond[s], 28) << "second " << s << " (" << lateFrames << " frames came late)";
        EXPECT_LE(perSecond[s], 30) << "second " << s;
    }
    for (std::size_t i = 0; i + 30 < rounds.size(); ++i) {
        EXPECT_GE(rounds[i + 30] - rounds[i], 1.0) << "31 rounds within one second from round " << i;
    }
}
