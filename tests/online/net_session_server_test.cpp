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
