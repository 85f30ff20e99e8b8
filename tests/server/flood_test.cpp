// Bounded floods on loopback: hostile and junk datagrams at a high rate while a
// well-behaved pair keeps its room and its relays; the server's tables stay bounded.
#include <chrono>
#include <random>
#include <thread>

#include "tests/server/server_test_util.h"
#include "tests/support/forged_udp.h"
#include "tests/support/server_process.h"

using namespace ztest;

TEST(ServerFlood, WellBehavedClientsSurviveHostileTraffic) {
    ServerHarness s;
    Client a(2), b(3);
    std::vector<std::unique_ptr<Client>> hostile;
    for (std::uint8_t i = 0; i < 8; ++i) hostile.push_back(std::make_unique<Client>(std::uint8_t(100 + i)));

    std::mt19937 rng(1234);
    const std::uint32_t roomId = computeRoomId("home");
    PlayerState st;
    st.name = makeNameField("alice");
    std::size_t relaysSeen = 0;
    std::uint32_t junkUid = 1000;

    // The pair is in its room before the flood starts.
    s.deliver(a, registration("home", 1, "alice"));
    s.deliver(b, registration("home", 2, "bob"));
    a.drain();
    b.drain();

    const int rounds = 40;
    for (int round = 0; round < rounds; ++round) {
        // Hostile traffic: registrations for ever new rooms and wrong passwords, relays and
        // goodbyes in the pair's names, random bytes, oversize datagrams; the datagrams of
        // the protocol half with the sender's check value, half without.
        for (auto& h : hostile) {
            for (int k = 0; k < 30; ++k) {
                Bytes d;
                const unsigned kind = rng() % 7;
                switch (kind) {
                    case 0: d = registration(numbered("flood", junkUid), junkUid); break;
                    case 1: d = registration("home", junkUid, "x", 42); break;
                    case 2: d = makeRelayDatagram(roomId, 1, 2, st); break;
                    case 3: d = makeDatagram(MsgBye, roomId, 2); break;
                    case 4: d = registration("home", 1, "thief"); break;
                    case 5: d = Bytes(3000, 'Z'); break;
                    default: {
                        d.resize(rng() % 120);
                        for (auto& byte : d) byte = std::uint8_t(rng());
                        if (d.size() >= 4 && (rng() & 1)) std::copy(kMagic, kMagic + 4, d.begin());
                    }
                }
                ++junkUid;
                if (kind < 5 && (rng() & 1)) d = s.checked(*h, d);
                h->send(s.endpoint(), d);
            }
        }
        // The pair: a registration every 1 s of virtual time (a relay otherwise).
        if (round % 4 == 0) {
            a.send(s.endpoint(), s.checked(a, registration("home", 1, "alice")));
            b.send(s.endpoint(), s.checked(b, registration("home", 2, "bob")));
        }
        a.send(s.endpoint(), s.checked(a, makeRelayDatagram(roomId, 1, 2, st)));
        s.pump();
        s.now += 0.25;
        for (const Bytes& d : b.drain())
            if (d[kOffKind] == MsgRelayed) ++relaysSeen;
        a.drain();
        for (auto& h : hostile) h->drain();
    }

    // Anything the system still held back.
    for (int i = 0; i < 3; ++i) {
        s.pump(20);
        for (const Bytes& d : b.drain())
            if (d[kOffKind] == MsgRelayed) ++relaysSeen;
    }
    // Every relay of the pair arrived.
    EXPECT_EQ(relaysSeen, std::size_t(rounds));
    const RendezvousServer::Room* home = s.core().findRoom(0, roomId);
    ASSERT_NE(home, nullptr);
    ASSERT_EQ(home->members.size(), 2u);
    EXPECT_EQ(home->members.at(1).publicEp, a.endpoint());
    EXPECT_EQ(home->members.at(2).publicEp, b.endpoint());
    EXPECT_EQ(home->verifier, 0u);

    // Bounded: each hostile address holds at most 16 members, and rooms beyond that live at
    // most until the next sweep; the tables stay within their limits.
    EXPECT_LE(s.core().memberCount(), 2u + 16u * hostile.size());
    EXPECT_LE(s.core().roomCount(), 1u + 16u * hostile.size());
    EXPECT_LE(s.core().rateTableSize(), kMaxRateTable);
    EXPECT_LE(s.core().rejectGuardSize(), kMaxRejectGuard);
    EXPECT_GT(s.loop().oversizeDiscarded(), 0u);
}

// 1000 registrations a second under a player's address for 12 s, longer than a silent member
// lasts: from other ports of that address (take-overs of the player's uid with those ports'
// own check values, the rest unchecked), and from the player's very endpoint where a raw socket
// is allowed; take-overs from other addresses beside them. The real server program keeps the
// player, which refreshes about once a second as the game does, in its room.
TEST(ServerFlood, ForgedRegistrationsUnderAPlayersAddressLeaveItInItsRoom) {
    using namespace std::chrono;
    const std::uint16_t port = testsupport::freePort();
    testsupport::ServerProcess p({std::to_string(port), "--no-announce"});
    ASSERT_TRUE(p.waitForOutput("lists it).\n")) << p.out() << p.err();
    const Endpoint server = makeEndpoint(127, 0, 0, 1, port);
    Client alice(61), bob(62);
    std::vector<std::unique_ptr<Client>> otherPorts, elsewhere;
    for (int i = 0; i < 8; ++i) otherPorts.push_back(std::make_unique<Client>(61));
    for (std::uint8_t i = 0; i < 4; ++i) elsewhere.push_back(std::make_unique<Client>(std::uint8_t(63 + i)));
    testsupport::ForgedUdp raw;

    // Uid 1 in a peer list: 0 absent, 1 alice at her own endpoint under her own name, 2 other.
    const auto uidOne = [&](const Bytes& d) {
        std::vector<PeerEntry> peers;
        if (!parsePeerList(d.data(), d.size(), peers)) return 2;
        for (const PeerEntry& e : peers)
            if (e.uid == 1) return e.publicEp == alice.endpoint() && nameText(e.name) == "alice" ? 1 : 2;
        return 0;
    };
    const auto listsAlice = [&](const Bytes& d) { return uidOne(d) == 1; };
    // Each player refreshes a second after the answer to its last refresh, or three seconds
    // after sending it when none came: however late a loaded machine delivers, no refresh
    // reaches the server before its answer is due.
    struct Player {
        Client& client;
        std::uint32_t uid;
        const char* name;
        steady_clock::time_point next;
        bool waiting = false;
        std::size_t refreshes = 0, lists = 0;
        void answered() {
            ++lists;
            if (waiting) next = steady_clock::now() + seconds(1);
            waiting = false;
        }
    };
    const auto start = steady_clock::now();
    Player a{alice, 1, "alice", start}, b{bob, 2, "bob", start};
    std::size_t bobSawAlice = 0;
    const auto take = [&] {
        // Alice's own answers leave her out (those to registrations forged at her endpoint name her).
        for (const Bytes& d : alice.drain())
            if (d[kOffKind] == MsgPeerList && uidOne(d) == 0) a.answered();
        for (const Bytes& d : bob.drain()) {
            if (d[kOffKind] != MsgPeerList) continue;
            b.answered();
            bobSawAlice += listsAlice(d);
        }
        for (auto& c : otherPorts) c->drain();
        for (auto& c : elsewhere) c->drain();
    };

    std::uint32_t n = 0;
    while (steady_clock::now() - start < seconds(12)) {
        for (Player* player : {&a, &b}) {
            if (steady_clock::now() < player->next) continue;
            player->client.sendChecked(server, registration("home", player->uid, player->name));
            ++player->refreshes;
            player->waiting = true;
            player->next = steady_clock::now() + seconds(3);
        }
        // Ten under alice's address (a thousand a second), two from other addresses.
        for (int k = 0; k < 10; ++k, ++n) {
            Client& forger = *otherPorts[n % otherPorts.size()];
            switch (n % 4) {
                case 0: forger.sendChecked(server, registration("home", 1, "thief")); break;
                case 1: forger.send(server, registration("home", 1000 + n, "ghost")); break;
                case 2: forger.send(server, registration(numbered("junk", n), 1000 + n)); break;
                default:
                    if (!raw.send(alice.endpoint(), server, registration("home", 1000 + n, "ghost")))
                        forger.send(server, registration("home", 1, "alice", 0x77));
            }
        }
        for (int k = 0; k < 2; ++k)
            elsewhere[(n + k) % elsewhere.size()]->sendChecked(server, registration("home", 1, "thief"));
        std::this_thread::sleep_for(milliseconds(10));
        take();
    }
    // The answers to the last refreshes.
    for (int i = 0; i < 1000 && (a.waiting || b.waiting); ++i) {
        std::this_thread::sleep_for(milliseconds(10));
        take();
    }

    // Every refresh was answered and every list bob got showed alice as she is.
    EXPECT_GE(a.lists + 1, a.refreshes);
    EXPECT_GE(b.lists + 1, b.refreshes);
    EXPECT_EQ(bobSawAlice, b.lists);
    const std::string out = p.out();
    EXPECT_EQ(out.find("alice timed out"), std::string::npos);
    EXPECT_EQ(out.find("alice left"), std::string::npos);
    p.interrupt();
    EXPECT_EQ(p.waitExit(), 0);
    if (!raw.ready()) GTEST_SKIP() << "forgeries from the player's own endpoint left out (" << raw.reason() << ")";
}
