// The datagram protocol: builders, readers, name field, room id, endpoints.
#include "protocol/datagram.h"

#include <cstring>

void appendU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    std::uint8_t b[4];
    writeU32(b, v);
    out.insert(out.end(), b, b + 4);
}

void appendU64(std::vector<std::uint8_t>& out, std::uint64_t v) {
    std::uint8_t b[8];
    writeU64(b, v);
    out.insert(out.end(), b, b + 8);
}

// ---- Endpoint ---------------------------------------------------------------------------

Endpoint makeEndpoint(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d, std::uint16_t port) {
    // Octets and port bytes are copied in wire order, so addr and port hold network byte order on
    // any host. For example, port 7777 (0x1E61) is stored as the bytes 0x1E then 0x61.
    Endpoint e;
    const std::uint8_t addr[4] = {a, b, c, d};
    std::memcpy(&e.addr, addr, 4);
    const std::uint8_t p[2] = {std::uint8_t(port >> 8), std::uint8_t(port)};
    std::memcpy(&e.port, p, 2);
    return e;
}

// The bytes come back in wire order, so o[0] is the first number of the dotted form.
std::array<std::uint8_t, 4> endpointOctets(const Endpoint& e) {
    std::array<std::uint8_t, 4> o{};
    std::memcpy(o.data(), &e.addr, 4);
    return o;
}

bool localNetworkAddress(const Endpoint& e) {
    const std::array<std::uint8_t, 4> o = endpointOctets(e);
    // True for 10/8, 127/8, 172.16/12, 192.168/16 and the link-local 169.254/16.
    return o[0] == 10 || o[0] == 127 || (o[0] == 172 && o[1] >= 16 && o[1] <= 31) || (o[0] == 192 && o[1] == 168) ||
           (o[0] == 169 && o[1] == 254);
}

std::uint16_t endpointPortHost(const Endpoint& e) {
    std::uint8_t p[2];
    std::memcpy(p, &e.port, 2);
    // Rebuilds the host-order port from its big-endian bytes.
    return std::uint16_t((p[0] << 8) | p[1]);
}

std::string formatEndpointIp(const Endpoint& e) {
    const std::array<std::uint8_t, 4> o = endpointOctets(e);
    return std::to_string(o[0]) + "." + std::to_string(o[1]) + "." + std::to_string(o[2]) + "." +
           std::to_string(o[3]);
}

std::string formatEndpoint(const Endpoint& e) {
    return formatEndpointIp(e) + ":" + std::to_string(endpointPortHost(e));
}

namespace {

// The strict dotted form: four decimal numbers 0..255 of one to three digits, no leading
// zeros, nothing else.
bool parseDottedIPv4(std::string_view s, std::uint8_t out[4]) {
    // At most three digits are read per part. In "1234" the fourth digit is left where a '.' or
    // the end is required, so the text is refused. "0" is accepted, "010" fails the leading-zero
    // check, and "256" fails the range check.
    std::size_t pos = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (pos >= s.size() || s[pos] != '.') return false;
            ++pos;
        }
        const std::size_t begin = pos;
        unsigned value = 0;
        while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9' && pos - begin < 3) {
            value = value * 10 + unsigned(s[pos] - '0');
            ++pos;
        }
        const std::size_t digits = pos - begin;
        if (digits == 0 || value > 255 || (digits > 1 && s[begin] == '0')) return false;
        out[part] = std::uint8_t(value);
    }
    return pos == s.size();
}

}  // namespace

bool parseEndpoint(std::string_view text, Endpoint& out) {
    // The last colon separates the address from the port.
    const std::size_t colon = text.rfind(':');
    if (colon == std::string_view::npos) return false;
    std::uint8_t o[4];
    if (!parseDottedIPv4(text.substr(0, colon), o)) return false;
    std::uint32_t port = 0;
    std::size_t digits = 0;
    for (char c : text.substr(colon + 1)) {
        if (c < '0' || c > '9') break;
        port = port * 10 + std::uint32_t(c - '0');
        ++digits;
        // The range check runs after every digit, so a long string of digits cannot wrap around.
        // An empty port and port 0 are refused below.
        if (port > 65535) return false;
    }
    if (digits == 0 || port < 1) return false;
    out = makeEndpoint(o[0], o[1], o[2], o[3], std::uint16_t(port));
    return true;
}

// ---- Name field -------------------------------------------------------------------------

NameField makeNameField(std::string_view text) {
    NameField f{};
    // The field starts zero-filled, so every byte after the copied text is 0. A longer text is cut
    // at kNameMaxBytes bytes.
    const std::size_t n = text.size() < kNameMaxBytes ? text.size() : kNameMaxBytes;
    std::memcpy(f.data(), text.data(), n);
    return f;
}

NameField sanitiseName(const std::uint8_t* sixteen) {
    NameField f;
    std::memcpy(f.data(), sixteen, kNameFieldSize);
    // Forcing the last byte to 0 keeps the name terminated, whatever arrived. Non-zero bytes
    // outside printable ASCII among the first kNameMaxBytes become '?'.
    f[kNameFieldSize - 1] = 0;
    for (std::size_t i = 0; i < kNameMaxBytes; ++i) {
        const std::uint8_t c = f[i];
        if (c != 0 && (c < 32 || c > 126)) f[i] = '?';
    }
    return f;
}

std::string nameText(const NameField& f) {
    std::size_t n = 0;
    while (n < kNameFieldSize && f[n] != 0) ++n;
    return std::string(reinterpret_cast<const char*>(f.data()), n);
}

// ---- Room id ----------------------------------------------------------------------------

std::uint32_t computeRoomId(std::string_view name) {
    // This is 32-bit FNV-1a over the name with blanks skipped and a..z upper-cased, so "my room"
    // and "MYROOM" give the same id.
    std::uint32_t h = 2166136261u;
    for (unsigned char c : name) {
        if (c == ' ') continue;
        if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 'a' + 'A');
        h = (h ^ c) * 16777619u;
    }
    // A hash of 0 is mapped to 1, so the id is never 0.
    return h == 0 ? 1u : h;
}

std::uint32_t computeRoomId(const NameField& f) {
    std::size_t n = 0;
    while (n < kNameFieldSize && f[n] != 0) ++n;
    // Hashes only the bytes before the first 0, so it gives the same id as the text form.
    return computeRoomId(std::string_view(reinterpret_cast<const char*>(f.data()), n));
}

// ---- Header -----------------------------------------------------------------------------

bool hasMagic(const std::uint8_t* data, std::size_t size) {
    return size >= 4 && std::memcmp(data, kMagic, 4) == 0;
}

bool readHeader(const std::uint8_t* data, std::size_t size, DatagramHeader& out) {
    // Refuses short data, a wrong magic, a kind outside kFirstKind..kLastKind and uid 0. out is
    // written only when every check passes.
    if (size < kHeaderSize || !hasMagic(data, size)) return false;
    const std::uint8_t kind = data[kOffKind];
    if (kind < kFirstKind || kind > kLastKind) return false;
    const std::uint32_t uid = readU32(data + kOffUid);
    if (uid == 0) return false;
    out.kind = kind;
    out.region = data[kOffRegion];
    out.roomId = readU32(data + kOffRoomId);
    out.uid = uid;
    out.tag = readU32(data + kOffTag);
    return true;
}

void stampDatagram(std::uint8_t* data, std::size_t size, std::uint8_t region, std::uint32_t tag) {
    // Only region and tag are overwritten. Data that is too short or lacks the magic is left as it
    // is.
    if (size < kHeaderSize || !hasMagic(data, size)) return;
    data[kOffRegion] = region;
    writeU32(data + kOffTag, tag);
}

bool sizeAcceptable(std::uint8_t kind, const std::uint8_t* data, std::size_t size) {
    if (size < kHeaderSize) return false;
    switch (kind) {
        // Most kinds need an exact size. Request and probe kinds need at least kPaddedSize, and
        // Bye and Rejected need only the header.
        case MsgState: return size == kStateSize;
        case MsgBye: return true;
        case MsgRegister: return size == kRegisterSize;
        case MsgPeerList: {
            if (size < kPeerListBaseSize) return false;
            const std::size_t n = data[kOffListCount];
            // The count byte must not exceed the limit, and the size must match it exactly. For
            // example, a list with count 2 must be kPeerListBaseSize + 2 * kPeerEntrySize bytes
            // long.
            return n <= kMaxPeerEntries && size == kPeerListBaseSize + kPeerEntrySize * n;
        }
        case MsgRelay: return size == kRelaySize;
        case MsgRelayed: return size == kRelayedSize;
        case MsgRoomListRequest: return size >= kPaddedSize;
        case MsgRoomList: {
            if (size < kRoomListBaseSize) return false;
            const std::size_t n = data[kOffListCount];
            return n <= kMaxRoomEntries && size == kRoomListBaseSize + kRoomEntrySize * n;
        }
        case MsgLanProbe: return size >= kPaddedSize;
        case MsgLanAnswer: return size == kLanAnswerSize;
        case MsgRejected: return true;
        case MsgCheck: return size == kCheckSize;
        default: return false;
    }
}

// ---- Player state -----------------------------------------------------------------------

void writeStatePayload(std::uint8_t* p, const PlayerState& s) {
    p[0] = s.slot;
    p[1] = s.level;
    std::memcpy(p + 2, s.name.data(), kNameFieldSize);
    p[17] = 0;
    // Signed fields are stored as the bits of their uint32 casts. parseStatePayload casts them
    // back, so negative values survive the round trip.
    for (int i = 0; i < 3; ++i) writeU32(p + 18 + 4 * i, std::uint32_t(s.pos[i]));
    for (int i = 0; i < 3; ++i) writeU32(p + 30 + 4 * i, std::uint32_t(s.rot[i]));
    for (int i = 0; i < 3; ++i) writeU32(p + 42 + 4 * i, std::uint32_t(s.scale[i]));
    writeU32(p + 54, s.animGroup);
    writeU32(p + 58, s.animFrame);
    writeU32(p + 62, s.objectWord);
    writeU32(p + 66, s.bestTimeMs);
    writeU32(p + 70, s.lastRunMs);
    p[74] = s.lastRunLevel;
    p[75] = s.finished;
    p[76] = s.runCounter;
    p[77] = 0;
}

// Appends only the payload, with no header in front.
void serialiseState(std::vector<std::uint8_t>& out, const PlayerState& s) {
    const std::size_t at = out.size();
    out.resize(at + kStatePayloadSize);
    writeStatePayload(out.data() + at, s);
}

PlayerState parseStatePayload(const std::uint8_t* p) {
    PlayerState s;
    s.slot = p[0];
    s.level = p[1];
    // Names from the wire are sanitised, and finished is brought to 0 or 1 below.
    s.name = sanitiseName(p + 2);
    for (int i = 0; i < 3; ++i) s.pos[i] = std::int32_t(readU32(p + 18 + 4 * i));
    for (int i = 0; i < 3; ++i) s.rot[i] = std::int32_t(readU32(p + 30 + 4 * i));
    for (int i = 0; i < 3; ++i) s.scale[i] = std::int32_t(readU32(p + 42 + 4 * i));
    s.animGroup = readU32(p + 54);
    s.animFrame = readU32(p + 58);
    s.objectWord = readU32(p + 62);
    s.bestTimeMs = readU32(p + 66);
    s.lastRunMs = readU32(p + 70);
    s.lastRunLevel = p[74];
    s.finished = p[75] != 0 ? 1 : 0;
    s.runCounter = p[76];
    return s;
}

// ---- Builders ---------------------------------------------------------------------------

namespace {

// A zero-filled datagram of `size` bytes with the header written (region 0, tag 0).
std::vector<std::uint8_t> datagramOfSize(std::uint8_t kind, std::uint32_t roomId, std::uint32_t uid,
                                         std::size_t size) {
    // Region and tag stay 0 here; stampDatagram writes them later.
    std::vector<std::uint8_t> d(size, 0);
    std::memcpy(d.data(), kMagic, 4);
    d[kOffKind] = kind;
    writeU32(d.data() + kOffRoomId, roomId);
    writeU32(d.data() + kOffUid, uid);
    return d;
}

}  // namespace

std::vector<std::uint8_t> makeDatagram(std::uint8_t kind, std::uint32_t roomId, std::uint32_t uid) {
    return datagramOfSize(kind, roomId, uid, kHeaderSize);
}

std::vector<std::uint8_t> makePaddedDatagram(std::uint8_t kind, std::uint32_t uid) {
    // The room id is 0. Padding to kPaddedSize meets the minimum that sizeAcceptable asks of
    // request and probe kinds.
    return datagramOfSize(kind, 0, uid, kPaddedSize);
}

std::vector<std::uint8_t> makeStateDatagram(std::uint32_t roomId, std::uint32_t uid, const PlayerState& s) {
    std::vector<std::uint8_t> d = datagramOfSize(MsgState, roomId, uid, kStateSize);
    writeStatePayload(d.data() + kHeaderSize, s);
    return d;
}

std::vector<std::uint8_t> makeRegisterDatagram(std::uint32_t roomId, std::uint32_t uid, std::string_view roomName,
                                               std::string_view nickname, const Endpoint& lan,
                                               std::uint64_t verifier) {
    std::vector<std::uint8_t> d = datagramOfSize(MsgRegister, roomId, uid, kRegisterSize);
    // Both names go through makeNameField, so they are cut and zero-filled. The LAN address and
    // port are copied as stored, in network order.
    const NameField room = makeNameField(roomName);
    const NameField nick = makeNameField(nickname);
    std::memcpy(d.data() + kOffRegRoomName, room.data(), kNameFieldSize);
    std::memcpy(d.data() + kOffRegNickname, nick.data(), kNameFieldSize);
    std::memcpy(d.data() + kOffRegLanAddr, &lan.addr, 4);
    std::memcpy(d.data() + kOffRegLanPort, &lan.port, 2);
    writeU64(d.data() + kOffRegVerifier, verifier);
    return d;
}

std::vector<std::uint8_t> makeRelayDatagram(std::uint32_t roomId, std::uint32_t uid, std::uint32_t targetUid,
                                            const PlayerState& s, std::uint32_t check) {
    std::vector<std::uint8_t> d = datagramOfSize(MsgRelay, roomId, uid, kRelaySize);
    writeU32(d.data() + kOffRelayTarget, targetUid);
    writeStatePayload(d.data() + kOffRelayPayload, s);
    writeU32(d.data() + kOffRelayCheck, check);
    return d;
}

std::vector<std::uint8_t> makeCheckDatagram(std::uint32_t roomId, std::uint32_t uid, std::uint32_t echo) {
    std::vector<std::uint8_t> d = datagramOfSize(MsgCheck, roomId, uid, kCheckSize);
    writeU32(d.data() + kOffCheckEcho, echo);
    return d;
}

std::vector<std::uint8_t> makeLanAnswerDatagram(std::uint32_t uid, std::string_view roomName,
                                                std::uint8_t players, bool locked) {
    std::vector<std::uint8_t> d = datagramOfSize(MsgLanAnswer, 0, uid, kLanAnswerSize);
    const NameField room = makeNameField(roomName);
    std::memcpy(d.data() + kOffLanRoomName, room.data(), kNameFieldSize);
    d[kOffLanPlayers] = players;
    d[kOffLanLocked] = locked ? 1 : 0;
    return d;
}

std::vector<std::uint8_t> makePeerListDatagram(std::uint32_t roomId, const PeerEntry* entries, std::size_t n) {
    // Extra entries are dropped silently. The count byte written matches the size, so
    // parsePeerList accepts the result.
    if (n > kMaxPeerEntries) n = kMaxPeerEntries;
    std::vector<std::uint8_t> d =
        datagramOfSize(MsgPeerList, roomId, kServerUid, kPeerListBaseSize + kPeerEntrySize * n);
    d[kOffListCount] = std::uint8_t(n);
    for (std::size_t i = 0; i < n; ++i) {
        // Each entry holds uid at 0, name at 4, the public address and port at 20 and 24, and the
        // LAN address and port at 26 and 30.
        std::uint8_t* p = d.data() + kOffListEntries + kPeerEntrySize * i;
        writeU32(p, entries[i].uid);
        std::memcpy(p + 4, entries[i].name.data(), kNameFieldSize);
        std::memcpy(p + 20, &entries[i].publicEp.addr, 4);
        std::memcpy(p + 24, &entries[i].publicEp.port, 2);
        std::memcpy(p + 26, &entries[i].lanEp.addr, 4);
        std::memcpy(p + 30, &entries[i].lanEp.port, 2);
    }
    return d;
}

bool parsePeerList(const std::uint8_t* data, std::size_t size, std::vector<PeerEntry>& out) {
    // The size check runs first, so every entry read lies inside data. On failure out is left
    // untouched.
    if (!sizeAcceptable(MsgPeerList, data, size)) return false;
    const std::size_t n = data[kOffListCount];
    out.clear();
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t* p = data + kOffListEntries + kPeerEntrySize * i;
        PeerEntry e;
        e.uid = readU32(p);
        e.name = sanitiseName(p + 4);
        std::memcpy(&e.publicEp.addr, p + 20, 4);
        std::memcpy(&e.publicEp.port, p + 24, 2);
        std::memcpy(&e.lanEp.addr, p + 26, 4);
        std::memcpy(&e.lanEp.port, p + 30, 2);
        out.push_back(e);
    }
    return true;
}

std::vector<std::uint8_t> makeRoomListDatagram(const RoomEntry* entries, std::size_t n) {
    if (n > kMaxRoomEntries) n = kMaxRoomEntries;
    // The header carries kServerUid as the sender and room id 0.
    std::vector<std::uint8_t> d = datagramOfSize(MsgRoomList, 0, kServerUid, kRoomListBaseSize + kRoomEntrySize * n);
    d[kOffListCount] = std::uint8_t(n);
    for (std::size_t i = 0; i < n; ++i) {
        std::uint8_t* p = d.data() + kOffListEntries + kRoomEntrySize * i;
        std::memcpy(p, entries[i].name.data(), kNameFieldSize);
        p[16] = entries[i].players;
        p[17] = entries[i].locked;
    }
    return d;
}

bool parseRoomList(const std::uint8_t* data, std::size_t size, std::vector<RoomEntry>& out) {
    // As in parsePeerList: the size is checked against the count before any entry is read, and out
    // is cleared only after the check passes.
    if (!sizeAcceptable(MsgRoomList, data, size)) return false;
    const std::size_t n = data[kOffListCount];
    out.clear();
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t* p = data + kOffListEntries + kRoomEntrySize * i;
        RoomEntry e;
        e.name = sanitiseName(p);
        e.players = p[16];
        e.locked = p[17];
        out.push_back(e);
    }
    return true;
}
