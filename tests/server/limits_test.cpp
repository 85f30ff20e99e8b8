// Every limit of the server at its boundary.
#include "tests/server/server_test_util.h"

using namespace ztest;

namespace {

// Counts the server's answers without a socket.
struct CountingTransport : ServerTransport {
    std::size_t sent = 0;
    std::uint8_t lastKind = 0;
    void send(const Endpoint&, const std::uint8_t* data, std::size_t) override {
        ++sent;
        lastKind = data[kOffKind];
    }
};

Endpoint fakeEndpoint(std::uint32_t n, std::uint16_t port = 5000) {
    return makeEndpoint(10, std::uint8_t(n >> 16), std::uint8_t(n >> 8), std::uint8_t(n), port);
}

}  // namespace

TEST(ServerLimits, SixteenMembersPerRoom) {
    ServerHarness s;
    std::vector<std::unique_ptr<Client>> clients;
    for (std::uint32_t i = 0; i < 17; ++i) clients.push_back(std::make_unique<Client>(std::uint8_t(30 + i)));
    for (std::uint32_t i = 0; i < 16; ++i) {
        s.deliver(*clients[i], registration("full", i + 1));
        const std::optional<Bytes> d = clients[i]->receive();
        ASSERT_TRUE(d);
        std::vector<PeerEntry> peers;
        ASSERT_TRUE(parsePeerList(d->data(), d->size(), peers));
        EXPECT_EQ(peers.size(), i) << "peer list of member " << i + 1;  // at most 15
    }
    s.deliver(*clients[16], registration("full", 17));
    s.expectNoAnswer(*clients[16], "17th member of a room");
    EXPECT_EQ(s.core().memberCount(), 16u);
}

TEST(ServerLimits, SixteenMembersPerAddressAndNoRoomForTheRefused) {
    ServerHarness s;
    Client same(5);
    for (std::uint32_t i = 0; i < 16; ++i) {
        s.deliver(same, registration(numbered("r", i), i + 1));
        ASSERT_TRUE(same.receive()) << i;
    }
    s.deliver(same, registration("r16", 17));
    s.expectNoAnswer(same, "17th member behind one address");
    // The refused registrant made no room.
    EXPECT_EQ(s.core().roomCount(), 16u);
    EXPECT_EQ(s.core().findRoom(0, computeRoomId("r16")), nullptr);
    // Nor can it join an existing room; another address can.
    s.deliver(same, registration("r0", 18));
    s.expectNoAnswer(same, "17th member into an existing room");
    Client other(6);
    s.deliver(other, registration("r16", 17));
    ASSERT_TRUE(other.receive());
    // A member that leaves frees its place.
    s.deliver(same, makeDatagram(MsgBye, computeRoomId("r0"), 1));
    s.now += 0.31;
    s.deliver(same, registration("r0", 18));
    ASSERT_TRUE(same.receive());
}

TEST(ServerLimits, TwentyFourRegistrationsPerAddressPerSecond) {
    ServerHarness s;
    Client a(7), otherPort(7);
    s.deliver(a, registration("rate", 1));  // #1 at t
    ASSERT_TRUE(a.receive());
    for (int i = 2; i <= 23; ++i) {  // #2..#23: counted, ignored as a take-over of a live member
        s.now += 0.001;
        otherPort.send(s.endpoint(), s.checked(otherPort, registration("rate", 1)));
    }
    s.pump();
    s.now = 100.31;
    s.deliver(a, registration("rate", 2));  // #24: accepted
    ASSERT_TRUE(a.receive());
    s.now = 100.62;
    s.deliver(a, registration("rate", 3));  // #25 within the second: ignored
    s.deliver(a, registration("new room", 4));  // #26: makes no room
    s.expectNoAnswer(a, "25th registration within a second");
    EXPECT_EQ(s.core().findRoom(0, computeRoomId("new room")), nullptr);
    EXPECT_EQ(s.core().roomCount(), 1u);
    EXPECT_EQ(s.core().memberCount(), 2u);
    // A member's refresh from its own endpoint is taken with the window used up.
    s.now = 101.0 - 1e-6;
    s.deliver(a, registration("rate", 1));
    ASSERT_TRUE(a.receive());
    s.now = 101.0;  // a new window
    s.deliver(a, registration("rate", 5));
    ASSERT_TRUE(a.receive());
    // Another address has its own count.
    Client b(8);
    s.now = 101.01;
    s.deliver(b, registration("rate", 3));
    ASSERT_TRUE(b.receive());
}

TEST(ServerLimits, TwoThousandRooms) {
    CountingTransport t;
    RendezvousServer core(t, ServerLog{nullptr, true});
    const double now = 10;
    for (std::uint32_t i = 0; i < 2000; ++i) {
        handleChecked(core, registration(numbered("room", i), i + 1), fakeEndpoint(i / 16 + 1), now);
    }
    EXPECT_EQ(core.roomCount(), 2000u);
    EXPECT_EQ(t.sent, 2000u);
    handleChecked(core, registration("one too many", 5000), fakeEndpoint(9000), now);
    EXPECT_EQ(core.roomCount(), 2000u);
    EXPECT_EQ(t.sent, 2000u);
    // Existing rooms still take members.
    handleChecked(core, registration("room0", 6000), fakeEndpoint(9001), now);
    EXPECT_EQ(t.sent, 2001u);
    EXPECT_EQ(t.lastKind, MsgPeerList);
    // The room list carries the first 24.
    const Bytes req = makePaddedDatagram(MsgRoomListRequest, 1);
    struct Capture : ServerTransport {
        Bytes last;
        void send(const Endpoint&, const std::uint8_t* d, std::size_t n) override { last.assign(d, d + n); }
    } capture;
    RendezvousServer viewer(capture, ServerLog{nullptr, true});
    for (std::uint32_t i = 0; i < 30; ++i)
        handleChecked(viewer, registration(numbered("v", i), i + 1), fakeEndpoint(i + 1), now);
    handleChecked(viewer, req, fakeEndpoint(99), now);
    EXPECT_EQ(capture.last.size(), 451u);
    EXPECT_EQ(capture.last[kOffListCount], 24);
}

TEST(ServerLimits, TablesStayWithinTheirSizesWithoutBeingEmptied) {
    CountingTransport t;
    RendezvousServer core(t, ServerLog{nullptr, true});
    double now = 10;
    // Wrong-password registrations from 4097 endpoints: above 4096 the guard drops its
    // oldest entries, never all of them.
    handleChecked(core, registration("locked", 1, "o", 99), fakeEndpoint(1), now);
    const Bytes wrong = registration("locked", 2, "w", 98);
    for (std::uint32_t i = 0; i < 4096; ++i) handleChecked(core, wrong, fakeEndpoint(100 + i, 1), now);
    EXPECT_EQ(core.rejectGuardSize(), 4096u);
    handleChecked(core, wrong, fakeEndpoint(100 + 4096, 1), now);
    EXPECT_LE(core.rejectGuardSize(), 4096u);
    EXPECT_GE(core.rejectGuardSize(), 4096u - 4096u / 8);

    // Registrations from 8193 addresses: above 8192 the rate table drops entries, never all.
    CountingTransport t2;
    RendezvousServer fresh(t2, ServerLog{nullptr, true});
    for (std::uint32_t i = 0; i < 8192; ++i) handleChecked(fresh, wrong, fakeEndpoint(20000 + i), now);
    EXPECT_EQ(fresh.rateTableSize(), 8192u);
    handleChecked(fresh, wrong, fakeEndpoint(20000 + 8192), now);
    EXPECT_LE(fresh.rateTableSize(), 8192u);
    EXPECT_GE(fresh.rateTableSize(), 8192u - 8192u / 8);

    // Wrong passwords for one room from 8193 addresses: above 8192 the table of guesses per
    // room and address drops entries, never all.
    CountingTransport t3;
    RendezvousServer vault(t3, ServerLog{nullptr, true});
    handleChecked(vault, registration("locked", 1, "o", 99), fakeEndpoint(1), now);
    for (std::uint32_t i = 0; i < kMaxGuessTable; ++i) handleChecked(vault, wrong, fakeEndpoint(40000 + i), now);
    EXPECT_EQ(vault.guessTableSize(), kMaxGuessTable);
    handleChecked(vault, wrong, fakeEndpoint(40000 + kMaxGuessTable), now);
    EXPECT_LE(vault.guessTableSize(), kMaxGuessTable);
    EXPECT_GE(vault.guessTableSize(), kMaxGuessTable - kMaxGuessTable / 8);
}
