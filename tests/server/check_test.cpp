// The address check of the server's core on virtual time: an unchecked sender gets one MsgCheck
// and nothing else, relays and goodbyes count only with the sender's value, and the secret's
// renewal keeps the values of the previous one good.
#include "tests/server/server_test_util.h"

using namespace ztest;

namespace {

// Keeps every datagram the core sends, with its destination.
struct Capture : ServerTransport {
    struct Sent {
        Endpoint to;
        Bytes d;
    };
    std::vector<Sent> sent;
    void send(const Endpoint& to, const std::uint8_t* data, std::size_t size) override {
        sent.push_back(Sent{to, Bytes(data, data + size)});
    }
    std::vector<Sent> take() { return std::exchange(sent, {}); }
};

const Endpoint kA = makeEndpoint(10, 1, 0, 1, 5000), kB = makeEndpoint(10, 1, 0, 2, 5000);

}  // namespace

// Registrations and room-list requests without the sender's value, whatever tag they carry,
// get one MsgCheck of 22 bytes and change nothing; with the value they are served, and the
// answer carries the value.
TEST(AddressCheck, AnUncheckedRegistrationOrRoomListRequestGetsOneCheckAndNothingElse) {
    std::FILE* log = std::tmpfile();
    Capture t;
    RendezvousServer core(t, ServerLog{log, false});
    const std::uint32_t value = core.checkValue(kA, 7);
    const Bytes reg = withRegion(registration("Room", 7, "p", 0x31), 1);
    const Bytes list = withRegion(makePaddedDatagram(MsgRoomListRequest, 7), 1);
    const struct {
        const char* what;
        Bytes d;
        Endpoint from;
    } cases[] = {
        {"tag 0", reg, kA},
        {"a tag of the sender's own", withCheck(reg, 0x600DF00D), kA},
        {"the value of another uid", withCheck(reg, core.checkValue(kA, 8)), kA},
        {"the value of another port", withCheck(reg, value), makeEndpoint(10, 1, 0, 1, 5001)},
        {"the value of another address", withCheck(reg, value), makeEndpoint(10, 1, 0, 3, 5000)},
        {"a room-list request", withCheck(list, 0x1234), kA},
        {"a registration with a wrong room id", withCheck([&] {
             Bytes d = reg;
             writeU32(d.data() + kOffRoomId, 99);
             return d;
         }(), 5), kA},
    };
    for (const auto& c : cases) {
        core.handle(c.d.data(), c.d.size(), c.from, 10);
        const std::vector<Capture::Sent> out = t.take();
        ASSERT_EQ(out.size(), 1u) << c.what;
        EXPECT_EQ(out[0].to, c.from) << c.what;
        const Bytes expected = withRegion(
            withCheck(makeCheckDatagram(readU32(c.d.data() + kOffRoomId), 7, readU32(c.d.data() + kOffTag)),
                      core.checkValue(c.from, 7)),
            1);
        EXPECT_EQ(out[0].d, expected) << c.what;
    }
    EXPECT_EQ(core.roomCount(), 0u);
    EXPECT_EQ(core.registrations(), 0u);
    EXPECT_EQ(core.rateTableSize(), 0u);
    EXPECT_EQ(fileText(log), "") << "no event line";

    const Bytes checkedReg = withCheck(reg, value);
    core.handle(checkedReg.data(), checkedReg.size(), kA, 10);
    std::vector<Capture::Sent> out = t.take();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].d[kOffKind], MsgPeerList);
    EXPECT_EQ(readU32(out[0].d.data() + kOffTag), value);
    EXPECT_EQ(core.memberCount(), 1u);
    const Bytes checkedList = withCheck(list, value);
    core.handle(checkedList.data(), checkedList.size(), kA, 10);
    out = t.take();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].d[kOffKind], MsgRoomList);
    EXPECT_EQ(readU32(out[0].d.data() + kOffTag), value);
    std::fclose(log);
}

// Relays and goodbyes count only with the value of the member's registration: without it a
// relay is not forwarded, does not refresh the sender and takes nothing of the per-target
// limit, and a goodbye removes no one.
TEST(AddressCheck, RelaysAndGoodbyesCountOnlyWithTheSendersValue) {
    Capture t;
    RendezvousServer core(t, ServerLog{nullptr, true});
    handleChecked(core, registration("r", 1, "a"), kA, 10);
    handleChecked(core, registration("r", 2, "b"), kB, 10);
    const std::uint32_t roomId = computeRoomId("r");
    const Bytes relay = makeRelayDatagram(roomId, 1, 2, PlayerState{});
    const std::uint32_t wrong[] = {0, core.checkValue(kB, 2), core.checkValue(kA, 2), core.checkValue(kA, 1) ^ 1};
    t.take();
    for (int i = 0; i < 100; ++i) {
        const Bytes d = withCheck(relay, wrong[i % 4]);
        core.handle(d.data(), d.size(), kA, 11 + i * 0.001);
    }
    EXPECT_TRUE(t.take().empty());
    EXPECT_EQ(core.relayed(), 0u);
    EXPECT_EQ(core.findRoom(0, roomId)->members.at(1).lastHeard, 10.0) << "not refreshed";
    for (std::uint32_t i = 0; i < kMaxRelaysPerTarget; ++i) handleChecked(core, relay, kA, 11.5);
    EXPECT_EQ(t.take().size(), kMaxRelaysPerTarget);

    for (std::uint32_t tag : wrong) {
        const Bytes bye = withCheck(makeDatagram(MsgBye, roomId, 1), tag);
        core.handle(bye.data(), bye.size(), kA, 12);
    }
    EXPECT_EQ(core.memberCount(), 2u);
    handleChecked(core, makeDatagram(MsgBye, roomId, 1), kA, 12);
    EXPECT_EQ(core.memberCount(), 1u);
}

// The secret is renewed every two minutes (by the sweep): a value stays good through one
// renewal and not through two. A member that relays with the value of its registration and
// takes each new value as a game does keeps every relay and every answer meanwhile.
TEST(AddressCheck, TheSecretRenewsEveryTwoMinutesAndValuesOfThePreviousStayGood) {
    Capture t;
    RendezvousServer core(t, ServerLog{nullptr, true});
    double now = 10;
    core.sweep(now);  // the schedule starts
    struct Player {
        Endpoint ep;
        std::uint32_t uid;
        std::uint32_t value = 0;
        int checks = 0;
    } players[] = {{kA, 1}, {kB, 2}};
    const std::uint32_t roomId = computeRoomId("r");
    const auto registerPlayer = [&](Player& p) {
        const Bytes d = withCheck(registration("r", p.uid, "p"), p.value);
        core.handle(d.data(), d.size(), p.ep, now);
    };
    std::size_t relays = 0, lists = 0;
    std::uint32_t first = 0;
    for (int step = 0; step < 30 * 300; ++step, now += 1.0 / 30) {  // 300 s, 30 steps a second
        if (step % 30 == 0) {
            for (Player& p : players) registerPlayer(p);
            core.sweep(now);
        }
        // a relays to b every step with the value it holds.
        if (players[0].value != 0) {
            const Bytes d = withCheck(makeRelayDatagram(roomId, 1, 2, PlayerState{}), players[0].value);
            core.handle(d.data(), d.size(), kA, now);
        }
        for (std::vector<Capture::Sent> out = t.take(); !out.empty(); out = t.take()) {
            for (const Capture::Sent& s : out) {
                Player& p = s.to == kA ? players[0] : players[1];
                switch (s.d[kOffKind]) {
                    case MsgCheck:
                        // A new value: kept, and the registration goes again at once.
                        ++p.checks;
                        p.value = readU32(s.d.data() + kOffTag);
                        registerPlayer(p);
                        break;
                    case MsgRelayed: ++relays; break;
                    case MsgPeerList: lists += readU32(s.d.data() + kOffTag) == p.value; break;
                    default: break;
                }
            }
        }
        if (step == 0) first = players[0].value;
    }
    EXPECT_NE(players[0].value, first) << "renewed";
    for (const Player& p : players) {
        EXPECT_GE(p.checks, 2) << "the first value, and one after two renewals";
        EXPECT_LE(p.checks, 3);
        EXPECT_EQ(p.value, core.checkValue(p.ep, p.uid)) << "the value of the current secret";
    }
    // Every relay from the first registration on (one step for the value to come).
    EXPECT_GE(relays, std::size_t(30 * 300 - 2));
    EXPECT_GE(lists, 2u * 299);

    // Straight through two renewals a value is no longer good; through one it is.
    const std::uint32_t old = core.checkValue(kA, 9);
    core.sweep(now += AddressCheck::kRenewSeconds);
    const std::uint32_t middle = core.checkValue(kA, 9);
    EXPECT_NE(middle, old);
    for (std::uint32_t v : {old, middle}) {
        const Bytes d = withCheck(makePaddedDatagram(MsgRoomListRequest, 9), v);
        core.handle(d.data(), d.size(), kA, now);
    }
    std::vector<Capture::Sent> out = t.take();
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].d[kOffKind], MsgRoomList);
    EXPECT_EQ(out[1].d[kOffKind], MsgRoomList);
    core.sweep(now += AddressCheck::kRenewSeconds);
    for (std::uint32_t v : {old, middle}) {
        const Bytes d = withCheck(makePaddedDatagram(MsgRoomListRequest, 9), v);
        core.handle(d.data(), d.size(), kA, now);
    }
    out = t.take();
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].d[kOffKind], MsgCheck) << "two renewals ago";
    EXPECT_EQ(out[1].d[kOffKind], MsgRoomList);
}
