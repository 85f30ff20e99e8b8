// The rendezvous server's core.
#include "server/rendezvous.h"

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstring>

namespace {

bool heardWithin(const RendezvousServer::Member& m, double now) { return now - m.lastHeard <= kSilenceSeconds; }

}  // namespace

// ---- Builders ---------------------------------------------------------------------------

std::vector<std::uint8_t> buildPeerList(const RendezvousServer::Room& room, std::uint32_t roomId,
                                        std::uint32_t requesterUid, double now) {
    std::array<PeerEntry, kMaxPeerEntries> entries;
    std::size_t n = 0;
    for (const auto& [uid, m] : room.members) {
        if (n == kMaxPeerEntries) break;
        if (uid == requesterUid || !heardWithin(m, now)) continue;
        entries[n].uid = uid;
        entries[n].name = m.name;
        entries[n].publicEp = m.publicEp;
        entries[n].lanEp = m.lanEp;
        ++n;
    }
    return makePeerListDatagram(roomId, entries.data(), n);
}

std::vector<std::uint8_t> buildRelayed(std::uint32_t roomId, std::uint32_t senderUid, const PlayerState& s) {
    std::vector<std::uint8_t> d = makeDatagram(MsgRelayed, roomId, senderUid);
    serialiseState(d, s);
    return d;
}

std::vector<std::uint8_t> buildRoomList(const std::vector<RoomEntry>& rooms) {
    return makeRoomListDatagram(rooms.data(), rooms.size());
}

// ---- Server -----------------------------------------------------------------------------

std::size_t RendezvousServer::memberCount() const {
    std::size_t n = 0;
    for (const auto& [key, room] : rooms_) n += room.members.size();
    return n;
}

const RendezvousServer::Room* RendezvousServer::findRoom(std::uint8_t region, std::uint32_t roomId) const {
    auto it = rooms_.find(roomKey(region, roomId));
    return it == rooms_.end() ? nullptr : &it->second;
}

void RendezvousServer::event(ServerEvent kind, double now, const char* fmt, ...) {
    if (!lines_.printing() || !lines_.take(kind, now)) return;
    char msg[512];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(msg, sizeof msg, fmt, ap);
    va_end(ap);
    lines_.print(now, msg);
}

void RendezvousServer::printStatistics(double now) {
    if (!lines_.printing()) return;
    const std::size_t rooms = rooms_.size();
    const std::size_t players = memberCount();
    char msg[160];
    std::snprintf(msg, sizeof msg, "%zu room%s, %zu player%s; %llu registrations, %llu relayed packets", rooms,
                  rooms == 1 ? "" : "s", players, players == 1 ? "" : "s",
                  static_cast<unsigned long long>(registrations_), static_cast<unsigned long long>(relayed_));
    lines_.print(now, msg);
}

void RendezvousServer::sendToMember(const Endpoint& to, std::vector<std::uint8_t>& d, std::uint8_t region,
                                    std::uint32_t tag) {
    stampDatagram(d, region, tag);
    transport_.send(to, d.data(), d.size());
}

void RendezvousServer::setPublicEndpoint(Member& m, const Endpoint& ep) {
    if (m.publicEp == ep) return;
    if (m.publicEp.valid()) {
        auto it = membersPerAddress_.find(m.publicEp.addr);
        if (it != membersPerAddress_.end() && --it->second == 0) membersPerAddress_.erase(it);
    }
    m.publicEp = ep;
    if (ep.valid()) ++membersPerAddress_[ep.addr];
}

void RendezvousServer::forgetMember(const Member& m) {
    if (!m.publicEp.valid()) return;
    auto it = membersPerAddress_.find(m.publicEp.addr);
    if (it != membersPerAddress_.end() && --it->second == 0) membersPerAddress_.erase(it);
}

RendezvousServer::RateEntry& RendezvousServer::rateEntry(std::uint32_t addr, double now) {
    auto [it, fresh] = rate_.try_emplace(addr);
    RateEntry& r = it->second;
    if (fresh || now - r.windowStart >= kRateWindowSeconds) r = RateEntry{now, 0, 0};
    return r;
}

// Counts one more datagram of the kind `counter` counts; true once the window holds more than `most`.
bool RendezvousServer::rateLimited(std::uint32_t addr, double now, std::uint32_t RateEntry::*counter,
                                   std::uint32_t most) {
    RateEntry& r = rateEntry(addr, now);
    const bool limited = ++(r.*counter) > most;
    pruneRateTable(now);
    return limited;
}

// Above `cap` a table loses the entries that limit nothing any more, then those first in
// `before`'s order, down to 7/8 of `cap`: never the whole table, so no limit is reset by a
// flood of new senders.
template <class Table, class Expired, class Before>
void pruneTable(Table& table, std::size_t cap, Expired expired, Before before) {
    if (table.size() <= cap) return;
    std::erase_if(table, [&](const auto& e) { return expired(e.second); });
    const std::size_t keep = cap - cap / 8;
    if (table.size() <= keep) return;
    std::vector<typename Table::const_iterator> order;
    order.reserve(table.size());
    for (auto it = table.cbegin(); it != table.cend(); ++it) order.push_back(it);
    const std::size_t drop = table.size() - keep;
    std::nth_element(order.begin(), order.begin() + std::ptrdiff_t(drop), order.end(),
                     [&](const auto& a, const auto& b) { return before(a->second, b->second); });
    std::vector<typename Table::key_type> keys;
    keys.reserve(drop);
    for (std::size_t i = 0; i < drop; ++i) keys.push_back(order[i]->first);
    for (const auto& k : keys) table.erase(k);
}

// An address that used up its limit keeps its entry while one-datagram senders come and go:
// the least used go first, among equals the oldest.
void RendezvousServer::pruneRateTable(double now) {
    pruneTable(
        rate_, kMaxRateTable, [now](const RateEntry& r) { return now - r.windowStart >= kRateWindowSeconds; },
        [](const RateEntry& a, const RateEntry& b) {
            const std::uint32_t ua = a.count + a.listCount, ub = b.count + b.listCount;
            return ua != ub ? ua < ub : a.windowStart < b.windowStart;
        });
}

void RendezvousServer::pruneRejectGuard(double now) {
    pruneTable(
        rejectGuard_, kMaxRejectGuard, [now](double sent) { return now - sent >= kRejectGuardSeconds; },
        [](double a, double b) { return a < b; });
}

// Addresses whose back-off is over and that have been quiet go first, then the least
// guessing: an address under a long back-off keeps it.
void RendezvousServer::pruneGuessTable(double now) {
    pruneTable(
        guesses_, kMaxGuessTable,
        [now](const Guesses& g) { return now >= g.blockedUntil && now - g.last > kWrongPasswordMemorySeconds; },
        [](const Guesses& a, const Guesses& b) { return a.count != b.count ? a.count < b.count : a.last < b.last; });
}

// Counts one more relay of `sender` to `target`; false once its window holds more than a game
// sends. A window that is over, or else the oldest, makes room for a new target.
bool RendezvousServer::relayAllowed(Member& sender, std::uint32_t target, double now) {
    RelayWindow* w = nullptr;
    RelayWindow* spare = nullptr;
    for (RelayWindow& r : sender.relays) {
        if (r.target == target) {
            w = &r;
            break;
        }
        if (!spare || r.start < spare->start) spare = &r;
    }
    if (!w) {
        const bool full = sender.relays.size() >= kMaxMembersPerRoom;
        w = full && spare ? spare : &sender.relays.emplace_back();
        *w = RelayWindow{target, now, 0};
    } else if (now - w->start >= kRateWindowSeconds || now < w->start) {
        w->start = now;
        w->count = 0;
    }
    return ++w->count <= kMaxRelaysPerTarget;
}

bool RendezvousServer::Guesses::knows(std::uint64_t verifier) const {
    for (std::uint64_t v : recent)
        if (v == verifier) return true;
    return false;
}

void RendezvousServer::Guesses::note(std::uint64_t verifier, double now) {
    if (now - last > kWrongPasswordMemorySeconds) count = 0;
    last = now;
    recent[next] = verifier;
    next = (next + 1) % 4;
    if (++count <= kFreeWrongPasswords) return;
    const std::uint32_t doublings = std::min<std::uint32_t>(count - kFreeWrongPasswords - 1, 16);
    blockedUntil = now + std::min(kFirstBackOffSeconds * double(1u << doublings), kMaxBackOffSeconds);
}

bool RendezvousServer::checked(const DatagramHeader& h, const Endpoint& from) {
    const std::uint32_t value = check_.value(from, h.uid);
    if (h.tag == value || check_.previous(from, h.uid, h.tag)) return true;
    std::vector<std::uint8_t> d = makeCheckDatagram(h.roomId, h.uid, h.tag);
    sendToMember(from, d, h.region, value);
    return false;
}

void RendezvousServer::handle(const std::uint8_t* data, std::size_t size, const Endpoint& from, double now) {
    DatagramHeader h;
    if (!readHeader(data, size, h)) return;
    switch (h.kind) {
        case MsgRoomListRequest:
            if (size >= kPaddedSize) handleRoomList(h, from, now);
            return;
        case MsgRegister:
            if (size == kRegisterSize) handleRegister(h, data, from, now);
            return;
        case MsgRelay:
            if (size == kRelaySize) handleRelay(h, data, from, now);
            return;
        case MsgBye:
            handleBye(h, from, now);
            return;
        default:
            return;
    }
}

void RendezvousServer::buildRoomListCache(RoomListCache& cache, std::uint8_t region, double now) {
    struct Listed {
        RoomEntry entry;
        std::uint32_t roomId;
    };
    std::vector<Listed> listed;
    for (const auto& [key, room] : rooms_) {
        if (room.region != region) continue;
        std::size_t live = 0;
        for (const auto& [uid, m] : room.members)
            if (heardWithin(m, now)) ++live;
        if (live == 0) continue;
        Listed l;
        l.entry.name = room.name;
        l.entry.players = std::uint8_t(live > 255 ? 255 : live);
        l.entry.locked = room.verifier != 0 ? 1 : 0;
        l.roomId = std::uint32_t(key);
        listed.push_back(l);
    }
    // Most live players first; among equal counts by name, then id (any order is allowed).
    const auto before = [](const Listed& a, const Listed& b) {
        if (a.entry.players != b.entry.players) return a.entry.players > b.entry.players;
        if (a.entry.name != b.entry.name) return a.entry.name < b.entry.name;
        return a.roomId < b.roomId;
    };
    const std::size_t shown = std::min(listed.size(), kMaxRoomEntries);
    std::partial_sort(listed.begin(), listed.begin() + std::ptrdiff_t(shown), listed.end(), before);
    std::vector<RoomEntry> entries;
    for (std::size_t i = 0; i < shown; ++i) entries.push_back(listed[i].entry);
    cache.datagram = buildRoomList(entries);
    cache.builtAt = now;
}

// Answered from the region's list as built at most a second ago.
void RendezvousServer::handleRoomList(const DatagramHeader& h, const Endpoint& from, double now) {
    if (!checked(h, from)) return;
    if (rateLimited(from.addr, now, &RateEntry::listCount, kMaxRoomListsPerWindow)) return;
    RoomListCache& cache = roomLists_[h.region];
    if (now - cache.builtAt >= kRoomListRebuildSeconds || now < cache.builtAt) buildRoomListCache(cache, h.region, now);
    sendToMember(from, cache.datagram, h.region, h.tag);
}

void RendezvousServer::handleRegister(const DatagramHeader& h, const std::uint8_t* data, const Endpoint& from,
                                      double now) {
    if (!checked(h, from)) return;
    // The fields; a room id that is not the room name's drops the datagram.
    const NameField roomName = sanitiseName(data + kOffRegRoomName);
    const NameField nickname = sanitiseName(data + kOffRegNickname);
    Endpoint lan;
    std::memcpy(&lan.addr, data + kOffRegLanAddr, 4);
    std::memcpy(&lan.port, data + kOffRegLanPort, 2);
    const std::uint64_t verifier = readU64(data + kOffRegVerifier);
    if (computeRoomId(roomName) != h.roomId) return;

    const std::uint64_t key = roomKey(h.region, h.roomId);
    auto roomIt = rooms_.find(key);
    const bool newRoom = roomIt == rooms_.end();
    // A full room table refuses new rooms.
    if (newRoom && rooms_.size() >= kMaxRooms) return;
    // The per-address rate limit, before any room is made (so one address cannot fill the
    // room table). A member's refresh from its own endpoint with the room's verifier is not
    // counted: it makes nothing new.
    const bool refresh = !newRoom && verifier == roomIt->second.verifier && [&] {
        auto it = roomIt->second.members.find(h.uid);
        return it != roomIt->second.members.end() && it->second.publicEp == from;
    }();
    if (!refresh && rateLimited(from.addr, now, &RateEntry::count, kMaxRegistrationsPerWindow)) return;
    if (newRoom) {
        // A new room is made only for a registrant who will become its member.
        auto a = membersPerAddress_.find(from.addr);
        if (a != membersPerAddress_.end() && a->second >= kMaxMembersPerAddress) return;
        Room room;
        room.name = roomName;
        room.region = h.region;
        room.verifier = verifier;
        roomIt = rooms_.emplace(key, std::move(room)).first;
        event(ServerEvent::RoomOpened, now, "room \"%s\" opened%s", nameText(roomName).c_str(),
              verifier != 0 ? " (password)" : "");
    }
    Room& room = roomIt->second;

    // The password verifier decides; one MsgRejected per endpoint per guard time. While the
    // sender address's wrong-password back-off for this room runs, only members at their own
    // endpoints and repeated wrong passwords (which tell nothing new) get a verdict.
    auto memberIt = room.members.find(h.uid);
    const GuessKey guessKey{key, from.addr};
    auto guessIt = guesses_.find(guessKey);
    const bool repeatedWrong =
        verifier != room.verifier && guessIt != guesses_.end() && guessIt->second.knows(verifier);
    if (guessIt != guesses_.end() && now < guessIt->second.blockedUntil && !repeatedWrong &&
        !(memberIt != room.members.end() && memberIt->second.publicEp == from))
        return;
    if (verifier != room.verifier) {
        if (!repeatedWrong) {
            guesses_[guessKey].note(verifier, now);
            pruneGuessTable(now);
        }
        auto g = rejectGuard_.find(from);
        if (g == rejectGuard_.end() || now - g->second >= kRejectGuardSeconds) {
            rejectGuard_[from] = now;
            std::vector<std::uint8_t> d = makeDatagram(MsgRejected, h.roomId, h.uid);
            sendToMember(from, d, h.region, h.tag);
            pruneRejectGuard(now);
        }
        return;
    }

    // A newcomer becomes a member within the room's and the address's limits.
    if (memberIt == room.members.end()) {
        if (room.members.size() >= kMaxMembersPerRoom) return;
        auto a = membersPerAddress_.find(from.addr);
        if (a != membersPerAddress_.end() && a->second >= kMaxMembersPerAddress) return;
        Member m;
        m.uid = h.uid;
        m.name = nickname;
        memberIt = room.members.emplace(h.uid, m).first;
        event(ServerEvent::Joined, now, "%s joined room \"%s\" from %s", nameText(nickname).c_str(),
              nameText(room.name).c_str(), formatEndpoint(from).c_str());
    }
    Member& m = memberIt->second;

    // No take-over of a live member from another address; no re-registration flood.
    if (m.publicEp.valid() && !(m.publicEp == from) && heardWithin(m, now)) return;
    if (now - m.lastRegistration < kReRegisterSeconds) return;

    // The member heard now: its endpoints, name and registration time.
    m.lastHeard = now;
    m.lastRegistration = now;
    setPublicEndpoint(m, from);
    m.lanEp = (lan.port != 0 && localNetworkAddress(lan)) ? lan : Endpoint{};
    m.name = nickname;
    m.check = h.tag;
    ++registrations_;

    // The answer: the room's peer list, when one is due.
    if (now < m.answerDue) return;
    m.answerDue =
        std::max(m.answerDue + kAnswerIntervalSeconds, now + kAnswerIntervalSeconds - kAnswerSlackSeconds);
    std::vector<std::uint8_t> d = buildPeerList(room, h.roomId, h.uid, now);
    sendToMember(from, d, h.region, h.tag);
}

void RendezvousServer::handleRelay(const DatagramHeader& h, const std::uint8_t* data, const Endpoint& from,
                                   double now) {
    auto roomIt = rooms_.find(roomKey(h.region, h.roomId));
    if (roomIt == rooms_.end()) return;
    Room& room = roomIt->second;
    auto senderIt = room.members.find(h.uid);
    if (senderIt == room.members.end() || !(senderIt->second.publicEp == from)) return;
    // Without the sender's check value nothing counts it.
    if (readU32(data + kOffRelayCheck) != senderIt->second.check) return;
    const std::uint32_t target = readU32(data + kOffRelayTarget);
    auto targetIt = room.members.find(target);
    if (targetIt == room.members.end()) return;
    senderIt->second.lastHeard = now;
    // Limited per sender and target only: no other member's traffic drops a relay.
    if (!relayAllowed(senderIt->second, target, now)) return;
    const Endpoint& to = targetIt->second.publicEp;

    // MsgRelayed: header with the room id and the sender's uid, the relay's tag and the
    // payload written anew from the server's own reading of it.
    std::uint8_t out[kRelayedSize];
    std::memcpy(out, kMagic, 4);
    out[kOffKind] = MsgRelayed;
    out[kOffRegion] = h.region;
    writeU32(out + kOffRoomId, h.roomId);
    writeU32(out + kOffUid, h.uid);
    writeU32(out + kOffTag, h.tag);
    writeStatePayload(out + kHeaderSize, parseStatePayload(data + kOffRelayPayload));
    transport_.send(to, out, sizeof out);
    ++relayed_;
}

void RendezvousServer::handleBye(const DatagramHeader& h, const Endpoint& from, double now) {
    auto roomIt = rooms_.find(roomKey(h.region, h.roomId));
    if (roomIt == rooms_.end()) return;
    Room& room = roomIt->second;
    auto it = room.members.find(h.uid);
    if (it == room.members.end() || !(it->second.publicEp == from) || h.tag != it->second.check) return;
    event(ServerEvent::Left, now, "%s left room \"%s\"", nameText(it->second.name).c_str(),
          nameText(room.name).c_str());
    forgetMember(it->second);
    room.members.erase(it);
}

void RendezvousServer::sweep(double now) {
    check_.renewIfDue(now);
    for (auto roomIt = rooms_.begin(); roomIt != rooms_.end();) {
        Room& room = roomIt->second;
        for (auto it = room.members.begin(); it != room.members.end();) {
            if (now - it->second.lastHeard > kSilenceSeconds) {
                event(ServerEvent::TimedOut, now, "%s timed out of room \"%s\"", nameText(it->second.name).c_str(),
                      nameText(room.name).c_str());
                forgetMember(it->second);
                it = room.members.erase(it);
            } else {
                ++it;
            }
        }
        if (room.members.empty()) {
            event(ServerEvent::RoomClosed, now, "room \"%s\" closed", nameText(room.name).c_str());
            roomIt = rooms_.erase(roomIt);
        } else {
            ++roomIt;
        }
    }
}
