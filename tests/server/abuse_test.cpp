// Limits that strangers cannot reset or sidestep: the per-address table under a flood,
// wrong passwords per room and address, room-list requests, and bursts larger than one batch.
#include <cstdio>
#include <map>
#include <string>
#include <tuple>

#include "tests/server/server_test_util.h"

using namespace ztest;

namespace {

// Counts the server's answers per kind and destination, without a socket.
struct CountingTransport : ServerTransport {
    struct Tally {
        std::size_t datagrams = 0, bytes = 0;
    };
    std::map<std::tuple<std::uint32_t, std::uint16_t, std::uint8_t>, Tally> sent;  // (address, port, kind)
    void send(const Endpoint& to, const std::uint8_t* data, std::size_t size) override {
        Tally& t = sent[{to.addr, to.port, data[kOffKind]}];
        ++t.datagrams;
        t.bytes += size;
    }
    // To `to`'s address, any port.
    std::size_t count(const Endpoint& to, std::uint8_t kind) const { return at(to, kind, false).datagrams; }
    std::size_t bytes(const Endpoint& to, std::uint8_t kind) const { return at(to, kind, false).bytes; }
    // To `to` itself.
    std::size_t countTo(const Endpoint& to, std::uint8_t kind) const { return at(to, kind, true).datagrams; }

private:
    Tally at(const Endpoint& to, std::uint8_t kind, bool samePort) const {
        Tally sum;
        for (const auto& [key, t] : sent) {
            const auto& [addr, port, k] = key;
            if (addr != to.addr || k != kind || (samePort && port != to.port)) continue;
            sum.datagrams += t.datagrams;
            sum.bytes += t.bytes;
        }
        return sum;
    }
};

Endpoint fakeEndpoint(std::uint32_t n, std::uint16_t port = 5000) {
    return makeEndpoint(10, std::uint8_t(n >> 16), std::uint8_t(n >> 8), std::uint8_t(n), port);
}

// An odd verifier per guess, never the room's.
std::uint64_t guess(std::uint32_t n) { return (std::uint64_t(n + 7) << 8) | 1; }

// 60 wrong passwords from one address (each from a new port), 6 ms apart; with `flood`,
// registrations from 8,200 other addresses come between the 30th and the 31st.
std::size_t refusalsOfSixtyWrongPasswords(bool flood) {
    CountingTransport t;
    RendezvousServer core(t, ServerLog{nullptr, true});
    double now = 10;
    const Bytes owner = registration("vault", 1, "o", 0x99);
    handleChecked(core, owner, fakeEndpoint(1), now);
    const Endpoint attacker = fakeEndpoint(7, 1);
    for (std::uint32_t i = 0; i < 60; ++i) {
        if (flood && i == 30) {
            const Bytes other = registration("elsewhere", 5, "f");
            for (std::uint32_t k = 0; k < 8200; ++k)
                handleChecked(core, other, fakeEndpoint(100000 + k), now);
            EXPECT_LE(core.rateTableSize(), kMaxRateTable);
        }
        const Bytes wrong = registration("vault", 2 + i, "w", guess(i));
        handleChecked(core, wrong, makeEndpoint(10, 0, 0, 7, std::uint16_t(1000 + i)), now);
        now += 0.006;
    }
    return t.count(attacker, MsgRejected);
}

}  // namespace

TEST(ServerAbuse, AFloodOfAddressesResetsNoLimit) {
    const std::size_t quiet = refusalsOfSixtyWrongPasswords(false);
    const std::size_t flooded = refusalsOfSixtyWrongPasswords(true);
    EXPECT_GT(quiet, 0u);
    EXPECT_LE(quiet, kMaxRegistrationsPerWindow);
    EXPECT_EQ(flooded, quiet);
}

TEST(ServerAbuse, TablesDropExpiredThenLeastUsedEntries) {
    CountingTransport t;
    RendezvousServer core(t, ServerLog{nullptr, true});
    double now = 10;
    // An address that used up its registrations (all but the first from other ports, which
    // a live member ignores), then a table's worth of one-datagram senders.
    const Bytes reg = registration("busy", 1, "b");
    const Endpoint heavy = fakeEndpoint(3);
    handleChecked(core, reg, heavy, now);
    for (std::uint32_t i = 1; i < kMaxRegistrationsPerWindow + 5; ++i)
        handleChecked(core, reg, fakeEndpoint(3, std::uint16_t(6000 + i)), now);
    for (std::uint32_t i = 0; i < kMaxRateTable + 100; ++i) {
        const Bytes r = registration("other", 2, "x");
        handleChecked(core, r, fakeEndpoint(50000 + i), now + 0.5);
    }
    EXPECT_LE(core.rateTableSize(), kMaxRateTable);
    EXPECT_GT(core.rateTableSize(), kMaxRateTable / 2) << "the table was emptied";
    // The heavy address is still over its limit; once its window is over it starts afresh.
    const std::size_t answered = t.count(heavy, MsgPeerList);
    const Bytes another = registration("busy", 9, "c");
    handleChecked(core, another, heavy, now + 0.6);
    EXPECT_EQ(t.count(heavy, MsgPeerList), answered);
    handleChecked(core, another, heavy, now + 1.0);
    EXPECT_EQ(t.count(heavy, MsgPeerList), answered + 1);

    // The reject guard: expired endpoints go, live ones stay.
    const Bytes locked = registration("locked", 1, "o", 99);
    handleChecked(core, locked, fakeEndpoint(1), now);
    const Bytes wrong = registration("locked", 2, "w", 97);  // one wrong password, repeated
    for (std::uint32_t i = 0; i < kMaxRejectGuard + 10; ++i)
        handleChecked(core, wrong, fakeEndpoint(200000 + i / 20, std::uint16_t(100 + i % 20)), now + 2);
    EXPECT_LE(core.rejectGuardSize(), kMaxRejectGuard);
    EXPECT_GT(core.rejectGuardSize(), kMaxRejectGuard / 2) << "the guard was emptied";
}

// Wrong passwords slow the address that sends them, never the room: a newcomer from another
// address with the right password is answered at once.
TEST(ServerAbuse, AnAddressGuessingAPasswordIsSlowedAndOthersAreAnsweredAtOnce) {
    CountingTransport t;
    RendezvousServer core(t, ServerLog{nullptr, true});
    double now = 10;
    const std::uint64_t secret = 0x5151;
    const Endpoint owner = fakeEndpoint(1);
    const Bytes ownerReg = registration("vault", 1, "o", secret | 1);
    handleChecked(core, ownerReg, owner, now);

    // One address, a new guess from a new port every 5 ms: 10 s of guessing.
    const auto guesser = [](std::uint32_t i) { return makeEndpoint(10, 0, 0, 7, std::uint16_t(1000 + i)); };
    std::size_t verdicts = 0;
    std::size_t ownerAnswers = 0;
    std::uint32_t lastRefused = 0;
    for (std::uint32_t i = 0; i < 2000; ++i) {
        handleChecked(core, registration("vault", 100 + i, "g", guess(i)), guesser(i), now);
        if (t.countTo(guesser(i), MsgRejected) > 0) {
            ++verdicts;
            lastRefused = i;
        }
        // The member itself keeps registering through the back-off.
        if (i % 200 == 0) {
            handleChecked(core, ownerReg, owner, now);
            ownerAnswers = t.count(owner, MsgPeerList);
        }
        now += 0.005;
    }
    EXPECT_EQ(ownerAnswers, 10u);  // the first of the loop came with the creating one
    // 4 free guesses, then back-offs of 0.25, 0.5, 1, 2, 4 s ... within the 10 s.
    EXPECT_LE(verdicts, kFreeWrongPasswords + 7);
    EXPECT_GE(verdicts, kFreeWrongPasswords + 1);

    // During the back-off (in a new window of the address's registrations) even the right
    // password from the guessing address gets no verdict, while the same wrong password
    // repeated there is answered (it tells nothing new), and a newcomer from another address
    // gets in at once.
    now += 1.0;
    const Bytes right = registration("vault", 5000, "n", secret | 1);
    handleChecked(core, right, guesser(3000), now);
    EXPECT_EQ(t.countTo(guesser(3000), MsgPeerList), 0u);
    handleChecked(core, registration("vault", 5001, "r", guess(lastRefused)), guesser(3001), now);
    EXPECT_EQ(t.countTo(guesser(3001), MsgRejected), 1u);
    const Endpoint elsewhere = fakeEndpoint(90000);
    handleChecked(core, registration("vault", 5002, "e", secret | 1), elsewhere, now);
    EXPECT_EQ(t.countTo(elsewhere, MsgPeerList), 1u);
    // After a quiet spell the guessing address is answered at once again.
    now += kMaxBackOffSeconds + kWrongPasswordMemorySeconds;
    handleChecked(core, ownerReg, owner, now);
    handleChecked(core, right, guesser(3000), now);
    EXPECT_EQ(t.countTo(guesser(3000), MsgPeerList), 1u);
}

TEST(ServerAbuse, RoomListsAreLimitedPerAddressAndBuiltOncePerSecond) {
    CountingTransport t;
    RendezvousServer core(t, ServerLog{nullptr, true});
    double now = 10;
    const Bytes a = registration("first", 1, "a");
    handleChecked(core, a, fakeEndpoint(1), now);
    const Bytes req = makePaddedDatagram(MsgRoomListRequest, 1);
    const Endpoint browser = fakeEndpoint(2);
    for (std::uint32_t i = 0; i < kMaxRoomListsPerWindow + 4; ++i) handleChecked(core, req, browser, now);
    EXPECT_EQ(t.count(browser, MsgRoomList), kMaxRoomListsPerWindow);

    struct Capture : ServerTransport {
        Bytes last;
        void send(const Endpoint&, const std::uint8_t* data, std::size_t size) override { last.assign(data, data + size); }
    } capture;
    RendezvousServer viewer(capture, ServerLog{nullptr, true});
    const auto listed = [&](const Endpoint& from) {
        handleChecked(viewer, req, from, now);
        std::vector<RoomEntry> rooms;
        EXPECT_TRUE(parseRoomList(capture.last.data(), capture.last.size(), rooms));
        return rooms.size();
    };
    handleChecked(viewer, a, fakeEndpoint(1), now);
    EXPECT_EQ(listed(fakeEndpoint(3)), 1u);
    const Bytes b = registration("second", 2, "b");
    handleChecked(viewer, b, fakeEndpoint(4), now + 0.5);
    now += 0.5;
    EXPECT_EQ(listed(fakeEndpoint(5)), 1u) << "the list was built again within a second";
    now += 0.5;
    EXPECT_EQ(listed(fakeEndpoint(5)), 2u);
}

// A player in a full room, relayed to by the 15 others 30 times a second each, and 15 decoys
// registered under the player's address in a room of an attacker's, kept by forged refreshes
// and relayed to by the attacker four times a millisecond for 10 s. Relays are limited per
// sender and target, never by the address: the player gets every state and every peer list,
// each decoy what a game sends one player, and the address no more answers than 16 players
// there need.
TEST(ServerAbuse, RelaysToDecoysAtAPlayersAddressTakeNothingFromThePlayer) {
    CountingTransport t;
    RendezvousServer core(t, ServerLog{nullptr, true});
    const Endpoint player = makeEndpoint(10, 9, 9, 9, 7777), attacker = makeEndpoint(10, 1, 0, 1, 5000);
    const auto decoy = [](std::uint32_t k) { return makeEndpoint(10, 9, 9, 9, std::uint16_t(6000 + k)); };
    const auto peer = [](std::uint32_t i) { return makeEndpoint(10, 8, 0, std::uint8_t(1 + i), 7777); };
    const auto handle = [&](const Bytes& d, const Endpoint& from, double now) {
        handleChecked(core, d, from, now);
    };
    const PlayerState st;
    std::size_t statesToPlayer = 0, attempted = 0;
    for (int step = 0; step < 10000; ++step) {
        const double now = 10 + step * 0.001;
        if (step % 1000 == 0) {
            handle(registration("trap", 1, "a"), attacker, now);
            handle(registration("real", 1, "p"), player, now);
            for (std::uint32_t i = 0; i < 15; ++i) handle(registration("real", 2 + i, "q"), peer(i), now);
        }
        const std::uint32_t k = std::uint32_t(step) % 15;
        handle(registration("trap", 100 + k, "v"), decoy(k), now);
        for (std::uint32_t j = 0; j < 4; ++j) {
            const std::uint32_t target = 100 + (4 * std::uint32_t(step) + j) % 15;
            handle(makeRelayDatagram(computeRoomId("trap"), 1, target, st), attacker, now);
            ++attempted;
        }
        // Each peer's states 30 a second, the peers out of step with each other.
        for (std::uint32_t i = 0; i < 15; ++i) {
            const int s = step + int(i) * 2;
            if ((s * 3) / 100 == ((s - 1) * 3) / 100) continue;
            handle(makeRelayDatagram(computeRoomId("real"), 2 + i, 1, st), peer(i), now);
            ++statesToPlayer;
        }
    }
    EXPECT_GE(statesToPlayer, 15u * 299);
    EXPECT_EQ(t.countTo(player, MsgRelayed), statesToPlayer);
    EXPECT_EQ(t.countTo(player, MsgPeerList), 10u);
    EXPECT_EQ(t.count(attacker, MsgPeerList), 10u);

    const std::size_t toDecoys = t.count(player, MsgRelayed) - statesToPlayer;
    EXPECT_EQ(attempted, 40000u);
    EXPECT_LE(toDecoys, 15u * kMaxRelaysPerTarget * 11);
    EXPECT_GE(toDecoys, 15u * 30 * 10) << "what a game sends one player still goes";
    std::size_t decoyLists = 0;
    for (std::uint32_t k = 0; k < 15; ++k) decoyLists += t.countTo(decoy(k), MsgPeerList);
    EXPECT_LE(decoyLists, 15u * 11) << "a member's refreshes are answered once a second";
}

// A member's registrations are answered once a second: forged refreshes every 0.31 s get
// no more, while a game whose registrations a network delays by up to 0.05 s either way gets
// an answer to every one.
TEST(ServerAbuse, AMemberIsAnsweredOnceASecondWhateverItsRefreshes) {
    CountingTransport t;
    RendezvousServer core(t, ServerLog{nullptr, true});
    const auto forged = [](std::uint32_t k) { return makeEndpoint(10, 3, 3, 3, std::uint16_t(6000 + k)); };
    const Endpoint game = makeEndpoint(10, 4, 4, 4, 7777);
    const auto handle = [&](const Bytes& d, const Endpoint& from, double now) {
        handleChecked(core, d, from, now);
    };
    std::size_t registrations = 0;
    double nextGame = 10;
    for (int step = 0; step < 1000; ++step) {  // 10 s
        const double now = 10 + step * 0.01;
        if (step % 31 == 0)
            for (std::uint32_t k = 0; k < 16; ++k) handle(registration("crowd", 100 + k, "f"), forged(k), now);
        if (now >= nextGame) {
            handle(registration("game", 1, "g"), game, now);
            ++registrations;
            nextGame += 1.0 + (registrations % 2 ? 0.05 : -0.05);  // late, early, late, ...
        }
    }
    std::size_t lists = 0;
    for (std::uint32_t k = 0; k < 16; ++k) lists += t.countTo(forged(k), MsgPeerList);
    EXPECT_LE(lists, 16u * 11);
    EXPECT_GE(lists, 16u * 9);
    EXPECT_LE(t.bytes(forged(0), MsgPeerList), 10 * 9000u) << "9 KB a second to the address";
    EXPECT_EQ(t.countTo(game, MsgPeerList), registrations);
}

namespace {

std::size_t linesWith(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

}  // namespace

// 100 newcomers in 100 rooms within a second, and their time-outs: a few lines of each kind,
// and for the rest one summary line 10 s after the first one left out. Alone, a line is printed.
TEST(ServerAbuse, AFloodOfJoinsAndTimeOutsPrintsAFewLinesAndASummary) {
    std::FILE* log = std::tmpfile();
    ASSERT_NE(log, nullptr);
    CountingTransport t;
    RendezvousServer core(t, ServerLog{log, false});
    for (std::uint32_t i = 0; i < 100; ++i) {
        const Bytes d = registration(numbered("room", i), i + 1, "p");
        handleChecked(core, d, fakeEndpoint(i + 1), 10);
    }
    // Each phase: lines of two kinds left out from `from` on (the second starts with the sweep
    // that times every member out), then their summary 10 s later.
    const struct {
        double from;
        bool sweep;
        const char* first;
        const char* second;
        const char* summary;
    } phases[] = {
        {10.0, false, " opened\n", " joined room ",
         "[    20.0] ... 96 more rooms opened and 96 joins in the last 10 s\n"},
        {20.0, true, " timed out of room ", " closed\n",
         "[    30.0] ... 96 more time-outs and 96 rooms closed in the last 10 s\n"},
    };
    std::size_t summaries = 0;
    for (const auto& phase : phases) {
        if (phase.sweep) core.sweep(phase.from);
        core.summariseEvents(phase.from + 9.9);
        const std::string text = fileText(log);
        EXPECT_EQ(linesWith(text, phase.first), EventLines::kLinesPerSecond) << phase.first;
        EXPECT_EQ(linesWith(text, phase.second), EventLines::kLinesPerSecond) << phase.second;
        EXPECT_EQ(linesWith(text, "..."), summaries) << "no summary before its time";
        core.summariseEvents(phase.from + 10.0);
        EXPECT_NE(fileText(log).find(phase.summary), std::string::npos) << fileText(log);
        ++summaries;
    }

    // One more of each: printed, and nothing left to summarise.
    const Bytes d = registration("late", 500, "q");
    handleChecked(core, d, fakeEndpoint(500), 31);
    core.sweep(40);
    core.summariseEvents(60);
    const std::string text = fileText(log);
    EXPECT_NE(text.find("[    31.0] room \"late\" opened\n[    31.0] q joined room \"late\" from "), std::string::npos);
    EXPECT_NE(text.find("[    40.0] q timed out of room \"late\"\n[    40.0] room \"late\" closed\n"),
              std::string::npos);
    EXPECT_EQ(linesWith(text, "..."), 2u);
    EXPECT_LT(text.size(), 2000u);
    std::fclose(log);
}

// A room with a target and six relay senders, each on its own address, and 30 clients on
// 30 ports of one further address about to try a wrong password for a locked room.
struct BurstScene {
    // Each sender relays as many as one sender may relay to one target in a second.
    static constexpr std::uint32_t kSenders = 6, kEach = kMaxRelaysPerTarget;
    ServerHarness s;
    Client target{2}, owner{3};
    std::vector<std::unique_ptr<Client>> senders, guessers;
    const std::uint32_t roomId = computeRoomId("burst");

    void setUp() {
        s.deliver(target, registration("burst", 1, "t"));
        ASSERT_TRUE(target.receive());
        for (std::uint32_t i = 0; i < kSenders; ++i) {
            senders.push_back(std::make_unique<Client>(std::uint8_t(10 + i)));
            s.deliver(*senders.back(), registration("burst", 10 + i, "s"));
            ASSERT_TRUE(senders.back()->receive());
        }
        target.drain();
        s.deliver(owner, registration("locked", 2, "o", 77));
        ASSERT_TRUE(owner.receive());
        for (std::uint32_t k = 0; k < 30; ++k) guessers.push_back(std::make_unique<Client>(std::uint8_t(40)));
    }
    // Relay number k of sender i.
    Bytes relay(std::uint32_t i, std::uint32_t k) {
        PlayerState st;
        st.pos[0] = std::int32_t(k);
        return s.checked(*senders[i], makeRelayDatagram(roomId, 10 + i, 1, st));
    }
    void sendWrongPasswords() {
        for (std::uint32_t k = 0; k < 30; ++k)
            guessers[k]->send(s.endpoint(), s.checked(*guessers[k], registration("locked", 500 + k, "g", 75)));
    }
    // Every relay reached the target in its sender's order; 24 of the guessers were refused.
    void expectRelaysInOrderAndGuessesLimited() {
        std::map<std::uint32_t, std::vector<std::int32_t>> seen;
        for (;;) {
            const std::optional<Bytes> d = target.receive(200);
            if (!d) break;
            ASSERT_EQ((*d)[kOffKind], MsgRelayed);
            seen[readU32(d->data() + kOffUid)].push_back(parseStatePayload(d->data() + kHeaderSize).pos[0]);
        }
        ASSERT_EQ(seen.size(), kSenders);
        for (const auto& [uid, order] : seen) {
            ASSERT_EQ(order.size(), kEach) << "sender " << uid;
            for (std::uint32_t k = 0; k < kEach; ++k) EXPECT_EQ(order[k], std::int32_t(k)) << "sender " << uid;
        }
        std::size_t refused = 0;
        for (auto& g : guessers) refused += g->drain().size();
        EXPECT_EQ(refused, kMaxRegistrationsPerWindow);
    }
};

// A burst of relays from many senders, more than one batch: every relay arrives, in each
// sender's order; registrations in the same burst keep their per-address limit.
TEST(ServerAbuse, BurstLargerThanABatchKeepsOrderAndLimits) {
    BurstScene b;
    ASSERT_NO_FATAL_FAILURE(b.setUp());
    // Interleaved relays, then 30 wrong passwords from 30 ports of one further address, all
    // before the server reads any of them.
    for (std::uint32_t k = 0; k < BurstScene::kEach; ++k)
        for (std::uint32_t i = 0; i < BurstScene::kSenders; ++i) b.senders[i]->send(b.s.endpoint(), b.relay(i, k));
    b.sendWrongPasswords();
    b.s.pump();
    b.s.pump(20);
    b.expectRelaysInOrderAndGuessesLimited();
}

// The same burst from senders that hand each run to the system in one call: the server takes
// every run as one coalesced buffer and cuts it again, one buffer across the end of a wake
// (5 runs and part of a 6th fill it). Besides the limits above, a run of room-list requests
// from one address keeps its limit.
TEST(ServerAbuse, CoalescedBurstKeepsOrderAndLimits) {
    BurstScene b;
    ASSERT_NO_FATAL_FAILURE(b.setUp());
    Client lister(4);
    const auto sendRun = [&](Client& c, const std::vector<Bytes>& run) {
        const Endpoint& to = b.s.endpoint();
        std::vector<zt::OutDatagram> out;
        for (const Bytes& d : run) out.push_back(zt::OutDatagram{d.data(), d.size(), to.addr, to.port});
        EXPECT_EQ(c.socket().sendBatch(out.data(), out.size()), run.size());
    };
    for (std::uint32_t i = 0; i < BurstScene::kSenders; ++i) {
        std::vector<Bytes> run;
        for (std::uint32_t k = 0; k < BurstScene::kEach; ++k) run.push_back(b.relay(i, k));
        sendRun(*b.senders[i], run);
    }
    sendRun(lister, std::vector<Bytes>(20, b.s.checked(lister, makePaddedDatagram(MsgRoomListRequest, 9))));
    b.sendWrongPasswords();
    ASSERT_EQ(b.s.loop().runOnce([&] { return b.s.now; }, 200), kDatagramsPerWake);
    b.s.pump(0);
    b.s.pump(20);

    ASSERT_NO_FATAL_FAILURE(b.expectRelaysInOrderAndGuessesLimited());
    std::size_t lists = 0;
    for (const Bytes& d : lister.drain()) lists += d[kOffKind] == MsgRoomList;
    EXPECT_EQ(lists, kMaxRoomListsPerWindow);
}
