// Sessions against the real rendezvous server on a free loopback port.
#include "tests/online/online_test_util.h"
#include "tests/support/server_process.h"

using namespace onlinetest;
using testsupport::ServerProcess;

namespace {

class WithServer : public ::testing::Test {
protected:
    void SetUp() override {
        quietEnvironment();
        port_ = testsupport::freePort();
        server_ = std::make_unique<ServerProcess>(std::vector<std::string>{std::to_string(port_), "--no-announce"});
        ASSERT_TRUE(server_->waitForOutput("lists it).\n")) << server_->out() << server_->err();
    }
    void TearDown() override { unsetenv("ZT2_NODIRECT"); }
    std::string rendezvous() const { return serverText(port_); }

    std::uint16_t port_ = 0;
    std::unique_ptr<ServerProcess> server_;
    Stepper step_;
};

}  // namespace

TEST_F(WithServer, PeerListsBecomeCandidatesAndDirectStatesFixTheChosenEndpoint) {
    const std::string room = roomName("Meet");
    auto a = online(room, "ALPHA", rendezvous());
    auto b = online(room, "BRAVO", rendezvous());
    EXPECT_EQ(a->serverStatus(), 1);
    ASSERT_TRUE(step_.run({a.get(), b.get()}, [&] {
        return directWith(*a, *b) && directWith(*b, *a) && !a->peers().at(b->uid()).candidates.empty();
    }));

    const Peer& pb = a->peers().at(b->uid());
    ASSERT_FALSE(pb.candidates.empty());
    EXPECT_EQ(pb.candidates.back(), loopback(b->localPort()));
    EXPECT_EQ(nameText(pb.state.name), "BRAVO");
    EXPECT_NE(pb.state.slot, 0);
    EXPECT_EQ(a->statusText(), "room " + room + ", 1 other player");
    EXPECT_EQ(a->serverStatus(), 2);
    ASSERT_EQ(a->peerStates().size(), 1u);
    // What the waiting room reads through the seam.
    const NetSessionStatus status = a->status();
    EXPECT_EQ(status.serverStatus, 2);
    EXPECT_TRUE(status.hasPeers);
    EXPECT_FALSE(status.passwordRejected);
    EXPECT_FALSE(status.directoryRunning);
    EXPECT_FALSE(status.directoryAlive);
    EXPECT_EQ(status.now, a->now);
    EXPECT_EQ(status.firstUpdate, a->firstUpdate);
    EXPECT_GE(status.firstUpdate, 0.0);

    // The local state travels.
    b->localState.pos[0] = 4242;
    ASSERT_TRUE(step_.run({a.get(), b.get()}, [&] { return a->peerStates().at(0).pos[0] == 4242; }));

    // Goodbye from the chosen endpoint forgets the peer at once.
    b->leave();
    EXPECT_FALSE(b->isOnline());
    EXPECT_EQ(b->statusText(), "offline");
    ASSERT_TRUE(step_.run({a.get()}, [&] { return a->peers().empty(); }, 40));
    EXPECT_EQ(a->statusText(), "room " + room + ", 0 other players");

    // Without the server's answers for 5 s the status falls back to 1.
    server_.reset();
    step_.run({a.get()}, nullptr, 120);
    EXPECT_EQ(a->serverStatus(), 1);
}

TEST_F(WithServer, WithoutDirectPathsBothSidesMeetThroughRelays) {
    setenv("ZT2_NODIRECT", "1", 1);
    const std::string room = roomName("Relay");
    auto a = online(room, "ALPHA", rendezvous());
    auto b = online(room, "BRAVO", rendezvous());
    ASSERT_TRUE(step_.run({a.get(), b.get()}, [&] { return hasStateOf(*a, b->uid()) && hasStateOf(*b, a->uid()); }));
    EXPECT_FALSE(a->peers().at(b->uid()).chosen.valid());
    EXPECT_FALSE(b->peers().at(a->uid()).chosen.valid());
    b->localState.pos[1] = 77;
    ASSERT_TRUE(step_.run({a.get(), b.get()}, [&] { return a->peerStates().at(0).pos[1] == 77; }));
}

TEST_F(WithServer, SamePasswordMeetsAnotherIsRefusedAndTheCreatorStays) {
    const std::string room = roomName("Lock");
    auto a = online(room, "ALPHA", rendezvous(), "secret");
    step_.run({a.get()}, [&] { return a->serverStatus() == 2; });
    auto b = online(room, "BRAVO", rendezvous(), "secret");
    ASSERT_TRUE(step_.run({a.get(), b.get()}, [&] { return directWith(*a, *b) && directWith(*b, *a); }));
    EXPECT_FALSE(a->passwordRejected());
    b->leave();

    // A wrong password: the server refuses; the joiner's states reach the creator directly
    // (a seed) and are refused there too, but the creator is never thrown out.
    auto c = online(room, "CHARLIE", rendezvous(), "guess", {serverText(a->localPort())});
    ASSERT_TRUE(step_.run({a.get(), c.get()}, [&] { return c->passwordRejected(); }));
    step_.run({a.get(), c.get()}, nullptr, 60);
    EXPECT_TRUE(c->passwordRejected());
    EXPECT_TRUE(c->status().passwordRejected);
    EXPECT_FALSE(a->passwordRejected());
    EXPECT_FALSE(hasStateOf(*a, c->uid()));
    EXPECT_FALSE(hasStateOf(*c, a->uid()));
    EXPECT_EQ(a->serverStatus(), 2);
}

TEST_F(WithServer, AMemberRefusalDoesNotCountWhileTheServerAccepts) {
    const std::string room = roomName("Vouch");
    auto a = online(room, "ALPHA", rendezvous());
    ASSERT_TRUE(step_.run({a.get()}, [&] { return a->serverStatus() == 2; }));
    Client x;
    x.send(loopback(a->localPort()), makeDatagram(MsgRejected, computeRoomId(room), 0x1234));
    step_.run({a.get()}, nullptr, 10);
    EXPECT_FALSE(a->passwordRejected());
}

namespace {

constexpr double kGuardStep = 0.05;
constexpr int kTwelveSeconds = 240;  // steps

}  // namespace

// Two real sessions of a server's room stream at the full rate within a second; a member the
// server lists under another's address is only probed; strangers' and stolen uids change
// nothing while the real player plays on.
TEST_F(WithServer, RealPlayersPlayAndStrangersGetNothing) {
    const std::string room = roomName("Guard");
    auto a = online(room, "ALPHA", rendezvous());
    auto b = online(room, "BRAVO", rendezvous());
    // b moves every step: every state a takes from b is a new one.
    auto run = [&](int steps) {
        for (int i = 0; i < steps; ++i) {
            ++b->localState.pos[0];
            ++a->localState.pos[0];
            step_.run({a.get(), b.get()}, nullptr, 1, kGuardStep);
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
    victim.send(loopback(port_), ztest::registration(room, 0x8001, "GHOST"));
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
        if (i % 60 == 0) victim.send(loopback(port_), ztest::registration(room, 0x8001, "GHOST"));
        // b falls silent for 4 s in the middle: long enough for a take-over of old.
        if (i >= 80 && i < 160) {
            ++a->localState.pos[0];
            step_.run({a.get()}, nullptr, 1, kGuardStep);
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
