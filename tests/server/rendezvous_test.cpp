// The server over real UDP on 127.0.0.1: registration, peer lists, passwords, spoofed
// senders, relay, room lists, timeouts and the sweep, on virtual time.
#include <cstring>

#include "tests/server/server_test_util.h"

using namespace ztest;

namespace {

std::vector<PeerEntry> peersOf(const Bytes& d) {
    std::vector<PeerEntry> peers;
    EXPECT_EQ(d[kOffKind], MsgPeerList);
    EXPECT_TRUE(parsePeerList(d.data(), d.size(), peers));
    return peers;
}

// Registers and returns the peer list the server answered with.
std::vector<PeerEntry> join(ServerHarness& s, Client& c, std::string_view room, std::uint32_t uid,
                            std::string_view nick = "player", std::uint64_t verifier = 0) {
    s.deliver(c, registration(room, uid, nick, verifier));
    const std::optional<Bytes> d = c.receive();
    EXPECT_TRUE(d.has_value()) << "no peer list for uid " << uid;
    return d ? peersOf(*d) : std::vector<PeerEntry>{};
}

}  // namespace

TEST(Server, RegistrationAnswersWithThePeerList) {
    ServerHarness s;
    Client a, b;
    const Endpoint lanA = makeEndpoint(192, 168, 1, 20, 7778);
    s.deliver(a, registration("Lobby One", 100, "alice", 0, lanA, 1));
    const std::optional<Bytes> first = a.receive();
    ASSERT_TRUE(first);
    // Header of the answer: MsgPeerList, the requester's region, the room id, the server's uid,
    // the requester's check value as the tag.
    EXPECT_EQ((*first)[kOffRegion], 1);
    EXPECT_EQ(readU32(first->data() + kOffRoomId), computeRoomId("Lobby One"));
    EXPECT_EQ(readU32(first->data() + kOffUid), kServerUid);
    EXPECT_EQ(readU32(first->data() + kOffTag), s.core().checkValue(a.endpoint(), 100));
    EXPECT_TRUE(peersOf(*first).empty());

    s.now += 0.1;
    s.deliver(b, registration("LOBBYONE", 200, "bob", 0, {}, 1));  // same room id
    const std::optional<Bytes> second = b.receive();
    ASSERT_TRUE(second);
    const std::vector<PeerEntry> peers = peersOf(*second);
    ASSERT_EQ(peers.size(), 1u);
    EXPECT_EQ(peers[0].uid, 100u);
    EXPECT_EQ(nameText(peers[0].name), "alice");
    EXPECT_EQ(peers[0].publicEp, a.endpoint());
    EXPECT_EQ(peers[0].lanEp, lanA);

    s.now += 0.3;
    const std::vector<PeerEntry> again = join(s, a, "Lobby One", 100, "alice2");
    // Region 0 this time: that is another room, so alice is alone there.
    EXPECT_TRUE(again.empty());
    // A member is answered once a second.
    s.now += 0.6;
    s.deliver(a, registration("Lobby One", 100, "alice2", 0, lanA, 1));
    const std::optional<Bytes> third = a.receive();
    ASSERT_TRUE(third);
    ASSERT_EQ(peersOf(*third).size(), 1u);
    EXPECT_EQ(peersOf(*third)[0].uid, 200u);

    EXPECT_EQ(s.core().roomCount(), 2u);
    EXPECT_EQ(s.core().registrations(), 4u);
    const std::string log = s.log();
    EXPECT_NE(log.find("[   100.0] room \"Lobby One\" opened\n"), std::string::npos) << log;
    EXPECT_NE(log.find("[   100.0] alice joined room \"Lobby One\" from " + formatEndpoint(a.endpoint()) + "\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("] bob joined room \"Lobby One\" from "), std::string::npos) << log;
}

TEST(Server, LanEndpointOnlyWhenPrivate) {
    struct Case {
        Endpoint lan;
        bool kept;
    } cases[] = {
        {makeEndpoint(10, 1, 2, 3, 7777), true},      {makeEndpoint(127, 0, 0, 1, 7777), true},
        {makeEndpoint(172, 16, 0, 1, 7777), true},    {makeEndpoint(172, 31, 9, 9, 7777), true},
        {makeEndpoint(172, 15, 0, 1, 7777), false},   {makeEndpoint(172, 32, 0, 1, 7777), false},
        {makeEndpoint(192, 168, 0, 1, 7777), true},   {makeEndpoint(192, 169, 0, 1, 7777), false},
        {makeEndpoint(169, 254, 3, 4, 7777), true},   {makeEndpoint(8, 8, 8, 8, 7777), false},
        {makeEndpoint(10, 1, 2, 3, 0), false},
    };
    ServerHarness s;
    Client observer;
    std::uint32_t uid = 1;
    for (const Case& c : cases) {
        Client member;
        s.deliver(member, registration("lan", uid, "m", 0, c.lan));
        ASSERT_TRUE(member.receive());
        s.now += 0.01;
        const std::vector<PeerEntry> peers = join(s, observer, "lan", 999);
        s.now += 1.0;  // the observer's next registration is answered
        const PeerEntry* found = nullptr;
        for (const PeerEntry& p : peers)
            if (p.uid == uid) found = &p;
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->lanEp, c.kept ? c.lan : Endpoint{}) << formatEndpoint(c.lan);
        ++uid;
    }
}

TEST(Server, RoomIdMustMatchTheNameAndRegionsAreApart) {
    ServerHarness s;
    Client a;
    Bytes wrong = registration("Alpha", 1);
    writeU32(wrong.data() + kOffRoomId, computeRoomId("Beta"));
    s.deliver(a, wrong);
    s.expectNoAnswer(a, "mismatched room id");
    EXPECT_EQ(s.core().roomCount(), 0u);

    // A name with bytes outside 32..126 is hashed after sanitising.
    Bytes odd = makeRegisterDatagram(computeRoomId("a?b"), 2, "a\x01" "b", "n", {}, 0);
    s.deliver(a, odd);
    ASSERT_TRUE(a.receive());
    EXPECT_NE(s.core().findRoom(0, computeRoomId("a?b")), nullptr);

    join(s, a, "Alpha", 3);
    s.deliver(a, registration("Alpha", 4, "pal", 0, {}, 1));
    ASSERT_TRUE(a.receive());
    EXPECT_NE(s.core().findRoom(0, computeRoomId("Alpha")), nullptr);
    EXPECT_NE(s.core().findRoom(1, computeRoomId("Alpha")), nullptr);
    EXPECT_EQ(s.core().roomCount(), 3u);

    // Wrong sizes are ignored.
    Bytes longer = registration("Gamma", 5);
    longer.push_back(0);
    s.deliver(a, longer);
    Bytes shorter = registration("Gamma", 5);
    shorter.pop_back();
    s.deliver(a, shorter);
    s.expectNoAnswer(a, "register of 63/65 bytes");
    EXPECT_EQ(s.core().findRoom(0, computeRoomId("Gamma")), nullptr);
}

TEST(Server, PasswordMatrix) {
    const std::uint64_t v1 = 0x1111111111111111ull | 1, v2 = 0x2222222222222223ull;
    struct Case {
        std::uint64_t roomVerifier;
        std::uint64_t joinerVerifier;
        bool accepted;
    } cases[] = {
        {0, 0, true}, {0, v1, false}, {v1, v1, true}, {v1, v2, false}, {v1, 0, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        ServerHarness s;
        Client creator, joiner;
        const std::string room = numbered("room", n++);
        join(s, creator, room, 1, "owner", c.roomVerifier);
        s.deliver(joiner, registration(room, 2, "guest", c.joinerVerifier));
        const std::optional<Bytes> answer = joiner.receive();
        ASSERT_TRUE(answer);
        if (c.accepted) {
            EXPECT_EQ((*answer)[kOffKind], MsgPeerList) << room;
            continue;
        }
        // MsgRejected: header only, with the registration's room id and uid.
        ASSERT_EQ(answer->size(), kHeaderSize);
        EXPECT_EQ((*answer)[kOffKind], MsgRejected);
        EXPECT_EQ(readU32(answer->data() + kOffRoomId), computeRoomId(room));
        EXPECT_EQ(readU32(answer->data() + kOffUid), 2u);

        // One reject per endpoint per 0.5 s; another endpoint gets its own.
        s.now += 0.49;
        s.deliver(joiner, registration(room, 2, "guest", c.joinerVerifier));
        s.expectNoAnswer(joiner, "second reject within 0.5 s");
        s.now += 0.01;
        s.deliver(joiner, registration(room, 2, "guest", c.joinerVerifier));
        ASSERT_TRUE(joiner.receive());
        Client other;
        s.deliver(other, registration(room, 3, "guest", c.joinerVerifier));
        const std::optional<Bytes> otherAnswer = other.receive();
        ASSERT_TRUE(otherAnswer);
        EXPECT_EQ((*otherAnswer)[kOffKind], MsgRejected);

        // The refused are never listed.
        s.now += 0.5;
        EXPECT_TRUE(join(s, creator, room, 1, "owner", c.roomVerifier).empty());
    }
}

TEST(Server, LockedRoomIsMarkedInLogAndList) {
    ServerHarness s;
    Client a;
    join(s, a, "secret", 1, "x", 77);
    EXPECT_NE(s.log().find("room \"secret\" opened (password)\n"), std::string::npos);
    s.deliver(a, makePaddedDatagram(MsgRoomListRequest, 9));
    const std::optional<Bytes> d = a.receive();
    ASSERT_TRUE(d);
    std::vector<RoomEntry> rooms;
    ASSERT_TRUE(parseRoomList(d->data(), d->size(), rooms));
    ASSERT_EQ(rooms.size(), 1u);
    EXPECT_EQ(rooms[0].locked, 1);
}

TEST(Server, SpoofedSendersAreIgnored) {
    ServerHarness s;
    Client a, b, thief;
    join(s, a, "room", 1, "alice");
    join(s, b, "room", 2, "bob");

    // The same uid from another endpoint while alice is live: ignored.
    s.now += 1;
    s.deliver(thief, registration("room", 1, "mallory"));
    s.expectNoAnswer(thief, "take-over of a live member");

    // Relay and goodbye in alice's name from the thief: ignored, and alice is not refreshed.
    PlayerState st;
    s.deliver(thief, makeRelayDatagram(computeRoomId("room"), 1, 2, st));
    s.deliver(thief, makeDatagram(MsgBye, computeRoomId("room"), 1));
    s.expectNoAnswer(b, "relay from a non-member endpoint");
    EXPECT_EQ(s.core().findRoom(0, computeRoomId("room"))->members.count(1), 1u);
    EXPECT_EQ(s.core().relayed(), 0u);

    // A relay from a real member that names a non-member target: ignored, no refresh.
    s.deliver(a, makeRelayDatagram(computeRoomId("room"), 1, 555, st));
    s.expectNoAnswer(a);

    // Once alice has been silent for more than 6 s, the new address may take the uid.
    s.now += 5.0;  // 6.0 s after alice's registration: still live
    s.deliver(thief, registration("room", 1, "mallory"));
    s.expectNoAnswer(thief, "6.0 s silent is still live");
    join(s, b, "room", 2, "bob");  // keeps bob live
    s.now += 0.01;
    const std::vector<PeerEntry> taken = join(s, thief, "room", 1, "mallory");
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].uid, 2u);
    s.now += 1.0;
    const std::vector<PeerEntry> seenByBob = join(s, b, "room", 2, "bob");
    ASSERT_EQ(seenByBob.size(), 1u);
    EXPECT_EQ(seenByBob[0].publicEp, thief.endpoint());
    EXPECT_EQ(nameText(seenByBob[0].name), "mallory");
}

// Within 0.3 s a re-registration is ignored; after that it is taken (the member is heard)
// and answered once an answer is due: a second after the last one was due, and at least 0.9 s
// after the last answer, so one registration that came late lets the next come a little early.
TEST(Server, ReRegistrationWithinPointThreeSecondsIsIgnoredAndAnswersComeOnceASecond) {
    ServerHarness s;
    Client a;
    join(s, a, "r", 1);  // at 100.0
    const struct {
        double at;
        bool answered;
    } steps[] = {{100.29, false}, {100.31, false}, {100.85, false}, {101.2, true},
                 {102.09, false}, {102.4, true},  {103.31, true},  {104.25, false}};
    for (const auto& step : steps) {
        s.now = step.at;
        if (step.answered) {
            join(s, a, "r", 1);
        } else {
            s.deliver(a, registration("r", 1));
            s.expectNoAnswer(a, "an early registration");
        }
    }
    EXPECT_EQ(s.core().registrations(), 8u);  // all but the one within 0.3 s
}

TEST(Server, RelayContent) {
    ServerHarness s;
    Client a, b;
    join(s, a, "relay", 1, "alice");
    join(s, b, "relay", 2, "bob");
    b.drain();

    PlayerState st;
    st.slot = 9;
    st.level = 4;
    st.name = makeNameField("al\x7f" "ce\x01");
    st.pos[0] = -5;
    st.animGroup = 0xCAFEBABE;
    st.finished = 1;
    st.runCounter = 3;
    Bytes relay = withRegion(makeRelayDatagram(computeRoomId("relay"), 1, 2, st), 1);
    // This room is region 0; a region-1 relay belongs to no room.
    s.deliver(a, relay);
    s.expectNoAnswer(b, "relay of another region");

    relay[kOffRegion] = 0;
    writeU32(relay.data() + kOffTag, 0xA1B2C3D4);
    relay[kOffRelayPayload + 75] = 5;     // finished as any non-zero byte
    relay[kOffRelayPayload + 77] = 0xEE;  // the always-0 byte
    s.now += 0.5;
    s.deliver(a, relay);
    const std::optional<Bytes> got = b.receive();
    ASSERT_TRUE(got);
    ASSERT_EQ(got->size(), kRelayedSize);
    // Header: MsgRelayed, the relay's region, room id and sender uid, the relay's tag.
    Bytes expected = makeDatagram(MsgRelayed, computeRoomId("relay"), 1);
    writeU32(expected.data() + kOffTag, 0xA1B2C3D4);
    // Payload: the relay's bytes with the name sanitised, finished 1, last byte 0.
    expected.insert(expected.end(), relay.begin() + kOffRelayPayload, relay.begin() + kOffRelayCheck);
    expected[kHeaderSize + 2 + 2] = '?';
    expected[kHeaderSize + 2 + 5] = '?';
    expected[kHeaderSize + 75] = 1;
    expected[kHeaderSize + 77] = 0;
    EXPECT_EQ(*got, expected);
    EXPECT_EQ(s.core().relayed(), 1u);

    // A relay refreshes the sender: alice stays while she only relays.
    s.now += 6.0;
    join(s, b, "relay", 2, "bob");
    s.deliver(a, relay);
    ASSERT_TRUE(b.receive());
    s.now += 6.0;
    s.pump(0);
    EXPECT_EQ(s.core().findRoom(0, computeRoomId("relay"))->members.count(1), 1u);
}

TEST(Server, RoomListContentsAndOrder) {
    ServerHarness s;
    std::vector<std::unique_ptr<Client>> clients;
    // Rooms with 1, 3 and 2 members in region 0, one room in region 1.
    const struct {
        const char* room;
        int members;
        std::uint8_t region;
    } rooms[] = {{"one", 1, 0}, {"three", 3, 0}, {"two", 2, 0}, {"pal room", 4, 1}};
    std::uint32_t uid = 1;
    for (const auto& r : rooms) {
        for (int i = 0; i < r.members; ++i) {
            clients.push_back(std::make_unique<Client>(std::uint8_t(10 + uid)));
            s.deliver(*clients.back(), registration(r.room, uid++, "p", 0, {}, r.region));
            ASSERT_TRUE(clients.back()->receive());
        }
    }
    Client browser;
    const auto list = [&](std::uint8_t region) {
        s.deliver(browser, withRegion(makePaddedDatagram(MsgRoomListRequest, 5), region));
        const std::optional<Bytes> d = browser.receive();
        std::vector<RoomEntry> out;
        EXPECT_TRUE(d && parseRoomList(d->data(), d->size(), out));
        if (d) {
            EXPECT_EQ((*d)[kOffRegion], region);
            EXPECT_EQ(readU32(d->data() + kOffUid), kServerUid);
            EXPECT_EQ(readU32(d->data() + kOffRoomId), 0u);
        }
        return out;
    };
    std::vector<RoomEntry> r0 = list(0);
    ASSERT_EQ(r0.size(), 3u);
    EXPECT_EQ(nameText(r0[0].name), "three");
    EXPECT_EQ(r0[0].players, 3);
    EXPECT_EQ(nameText(r0[1].name), "two");
    EXPECT_EQ(nameText(r0[2].name), "one");
    EXPECT_EQ(r0[2].locked, 0);
    std::vector<RoomEntry> r1 = list(1);
    ASSERT_EQ(r1.size(), 1u);
    EXPECT_EQ(r1[0].players, 4);

    // Live counts only: after 6.5 s, with one member of "three" refreshed, the silent ones are
    // not counted (the datagram is handled before the sweep of the same wake).
    s.now += 6.5;
    clients[1]->send(s.endpoint(), s.checked(*clients[1], registration("three", 2, "p")));
    browser.send(s.endpoint(), s.checked(browser, makePaddedDatagram(MsgRoomListRequest, 5)));
    s.pump();
    ASSERT_TRUE(clients[1]->receive());
    const std::optional<Bytes> d = browser.receive();
    ASSERT_TRUE(d);
    std::vector<RoomEntry> live;
    ASSERT_TRUE(parseRoomList(d->data(), d->size(), live));
    ASSERT_EQ(live.size(), 1u);
    EXPECT_EQ(nameText(live[0].name), "three");
    EXPECT_EQ(live[0].players, 1);

    // A request shorter than 451 bytes gets nothing; a longer one is answered.
    Bytes shortReq = makePaddedDatagram(MsgRoomListRequest, 5);
    shortReq.pop_back();
    s.deliver(browser, shortReq);
    Bytes longReq = makePaddedDatagram(MsgRoomListRequest, 5);
    longReq.push_back(0);
    s.deliver(browser, longReq);
    const std::optional<Bytes> answer = browser.receive();
    ASSERT_TRUE(answer);
    EXPECT_EQ((*answer)[kOffKind], MsgRoomList);
    EXPECT_FALSE(browser.receive(50)) << "the 450-byte request was answered";
}

TEST(Server, TimeoutsSweepAndStatistics) {
    ServerHarness s;
    Client a, b;
    join(s, a, "quiet", 1, "alice");
    join(s, b, "bye", 2, "bob");
    s.log();

    // Goodbye of the last member: the room stays until the next sweep.
    s.deliver(b, makeDatagram(MsgBye, computeRoomId("bye"), 2));
    EXPECT_NE(s.log().find("] bob left room \"bye\"\n"), std::string::npos);
    EXPECT_EQ(s.core().roomCount(), 2u);
    s.now += 1.0;
    s.pump(0);
    EXPECT_EQ(s.core().roomCount(), 1u);
    EXPECT_NE(s.log().find("[   101.0] room \"bye\" closed\n"), std::string::npos) << s.log();

    // Silent for exactly 6 s: stays; for more: timed out, then the room closes.
    s.now = 106.0;
    s.pump(0);
    EXPECT_EQ(s.core().memberCount(), 1u);
    s.now = 107.0;
    s.pump(0);
    EXPECT_EQ(s.core().memberCount(), 0u);
    const std::string log = s.log();
    EXPECT_NE(log.find("[   107.0] alice timed out of room \"quiet\"\n[   107.0] room \"quiet\" closed\n"),
              std::string::npos)
        << log;

    // Statistics every 60 s (counted from the start at 0).
    EXPECT_NE(log.find("[   100.0] 1 room, 1 player; 1 registrations, 0 relayed packets\n"), std::string::npos)
        << log;
    join(s, a, "again", 1, "alice");
    s.now = 160.0;
    s.pump(0);
    EXPECT_NE(s.log().find("[   160.0] 0 rooms, 0 players; 3 registrations, 0 relayed packets\n"), std::string::npos)
        << s.log();
}

TEST(Server, QuietPrintsNothing) {
    ServerOptions o = ServerHarness::quietLess();
    o.quiet = true;
    ServerHarness s(o);
    Client a;
    join(s, a, "q", 1);
    s.now += 100;
    s.pump(0);
    EXPECT_EQ(s.log(), "");
}

TEST(Server, OversizeDatagramsAreDiscarded) {
    ServerHarness s;
    Client a;
    // 2049 bytes that would otherwise be a valid room-list request: discarded whole.
    Bytes big = makePaddedDatagram(MsgRoomListRequest, 1);
    big.resize(2049, 0);
    s.deliver(a, big);
    EXPECT_EQ(s.loop().oversizeDiscarded(), 1u);
    EXPECT_FALSE(a.receive(50));
    // 2048 bytes fit and are answered.
    big.resize(2048);
    s.deliver(a, big);
    const std::optional<Bytes> d = a.receive();
    ASSERT_TRUE(d);
    EXPECT_EQ((*d)[kOffKind], MsgRoomList);

    // Junk of every short form is ignored without answer.
    const Bytes junk[] = {Bytes{}, Bytes(17, 'Z'), makeDatagram(0, 0, 1), makeDatagram(13, 0, 1),
                          makeCheckDatagram(0, 1, 0),
                          makeDatagram(MsgRegister, 0, 0), makeStateDatagram(1, 1, PlayerState{}),
                          makeDatagram(MsgPeerList, 0, 1), makeDatagram(MsgRejected, 0, 1)};
    for (const Bytes& j : junk) a.send(s.endpoint(), j);
    s.pump();
    s.expectNoAnswer(a, "junk");
}
