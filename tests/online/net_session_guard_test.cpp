// Strangers on 127.0.0.x against sessions: spare loopback addresses stand in for forged
// sources (what the session sends "back" to them is what a forged victim would receive), a
// registration under another's address, a directory naming a third address, strangers' and
// stolen uids. Bounded: each test runs 12 s of stepped time.
#include "console/machine/platform.h"
#include "tests/online/http_stand_in.h"
#include "tests/online/online_test_util.h"
#include "tests/support/server_process.h"

using namespace onlinetest;
using testsupport::ServerProcess;

namespace {

struct Tally {
    int datagrams = 0;
    std::size_t bytes = 0;
};

// Takes what waits at `c` and counts what came from the port `fromPortHost`.
void takeFrom(Client& c, std::uint16_t fromPortHost, Tally& t) {
    std::uint8_t buf[kReceiveBufferSize];
    for (;;) {
        const zt::RecvResult r = c.socket().receive(buf, sizeof buf);
        if (r.status != zt::RecvStatus::Datagram) break;
        if (endpointPortHost(Endpoint{r.addr, r.port}) != fromPortHost) continue;
        ++t.datagrams;
        t.bytes += r.size;
    }
}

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
    auto a = std::make_unique<NetSession>();
    a->stunServer.clear();
    SessionParams p;
    p.room = room;
    p.nickname = "ALPHA";
    p.directory = http.base();
    std::string error;
    ASSERT_TRUE(a->goOnline(p, error)) << error;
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

namespace {

class GuardWithServer : public ::testing::Test {
protected:
    void SetUp() override {
        quietEnvironment();
        port_ = testsupport::freePort();
        server_ = std::make_unique<ServerProcess>(std::vector<std::string>{std::to_string(port_), "--no-announce"});
        ASSERT_TRUE(server_->waitForOutput("lists it).\n")) << server_->out() << server_->err();
    }
    std::string rendezvous() const { return serverText(port_); }
    Endpoint server() const { return loopback(port_); }

    std::uint16_t port_ = 0;
    std::unique_ptr<ServerProcess> server_;
    Stepper step_;
};

}  // namespace

// Two real sessions of a server's room stream at the full rate within a second; a member the
// server lists under another's address is only probed; strangers' and stolen uids change
// nothing while the real player plays on.
TEST_F(GuardWithServer, RealPlayersPlayAndStrangersGetNothing) {
    const std::string room = roomName("Guard");
    auto a = online(room, "ALPHA", rendezvous());
    auto b = online(room, "BRAVO", rendezvous());
    // b moves every step: every state a takes from b is a new one.
    auto run = [&](int steps) {
        for (int i = 0; i < steps; ++i) {
            ++b->localState.pos[0];
            ++a->localState.pos[0];
            step_.run({a.get(), b.get()}, nullptr, 1, kStep);
        }
    };
    // Counted from the moment both know the other's addresses from the server's list (the
    // server answers re-registrations on its own clock, so this may take many steps).
    auto listed = [](const NetSession& s, const NetSession& other) {
        auto it = s.peers().find(other.uid());
        return it != s.peers().end() && !it->second.candidates.empty();
    };
    for (int i = 0; i < 1000 && !(listed(*a, *b) && listed(*b, *a)); ++i) {
        run(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
    ASSERT_TRUE(listed(*a, *b) && listed(*b, *a));
    for (int i = 0; i < 20 && !(directWith(*a, *b) && directWith(*b, *a)); ++i) run(1);
    ASSERT_TRUE(directWith(*a, *b) && directWith(*b, *a)) << "direct within a second";
    // The next second: a state round every step, each taken by the other side.
    int aSaw = 0, bSaw = 0;
    std::int32_t lastAtA = a->peers().at(b->uid()).state.pos[0], lastAtB = b->peers().at(a->uid()).state.pos[0];
    for (int i = 0; i < 20; ++i) {
        run(1);
        const std::int32_t atA = a->peers().at(b->uid()).state.pos[0], atB = b->peers().at(a->uid()).state.pos[0];
        aSaw += atA != lastAtA;
        bSaw += atB != lastAtB;
        lastAtA = atA;
        lastAtB = atB;
    }
    EXPECT_GE(aSaw, 18);
    EXPECT_GE(bSaw, 18);

    // A member registered under the victim's address (the victim's own socket stands in for
    // the forged source), and strangers beside it.
    Client victim(3), stranger(6), thief(7);
    victim.send(server(), ztest::registration(room, 0x8001, "GHOST"));
    for (int i = 0; i < 1000 && !(a->peers().count(0x8001) && b->peers().count(0x8001)); ++i) {
        run(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
    ASSERT_TRUE(a->peers().count(0x8001)) << "listed by the server";
    Tally fromA, fromB;
    takeFrom(victim, a->localPort(), fromA);
    takeFrom(victim, b->localPort(), fromB);
    fromA = fromB = Tally{};
    const Endpoint toA = loopback(a->localPort());
    for (int i = 0; i < kTwelveSeconds; ++i) {
        if (i % 20 == 0) {
            stranger.send(toA, stateFrom(room, "", 0x9001, namedState("STRANGER")));
            PlayerState stolen = namedState("BRAVO", 31337);
            thief.send(toA, stateFrom(room, "", b->uid(), stolen));
        }
        if (i % 60 == 0) victim.send(server(), ztest::registration(room, 0x8001, "GHOST"));
        // b falls silent for 4 s in the middle: long enough for a take-over of old.
        if (i >= 80 && i < 160) {
            ++a->localState.pos[0];
            step_.run({a.get()}, nullptr, 1, kStep);
        } else {
            run(1);
        }
        takeFrom(victim, a->localPort(), fromA);
        takeFrom(victim, b->localPort(), fromB);
        // The server answers a re-registration only 0.3 s after the last one on its own clock:
        // 20 steps (a stepped second, one registration) take at least that long.
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
        ASSERT_EQ(a->peers().count(0x9001), 0u) << "a stranger's uid is not a player";
        ASSERT_TRUE(a->peers().count(b->uid()));
        ASSERT_NE(a->peers().at(b->uid()).state.pos[0], 31337) << "step " << i;
        ASSERT_EQ(a->peers().at(b->uid()).chosen, loopback(b->localPort())) << "step " << i;
    }
    EXPECT_LE(fromA.datagrams, 13) << "at most one probe a second";
    EXPECT_LE(fromB.datagrams, 13) << "at most one probe a second";
    EXPECT_GE(fromA.datagrams, 5) << "probed";
    // The real player plays on.
    const std::int32_t before = a->peers().at(b->uid()).state.pos[0];
    run(5);
    EXPECT_GT(a->peers().at(b->uid()).state.pos[0], before);
    EXPECT_TRUE(directWith(*a, *b));
}
