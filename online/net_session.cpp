// Going online, the per-frame work, sending and leaving.
#include "online/net_session.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/trim_blanks.h"
#include "console/machine/platform.h"
#include "online/online_switches.h"
#include "platform/net_address.h"
#include "protocol/room_key.h"

namespace {

bool envSet(const char* name) { return std::getenv(name) != nullptr; }

// Keeps at most n bytes of s; a shorter string comes back unchanged.
std::string firstBytes(const std::string& s, std::size_t n) { return s.size() > n ? s.substr(0, n) : s; }

// Candidates of a peer that does not reach us directly are tried this often.
constexpr double kCandidateInterval = 0.5;

}  // namespace

NetSession::NetSession() : region(psx::activeReleaseId) {}

NetSession::~NetSession() { leave(); }

// Fails with an error text if the session is already online, or if no UDP socket can be opened and
// bound. Otherwise it resets every per-session field, so going online again after leave starts
// from scratch.
bool NetSession::goOnline(const SessionParams& params, std::string& error) {
    if (socket_.isOpen()) {
        error = "already online";
        return false;
    }
    // A blank room name becomes PUBLIC. The id and the key both come from the trimmed, truncated
    // name, so names that differ only in surrounding blanks, or only after kNameMaxBytes, lead to
    // the same room.
    roomName_ = trimBlanks(params.room);
    if (roomName_.empty()) roomName_ = "PUBLIC";
    roomName_ = firstBytes(roomName_, kNameMaxBytes);
    roomId_ = computeRoomId(roomName_);
    roomKey_ = deriveRoomKey(roomName_, params.password);
    rejectedTime_ = kNever;
    refusals_.clear();
    nickname_ = firstBytes(params.nickname, kNameMaxBytes);

    // The uid mixes a random value with the clock. Zero becomes 1, and handlePeerList skips uid 0,
    // so no player ever has uid 0.
    uid_ = zt::randomU32() ^ std::uint32_t(zt::steadyNanoseconds() * 0x9E3779B1ull);
    if (uid_ == 0) uid_ = 1;

    if (!socket_.open()) {
        error = "cannot create a UDP socket";
        return false;
    }
    socket_.setBroadcast(true);
    socket_.setBufferSizes(1 << 20, 1 << 20);
    bool bound = false;
    // The game ports 7777 to 7786 are tried in order, because the local-network round in update
    // sends only to those ports. If all ten are taken, the system picks a free port, and those
    // rounds cannot reach this instance.
    for (std::uint16_t port = kFirstGamePort; port <= kLastGamePort && !bound; ++port) bound = socket_.bind(port);
    if (!bound) bound = socket_.bind(0);
    if (!bound) {
        socket_.close();
        error = "cannot bind a UDP socket";
        return false;
    }
    localPort_ = socket_.localPort();

    serverText_ = trimBlanks(params.rendezvous);
    server_ = Endpoint{};
    // A server that does not resolve here is tried again every 30 s from update.
    if (!serverText_.empty()) resolveServer(serverText_, server_);

    lanAddr_ = probeLocalAddress(server_.valid() ? server_.addr : 0);
    // lanPort_ takes the network-order port that makeEndpoint produces, while localPort_ stays in
    // host order.
    lanPort_ = makeEndpoint(0, 0, 0, 0, localPort_).port;

    publicEndpoint = Endpoint{};
    stun_ = Endpoint{};
    // With kEnvFakePublic the public endpoint is loopback at our own port, so handOverToDirectory
    // can publish without a STUN answer.
    if (!envSet(kEnvNoStun)) resolveServer(stunServer, stun_);
    if (envSet(kEnvFakePublic)) publicEndpoint = makeEndpoint(127, 0, 0, 1, localPort_);

    probes_.clear();
    budget_.clear();
    joined_ = false;
    joinFlag_ = params.join;
    if (!params.directory.empty()) directory.start(params.directory);

    seeds_.clear();
    // Seeds that do not parse or are invalid are skipped, and so is our own public endpoint. At
    // most kMaxProbes seeds are kept. They become probes at the first update, so their 40 s life
    // counts from then.
    for (const std::string& text : params.seeds) {
        Endpoint e;
        if (!parseEndpoint(text, e) || !e.valid() || e == publicEndpoint) continue;
        if (seeds_.size() < kMaxProbes) seeds_.push_back(e);
    }
    seedsPending_ = true;

    noDirect_ = envSet(kEnvNoDirect);
    noLan_ = envSet(kEnvNoLan);
    netDebug_ = envSet(kEnvNetDebug);

    peers_.clear();
    now = 0.0;
    lastStateRound_ = lastRegister_ = lastLanRound_ = lastPeerList_ = lastResolve_ = lastStun_ = lastProbeRound_ =
        lastDebug_ = kNever;
    roundTimes_.fill(kNever);
    firstUpdate = -1.0;
    slotCounter_ = 1;
    check_.reset();
    localState = PlayerState{};
    localState.level = 255;
    localState.name = makeNameField(nickname_);
    return true;
}

void NetSession::update(double t) {
    if (!socket_.isOpen()) return;
    now = t;
    // Set only once. It starts the 20 s window of faster local-network rounds, and addProbe uses
    // it to tell whether probes must wait as seeds.
    if (firstUpdate < 0) firstUpdate = now;
    if (seedsPending_) {
        seedsPending_ = false;
        for (const Endpoint& e : seeds_) probes_[e] = now + 40.0;
        seeds_.clear();
    }

    receive();

    // A peer is dropped after 10 s without a state, or once a held goodbye has stood
    // kByeHoldSeconds without a state from its sender cancelling it.
    for (auto it = peers_.begin(); it != peers_.end();) {
        const Peer& p = it->second;
        if (now - p.lastHeard > 10.0 || (p.byeAt && now - *p.byeAt >= kByeHoldSeconds))
            it = peers_.erase(it);
        else
            ++it;
    }

    if (!serverText_.empty() && !server_.valid() && now - lastResolve_ > 30.0) {
        lastResolve_ = now;
        // After a successful resolve, the local address is probed again toward the server's
        // address.
        if (resolveServer(serverText_, server_)) lanAddr_ = probeLocalAddress(server_.addr);
    }

    if (server_.valid() && now - lastRegister_ >= 1.0) sendRegistration();

    if (netDebug_ && now - lastDebug_ >= 2.0) {
        lastDebug_ = now;
        debugLine();
    }

    // STUN is asked every second until a public endpoint is known, then every 15 s.
    if (stun_.valid() && now - lastStun_ >= (publicEndpoint.valid() ? 15.0 : 1.0)) {
        lastStun_ = now;
        sendStun();
    }

    if (directory.running) handOverToDirectory();

    // One state datagram per update is shared by the probes, the local-network round and the state
    // round. transmit stamps it in place before each send.
    std::vector<std::uint8_t> state = makeStateDatagram(roomId_, uid_, localState);

    // Every 0.5 s, probes whose deadline has passed are removed and every other probe gets the
    // state.
    if (now - lastProbeRound_ >= 0.5) {
        lastProbeRound_ = now;
        for (auto it = probes_.begin(); it != probes_.end();) {
            if (it->second < now) {
                it = probes_.erase(it);
            } else {
                sendTo(it->first, state);
                ++it;
            }
        }
    }

    // Rounds come every second for the first 20 s after the first update, then every 4 s. Each
    // game port gets the state on loopback (except our own port) and by broadcast, both limited
    // per endpoint.
    if (!noLan_ && now - lastLanRound_ >= (now < firstUpdate + 20.0 ? 1.0 : 4.0)) {
        lastLanRound_ = now;
        for (std::uint16_t port = kFirstGamePort; port <= kLastGamePort; ++port) {
            Endpoint loop = makeEndpoint(127, 0, 0, 1, port);
            if (port != localPort_) sendTo(loop, state, AddressBudget::Limit::Endpoint);
            Endpoint all = loop;
            all.addr = broadcastAddress;
            sendTo(all, state, AddressBudget::Limit::Endpoint);
        }
    }

    // A round is due one interval after the previous one was due, so frames that come a
    // little early or late cost no rounds; a gap of more than one round is not caught up.
    // No round goes out while the rounds before it already fill the last second.
    const double interval = 1.0 / kStateRoundsPerSecond;
    double& oldestRound = roundTimes_[nextRoundTime_];
    if (now - lastStateRound_ >= interval && now - oldestRound >= 1.0) {
        // With 30 rounds a second the interval is about 0.0333 s. If the last round was due at
        // 1.000, a frame at 1.040 sets 1.0333, not 1.040. A frame at 1.100 is more than two
        // intervals late and resets the due time to 1.100.
        lastStateRound_ = now - lastStateRound_ < 2 * interval ? lastStateRound_ + interval : now;
        oldestRound = now;
        nextRoundTime_ = (nextRoundTime_ + 1) % roundTimes_.size();
        sendStates(state);
    }
}

void NetSession::sendRegistration() {
    lastRegister_ = now;
    Endpoint lan;
    lan.addr = lanAddr_;
    lan.port = lanPort_;
    std::vector<std::uint8_t> d =
        makeRegisterDatagram(roomId_, uid_, roomName_, nickname_, lan, roomVerifier(roomKey_));
    transmitToServer(d, check_.tagToSend(now));
}

void NetSession::sendStates(std::vector<std::uint8_t>& state) {
    // The relay datagram is built by the first peer that needs it and reused for the others; only
    // its target uid is rewritten.
    std::vector<std::uint8_t> relay;
    for (auto& [id, peer] : peers_) sendStatesTo(peer, state, relay);
}

// The paths to a peer: the relay first (when due), the chosen endpoint, then the candidates
// (twice a second while the peer does not reach us directly). While nothing came from the
// peer its one probe a second takes the paths in turn.
void NetSession::sendStatesTo(Peer& peer, std::vector<std::uint8_t>& state, std::vector<std::uint8_t>& relay) {
    // Direct means a state that passed every check came from the peer's own address within 1.5 s.
    const bool direct = now - peer.lastDirect < 1.5;
    const bool probing = peer.allowance.probing();
    const bool noPath = !peer.chosen.valid() && peer.candidates.empty();
    std::array<Endpoint, 4> paths;  // port 0: the relay
    std::size_t n = 0;
    // Relays need the server's check value.
    if (server_.valid() && check_.value() != 0 && !direct && (noPath || now - peer.created > 3.0))
        paths[n++] = Endpoint{};
    if (peer.chosen.valid()) paths[n++] = peer.chosen;
    if (!direct && (probing || now - peer.lastCandidates >= kCandidateInterval)) {
        if (!probing) peer.lastCandidates = now;
        // paths holds four entries, so candidates beyond the room left are skipped this round.
        for (const Endpoint& c : peer.candidates)
            if (!(c == peer.chosen) && n < paths.size()) paths[n++] = c;
    }
    if (n == 0) return;
    // While probing, sending starts at nextPath and stops at the first send that goes, so
    // successive probes rotate. For example, with relay, chosen and one candidate and nextPath 4,
    // sending starts at 4 % 3 = 1, the chosen endpoint; if that send goes, nextPath becomes 2.
    // Otherwise every path is tried.
    const std::size_t start = probing ? peer.nextPath % n : 0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t k = (start + i) % n;
        bool sent;
        if (paths[k].valid()) {
            sent = sendToPeer(peer, paths[k], state);
        } else {
            if (relay.empty()) relay = makeRelayDatagram(roomId_, uid_, 0, localState, check_.value());
            writeU32(relay.data() + kOffRelayTarget, peer.uid);
            sent = relayToPeer(peer, relay);
        }
        if (sent && probing) {
            peer.nextPath = std::uint32_t(k + 1);
            return;
        }
    }
}

// Our membership is published only once a public endpoint is known, and the join request goes at
// most once per session. Joiners and endpoints from the directory become probes in either case.
void NetSession::handOverToDirectory() {
    if (publicEndpoint.valid()) {
        const std::string ip = formatEndpointIp(publicEndpoint);
        const std::uint16_t port = endpointPortHost(publicEndpoint);
        directory.setMember(roomName_, uid_, nickname_, ip, port, serverText_, roomKey_ != 0);
        if (joinFlag_ && !joined_) {
            joined_ = true;
            directory.requestJoin(roomName_, ip, port);
        }
    }
    for (const Endpoint& e : directory.takeJoiners()) addProbe(e);
    for (const Endpoint& e : directory.takeEndpoints()) addProbe(e);
}

void NetSession::sendStun() {
    // Each request gets a new transaction id, and handle matches answers against the latest one.
    stunId_ = newStunTransaction();
    const auto request = makeStunRequest(stunId_);
    socket_.sendTo(stun_.addr, stun_.port, request.data(), request.size());
}

void NetSession::debugLine() {
    std::printf("[net] t=%.0f room %s uid %08x pub %s seeds %zu peers %zu directory %d:", now, roomName_.c_str(),
                unsigned(uid_), publicEndpoint.valid() ? formatEndpoint(publicEndpoint).c_str() : "?",
                probes_.size(), peers_.size(), directory.isAlive() ? 1 : 0);
    for (const auto& [id, peer] : peers_)
        std::printf(" %s(%s chosen %s cands %zu)", nameText(peer.state.name).c_str(),
                    peer.hasState ? "state" : "no-state",
                    peer.chosen.valid() ? formatEndpoint(peer.chosen).c_str() : "-", peer.candidates.size());
    std::printf("\n");
    std::fflush(stdout);
}

void NetSession::sendTo(const Endpoint& to, std::vector<std::uint8_t>& d, AddressBudget::Limit limit) {
    // A datagram to an invalid endpoint, or beyond the address's budget, is silently dropped.
    if (!to.valid() || !budget_.allowSend(to, d.size(), now, limit)) return;
    transmit(to, d);
}

bool NetSession::sendToPeer(Peer& peer, const Endpoint& to, std::vector<std::uint8_t>& d) {
    // The peer's allowance is charged only after both limits allow the send. A refused send
    // therefore costs nothing, and sendStatesTo moves on to the next path.
    if (!to.valid() || !peer.allowance.allows(d.size(), now) || !budget_.allowSend(to, d.size(), now)) return false;
    peer.allowance.charge(d.size(), now);
    transmit(to, d);
    return true;
}

// The peer receives the server's 96-byte forwarding: that is what it is charged.
bool NetSession::relayToPeer(Peer& peer, std::vector<std::uint8_t>& relay) {
    // The server's address budget is not consulted here.
    if (!server_.valid() || !peer.allowance.allows(kRelayedSize, now)) return false;
    peer.allowance.charge(kRelayedSize, now);
    transmit(server_, relay);
    return true;
}

void NetSession::transmit(const Endpoint& to, std::vector<std::uint8_t>& d) {
    if (!socket_.isOpen() || !to.valid()) return;
    std::uint32_t tag = 0;
    // Only a state or relay of exact size and kind gets a tag, computed from the room key over its
    // payload. Every other datagram carries tag 0.
    if (d.size() == kStateSize && d[kOffKind] == MsgState)
        tag = stateTag(roomKey_, roomId_, uid_, d.data() + kHeaderSize);
    else if (d.size() == kRelaySize && d[kOffKind] == MsgRelay)
        tag = stateTag(roomKey_, roomId_, uid_, d.data() + kOffRelayPayload);
    stampDatagram(d, region, tag);
    socket_.sendTo(to.addr, to.port, d.data(), d.size());
}

void NetSession::transmitToServer(std::vector<std::uint8_t>& d, std::uint32_t tag) {
    if (!socket_.isOpen() || !server_.valid()) return;
    stampDatagram(d, region, tag);
    socket_.sendTo(server_.addr, server_.port, d.data(), d.size());
}

void NetSession::addProbe(const Endpoint& e) {
    if (!e.valid() || e == publicEndpoint) return;
    if (firstUpdate < 0) {  // before the first update: counted from it, like the seeds
        if (seeds_.size() < kMaxProbes) seeds_.push_back(e);
        return;
    }
    auto it = probes_.find(e);
    // A known endpoint always has its deadline renewed to 40 s from now. A new one is ignored once
    // kMaxProbes are held.
    if (it == probes_.end() && probes_.size() >= kMaxProbes) return;
    probes_[e] = now + 40.0;
}

void NetSession::leave() {
    // The directory stops even when the session is already offline. Goodbyes go to each peer's
    // chosen endpoint under the usual limits, so a peer out of allowance gets none. Then the
    // socket closes, the peer list empties and the room key is wiped.
    directory.stop();
    if (!socket_.isOpen()) return;
    std::vector<std::uint8_t> bye = makeDatagram(MsgBye, roomId_, uid_);
    for (auto& [id, peer] : peers_)
        if (peer.chosen.valid()) sendToPeer(peer, peer.chosen, bye);
    // The server takes a goodbye only with its check value.
    if (check_.value() != 0) transmitToServer(bye, check_.value());
    socket_.close();
    peers_.clear();
    wipeSecret(&roomKey_, sizeof roomKey_);
}

std::vector<PlayerState> NetSession::peerStates() const {
    std::vector<PlayerState> out;
    for (const auto& [id, peer] : peers_)
        if (peer.hasState && now - peer.lastHeard < 10.0) out.push_back(peer.state);
    return out;
}

std::string NetSession::statusText() const {
    if (!socket_.isOpen()) return "offline";
    std::size_t n = 0;
    for (const auto& [id, peer] : peers_)
        if (peer.hasState && now - peer.lastHeard < 10.0) ++n;
    char buf[96];
    std::snprintf(buf, sizeof buf, "room %s, %zu other player%s", roomName_.c_str(), n, n == 1 ? "" : "s");
    return buf;
}

int NetSession::serverStatus() const {
    if (serverText_.empty()) return 0;
    // 0 when no server is configured, 2 when a peer list came within 5 s, 1 otherwise.
    return now - lastPeerList_ < 5.0 ? 2 : 1;
}

bool NetSession::passwordRejected() const {
    // A refusal counts for 10 s, but only while no peer has a state. Any accepted state or relay
    // passed the tag check made with our room key.
    if (now - rejectedTime_ > 10.0) return false;
    for (const auto& [id, peer] : peers_)
        if (peer.hasState) return false;
    return true;
}

NetSessionStatus NetSession::status() const {
    NetSessionStatus s;
    s.passwordRejected = passwordRejected();
    s.serverStatus = serverStatus();
    s.directoryRunning = directory.running.load();
    s.directoryAlive = s.directoryRunning && directory.isAlive();
    s.publicPort = publicEndpoint.port != 0;
    s.now = now;
    s.firstUpdate = firstUpdate;
    s.hasPeers = !peers_.empty();
    return s;
}

// An existing peer comes back unchanged and the name is ignored. A new peer gets the first slot
// from slotCounter_ upward that no other peer holds, skipping 0. For example, with the counter at
// 255 and slot 255 taken, the slot wraps to 0 and then becomes 1. After 512 tries without a free
// slot, the last slot tried is used.
Peer& NetSession::peerFor(std::uint32_t id, const NameField& name) {
    auto it = peers_.find(id);
    if (it != peers_.end()) return it->second;
    Peer p;
    p.uid = id;
    p.state.name = name;
    p.created = p.lastHeard = now;
    std::uint8_t slot = slotCounter_;
    for (int tries = 0; tries < 512; ++tries) {
        if (slot == 0) slot = 1;
        bool taken = false;
        for (const auto& [other, q] : peers_)
            if (q.state.slot == slot) taken = true;
        if (!taken) break;
        ++slot;
    }
    p.state.slot = slot;
    slotCounter_ = std::uint8_t(slot + 1);
    return peers_.emplace(id, std::move(p)).first->second;
}
