// Datagram bytes, size rules, name field, room id and endpoint text.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "protocol/datagram.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Hex text (blanks ignored) to bytes.
Bytes hex(const std::string& text) {
    Bytes out;
    // Each pair of accepted digits makes one byte, high digit first. Any character other than 0-9
    // and lowercase a-f is skipped, so blanks are free. nibble holds the pending high digit, or -1
    // when the next digit starts a new byte; a lone trailing digit is dropped.
    int nibble = -1;
    for (char c : text) {
        int v;
        if (c >= '0' && c <= '9') v = c - '0';
        else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
        else continue;
        if (nibble < 0) nibble = v;
        else {
            out.push_back(std::uint8_t(nibble * 16 + v));
            nibble = -1;
        }
    }
    return out;
}

// Gives the zero padding that the padded request datagrams carry after their 18-byte header.
Bytes zeros(std::size_t n) { return Bytes(n, 0); }

// Joins the parts in the given order, so an expected datagram reads left to right like the wire
// bytes.
Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// A state with a distinct value in every field.
PlayerState sampleState() {
    // The values are picked so that byte order and sign show in the bytes. pos[1] = -2 must appear
    // as fe ff ff ff and pos[2] = 0x01020304 as 04 03 02 01, so a big-endian or narrowed write
    // would not match kSamplePayload.
    PlayerState s;
    s.slot = 7;
    s.level = 0x1E;
    s.name = makeNameField("Zorbo");
    s.pos[0] = 1;
    s.pos[1] = -2;
    s.pos[2] = 0x01020304;
    s.rot[0] = 0x100;
    s.rot[1] = 0x200;
    s.rot[2] = -0x300;
    s.scale[0] = 4096;
    s.scale[1] = 8192;
    s.scale[2] = 2048;
    s.animGroup = 0xA1A2A3A4;
    s.animFrame = 5;
    s.objectWord = 0xDEADBEEF;
    s.bestTimeMs = 61234;
    s.lastRunMs = 70000;
    s.lastRunLevel = 3;
    s.finished = 1;
    s.runCounter = 9;
    return s;
}

// The sample state's 78 payload bytes, written out by hand.
const Bytes kSamplePayload = hex(
    "07 1e 5a6f72626f0000000000000000000000"  // slot, level, name field
    "01000000 feffffff 04030201"              // position
    "00010000 00020000 00fdffff"              // rotation
    "00100000 00200000 00080000"              // scale
    "a4a3a2a1 05000000 efbeadde"              // animation group, frame, object word
    "32ef0000 70110100"                       // best, last run ms
    "03 01 09 00");                           // last run level, finished, counter, pad

const Bytes kHeaderStart = hex("5a544d34");  // "ZTM4"

}  // namespace

TEST(Datagram, EveryKindIsByteExact) {
    // Checks the hand-written table itself: if kStatePayloadSize changes, the table and every size
    // below must be redone.
    EXPECT_EQ(kSamplePayload.size(), kStatePayloadSize);
    // Port 7778 is 0x1E62, which is why the register case expects 1e62: ports go in network order,
    // unlike the header fields.
    const Endpoint lan = makeEndpoint(192, 168, 1, 20, 7778);
    const PlayerState s = sampleState();

    PeerEntry peer;
    peer.uid = 0x01020304;
    peer.name = makeNameField("bob");
    peer.publicEp = makeEndpoint(203, 0, 113, 5, 40000);
    peer.lanEp = makeEndpoint(10, 0, 0, 9, 7777);
    RoomEntry room;
    room.name = makeNameField("lobby");
    room.players = 3;
    room.locked = 1;

    // Every expected datagram starts with the same 18-byte header: the 4 start bytes, the kind, a
    // zero byte, the room id and the uid (both little-endian), then four zero bytes. The padded
    // requests and the LAN answer have room id 0, and both list kinds carry ffffffff where the uid
    // goes.
    struct Case {
        const char* what;
        Bytes built;
        Bytes expected;
    } cases[] = {
        {"MsgBye", makeDatagram(MsgBye, 0x11223344, 0x55667788),
         cat({kHeaderStart, hex("02 00 44332211 88776655 00000000")})},
        {"MsgRejected", makeDatagram(MsgRejected, 0xAABBCCDD, 9),
         cat({kHeaderStart, hex("0b 00 ddccbbaa 09000000 00000000")})},
        {"MsgState", makeStateDatagram(0x11223344, 0x55667788, s),
         cat({kHeaderStart, hex("01 00 44332211 88776655 00000000"), kSamplePayload})},
        {"MsgRelay", makeRelayDatagram(0x11223344, 0x55667788, 0x0A0B0C0D, s, 0xC1C2C3C4),
         cat({kHeaderStart, hex("05 00 44332211 88776655 00000000 0d0c0b0a"), kSamplePayload, hex("c4c3c2c1")})},
        {"MsgCheck", makeCheckDatagram(0x11223344, 0x55667788, 0xE1E2E3E4),
         cat({kHeaderStart, hex("0c 00 44332211 88776655 00000000 e4e3e2e1")})},
        {"MsgRegister", makeRegisterDatagram(0x11223344, 0x55667788, "lobby", "al", lan, 0x0102030405060708ull),
         cat({kHeaderStart, hex("03 00 44332211 88776655 00000000"),
              hex("6c6f626279 0000000000000000000000"),  // room name field
              hex("616c 0000000000000000000000000000"),  // nickname field
              hex("c0a80114 1e62"),                      // LAN address and port, network order
              hex("0807060504030201")})},                // verifier
        {"MsgRoomListRequest", makePaddedDatagram(MsgRoomListRequest, 0x55667788),
         cat({kHeaderStart, hex("07 00 00000000 88776655 00000000"), zeros(451 - 18)})},
        {"MsgLanProbe", makePaddedDatagram(MsgLanProbe, 0x55667788),
         cat({kHeaderStart, hex("09 00 00000000 88776655 00000000"), zeros(451 - 18)})},
        {"MsgLanAnswer", makeLanAnswerDatagram(0x55667788, "lobby", 4, true),
         cat({kHeaderStart, hex("0a 00 00000000 88776655 00000000"), hex("6c6f626279 0000000000000000000000"),
              hex("04 01")})},
        {"MsgPeerList", makePeerListDatagram(0x11223344, &peer, 1),
         cat({kHeaderStart, hex("04 00 44332211 ffffffff 00000000 01"), hex("04030201"),
              hex("626f62 00000000000000000000000000"), hex("cb007105 9c40"), hex("0a000009 1e61")})},
        {"MsgPeerList empty", makePeerListDatagram(0x11223344, nullptr, 0),
         cat({kHeaderStart, hex("04 00 44332211 ffffffff 00000000 00")})},
        {"MsgRoomList", makeRoomListDatagram(&room, 1),
         cat({kHeaderStart, hex("08 00 00000000 ffffffff 00000000 01"), hex("6c6f626279 0000000000000000000000"),
              hex("03 01")})},
    };
    // The case name is printed on a mismatch, because the byte vectors alone don't show which
    // builder failed.
    for (const Case& c : cases) EXPECT_EQ(c.built, c.expected) << c.what;

    // MsgRelayed as the server writes it has the MsgState layout with its own kind.
    Bytes relayed = makeDatagram(MsgRelayed, 1, 2);
    serialiseState(relayed, s);
    // 18 header bytes plus the 78-byte payload make 96, the one size the size rules accept for
    // MsgRelayed.
    EXPECT_EQ(relayed.size(), kRelayedSize);
    // The payload starts right after the 18-byte header, at the same offset as in MsgState.
    EXPECT_TRUE(std::equal(kSamplePayload.begin(), kSamplePayload.end(), relayed.begin() + 18));
}

TEST(Datagram, ListsAreCutToTheirLimits) {
    std::vector<PeerEntry> peers(20);
    std::vector<RoomEntry> rooms(30);
    // Twenty peers are cut to 15. Each entry takes 32 bytes, and 19 is the header plus the count
    // byte: 19 + 32 * 15 = 499.
    EXPECT_EQ(makePeerListDatagram(1, peers.data(), peers.size()).size(), 19u + 32u * 15u);
    // Thirty rooms are cut to 24 entries of 18 bytes: 19 + 18 * 24 = 451, the same size as the
    // padded requests.
    EXPECT_EQ(makeRoomListDatagram(rooms.data(), rooms.size()).size(), 451u);
}

TEST(Datagram, ListsParseBack) {
    PeerEntry p[2];
    p[0].uid = 5;
    p[0].name = makeNameField("x");
    p[0].publicEp = makeEndpoint(1, 2, 3, 4, 5);
    p[1].uid = 6;
    p[1].lanEp = makeEndpoint(10, 1, 1, 1, 7777);
    // p[1] has no name and no public endpoint, so default fields must survive the round trip as
    // well as set ones.
    const Bytes d = makePeerListDatagram(7, p, 2);
    std::vector<PeerEntry> back;
    ASSERT_TRUE(parsePeerList(d.data(), d.size(), back));
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].uid, 5u);
    EXPECT_EQ(back[0].publicEp, p[0].publicEp);
    EXPECT_EQ(back[1].lanEp, p[1].lanEp);

    RoomEntry r;
    r.name = makeNameField("abc");
    r.players = 2;
    const Bytes l = makeRoomListDatagram(&r, 1);
    std::vector<RoomEntry> rooms;
    ASSERT_TRUE(parseRoomList(l.data(), l.size(), rooms));
    ASSERT_EQ(rooms.size(), 1u);
    EXPECT_EQ(nameText(rooms[0].name), "abc");
    EXPECT_EQ(rooms[0].players, 2);
}

TEST(Datagram, StatePayloadRoundTripAndReaderRules) {
    const PlayerState s = sampleState();
    Bytes payload;
    serialiseState(payload, s);
    EXPECT_EQ(parseStatePayload(payload.data()), s);

    // Payload offsets follow kSamplePayload: the name field is bytes 2..17, finished is byte 75
    // and the pad is byte 77.
    Bytes odd = payload;
    odd[2 + 3] = 200;     // a byte outside 32..126 in the name
    odd[2 + 15] = 'Q';    // byte 15 of the name field
    odd[75] = 7;          // finished: any non-zero byte
    odd[77] = 0xFF;       // last byte: ignored
    const PlayerState r = parseStatePayload(odd.data());
    // Byte 3 of "Zorbo" becomes '?', and byte 15 is forced to 0, so the text can never run past 15
    // characters.
    EXPECT_EQ(nameText(r.name), "Zor?o");
    EXPECT_EQ(r.name[15], 0);
    EXPECT_EQ(r.finished, 1);
    // Writing the parsed state out again gives finished as 1 and the pad as 0, so a parse and a
    // write bring odd input back to the normal form.
    Bytes again;
    serialiseState(again, r);
    EXPECT_EQ(again[77], 0);
    EXPECT_EQ(again[75], 1);

    // A default-constructed state is what the stamping test below sends, so these defaults are the
    // content of an empty state datagram.
    const PlayerState fresh;
    EXPECT_EQ(fresh.scale[0], 4096);
    EXPECT_EQ(fresh.scale[2], 4096);
    EXPECT_EQ(fresh.lastRunLevel, 255);
    EXPECT_EQ(fresh.level, 0);
}

TEST(Datagram, NameField) {
    // A 16-character input keeps 15, because the field's last byte is kept for the closing zero.
    EXPECT_EQ(nameText(makeNameField("sixteen letters!")), "sixteen letters");  // cut to 15
    const NameField raw = makeNameField("a\tb");
    // makeNameField doesn't replace control characters; only sanitiseName and parseStatePayload do
    // that.
    EXPECT_EQ(raw[1], '\t');  // sent as it is

    std::uint8_t sixteenA[16];
    std::memset(sixteenA, 'A', 16);
    const NameField a = sanitiseName(sixteenA);
    EXPECT_EQ(nameText(a), std::string(15, 'A'));
    EXPECT_EQ(a[15], 0);

    // The bytes 200, 31 and 127 fall outside 32..126 and become '?'. The zero at index 5 ends the
    // text, yet the 1 at index 7 behind it is still replaced.
    const std::uint8_t mixed[16] = {'h', 200, 'i', 31, 127, 0, 'x', 1, 0, 0, 0, 0, 0, 0, 0, 0};
    const NameField m = sanitiseName(mixed);
    EXPECT_EQ(nameText(m), "h?i??");  // a zero byte in the middle ends the text
    EXPECT_EQ(m[7], '?');             // bytes behind it are cleaned too
}

TEST(Datagram, RoomId) {
    // Case and spaces don't count, so "lobby one" and "LOBBYONE" give one id.
    EXPECT_EQ(computeRoomId("lobby one"), computeRoomId("LOBBYONE"));
    EXPECT_EQ(computeRoomId("Room 1"), computeRoomId("room1"));
    EXPECT_EQ(computeRoomId("Room 1"), computeRoomId("ROOM1"));
    // The two pinned values tie the function to exact numbers, so any change to the hash shows
    // here and not only as a mismatch between two programs.
    EXPECT_EQ(computeRoomId(""), 2166136261u);
    EXPECT_EQ(computeRoomId("a"), 0xc40bf6ccu);
    EXPECT_NE(computeRoomId("a"), computeRoomId("b"));
    EXPECT_EQ(computeRoomId(makeNameField("Room 1")), computeRoomId("ROOM1"));
}

TEST(Datagram, HeaderTest) {
    const Bytes good = makeDatagram(MsgBye, 1, 2);
    DatagramHeader h;
    ASSERT_TRUE(readHeader(good.data(), good.size(), h));
    EXPECT_EQ(h.kind, MsgBye);
    EXPECT_EQ(h.roomId, 1u);
    EXPECT_EQ(h.uid, 2u);

    struct Case {
        const char* what;
        Bytes d;
    } bad[] = {
        {"17 bytes", Bytes(good.begin(), good.end() - 1)},
        {"magic", [&] { Bytes d = good; d[3] = '3'; return d; }()},
        {"kind 0", makeDatagram(0, 1, 2)},
        {"kind 13", makeDatagram(13, 1, 2)},
        {"uid 0", makeDatagram(MsgBye, 1, 0)},
    };
    for (const Case& c : bad) EXPECT_FALSE(readHeader(c.d.data(), c.d.size(), h)) << c.what;
    // Room id 0 is used on purpose: it alone is no reason to refuse a header of any valid kind.
    for (std::uint8_t k = 1; k <= 12; ++k) {
        const Bytes d = makeDatagram(k, 0, 1);
        EXPECT_TRUE(readHeader(d.data(), d.size(), h)) << int(k);
    }
}

TEST(Datagram, SizeRulesAtTheirBoundaries) {
    // Most kinds accept one exact size, and the cases test one byte on each side of it. MsgState
    // is 18 + 78 = 96, MsgRelay is 18 + 4 + 78 + 4 = 104, MsgCheck is 18 + 4 = 22, MsgRegister is
    // 18 + 16 + 16 + 6 + 8 = 64 and MsgLanAnswer is 18 + 16 + 2 = 36. Bye accepts 18 and more, and
    // the padded requests accept 451 and more.
    struct Case {
        std::uint8_t kind;
        std::size_t size;
        bool ok;
    } cases[] = {
        {MsgState, 95, false},       {MsgState, 96, true},        {MsgState, 97, false},
        {MsgBye, 17, false},         {MsgBye, 18, true},          {MsgBye, 19, true},
        {MsgRegister, 63, false},    {MsgRegister, 64, true},     {MsgRegister, 65, false},
        {MsgRelay, 100, false},      {MsgRelay, 104, true},       {MsgRelay, 105, false},
        {MsgRelayed, 95, false},     {MsgRelayed, 96, true},      {MsgRelayed, 97, false},
        {MsgRoomListRequest, 450, false}, {MsgRoomListRequest, 451, true}, {MsgRoomListRequest, 452, true},
        {MsgLanProbe, 450, false},   {MsgLanProbe, 451, true},    {MsgLanProbe, 452, true},
        {MsgLanAnswer, 35, false},   {MsgLanAnswer, 36, true},    {MsgLanAnswer, 37, false},
        {MsgRejected, 17, false},    {MsgRejected, 18, true},
        {MsgCheck, 21, false},       {MsgCheck, 22, true},        {MsgCheck, 23, false},
    };
    for (const Case& c : cases) {
        Bytes d = makeDatagram(c.kind, 1, 1);
        // The 18-byte header is either padded with zeros up to the size under test or cut down to
        // it.
        d.resize(c.size, 0);
        EXPECT_EQ(sizeAcceptable(c.kind, d.data(), d.size()), c.ok) << int(c.kind) << " size " << c.size;
    }

    // Lists: the count byte decides the size.
    struct ListCase {
        std::uint8_t kind;
        std::uint8_t count;
        std::size_t size;
        bool ok;
    } lists[] = {
        {MsgPeerList, 0, 18, false},
        {MsgPeerList, 0, 19, true},
        {MsgPeerList, 0, 20, false},
        {MsgPeerList, 3, 19 + 32 * 2, false},
        {MsgPeerList, 3, 19 + 32 * 3, true},
        {MsgPeerList, 3, 19 + 32 * 3 + 1, false},
        {MsgPeerList, 15, 19 + 32 * 15, true},
        {MsgPeerList, 16, 19 + 32 * 16, false},
        {MsgRoomList, 0, 19, true},
        {MsgRoomList, 2, 19 + 18 * 2 - 1, false},
        {MsgRoomList, 2, 19 + 18 * 2, true},
        {MsgRoomList, 24, 451, true},        {MsgRoomList, 25, 19 + 18 * 25, false},
    };
    for (const ListCase& c : lists) {
        Bytes d = makeDatagram(c.kind, 1, kServerUid);
        d.resize(c.size, 0);
        // The count byte sits right after the 18-byte header. It is only written when the datagram
        // reaches that far, so the 18-byte case has no count and is refused.
        if (c.size > kOffListCount) d[kOffListCount] = c.count;
        EXPECT_EQ(sizeAcceptable(c.kind, d.data(), d.size()), c.ok)
            << int(c.kind) << " n " << int(c.count) << " size " << c.size;
        std::vector<PeerEntry> peers;
        std::vector<RoomEntry> rooms;
        // The parsers must accept and refuse the same datagrams as sizeAcceptable, so a datagram
        // that passes the size check always parses.
        if (c.kind == MsgPeerList) {
            EXPECT_EQ(parsePeerList(d.data(), d.size(), peers), c.ok);
        }
        if (c.kind == MsgRoomList) {
            EXPECT_EQ(parseRoomList(d.data(), d.size(), rooms), c.ok);
        }
    }
}

TEST(Datagram, StampingTouchesOnlyOwnDatagrams) {
    Bytes d = makeStateDatagram(1, 2, PlayerState{});
    // Stamping fills byte 5 (the zero after the kind) and the last four header bytes, which the
    // builders leave zero.
    stampDatagram(d, 1, 0xA0B0C0D0);
    EXPECT_EQ(d[5], 1);
    EXPECT_EQ(readU32(d.data() + 14), 0xA0B0C0D0u);

    Bytes foreign = d;
    foreign[0] = 0x00;  // not our magic (a STUN request, say)
    const Bytes before = foreign;
    // Without the start bytes the datagram is left alone, so other traffic on the same socket
    // passes through unchanged.
    stampDatagram(foreign, 1, 5);
    EXPECT_EQ(foreign, before);

    // Seventeen bytes are one short of a header, and a datagram that short is not touched either.
    Bytes shortOne(d.begin(), d.begin() + 17);
    const Bytes shortBefore = shortOne;
    stampDatagram(shortOne, 0, 0);
    EXPECT_EQ(shortOne, shortBefore);
}

TEST(Endpoint, TextForm) {
    const Endpoint e = makeEndpoint(192, 168, 1, 20, 7777);
    EXPECT_EQ(formatEndpoint(e), "192.168.1.20:7777");
    EXPECT_EQ(formatEndpointIp(e), "192.168.1.20");
    EXPECT_EQ(endpointPortHost(e), 7777);
    const std::uint8_t* raw = reinterpret_cast<const std::uint8_t*>(&e.port);
    // 7777 is 0x1E61, so in network order the first stored byte is 0x1E.
    EXPECT_EQ(raw[0], 7777 >> 8);  // network byte order
    EXPECT_EQ(formatEndpoint(makeEndpoint(255, 255, 255, 255, 65535)), "255.255.255.255:65535");

    struct Case {
        const char* text;
        bool ok;
        Endpoint expected;
    } cases[] = {
        {"192.168.1.20:7777", true, e},
        {"0.0.0.0:1", true, makeEndpoint(0, 0, 0, 0, 1)},
        {"10.0.0.1:65535", true, makeEndpoint(10, 0, 0, 1, 65535)},
        {"10.0.0.1:80abc", true, makeEndpoint(10, 0, 0, 1, 80)},  // a leading decimal number
        {"10.0.0.1:0", false, {}},
        {"10.0.0.1:65536", false, {}},
        {"10.0.0.1:", false, {}},
        {"10.0.0.1", false, {}},
        {"10.0.0:80", false, {}},
        {"10.0.0.1.5:80", false, {}},
        {"10.0.0.256:80", false, {}},
        {"010.0.0.1:80", false, {}},
        {"host.example:80", false, {}},
        {" 10.0.0.1:80", false, {}},
        {"", false, {}},
    };
    // The port must lie in 1..65535, and text after its leading number is ignored. The address
    // must be exactly four dotted decimal parts, each 0..255, with no leading zero, no name and no
    // leading blank. out is only compared when parsing succeeds.
    for (const Case& c : cases) {
        Endpoint out;
        EXPECT_EQ(parseEndpoint(c.text, out), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(out, c.expected) << c.text;
        }
    }
}
