// The room browser: requests, probes, answers and expiry.
#include "online/room_browser.h"

#include <algorithm>

#include "platform/trim_blanks.h"
#include "console/machine/platform.h"
#include "online/address_discovery.h"
#include "online/net_session.h"
#include "platform/net_address.h"
#include "platform/upper_ascii.h"

// The region stamped on every datagram and required of every answer comes from the active release.
RoomBrowser::RoomBrowser() : region(psx::activeReleaseId) {}

// Any earlier socket is closed first; port 0 lets the system pick one, and broadcast is needed for
// the local-network probes.
bool RoomBrowser::open(const std::string& server) {
    closeSocket(socket_);
    if (!socket_.open()) return false;
    socket_.setBroadcast(true);
    if (!socket_.bind(0)) {
        closeSocket(socket_);
        return false;
    }
    // OR 1 keeps the uid nonzero.
    uid_ = zt::randomU32() | 1u;
    serverText_ = trimBlanks(server);
    server_ = Endpoint{};
    check_.reset();
    askAgain_ = false;
    rooms_.clear();
    displayNames_.clear();
    // Times start far in the past, so the first poll resolves, asks the server and probes at once.
    lastPoll_ = lastRound_ = lastResolve_ = -1e9;
    return true;
}

void RoomBrowser::poll(double now) {
    if (!socket_.isOpen()) return;
    lastPoll_ = now;
    receive();
    // An unresolved server name is looked up again at most every 10 s.
    if (!serverText_.empty() && !server_.valid() && now - lastResolve_ > 10.0) {
        lastResolve_ = now;
        resolveServer(serverText_, server_);
    }
    const bool round = now - lastRound_ >= 2.0;
    // The list request goes every 2 s, or at once after a new check value came, so the next list
    // carries it.
    if ((round || askAgain_) && server_.valid()) {
        std::vector<std::uint8_t> request = makePaddedDatagram(MsgRoomListRequest, uid_);
        send(server_, request, check_.tagToSend(now));
    }
    askAgain_ = false;
    if (round) {
        lastRound_ = now;
        std::vector<std::uint8_t> probe = makePaddedDatagram(MsgLanProbe, uid_);
        // Each round probes every game port on this PC and the same port as broadcast.
        for (std::uint16_t port = kFirstGamePort; lanProbes && port <= kLastGamePort; ++port) {
            Endpoint to = makeEndpoint(127, 0, 0, 1, port);
            send(to, probe);
            to.addr = broadcastAddress;
            send(to, probe);
        }
    }
    for (auto it = rooms_.begin(); it != rooms_.end();) {
        // A room that no answer has refreshed for 6 s is dropped along with its display name.
        if (now - it->second.updated > 6.0) {
            displayNames_.erase(it->first);
            it = rooms_.erase(it);
        } else {
            ++it;
        }
    }
}

void RoomBrowser::send(const Endpoint& to, std::vector<std::uint8_t>& d, std::uint32_t tag) {
    stampDatagram(d, region, tag);
    socket_.sendTo(to.addr, to.port, d.data(), d.size());
}

// A known key always gets its entry; a new key is refused once server-listed rooms reach
// kMaxRoomEntries or other rooms reach kMaxBrowsedOthers, and waits for expiry to make space.
RoomBrowser::Room* RoomBrowser::roomFor(const std::string& key, bool fromServer) {
    auto it = rooms_.find(key);
    if (it != rooms_.end()) return &it->second;
    std::size_t others = 0, listed = 0;
    for (const auto& [k, r] : rooms_) (r.listedByServer ? listed : others)++;
    if (fromServer ? listed >= kMaxRoomEntries : others >= kMaxBrowsedOthers) return nullptr;
    return &rooms_[key];
}

void RoomBrowser::receive() {
    std::uint8_t buf[kReceiveBufferSize];
    for (std::size_t n = 0; n < kMaxDatagramsPerUpdate; ++n) {
        const zt::RecvResult r = socket_.receive(buf, sizeof buf);
        // An oversize datagram is skipped but still counts toward kMaxDatagramsPerUpdate; any
        // other status ends the loop.
        if (r.status == zt::RecvStatus::Oversize) continue;
        if (r.status != zt::RecvStatus::Datagram) break;
        DatagramHeader h;
        if (!readHeader(buf, r.size, h) || h.region != region) continue;
        const Endpoint from{r.addr, r.port};
        const bool fromServer = server_.valid() && from == server_;
        if (h.kind == MsgCheck) {
            // A check value is taken only from the server, at the right size and for our uid.
            if (fromServer && r.size == kCheckSize && h.uid == uid_ && check_.take(buf, lastPoll_)) askAgain_ = true;
        } else if (h.kind == MsgRoomList) {
            // The server's lists carry our check value.
            std::vector<RoomEntry> entries;
            if (!fromServer || !check_.answers(h.tag) || !parseRoomList(buf, r.size, entries)) continue;
            for (const RoomEntry& e : entries) {
                const std::string name = nameText(sanitiseName(e.name));
                const std::string key = upperAscii(name);
                Room* room = roomFor(key, true);
                if (!room) continue;
                // Counts only grow while the entry lives.
                room->players = std::max(room->players, int(e.players));
                room->updated = lastPoll_;
                room->listedByServer = true;
                room->locked = e.locked != 0;
                displayNames_[key] = name;
            }
        } else if (h.kind == MsgLanAnswer && r.size == kLanAnswerSize) {
            const std::string name = nameText(sanitiseName(buf + kOffLanRoomName));
            if (name.empty()) continue;
            const std::string key = upperAscii(name);
            Room* room = roomFor(key, false);
            if (!room) continue;
            // When the server refreshed this room within the last 0.1 s, its count stands;
            // otherwise the larger of the two counts is kept.
            if (!(lastPoll_ - room->updated <= 0.1 && room->listedByServer))
                room->players = std::max(room->players, int(buf[kOffLanPlayers]));
            // Locked sticks once any answer says so, until the entry expires.
            room->locked = room->locked || buf[kOffLanLocked] != 0;
            room->updated = lastPoll_;
            displayNames_[key] = name;
        }
    }
}

std::vector<BrowsedRoom> RoomBrowser::rooms() const {
    std::vector<BrowsedRoom> out;
    for (const auto& [key, r] : rooms_) {
        auto d = displayNames_.find(key);
        out.push_back(BrowsedRoom{d != displayNames_.end() ? d->second : key, r.players, r.listedByServer, r.locked});
    }
    // Fullest rooms come first, with ties ordered by name.
    std::stable_sort(out.begin(), out.end(), [](const BrowsedRoom& a, const BrowsedRoom& b) {
        if (a.players != b.players) return a.players > b.players;
        return a.name < b.name;
    });
    return out;
}
