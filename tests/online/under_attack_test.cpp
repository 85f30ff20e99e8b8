// The real server and real sessions in a network of the test's own, on 10.9.0.x (addresses
// the server treats as coming from outside), against what a stranger can do to players:
// datagrams forged with a player's address or endpoint (a raw socket forges the sources), a
// decoy at a player's address, members refreshed at one address, wrong passwords, and floods
// from new sources. Without the rights to make the network or the raw socket, the test skips.
#include <chrono>
#include <functional>
#include <thread>

#include "platform/net_address.h"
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

    // a and b online in one room.
    void join(const std::string& room, const std::string& password = "") {
        room_ = room;
        a_ = online(room_, "ALPHA", rendezvous(), password);
        b_ = online(room_, "BRAVO", rendezvous(), password);
    }
    // a and b online in one room (unless they are), each with the other's state and listed by
    // the server; `meanwhile` (when given) runs every step with the real seconds since the
    // start. Returns those seconds.
    double meet(const std::string& room, const std::string& password = "",
                const std::function<void(double)>& meanwhile = nullptr) {
        if (!a_) join(room, password);
        const auto listed = [](const NetSession& s, const NetSession& other) {
            return listedBy(s, other) && hasStateOf(s, other.uid());
        };
        const auto start = Clock::now();
        const auto elapsed = [&] { return std::chrono::duration<double>(Clock::now() - start).count(); };
        while (!(listed(*a_, *b_) && listed(*b_, *a_)) && elapsed() < 30.0) {
            if (meanwhile) meanwhile(elapsed());
            step_.run({a_.get(), b_.get()}, nullptr, 1);
        }
        const double took = elapsed();
        EXPECT_TRUE(listed(*a_, *b_) && listed(*b_, *a_)) << "not met in 30 s";
        // Listed at the address they speak from, which is not loopback.
        if (listed(*a_, *b_)) {
            EXPECT_EQ(b_->peers().at(a_->uid()).candidates.back(), sessionEndpoint(*a_));
        }
        return took;
    }
    // A listed peer is relayed to once it is older than 3 s.
    void untilRelayed() { step_.run({a_.get(), b_.get()}, nullptr, 70); }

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
    Stepper step_{true};  // at the pace of the real server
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
    ASSERT_LT(meet(roomName("Decoy")), 30.0);
    untilRelayed();
    Client attacker(PrivateNetwork::address(2)), decoy(Endpoint{kServerAddress.addr, 0});
    constexpr std::uint32_t kAttacker = 0xA1, kDecoy = 0xD1;
    const std::uint32_t trap = computeRoomId("trap");
    const Bytes relay = attacker.checked(server_ep_, makeRelayDatagram(trap, kAttacker, kDecoy, namedState("FLOOD")));
    std::vector<zt::OutDatagram> burst;
    std::size_t relayBytes = 0;
    double lastRegistration = -1.0, relayed = 0.0;
    int decoyGot = 0;
    const auto attack = [&](double elapsed) {
        if (elapsed - lastRegistration >= 1.0) {
            lastRegistration = elapsed;
            attacker.sendChecked(server_ep_, ztest::registration("trap", kAttacker, "A"));
            decoy.sendChecked(server_ep_, ztest::registration("trap", kDecoy, "D"));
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
            Client& member = *members[std::size_t(k)];
            const Bytes d = member.checked(server_ep_, ztest::registration("crowd", 0xF00 + std::uint32_t(k), "F"));
            member.send(server_ep_, d);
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
    ASSERT_LT(meet(roomName("Byes")), 30.0);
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
// names and room-list requests): none of them is checked, so the server opens no room and
// prints nothing for them, and answers a real player afterwards.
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
    // What still waits at the server is handled.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const std::string out = server_->out();
    const std::size_t grown = out.size() - before;
    std::printf("%u forged datagrams in %.1f s: the server's output grew by %zu bytes\n", n, flooded, grown);
    EXPECT_LE(grown, 200u * 1000u);
    EXPECT_EQ(out.find("flood"), std::string::npos) << "no forged room was opened";

    Client player(PrivateNetwork::address(4));
    player.sendChecked(server_ep_, ztest::registration("after", 7, "P"));
    const std::optional<Bytes> answer = player.receive(1000);
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ((*answer)[kOffKind], MsgPeerList);
}

namespace {

// Calls `send` with the number of every datagram due by `elapsed` seconds at `perSecond` a
// second that is not sent yet; `sent` counts them.
template <class Send>
void sendDue(double elapsed, double perSecond, int& sent, const Send& send) {
    for (; sent < int(elapsed * perSecond); ++sent) send(sent);
}

}  // namespace

// Goodbyes to the server forged from a's and b's own endpoints, ten a second each, while the
// two play through the server's relay: the server takes a goodbye only with the member's
// check value, so both stream on.
TEST_F(UnderAttack, GoodbyesForgedToTheServerLeaveTheRelayedPlayersStreaming) {
    testsupport::ForgedUdp forger;
    if (!forger.ready()) GTEST_SKIP() << forger.reason();
    setenv("ZT2_NODIRECT", "1", 1);
    ASSERT_LT(meet(roomName("ServerBye")), 30.0);
    untilRelayed();
    const Endpoint aEp = sessionEndpoint(*a_), bEp = sessionEndpoint(*b_);
    const std::uint32_t roomId = computeRoomId(room_);
    int forged = 0;
    const auto attack = [&](double elapsed) {
        sendDue(elapsed, 10.0, forged, [&](int n) {
            // Tag 0, and a guess of the value.
            const std::uint32_t tag = n % 2 ? 0 : zt::randomU32();
            ASSERT_TRUE(forger.send(aEp, server_ep_, ztest::withCheck(makeDatagram(MsgBye, roomId, a_->uid()), tag)));
            ASSERT_TRUE(forger.send(bEp, server_ep_, ztest::withCheck(makeDatagram(MsgBye, roomId, b_->uid()), tag)));
        });
    };
    const double seconds = 4.0;
    const auto [aRate, bRate] = statesTakenASecond(seconds, attack);
    std::printf("with %d goodbyes forged to the server from each player's endpoint in %.0f s: states taken a "
                "second through the relay: a %.1f, b %.1f\n",
                forged, seconds, aRate, bRate);
    EXPECT_GE(forged, 39);
    EXPECT_GE(aRate, 25.0);
    EXPECT_GE(bRate, 25.0);
    EXPECT_EQ(server_->out().find(" left room "), std::string::npos) << server_->out();
}

// In a locked room where a and b play through the relay, relays with wrong state tags forged
// from a's endpoint to b and from b's to a, 200 a second each way, of the length of this
// version and of the one before: without the sender's check value the server drops them before
// anything counts them, so every real relay passes.
TEST_F(UnderAttack, RelaysForgedFromThePlayersEndpointsTakeNothingFromTheirOwn) {
    testsupport::ForgedUdp forger;
    if (!forger.ready()) GTEST_SKIP() << forger.reason();
    setenv("ZT2_NODIRECT", "1", 1);
    ASSERT_LT(meet(roomName("FakeRelay"), "pw"), 30.0);
    untilRelayed();
    const Endpoint aEp = sessionEndpoint(*a_), bEp = sessionEndpoint(*b_);
    const std::uint32_t roomId = computeRoomId(room_);
    const auto forgedRelay = [&](std::uint32_t from, std::uint32_t to, int n) {
        Bytes d = makeRelayDatagram(roomId, from, to, namedState("FORGED", n), zt::randomU32());
        writeU32(d.data() + kOffTag, zt::randomU32());  // no game takes it
        if (n % 2) d.resize(kRelaySize - 4);
        return d;
    };
    int forged = 0;
    const auto attack = [&](double elapsed) {
        sendDue(elapsed, 200.0, forged, [&](int n) {
            ASSERT_TRUE(forger.send(aEp, server_ep_, forgedRelay(a_->uid(), b_->uid(), n)));
            ASSERT_TRUE(forger.send(bEp, server_ep_, forgedRelay(b_->uid(), a_->uid(), n)));
        });
    };
    const double seconds = 4.0;
    const auto [aRate, bRate] = statesTakenASecond(seconds, attack);
    std::printf("with %d relays forged each way in %.0f s: states taken a second through the relay: a %.1f, b %.1f\n",
                forged, seconds, aRate, bRate);
    EXPECT_GE(forged, int(seconds * 190));
    EXPECT_GE(aRate, 25.0);
    EXPECT_GE(bRate, 25.0);
}

// Sixteen members forged at the players' address (any ports), refreshed once a second from
// before the players come: nothing is kept for a sender that was not checked, so a and b join
// and play within a few seconds.
TEST_F(UnderAttack, SixteenMembersForgedAtThePlayersAddressLockNobodyOut) {
    testsupport::ForgedUdp forger;
    if (!forger.ready()) GTEST_SKIP() << forger.reason();
    int rounds = 0;
    const auto attack = [&](double elapsed) {
        sendDue(elapsed, 1.0, rounds, [&](int) {
            for (std::uint16_t k = 0; k < 16; ++k)
                ASSERT_TRUE(forger.send(PrivateNetwork::address(1, std::uint16_t(30000 + k)), server_ep_,
                                        ztest::registration(ztest::numbered("crowd", k), 0xF00u + k, "F")));
        });
    };
    attack(0.0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const double took = meet(roomName("Crowded"), "", [&](double elapsed) { attack(elapsed + 1.0); });
    std::printf("with 16 members forged at the players' address: met in %.1f s\n", took);
    EXPECT_LT(took, 5.0);
    EXPECT_EQ(server_->out().find("crowd"), std::string::npos) << server_->out();
}

// Registrations with wrong passwords for the players' locked room, forged from the players'
// address 1000 a second from before they come: unchecked, they use up no window of the
// address and make no room, so a and b join and play within a few seconds.
TEST_F(UnderAttack, WrongPasswordsForgedFromThePlayersAddressLockNobodyOut) {
    testsupport::ForgedUdp forger;
    if (!forger.ready()) GTEST_SKIP() << forger.reason();
    const std::string room = roomName("Guessed");
    int forged = 0;
    const auto attack = [&](double elapsed) {
        sendDue(elapsed, 1000.0, forged, [&](int n) {
            const Endpoint from = PrivateNetwork::address(1, std::uint16_t(20000 + n % 20000));
            ASSERT_TRUE(forger.send(from, server_ep_, ztest::registration(room, 0x6000u + std::uint32_t(n), "G",
                                                                          0x1001 + 2 * std::uint64_t(n))));
        });
    };
    for (double t = 0; t < 1.0; t += 0.01) {
        attack(t);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const double took = meet(room, "pw", [&](double elapsed) { attack(elapsed + 1.0); });
    std::printf("with %d wrong passwords forged from the players' address: met in %.1f s\n", forged, took);
    EXPECT_LT(took, 5.0);
    EXPECT_GE(forged, 1900);
}

// Room-list requests forged from a browser's address, 20 a second: the browser, which asks
// once a second, gets 8 or more of its 10 lists.
TEST_F(UnderAttack, RoomListRequestsForgedFromAnAddressLeaveItsListsComing) {
    testsupport::ForgedUdp forger;
    if (!forger.ready()) GTEST_SKIP() << forger.reason();
    Client browser(PrivateNetwork::address(5));
    const Bytes request = browser.checked(server_ep_, makePaddedDatagram(MsgRoomListRequest, 0xB0));
    int forged = 0, lists = 0;
    const auto start = Clock::now();
    for (int slice = 0; slice < 1000; ++slice) {  // 10 s in slices of 10 ms
        std::this_thread::sleep_until(start + std::chrono::milliseconds(10 * slice));
        sendDue(slice * 0.01, 20.0, forged, [&](int n) {
            const Endpoint from = PrivateNetwork::address(5, std::uint16_t(40000 + n));
            ASSERT_TRUE(forger.send(from, server_ep_, makePaddedDatagram(MsgRoomListRequest, 0xF0 + std::uint32_t(n))));
        });
        if (slice % 100 == 50) browser.send(server_ep_, request);
        for (const Bytes& d : browser.drain()) lists += d[kOffKind] == MsgRoomList;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    for (const Bytes& d : browser.drain()) lists += d[kOffKind] == MsgRoomList;
    std::printf("with %d room-list requests forged from its address: the browser got %d of 10 lists\n", forged, lists);
    EXPECT_GE(forged, 199);
    EXPECT_GE(lists, 8);
}

// A stranger at an address of its own tries a new wrong password for a's locked room every
// 0.5 s: its own address is slowed, and b, with the right password from another address, is
// answered within 2 s.
TEST_F(UnderAttack, AGuesserSlowsItsOwnAddressNotTheRoom) {
    const std::string room = roomName("Vault");
    a_ = online(room, "ALPHA", rendezvous(), "pw");
    ASSERT_TRUE(step_.run({a_.get()}, [&] { return a_->serverStatus() == 2; }, 200));
    Client stranger(PrivateNetwork::address(6));
    int guesses = 0, refusals = 0;
    const auto guess = [&](double elapsed) {
        sendDue(elapsed, 2.0, guesses, [&](int n) {
            stranger.sendChecked(server_ep_, ztest::registration(room, 0x7000, "S", 0x2001 + 2 * std::uint64_t(n)));
        });
        for (const Bytes& d : stranger.drain()) refusals += d[kOffKind] == MsgRejected;
    };
    const auto start = Clock::now();
    const auto elapsed = [&] { return std::chrono::duration<double>(Clock::now() - start).count(); };
    while (elapsed() < 6.0) {
        guess(elapsed());
        step_.run({a_.get()}, nullptr, 1);
    }
    b_ = online(room, "BRAVO", rendezvous(), "pw");
    const double joined = elapsed();
    while (b_->serverStatus() != 2 && elapsed() - joined < 10.0) {
        guess(elapsed());
        step_.run({a_.get(), b_.get()}, nullptr, 1);
    }
    const double took = elapsed() - joined;
    std::printf("after %d wrong passwords from a stranger's address (%d refused): the newcomer was answered in "
                "%.1f s\n",
                guesses, refusals, took);
    EXPECT_GE(guesses, 12);
    EXPECT_LE(refusals, guesses - 4) << "the stranger's address is slowed";
    EXPECT_LT(took, 2.0);
    EXPECT_FALSE(b_->passwordRejected());
}

// 20,000 datagrams a second from new addresses, half of them registrations over 5,000 room
// names: none is checked, so none makes a room, and a player opens one within 2 s.
TEST_F(UnderAttack, ARoomOpensWithinTwoSecondsDuringAFloodFromNewAddresses) {
    testsupport::ForgedUdp forger;
    if (!forger.ready()) GTEST_SKIP() << forger.reason();
    const Bytes request = makePaddedDatagram(MsgRoomListRequest, 0x5A5A);
    const Bytes relay = makeRelayDatagram(computeRoomId("flood1"), 1, 2, PlayerState{});
    int forged = 0;
    const auto flood = [&](double elapsed) {
        sendDue(elapsed, 20000.0, forged, [&](int i) {
            const std::uint32_t n = std::uint32_t(i);
            // 172.16.0.0/12, a new address and port each time.
            const Endpoint from = makeEndpoint(172, std::uint8_t(16 + (n >> 16) % 16), std::uint8_t(n >> 8),
                                               std::uint8_t(n), std::uint16_t(1024 + n % 60000));
            const Bytes d = n % 2 ? ztest::registration(ztest::numbered("flood", n % 5000), 1 + n, "F")
                                  : n % 4 ? request : relay;
            ASSERT_TRUE(forger.send(from, server_ep_, d));
        });
    };
    const auto start = Clock::now();
    const auto elapsed = [&] { return std::chrono::duration<double>(Clock::now() - start).count(); };
    while (elapsed() < 2.0) {
        flood(elapsed());
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    a_ = online(roomName("Opened"), "ALPHA", rendezvous());
    const double opened = elapsed();
    while (a_->serverStatus() != 2 && elapsed() - opened < 5.0) {
        flood(elapsed());
        step_.run({a_.get()}, nullptr, 1, 0.01);
    }
    const double took = elapsed() - opened;
    std::printf("%d datagrams forged from new addresses in %.1f s: a room opened in %.2f s\n", forged, elapsed(), took);
    EXPECT_GE(forged, int(elapsed() * 15000));
    EXPECT_LT(took, 2.0);
    EXPECT_EQ(server_->out().find("\"flood"), std::string::npos) << "no forged room was opened";
}

// Datagrams forged from the server's endpoint to a before it hears anything, and on while it
// joins: a MsgCheck with a wrong echo, a peer list and a refusal without its value. a takes
// none of them and joins b as ever.
TEST_F(UnderAttack, ForgedFirstAnswersFromTheServerDoNotStopAJoin) {
    testsupport::ForgedUdp forger;
    if (!forger.ready()) GTEST_SKIP() << forger.reason();
    const std::string room = roomName("FirstWord");
    const std::uint32_t roomId = computeRoomId(room);
    constexpr std::uint32_t kForgedValue = 0x0BADC0DE;
    PeerEntry fake;
    fake.uid = 0x7A7A;
    fake.name = makeNameField("FAKE");
    fake.publicEp = PrivateNetwork::address(7, 7777);
    int rounds = 0;
    const auto forge = [&](double) {
        const NetSession& s = *a_;
        const Endpoint to = sessionEndpoint(s);
        const Bytes check = makeCheckDatagram(roomId, s.uid(), 0x1234);
        ASSERT_TRUE(forger.send(server_ep_, to, ztest::withCheck(check, kForgedValue)));
        const Bytes list = makePeerListDatagram(roomId, &fake, 1);
        ASSERT_TRUE(forger.send(server_ep_, to, ztest::withCheck(list, kForgedValue)));
        ASSERT_TRUE(forger.send(server_ep_, to, ztest::withCheck(makeDatagram(MsgRejected, roomId, s.uid()), 0)));
        ++rounds;
    };
    // The forgeries wait at a's socket before its first update.
    join(room);
    forge(0.0);
    const double took = meet(room, "", forge);
    std::printf("with %d rounds of forged first answers: met in %.1f s\n", rounds, took);
    EXPECT_LT(took, 5.0);
    EXPECT_NE(a_->serverCheck(), 0u);
    EXPECT_NE(a_->serverCheck(), kForgedValue);
    EXPECT_EQ(a_->peers().count(fake.uid), 0u);
    EXPECT_FALSE(a_->passwordRejected());
}
