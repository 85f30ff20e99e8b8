// Sessions against the real rendezvous server on a free loopback port.
#include "tests/online/online_test_util.h"
#include "tests/support/forged_udp.h"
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
    Stepper step_{true};  // at the pace of the real server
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
    for (int i = 0; i < 1000 && !(listedBy(*a, *b) && listedBy(*b, *a)); ++i) {
        run(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
    ASSERT_TRUE(listedBy(*a, *b) && listedBy(*b, *a));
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
    victim.sendChecked(loopback(port_), ztest::registration(room, 0x8001, "GHOST"));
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
        if (i % 60 == 0) victim.sendChecked(loopback(port_), ztest::registration(room, 0x8001, "GHOST"));
        // b falls silent for 4 s in the middle: long enough for a take-over of old.
        if (i >= 80 && i < 160) {
            ++a->localState.pos[0];
            step_.run({a.get()}, nullptr, 1, kGuardStep);
        } else {
            run(1);
        }
        takeFrom(victim, a->localPort(), fromA);
        takeFrom(victim, b->localPort(), fromB);
        // The server takes a re-registration 0.3 s after the last one on its own clock: 20
        // steps (a stepped second, one registration) take at least that long.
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

namespace {

// What a client received from one session: straight from the session's port, and the
// server's forwardings of the session's relays.
struct FromSession {
    int direct = 0;
    int relayed = 0;
    std::size_t bytes = 0;
    int total() const { return direct + relayed; }
};

// Takes what waits at `c`, counting in t[i] what came from sessions[i].
void takeFromSessions(Client& c, const std::vector<const NetSession*>& sessions, std::uint16_t serverPort,
                      const std::vector<FromSession*>& t) {
    std::uint8_t buf[kReceiveBufferSize];
    for (;;) {
        const zt::RecvResult r = c.socket().receive(buf, sizeof buf);
        if (r.status != zt::RecvStatus::Datagram) break;
        const std::uint16_t port = endpointPortHost(Endpoint{r.addr, r.port});
        const bool relayed = port == serverPort && r.size == kRelayedSize && buf[kOffKind] == MsgRelayed;
        for (std::size_t i = 0; i < sessions.size(); ++i) {
            if (port == sessions[i]->localPort()) {
                ++t[i]->direct;
            } else if (relayed && readU32(buf + kOffUid) == sessions[i]->uid()) {
                ++t[i]->relayed;
            } else {
                continue;
            }
            t[i]->bytes += r.size;
        }
    }
}

}  // namespace

// Two sessions that stream to each other directly, and what they do to others meanwhile.
class TwoPlayers : public WithServer {
protected:
    void start(const char* prefix) {
        room_ = roomName(prefix);
        a_ = online(room_, "ALPHA", rendezvous());
        b_ = online(room_, "BRAVO", rendezvous());
        for (int i = 0; i < 1000 && !(listedBy(*a_, *b_) && listedBy(*b_, *a_)); ++i) {
            play();
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
        }
        ASSERT_TRUE(listedBy(*a_, *b_) && listedBy(*b_, *a_));
        for (int i = 0; i < 40 && !(directWith(*a_, *b_) && directWith(*b_, *a_)); ++i) play();
        ASSERT_TRUE(directWith(*a_, *b_) && directWith(*b_, *a_));
    }
    // One step of both, each moving; counts the steps in which a took a new state of b.
    void play() {
        ++a_->localState.pos[0];
        ++b_->localState.pos[0];
        const std::int32_t before = bAtA();
        step_.run({a_.get(), b_.get()}, nullptr, 1, kGuardStep);
        moves_ += bAtA() != before;
    }
    std::int32_t bAtA() const {
        auto it = a_->peers().find(b_->uid());
        return it == a_->peers().end() ? 0 : it->second.state.pos[0];
    }
    // a still has b as its only player, named and reached as before.
    void expectBAtAUnchanged(int step) {
        ASSERT_EQ(a_->peers().size(), 1u) << "step " << step;
        const Peer& p = a_->peers().at(b_->uid());
        ASSERT_EQ(nameText(p.state.name), "BRAVO") << "step " << step;
        ASSERT_EQ(p.chosen, loopback(b_->localPort())) << "step " << step;
    }

    std::string room_;
    std::unique_ptr<NetSession> a_, b_;
    int moves_ = 0;
};

// A member registered under a third address (the victim's own socket stands in for the forged
// source), in a room where a third player reaches a only through the server's relay: whatever
// the path, the victim gets at most one datagram a second from each session, while the
// relayed player gets a's states back at about the rate it sends its own.
TEST_F(TwoPlayers, ASilentMemberGetsOneProbeASecondByAnyPath) {
    ASSERT_NO_FATAL_FAILURE(start("Silent"));
    const std::uint32_t roomId = computeRoomId(room_);
    const Endpoint server = loopback(port_);
    constexpr std::uint32_t kGhost = 0x8001, kRelayed = 0xC001;
    Client victim(3), relayed(4);
    PlayerState relayedState = namedState("CHARLIE");
    const auto relayToA = [&] {
        ++relayedState.pos[0];
        relayed.sendChecked(server, makeRelayDatagram(roomId, kRelayed, a_->uid(), relayedState));
    };
    victim.sendChecked(server, ztest::registration(room_, kGhost, "GHOST"));
    relayed.sendChecked(server, ztest::registration(room_, kRelayed, "CHARLIE"));
    for (int i = 0; i < 1000 && !(a_->peers().count(kGhost) && b_->peers().count(kGhost) && hasStateOf(*a_, kRelayed));
         ++i) {
        if (i % 20 == 0) relayed.sendChecked(server, ztest::registration(room_, kRelayed, "CHARLIE"));
        relayToA();
        play();
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
    ASSERT_TRUE(a_->peers().count(kGhost) && b_->peers().count(kGhost)) << "listed by the server";
    ASSERT_TRUE(hasStateOf(*a_, kRelayed)) << "relayed";

    FromSession victimFromA, victimFromB, relayedFromA;
    const auto take = [&] {
        takeFromSessions(victim, {a_.get(), b_.get()}, port_, {&victimFromA, &victimFromB});
        takeFromSessions(relayed, {a_.get()}, port_, {&relayedFromA});
    };
    take();
    victimFromA = victimFromB = relayedFromA = FromSession{};
    int relays = 0;
    moves_ = 0;
    for (int i = 0; i < kTwelveSeconds; ++i) {
        if (i % 20 == 0) relayed.sendChecked(server, ztest::registration(room_, kRelayed, "CHARLIE"));
        if (i % 60 == 0) victim.sendChecked(server, ztest::registration(room_, kGhost, "GHOST"));
        relayToA();
        ++relays;
        play();
        take();
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
        ASSERT_TRUE(directWith(*a_, *b_)) << "step " << i;
    }
    std::printf("to the silent member in 12 s: from a %d direct + %d relayed, from b %d + %d; "
                "the relayed player sent %d relays (%zu bytes reach a) and got %d + %d (%zu bytes) from a; "
                "a took %d of %d rounds of b\n",
                victimFromA.direct, victimFromA.relayed, victimFromB.direct, victimFromB.relayed, relays,
                relays * kRelayedSize, relayedFromA.direct, relayedFromA.relayed, relayedFromA.bytes, moves_,
                kTwelveSeconds);
    EXPECT_LE(victimFromA.total(), 13) << "one probe a second by any path";
    EXPECT_LE(victimFromB.total(), 13) << "one probe a second by any path";
    EXPECT_GE(victimFromA.total(), 5) << "probed";
    EXPECT_LE(relayedFromA.bytes, 3 * relays * kRelayedSize);
    EXPECT_GE(relayedFromA.relayed, kTwelveSeconds * 8 / 10) << "the relayed player plays on";
    EXPECT_GE(moves_, kTwelveSeconds * 9 / 10);
}

// Datagrams with the server's own source address (a raw socket forges it) for a player that
// streams directly: a relayed state under its uid, its goodbye, and peer lists without the
// player's check value naming it and fourteen others elsewhere. Nothing changes; a forged
// relay for a player that has no stream of its own still counts, as the server's relays must.
TEST_F(TwoPlayers, ForgedServerDatagramsChangeNothingWhileThePlayersStream) {
    testsupport::ForgedUdp forger;
    if (!forger.ready()) GTEST_SKIP() << forger.reason();
    ASSERT_NO_FATAL_FAILURE(start("Forged"));
    const std::uint32_t roomId = computeRoomId(room_);
    const Endpoint server = loopback(port_);
    const Endpoint toA = loopback(a_->localPort());
    Client victim(3);

    Bytes hijack = stateFrom(room_, "", b_->uid(), namedState("HIJACKED", 31337));
    hijack[kOffKind] = MsgRelayed;
    const Bytes bye = makeDatagram(MsgBye, roomId, b_->uid());
    std::vector<PeerEntry> entries(kMaxPeerEntries);
    for (std::size_t k = 0; k < entries.size(); ++k) {
        entries[k].uid = k == 0 ? b_->uid() : std::uint32_t(0x7100 + k);
        entries[k].name = makeNameField("FAKE");
        entries[k].publicEp = makeEndpoint(127, 0, 0, 3, std::uint16_t(endpointPortHost(victim.endpoint()) + k));
    }
    const Bytes list = makePeerListDatagram(roomId, entries.data(), entries.size());
    int lists = 0;
    moves_ = 0;
    for (int i = 0; i < 60; ++i) {  // 3 s
        ASSERT_TRUE(forger.send(server, toA, hijack));
        ASSERT_TRUE(forger.send(server, toA, bye));
        ASSERT_TRUE(forger.send(server, toA, list));
        ++lists;
        play();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the server answers every registration
        ASSERT_NO_FATAL_FAILURE(expectBAtAUnchanged(i));
        ASSERT_NE(bAtA(), 31337) << "step " << i;
    }
    Tally toVictim;
    takeFrom(victim, a_->localPort(), toVictim);
    std::printf("forged: 60 relayed states, 60 goodbyes, %d peer lists; a took %d of 60 rounds of b; "
                "the listed addresses got %d datagrams\n",
                lists, moves_, toVictim.datagrams);
    EXPECT_EQ(lists, 60);
    EXPECT_GE(moves_, 54);
    EXPECT_EQ(toVictim.datagrams, 0);

    // The forgery reaches a as the server's word: a relay for a uid without a stream counts.
    Bytes other = stateFrom(room_, "", 0x7777, namedState("OTHER"));
    other[kOffKind] = MsgRelayed;
    ASSERT_TRUE(forger.send(server, toA, other));
    ASSERT_TRUE(step_.run({a_.get(), b_.get()}, [&] { return hasStateOf(*a_, 0x7777); }, 20));
}

// Without direct paths, both sides stream through the server's relay at about the full rate:
// four seconds of real time at the NTSC frame rate.
TEST_F(WithServer, ThroughTheRelayBothSidesStreamAboutThirtyStatesASecond) {
    setenv("ZT2_NODIRECT", "1", 1);
    const std::string room = roomName("Stream");
    auto a = online(room, "ALPHA", rendezvous());
    auto b = online(room, "BRAVO", rendezvous());
    ASSERT_TRUE(step_.run({a.get(), b.get()}, [&] { return hasStateOf(*a, b->uid()) && hasStateOf(*b, a->uid()); }));
    // Both listed by the server for more than 3 s (a listed peer is relayed to from then on);
    // the server answers a member once a second on its own clock.
    for (int i = 0; i < 1000 && !(listedBy(*a, *b) && listedBy(*b, *a)); ++i) {
        step_.run({a.get(), b.get()}, nullptr, 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
    ASSERT_TRUE(listedBy(*a, *b) && listedBy(*b, *a));
    step_.run({a.get(), b.get()}, nullptr, 70);
    const StatesTaken taken = streamAtFrameRate(*a, *b, step_.t + 1.0, 4.0);
    const int aTook = taken.a, bTook = taken.b;
    std::printf("through the relay, states taken a second: a %.1f, b %.1f\n", aTook / 3.0, bTook / 3.0);
    EXPECT_FALSE(a->peers().at(b->uid()).chosen.valid());
    EXPECT_GE(aTook, 75);
    EXPECT_GE(bTook, 75);
}

// The server restarts while a and b play through its relay: with its new secret it answers
// their next registrations with new check values, which they take at once, and within 3 s
// both are back in the room and streaming.
TEST_F(WithServer, AfterTheServersRestartThePlayersStreamAgainWithinThreeSeconds) {
    setenv("ZT2_NODIRECT", "1", 1);
    const std::string room = roomName("Restart");
    auto a = online(room, "ALPHA", rendezvous());
    auto b = online(room, "BRAVO", rendezvous());
    ASSERT_TRUE(step_.run({a.get(), b.get()}, [&] {
        return listedBy(*a, *b) && listedBy(*b, *a) && hasStateOf(*a, b->uid()) && hasStateOf(*b, a->uid());
    }));
    const std::uint32_t aValue = a->serverCheck(), bValue = b->serverCheck();

    server_.reset();
    server_ = std::make_unique<ServerProcess>(std::vector<std::string>{std::to_string(port_), "--no-announce"});
    ASSERT_TRUE(server_->waitForOutput("lists it).\n")) << server_->out() << server_->err();
    const auto restarted = std::chrono::steady_clock::now();
    const auto since = [&] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - restarted).count();
    };
    // Streaming again: both hold a value of the new server and took a state of the other
    // through it in each of five frames in a row.
    int inARow = 0;
    std::int32_t atA = 0, atB = 0;
    while (inARow < 5 && since() < 10.0) {
        ++a->localState.pos[0];
        ++b->localState.pos[0];
        step_.run({a.get(), b.get()}, nullptr, 1, 1.0 / 15);
        const std::int32_t nowAtA = a->peers().count(b->uid()) ? a->peers().at(b->uid()).state.pos[0] : 0;
        const std::int32_t nowAtB = b->peers().count(a->uid()) ? b->peers().at(a->uid()).state.pos[0] : 0;
        const bool renewed = a->serverCheck() != aValue && b->serverCheck() != bValue;
        inARow = renewed && nowAtA != atA && nowAtB != atB ? inARow + 1 : 0;
        atA = nowAtA;
        atB = nowAtB;
    }
    const double took = since();
    std::printf("after the server's restart both stream again in %.2f s\n", took);
    EXPECT_LT(took, 3.0);
    EXPECT_EQ(a->serverStatus(), 2);
    EXPECT_EQ(b->serverStatus(), 2);
    EXPECT_NE(server_->out().find("ALPHA joined room"), std::string::npos);
    EXPECT_NE(server_->out().find("BRAVO joined room"), std::string::npos);
}

// The server's core in this process on the sessions' own clock, so that its secret is renewed
// twice in four minutes of play through its relay: b takes every state a sends, a's peer lists
// keep coming, and a ends with the value of the current secret.
TEST(ServerOnOurClock, TheSecretsRenewalsCostNoState) {
    quietEnvironment();
    setenv("ZT2_NODIRECT", "1", 1);
    ServerOptions options = ztest::ServerHarness::quietLess();
    options.quiet = true;
    ztest::ServerHarness server(options);
    const std::string room = roomName("Renewed");
    auto a = online(room, "ALPHA", formatEndpoint(server.endpoint()));
    auto b = online(room, "BRAVO", formatEndpoint(server.endpoint()));
    unsetenv("ZT2_NODIRECT");
    double t = 1000.0;
    const double dt = 1.0 / 60;
    const auto step = [&] {
        t += dt;
        server.now += dt;
        ++a->localState.pos[0];
        a->update(t);
        b->update(t);
        server.pump(0);
    };
    for (int i = 0; i < 600 && !(hasStateOf(*b, a->uid()) && listedBy(*a, *b) && a->serverStatus() == 2); ++i) step();
    ASSERT_TRUE(hasStateOf(*b, a->uid()));
    for (int i = 0; i < 300; ++i) step();  // relayed from now on
    const std::uint32_t first = a->serverCheck();

    int fewest = 1000, worst = -1, lostAnswers = 0;
    for (int second = 0; second < 250; ++second) {
        int taken = 0;
        for (int i = 0; i < 60; ++i) {
            const std::int32_t before = b->peers().at(a->uid()).state.pos[0];
            step();
            taken += b->peers().at(a->uid()).state.pos[0] != before;
            lostAnswers += a->serverStatus() != 2;
        }
        if (taken < fewest) {
            fewest = taken;
            worst = second;
        }
    }
    std::printf("through two renewals of the server's secret: at least %d states a second (second %d)\n", fewest,
                worst);
    EXPECT_GE(fewest, 29);
    EXPECT_EQ(lostAnswers, 0);
    EXPECT_NE(a->serverCheck(), first);
    EXPECT_EQ(a->serverCheck(), server.core().checkValue(loopback(a->localPort()), a->uid()));
}
