// Receiving: STUN answers, states, goodbyes, peer lists, relays and refusals.
#include <cstring>

#include "online/net_session.h"
#include "protocol/room_key.h"

void NetSession::receive() {
    std::uint8_t buf[kReceiveBufferSize];
    for (std::size_t n = 0; n < kMaxDatagramsPerUpdate; ++n) {
        const zt::RecvResult r = socket_.receive(buf, sizeof buf);
        if (r.status == zt::RecvStatus::Oversize) continue;
        if (r.status != zt::RecvStatus::Datagram) break;
        Endpoint from;
        from.addr = r.addr;
        from.port = r.port;
        handle(buf, r.size, from);
    }
}

void NetSession::handle(const std::uint8_t* d, std::size_t size, const Endpoint& from) {
    Endpoint mapped;
    bool found = false;
    if (readStunResponse(d, size, stunId_, mapped, found) == StunMatch::Consumed) {
        if (found && mapped.valid()) publicEndpoint = mapped;
        return;
    }
    DatagramHeader h;
    if (!readHeader(d, size, h) || h.region != region) return;
    budget_.received(from, size, now);
    if (h.kind == MsgLanProbe) {
        // Local-network answers stay on the local network.
        if (size >= kPaddedSize && h.uid != uid_ && localNetworkAddress(from)) {
            const std::size_t players = peers_.size() + 1;
            std::vector<std::uint8_t> answer =
                makeLanAnswerDatagram(uid_, roomName_, std::uint8_t(players > 255 ? 255 : players), roomKey_ != 0);
            sendTo(from, answer);
        }
        return;
    }
    if (h.roomId != roomId_) return;
    const bool fromServer = server_.valid() && from == server_;
    if (noDirect_ && !fromServer) return;
    switch (h.kind) {
        case MsgState: handleState(h, d, size, from, fromServer); break;
        case MsgBye: {
            // The server's word does not end a player that speaks for itself.
            auto it = peers_.find(h.uid);
            if (it == peers_.end()) break;
            Peer& p = it->second;
            if ((p.chosen.valid() && p.chosen == from) || (fromServer && !liveDirect(p))) holdBye(p, from);
            break;
        }
        case MsgPeerList:
            // The server's answers carry our check value.
            if (fromServer && check_.answers(h.tag) && sizeAcceptable(MsgPeerList, d, size)) handlePeerList(d, size);
            break;
        case MsgRelayed:
            if (fromServer && size == kRelayedSize) handleRelayed(h, d, size);
            break;
        case MsgRejected:
            // A member's refusal counts only while the server does not vouch for the session.
            if (fromServer ? check_.answers(h.tag) : (h.uid != uid_ && !serverAccepts())) rejectedTime_ = now;
            break;
        case MsgCheck:
            // A new value registers again at once: joining costs one more round trip.
            if (fromServer && size == kCheckSize && h.uid == uid_ && check_.take(d, now)) lastRegister_ = kNever;
            break;
        default: break;
    }
}

void NetSession::handleState(const DatagramHeader& h, const std::uint8_t* d, std::size_t size, const Endpoint& from,
                             bool fromServer) {
    if (h.uid == uid_ || fromServer || size != kStateSize) return;
    const std::uint8_t* payload = d + kHeaderSize;
    if (h.tag != stateTag(roomKey_, roomId_, h.uid, payload)) {
        rejectSender(from);
        return;
    }
    auto it = peers_.find(h.uid);
    const bool stranger = it == peers_.end();
    if (!stranger) {
        // A uid's states count only from the addresses given for it, and the chosen one stays put.
        const Peer& p = it->second;
        if (!knownAddress(p, from)) return;
        if (liveDirect(p) && !(p.chosen == from)) return;
    } else {
        // A stranger's uid is a player only in a room of the local network, from there.
        if (!localNetworkRoom() || !localNetworkAddress(from) || peers_.size() >= kMaxPeers) return;
    }
    Peer& peer = takeState(h.uid, payload);
    peer.allowance.credit(size);
    if (stranger) peer.origin = from;
    peer.lastDirect = now;
    peer.chosen = from;
    if (peer.byeFrom == from) peer.byeAt.reset();
}

// The goodbye takes effect in update() unless a state from `from` comes first.
void NetSession::holdBye(Peer& peer, const Endpoint& from) {
    if (peer.byeAt) return;
    peer.byeAt = now;
    peer.byeFrom = from;
}

bool NetSession::knownAddress(const Peer& p, const Endpoint& from) {
    if (p.origin == from || (p.chosen.valid() && p.chosen == from)) return true;
    for (const Endpoint& c : p.candidates)
        if (c == from) return true;
    return false;
}

void NetSession::rejectSender(const Endpoint& from) {
    if (!refusals_.allow(from.addr, now)) return;
    std::vector<std::uint8_t> d = makeDatagram(MsgRejected, roomId_, uid_);
    sendTo(from, d);
}

void NetSession::handlePeerList(const std::uint8_t* d, std::size_t size) {
    std::vector<PeerEntry> entries;
    if (!parsePeerList(d, size, entries)) return;
    lastPeerList_ = now;
    const std::array<std::uint8_t, 4> own = endpointOctets(Endpoint{lanAddr_, 1});
    const bool serverLoopback = endpointOctets(server_)[0] == 127;
    for (const PeerEntry& e : entries) {
        if (e.uid == uid_ || e.uid == 0) continue;
        // A player whose own stream is live keeps the addresses it has.
        auto known = peers_.find(e.uid);
        if (known == peers_.end() ? peers_.size() >= kMaxServerPeers
                                  : liveDirect(known->second) && !known->second.candidates.empty())
            continue;
        const std::array<std::uint8_t, 4> lan = endpointOctets(e.lanEp);
        const bool lanUsable = e.lanEp.port != 0 && localNetworkAddress(e.lanEp) && lanAddr_ != 0 &&
                               lan[0] == own[0] && lan[1] == own[1];
        const std::array<std::uint8_t, 4> pub = endpointOctets(e.publicEp);
        const bool pubUsable =
            e.publicEp.port != 0 && pub[0] >= 1 && pub[0] <= 223 && (pub[0] != 127 || serverLoopback);
        if (!lanUsable && !pubUsable) continue;
        Peer& peer = peerFor(e.uid, sanitiseName(e.name));
        peer.candidates.clear();
        if (lanUsable) peer.candidates.push_back(e.lanEp);
        if (pubUsable && !(lanUsable && e.lanEp == e.publicEp)) peer.candidates.push_back(e.publicEp);
    }
}

void NetSession::handleRelayed(const DatagramHeader& h, const std::uint8_t* d, std::size_t) {
    if (h.uid == uid_) return;  // the own uid is never a peer
    // A player whose own stream is live is not spoken for by the server.
    auto known = peers_.find(h.uid);
    if (known == peers_.end() ? peers_.size() >= kMaxServerPeers : liveDirect(known->second)) return;
    const std::uint8_t* payload = d + kHeaderSize;
    if (h.tag != stateTag(roomKey_, roomId_, h.uid, payload)) return;
    Peer& peer = takeState(h.uid, payload);
    peer.allowance.credit(kRelayedSize);
    if (peer.byeFrom == server_) peer.byeAt.reset();
}

Peer& NetSession::takeState(std::uint32_t uid, const std::uint8_t* payload) {
    const PlayerState s = parseStatePayload(payload);
    Peer& peer = peerFor(uid, s.name);
    const std::uint8_t slot = peer.state.slot;
    peer.state = s;
    peer.state.slot = slot;
    peer.hasState = true;
    peer.lastHeard = now;
    return peer;
}
