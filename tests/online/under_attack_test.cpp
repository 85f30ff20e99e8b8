// The real server and real sessions in a network of the test's own, on 10.9.0.x (addresses
// the server treats as coming from outside), against what a stranger can do to players: a
// decoy at a player's address, forged refreshes of members at one address, forged goodbyes
// and a flood from new sources (a raw socket forges the sources of the last two). Without the
// rights to make the network or the raw socket, the test skips.
#include <chrono>
#include <functional>
#include <thread>

#include "tests/online/online_test_util.h"
#include "tests/support/forged_udp.h"
#include "tests/support/private_network.h"
#include "tests/support/server_process.h"

using namespace onlinetest;
using testsupport::PrivateNetwork;

namespace {

using Clock = std::chrono::steady_clock;

// 10.9.0.1 is the server's address, and so the address every session speaks from.
const Endpoint kServerAddress = PrivateNetwork::address(1);

class UnderAttack : public ::testing::Test {
protected:
    void SetUp() override {
        if (!net_.ready()) GTEST_SKIP() << net_.reason();
        quietEnvironment();
        port_ = testsupport::freePort();
        server_ = std::make_unique<testsupport::ServerProcess>(
            std::vector<std::string>{std::to_string(port_), "--no-announce"});
        ASSERT_TRUE(server_->waitForOutput("lists it).\n")) << server_->out() << server_->err();
        server_ep_ = PrivateNetwork::address(1, port_);
    }
    void TearDown() override { unsetenv("ZT2_NODIRECT"); }

    std::string rendezvous() const { return formatEndpoint(server_ep_); }
    Endpoint sessionEndpoint(const NetSession& s) const { return PrivateNetwork::address(1, s.localPort()); }

    // a and b online in one room, each with the other's state and listed by the server.
    void meet(const char* prefix) {
        room_ = roomName(prefix);
        a_ = online(room_, "ALPHA", rendezvous());
        b_ = online(room_, "BRAVO", rendezvous());
        const auto listed = [](const NetSession& s, const NetSession& other) {
            return listedBy(s, other) && hasStateOf(s, other.uid());
        };
        for (int i = 0; i < 1000 && !(listed(*a_, *b_) && listed(*b_, *a_)); ++i) {
            step_.run({a_.get(), b_.get()}, nullptr, 1);
            std::this_thread::sleep_for(std::chrono::milliseconds(16));
        }
        ASSERT_TRUE(listed(*a_, *b_) && listed(*b_, *a_));
        // Listed at the address they speak from, which is not loopback.
        ASSERT_EQ(b_->peers().at(a_->uid()).candidates.back(), sessionEndpoint(*a_));
        step_.run({a_.get(), b_.get()}, nullptr, 70);  // a listed peer is relayed to after 3 s
    }

    // Both sessions at the frame rate for `seconds` of real time: the states each took of the
    // other a second, after the first second.
    std::pair<double, double> statesTakenASecond(double seconds, const std::function<void(double)>& meanwhile) {
        const StatesTaken taken = streamAtFrameRate(*a_, *b_, step_.t + 1.0, seconds, meanwhile);
        step_.t += 1.0 + seconds;
        return {taken.a / (seconds - 1.0), taken.b / (seconds - 1.0)};
    }

    PrivateNetwork net_;
    std::uint16_t port_ = 0;
    Endpoint server_ep_;
    std::unique_ptr<testsupport::ServerProcess> server_;
    Stepper step_;
    std::string room_;
    std::unique_ptr<NetSession> a_, b_;
};

}  // namespace

// a and b reach each other only through the relay. An attacker's room holds the attacker and a
// decoy registered under a's address (a socket there stands in for the forged source), and
// the attacker relays 600 KB a second to the decoy: a and b stream on at the full rate, and
// the decoy gets what one game sends another.
TEST_F(UnderAttack, RelaysToADecoyAtAPlayersAddressLeaveThePlayersStreaming) {
    setenv("ZT2_NODIRECT", "1", 1);
    ASSERT_NO_FATAL_FAILURE(meet("Decoy"));
    Client attacker(PrivateNetwork::address(2)), decoy(Endpoint{kServerAddress.addr, 0});
    constexpr std::uint32_t kAttacker = 0xA1, kDecoy = 0xD1;
    const std::uint32_t trap = computeRoomId("trap");
    const Bytes relay = makeRelayDatagram(trap, kAttacker, kDecoy, namedState("FLOOD"));
    std::vector<zt::OutDatagram> burst;
    std::size_t relayBytes = 0;
    double lastRegistration = -1.0, relayed = 0.0;
    int decoyGot = 0;
    const auto attack = [&](double elapsed) {
        if (elapsed - lastRegistration >= 1.0) {
            lastRegistration = elapsed;
            attacker.send(server_ep_, ztest::registration("trap", kAttacker, "A"));
            decoy.send(server_ep_, ztest::registration("trap", kDecoy, "D"));
        }
        // 6,250 relays a second: 600 KB of MsgRelayed.
        const double due = elapsed * 6250.0;
        const zt::OutDatagram one{relay.data(), relay.size(), server_ep_.addr, server_ep_.port};
        burst.assign(std::size_t(due - relayed), one);
        relayed += double(burst.size());
        relayBytes += attacker.socket().sendBatch(burst.data(), burst.size()) * kRelayedSize;
        attacker.drain();
        for (const Bytes& d : decoy.drain()) decoyGot += d[kOffKind] == MsgRelayed;
    };
    // The attacker's room is there before the measure starts.
    attack(0.0);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    lastRegistration = -1.0;
    relayed = relayBytes = decoyGot = 0;

    const double seconds = 4.0;
    const auto [aRate, bRate] = statesTakenASecond(seconds, attack);
    std::printf("with %.0f KB/s relayed to a decoy at a's address: states taken a second: a %.1f, b %.1f; "
                "the decoy got %.1f relays a second\n",
                relayBytes / seconds / 1000.0, aRate, bRate, decoyGot / seconds);
    EXPECT_GE(relayBytes, std::size_t(seconds * 550000));
    EXPECT_GE(aRate, 25.0);
    EXPECT_GE(bRate, 25.0);
    EXPECT_FALSE(a_->peers().at(b_->uid()).chosen.valid()) << "relayed";
    EXPECT_LE(decoyGot, int(seconds + 1) * int(kMaxRelaysPerTarget));
    EXPECT_GT(decoyGot, 0);
}

// Sixteen members at one address (sockets there stand in for the forged sources), each
// refreshed every 0.31 s for 10 s: the server answers each once a second, 9 KB a second to the
// address at most, though each refresh is taken.
TEST_F(UnderAttack, ForgedRefreshesOfSixteenMembersGetTheirAddressNineKilobytesASecond) {
    std::vector<std::unique_ptr<Client>> members;
    for (int k = 0; k < 16; ++k) members.push_back(std::make_unique<Client>(PrivateNetwork::address(3)));
    std::size_t sent = 0, received = 0, lists = 0;
    const auto take = [&] {
        for (auto& m : members)
            for (const Bytes& d : m->drain()) {
                received += d.size();
                lists += d[kOffKind] == MsgPeerList;
            }
    };
    const auto start = Clock::now();
    for (int round = 0;; ++round) {
        std::this_thread::sleep_until(start + std::chrono::milliseconds(310 * round));
        if (Clock::now() - start >= std::chrono::seconds(10)) break;
        for (int k = 0; k < 16; ++k) {
            const Bytes d = ztest::registration("crowd", 0xF00 + std::uint32_t(k), "F");
            members[std::size_t(k)]->send(server_ep_, d);
            sent += d.size();
        }
        take();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    take();
    std::printf("16 members refreshed every 0.31 s for 10 s: %zu B/s in, %zu B/s of %zu answers out\n", sent / 10,
                received / 10, lists);
    EXPECT_LE(received, 10u * 9000u);
    EXPECT_GE(lists, 16u * 9) << "every member still answered once a second";
}

// a and b stream directly; goodbyes forged from b's endpoint to a and from a's to b, ten a
// second each way, change nothing while the states keep coming. A real goodbye, followed by
// silence, still removes the player within a second.
TEST_F(UnderAttack, ForgedGoodbyesEachWayLeaveTheStatesComing) {
    testsupport::ForgedUdp forger;
    if (!forger.ready()) GTEST_SKIP() << forger.reason();
    ASSERT_NO_FATAL_FAILURE(meet("Byes"));
    const Endpoint aEp = sessionEndpoint(*a_), bEp = sessionEndpoint(*b_);
    for (int i = 0; i < 40 && !(a_->peers().at(b_->uid()).chosen == bEp && b_->peers().at(a_->uid()).chosen == aEp);
         ++i)
        step_.run({a_.get(), b_.get()}, nullptr, 1);
    ASSERT_EQ(a_->peers().at(b_->uid()).chosen, bEp);
    ASSERT_EQ(b_->peers().at(a_->uid()).chosen, aEp);

    const std::uint32_t roomId = computeRoomId(room_);
    const Bytes byeOfB = makeDatagram(MsgBye, roomId, b_->uid()), byeOfA = makeDatagram(MsgBye, roomId, a_->uid());
    int forged = 0;
    const auto attack = [&](double elapsed) {
        if (elapsed * 10.0 < forged) return;
        ++forged;
        ASSERT_TRUE(forger.send(bEp, aEp, byeOfB));
        ASSERT_TRUE(forger.send(aEp, bEp, byeOfA));
    };
    const double seconds = 4.0;
    const auto [aRate, bRate] = statesTakenASecond(seconds, attack);
    std::printf("with %d goodbyes forged each way in %.0f s: states taken a second: a %.1f, b %.1f\n", forged,
                seconds, aRate, bRate);
    EXPECT_GE(forged, 39);
    EXPECT_GE(aRate, 25.0);
    EXPECT_GE(bRate, 25.0);

    // b leaves: a forgets it within a second of real time.
    b_->leave();
    const auto left = Clock::now();
    while (a_->peers().count(b_->uid()) && Clock::now() - left < std::chrono::seconds(2)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
        step_.t += std::chrono::duration<double>(std::chrono::milliseconds(16)).count();
        a_->update(step_.t);
    }
    const double took = std::chrono::duration<double>(Clock::now() - left).count();
    EXPECT_FALSE(a_->peers().count(b_->uid()));
    EXPECT_LT(took, 1.0);
}

// 20,000 datagrams a second for 10 s, each from a new source (registrations over 5,000 room
// names and room-list requests): the server writes a few lines a second and summaries, no more
// than 200 KB in all with the time-outs that follow, and answers a real player afterwards.
TEST_F(UnderAttack, AFloodFromNewSourcesGrowsTheServerOutputALittle) {
    testsupport::ForgedUdp forger;
    if (!forger.ready()) GTEST_SKIP() << forger.reason();
    const std::size_t before = server_->out().size();
    const Bytes request = makePaddedDatagram(MsgRoomListRequest, 0x5A5A);
    std::uint32_t n = 0;
    const auto start = Clock::now();
    for (int slice = 0; slice < 1000; ++slice) {  // 10 ms each
        std::this_thread::sleep_until(start + std::chrono::milliseconds(10 * slice));
        for (int k = 0; k < 200; ++k, ++n) {
            // 172.16.0.0/12, a new address and port each time.
            const Endpoint from = makeEndpoint(172, std::uint8_t(16 + (n >> 16) % 16), std::uint8_t(n >> 8),
                                               std::uint8_t(n), std::uint16_t(1024 + n % 60000));
            const Bytes d = n % 4 == 3 ? request : ztest::registration(ztest::numbered("flood", n % 5000), 1 + n, "F");
            ASSERT_TRUE(forger.send(from, server_ep_, d));
        }
    }
    const double flooded = std::chrono::duration<double>(Clock::now() - start).count();
    // The flood's members time out 6 s after it.
    std::this_thread::sleep_for(std::chrono::seconds(8));
    const std::string out = server_->out();
    const std::size_t grown = out.size() - before;
    std::printf("%u forged datagrams in %.1f s: the server's output grew by %zu bytes\n", n, flooded, grown);
    EXPECT_LE(grown, 200u * 1000u);
    EXPECT_NE(out.find(" more "), std::string::npos) << "what was left out is summarised";
    EXPECT_NE(out.find(" timed out of room \"flood"), std::string::npos);

    Client player(PrivateNetwork::address(4));
    player.send(server_ep_, ztest::registration("after", 7, "P"));
    const std::optional<Bytes> answer = player.receive(1000);
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ((*answer)[kOffKind], MsgPeerList);
}
