// A bounded flood on loopback: hostile and junk datagrams at a high rate while a
// well-behaved pair keeps its room and its relays; the server's tables stay bounded.
#include <random>

#include "tests/server/server_test_util.h"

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
        // goodbyes in the pair's names, random bytes, oversize datagrams.
        for (auto& h : hostile) {
            for (int k = 0; k < 30; ++k) {
                Bytes d;
                switch (rng() % 7) {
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
                h->send(s.endpoint(), d);
            }
        }
        // The pair: a registration every 1 s of virtual time (a relay otherwise).
        if (round % 4 == 0) {
            a.send(s.endpoint(), registration("home", 1, "alice"));
            b.send(s.endpoint(), registration("home", 2, "bob"));
        }
        a.send(s.endpoint(), makeRelayDatagram(roomId, 1, 2, st));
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
