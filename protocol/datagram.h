// The datagram protocol shared by the game program and the rendezvous server.
// Every multi-byte number is little-endian except IPv4 addresses and UDP ports, which
// travel exactly as an Endpoint holds them (network byte order).
//
// The rendezvous server takes nothing from a sender that has not shown that it receives at its
// address: a registration or room-list request whose tag is not the sender's check value (a
// value only the server can make, for the sender's address, port and uid) is answered with one
// MsgCheck carrying the value. The sender puts the value in the tag of its registrations,
// room-list requests and goodbyes to the server and after the payload of its relays; the
// server's answers carry it as their tag.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// ---- Constants of the wire format ------------------------------------------------------

inline constexpr std::uint8_t kMagic[4] = {'Z', 'T', 'M', '4'};
inline constexpr std::size_t kHeaderSize = 18;
inline constexpr std::size_t kNameFieldSize = 16;
inline constexpr std::size_t kNameMaxBytes = 15;
inline constexpr std::size_t kStatePayloadSize = 78;
inline constexpr std::uint32_t kServerUid = 0xFFFFFFFFu;
inline constexpr std::uint16_t kDefaultPort = 7777;
inline constexpr std::size_t kReceiveBufferSize = 2048;  // longer datagrams are discarded
// A time never reached (seconds): every periodic step acts at its first chance.
inline constexpr double kNever = -1e9;

enum MsgKind : std::uint8_t {
    MsgState = 1,
    MsgBye = 2,
    MsgRegister = 3,
    MsgPeerList = 4,
    MsgRelay = 5,
    MsgRelayed = 6,
    MsgRoomListRequest = 7,
    MsgRoomList = 8,
    MsgLanProbe = 9,
    MsgLanAnswer = 10,
    MsgRejected = 11,
    MsgCheck = 12,
};
inline constexpr std::uint8_t kFirstKind = MsgState;
inline constexpr std::uint8_t kLastKind = MsgCheck;

inline constexpr std::size_t kStateSize = kHeaderSize + kStatePayloadSize;            // 96
inline constexpr std::size_t kByeSize = kHeaderSize;                                  // 18
inline constexpr std::size_t kRegisterSize = 64;
inline constexpr std::size_t kPeerEntrySize = 32;
inline constexpr std::size_t kMaxPeerEntries = 15;
inline constexpr std::size_t kPeerListBaseSize = 19;
inline constexpr std::size_t kRelaySize = kHeaderSize + 4 + kStatePayloadSize + 4;    // 104
inline constexpr std::size_t kRelayedSize = kHeaderSize + kStatePayloadSize;          // 96
inline constexpr std::size_t kRoomEntrySize = 18;
inline constexpr std::size_t kMaxRoomEntries = 24;
inline constexpr std::size_t kRoomListBaseSize = 19;
inline constexpr std::size_t kPaddedSize = kRoomListBaseSize + kRoomEntrySize * kMaxRoomEntries;  // 451
inline constexpr std::size_t kLanAnswerSize = 36;
inline constexpr std::size_t kRejectedSize = kHeaderSize;
inline constexpr std::size_t kCheckSize = kHeaderSize + 4;                            // 22

// Offsets inside a datagram.
inline constexpr std::size_t kOffKind = 4;
inline constexpr std::size_t kOffRegion = 5;
inline constexpr std::size_t kOffRoomId = 6;
inline constexpr std::size_t kOffUid = 10;
inline constexpr std::size_t kOffTag = 14;
inline constexpr std::size_t kOffRegRoomName = 18;
inline constexpr std::size_t kOffRegNickname = 34;
inline constexpr std::size_t kOffRegLanAddr = 50;
inline constexpr std::size_t kOffRegLanPort = 54;
inline constexpr std::size_t kOffRegVerifier = 56;
inline constexpr std::size_t kOffRelayTarget = 18;
inline constexpr std::size_t kOffRelayPayload = 22;
inline constexpr std::size_t kOffRelayCheck = 100;
inline constexpr std::size_t kOffCheckEcho = 18;
inline constexpr std::size_t kOffListCount = 18;
inline constexpr std::size_t kOffListEntries = 19;
inline constexpr std::size_t kOffLanRoomName = 18;
inline constexpr std::size_t kOffLanPlayers = 34;
inline constexpr std::size_t kOffLanLocked = 35;

// ---- Little-endian helpers --------------------------------------------------------------

inline std::uint32_t readU32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
           (std::uint32_t(p[3]) << 24);
}
inline std::uint64_t readU64(const std::uint8_t* p) {
    return std::uint64_t(readU32(p)) | (std::uint64_t(readU32(p + 4)) << 32);
}
inline void writeU32(std::uint8_t* p, std::uint32_t v) {
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
    p[2] = std::uint8_t(v >> 16);
    p[3] = std::uint8_t(v >> 24);
}
inline void writeU64(std::uint8_t* p, std::uint64_t v) {
    writeU32(p, std::uint32_t(v));
    writeU32(p + 4, std::uint32_t(v >> 32));
}
void appendU32(std::vector<std::uint8_t>& out, std::uint32_t v);
void appendU64(std::vector<std::uint8_t>& out, std::uint64_t v);

// ---- Endpoint ---------------------------------------------------------------------------

// An IPv4 address and UDP port, both in network byte order; port 0 = no endpoint.
struct Endpoint {
    std::uint32_t addr = 0;  // network byte order
    std::uint16_t port = 0;  // network byte order
    bool valid() const { return port != 0; }
    bool operator==(const Endpoint&) const = default;
};

// Makes an endpoint from host-order values (a = first octet ... d = last, port).
Endpoint makeEndpoint(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d, std::uint16_t port);
// The address's octets and the port in host order.
std::array<std::uint8_t, 4> endpointOctets(const Endpoint& e);
std::uint16_t endpointPortHost(const Endpoint& e);
// A loopback, private (10/8, 172.16/12, 192.168/16) or link-local (169.254/16) address.
bool localNetworkAddress(const Endpoint& e);

struct EndpointHash {
    std::size_t operator()(const Endpoint& e) const {
        return std::size_t((std::uint64_t(e.addr) << 16) ^ e.port) * 0x9E3779B97F4A7C15ull;
    }
};

// "192.168.1.20:7777" (every IPv4 address can be written, so "?" never appears).
std::string formatEndpoint(const Endpoint& e);
// The part of formatEndpoint's text before its last colon.
std::string formatEndpointIp(const Endpoint& e);
// Reads formatEndpoint's form back: dotted IPv4 before the last colon, port 1..65535 after
// it (a leading decimal number). False when the text does not parse.
bool parseEndpoint(std::string_view text, Endpoint& out);

// ---- Name field -------------------------------------------------------------------------

using NameField = std::array<std::uint8_t, kNameFieldSize>;

// The first 15 bytes of the text (fewer when shorter), zero-filled; bytes sent as they are.
NameField makeNameField(std::string_view text);
// Copies 16 bytes, sets byte 15 to 0 and replaces every byte of 0..14 that is neither 0
// nor within 32..126 by '?'.
NameField sanitiseName(const std::uint8_t* sixteen);
inline NameField sanitiseName(const NameField& f) { return sanitiseName(f.data()); }
// The text of a name field up to its first zero byte.
std::string nameText(const NameField& f);

// ---- Room id ----------------------------------------------------------------------------

// FNV-1a over the name's bytes with spaces skipped and a..z upper-cased; 0 becomes 1.
std::uint32_t computeRoomId(std::string_view name);
// The same over a name field up to its first zero byte.
std::uint32_t computeRoomId(const NameField& f);

// ---- Header -----------------------------------------------------------------------------

struct DatagramHeader {
    std::uint8_t kind = 0;
    std::uint8_t region = 0;
    std::uint32_t roomId = 0;
    std::uint32_t uid = 0;
    std::uint32_t tag = 0;
};

// The header test of every receiver: length at least 18, the magic, kind 1..12, uid not 0.
bool readHeader(const std::uint8_t* data, std::size_t size, DatagramHeader& out);
bool hasMagic(const std::uint8_t* data, std::size_t size);

// Stamping at send: when the datagram is at least 18 bytes and begins with the magic,
// byte 5 becomes the region and bytes 14..17 the tag; other datagrams stay untouched.
void stampDatagram(std::uint8_t* data, std::size_t size, std::uint8_t region, std::uint32_t tag);
inline void stampDatagram(std::vector<std::uint8_t>& d, std::uint8_t region, std::uint32_t tag) {
    stampDatagram(d.data(), d.size(), region, tag);
}

// Size rules of the acceptance table, per kind (the other conditions are the receiver's).
// Peer and room lists: at least 19 bytes, n within its limit, exactly 19 + entry * n.
bool sizeAcceptable(std::uint8_t kind, const std::uint8_t* data, std::size_t size);

// ---- Player state -----------------------------------------------------------------------

struct PlayerState {
    std::uint8_t slot = 0;
    std::uint8_t level = 0;
    NameField name{};
    std::int32_t pos[3] = {0, 0, 0};
    std::int32_t rot[3] = {0, 0, 0};
    std::int32_t scale[3] = {4096, 4096, 4096};
    std::uint32_t animGroup = 0;
    std::uint32_t animFrame = 0;
    std::uint32_t objectWord = 0;
    std::uint32_t bestTimeMs = 0;
    std::uint32_t lastRunMs = 0;
    std::uint8_t lastRunLevel = 255;
    std::uint8_t finished = 0;
    std::uint8_t runCounter = 0;
    bool operator==(const PlayerState&) const = default;
};

// Appends the 78-byte StatePayload of the state.
void serialiseState(std::vector<std::uint8_t>& out, const PlayerState& s);
// Writes the 78-byte StatePayload to `out78`.
void writeStatePayload(std::uint8_t* out78, const PlayerState& s);
// Reads 78 received bytes: name through sanitiseName, finished = 1 when its byte is not 0,
// byte 77 ignored.
PlayerState parseStatePayload(const std::uint8_t* bytes78);

// ---- Builders ---------------------------------------------------------------------------
// Region 0 and tag 0: every sender stamps them at the moment of sending.

std::vector<std::uint8_t> makeDatagram(std::uint8_t kind, std::uint32_t roomId, std::uint32_t uid);
std::vector<std::uint8_t> makePaddedDatagram(std::uint8_t kind, std::uint32_t uid);
std::vector<std::uint8_t> makeStateDatagram(std::uint32_t roomId, std::uint32_t uid, const PlayerState& s);

// MsgRegister (64 bytes); lanAddr/lanPort in network byte order.
std::vector<std::uint8_t> makeRegisterDatagram(std::uint32_t roomId, std::uint32_t uid, std::string_view roomName,
                                               std::string_view nickname, const Endpoint& lan,
                                               std::uint64_t verifier);
// MsgRelay (104 bytes): the sender's check value after the payload.
std::vector<std::uint8_t> makeRelayDatagram(std::uint32_t roomId, std::uint32_t uid, std::uint32_t targetUid,
                                            const PlayerState& s, std::uint32_t check = 0);
// MsgCheck (22 bytes): the room id and uid of the datagram it answers, then that datagram's
// tag (the echo). The server stamps the check value as its tag.
std::vector<std::uint8_t> makeCheckDatagram(std::uint32_t roomId, std::uint32_t uid, std::uint32_t echo);
// MsgLanAnswer (36 bytes).
std::vector<std::uint8_t> makeLanAnswerDatagram(std::uint32_t uid, std::string_view roomName,
                                                std::uint8_t players, bool locked);

struct PeerEntry {
    std::uint32_t uid = 0;
    NameField name{};
    Endpoint publicEp;
    Endpoint lanEp;
};
// MsgPeerList with the server's uid; at most 15 entries are written.
std::vector<std::uint8_t> makePeerListDatagram(std::uint32_t roomId, const PeerEntry* entries, std::size_t n);
// Reads an accepted-size MsgPeerList; false when its size rule fails.
bool parsePeerList(const std::uint8_t* data, std::size_t size, std::vector<PeerEntry>& out);

struct RoomEntry {
    NameField name{};
    std::uint8_t players = 0;
    std::uint8_t locked = 0;
};
// MsgRoomList with the server's uid and room id 0; at most 24 entries are written.
std::vector<std::uint8_t> makeRoomListDatagram(const RoomEntry* entries, std::size_t n);
bool parseRoomList(const std::uint8_t* data, std::size_t size, std::vector<RoomEntry>& out);
