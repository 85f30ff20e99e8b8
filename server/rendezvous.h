// The rendezvous server's core: rooms, members, registration, peer lists,
// relay, room lists, rate limits and the sweep. It owns no socket and no clock: the caller
// hands it every datagram with its sender and the current time, and it answers through a
// ServerTransport, so tests can drive it on virtual time.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "protocol/datagram.h"
#include "server/address_check.h"
#include "server/event_lines.h"

// Limits of the server. Every sender is checked first (server/address_check.h): the limits
// count only senders that receive at their address, so no stranger can use one up for them.
inline constexpr std::size_t kMaxRooms = 2000;
inline constexpr std::size_t kMaxMembersPerRoom = 16;
inline constexpr std::size_t kMaxMembersPerAddress = 16;
// Registrations counted per sender address and window: a member's refresh from its own
// endpoint is not counted (it makes nothing new).
inline constexpr std::uint32_t kMaxRegistrationsPerWindow = 24;
inline constexpr double kRateWindowSeconds = 1.0;
inline constexpr double kReRegisterSeconds = 0.3;
inline constexpr double kRejectGuardSeconds = 0.5;
inline constexpr double kSilenceSeconds = 6.0;
inline constexpr std::size_t kMaxRateTable = 8192;
inline constexpr std::size_t kMaxRejectGuard = 4096;
// Room-list requests per sender IPv4 address and window; the list itself is built at most
// once per this many seconds per region.
inline constexpr std::uint32_t kMaxRoomListsPerWindow = 8;
inline constexpr double kRoomListRebuildSeconds = 1.0;
// Wrong passwords per room and sender address: the first few are answered at once, then each
// new wrong one blocks new verdicts for that address for a time that doubles up to a cap; the
// count starts over after a quiet spell. Other addresses are answered as ever.
inline constexpr std::uint32_t kFreeWrongPasswords = 4;
inline constexpr double kFirstBackOffSeconds = 0.25;
inline constexpr double kMaxBackOffSeconds = 30.0;
inline constexpr double kWrongPasswordMemorySeconds = 60.0;
inline constexpr std::size_t kMaxGuessTable = 8192;
inline constexpr std::size_t kDatagramsPerWake = 256;
// A member's registrations are answered once a second: a game registers once a second, and a
// refresh before its answer is due is taken without one. After a late registration the next
// may come up to the slack early (a network's jitter costs no answer); on average a member
// never gets more than one answer a second.
inline constexpr double kAnswerIntervalSeconds = 1.0;
inline constexpr double kAnswerSlackSeconds = 0.1;
// Relays from one member to one target per window of 1 s: what one game sends one player
// (30 states a second) with headroom for datagrams that arrive bunched.
inline constexpr std::uint32_t kMaxRelaysPerTarget = 45;

// Where the server's answers go.
class ServerTransport {
public:
    virtual ~ServerTransport() = default;
    virtual void send(const Endpoint& to, const std::uint8_t* data, std::size_t size) = 0;
};

class RendezvousServer {
public:
    // The relays of one member to one target in the current window.
    struct RelayWindow {
        std::uint32_t target = 0;
        double start = kNever;
        std::uint32_t count = 0;
    };
    struct Member {
        std::uint32_t uid = 0;
        NameField name{};
        Endpoint publicEp;
        Endpoint lanEp;
        double lastHeard = 0;
        double lastRegistration = kNever;
        double answerDue = kNever;  // when the next registration is answered
        std::uint32_t check = 0;    // the check value of its registrations: its relays and goodbye carry it
        std::vector<RelayWindow> relays;  // at most one per other member of the room
    };
    struct Room {
        NameField name{};
        std::uint8_t region = 0;
        std::uint64_t verifier = 0;
        std::map<std::uint32_t, Member> members;  // ordered by uid
    };

    RendezvousServer(ServerTransport& transport, ServerLog log) : transport_(transport), lines_(log) {}

    // Handles one received datagram from `from` at time `now` (seconds since start).
    void handle(const std::uint8_t* data, std::size_t size, const Endpoint& from, double now);
    // Drops members heard more than 6 s ago, then removes rooms without members; renews the
    // check secret when it is due.
    void sweep(double now);
    // The check value `from` gets for `uid` now.
    std::uint32_t checkValue(const Endpoint& from, std::uint32_t uid) const { return check_.value(from, uid); }
    // Prints the statistics line (unless quiet).
    void printStatistics(double now);
    // The summary of the event lines left out, when one is due.
    void summariseEvents(double now) { lines_.summarise(now); }

    std::size_t roomCount() const { return rooms_.size(); }
    std::size_t memberCount() const;
    std::uint64_t registrations() const { return registrations_; }
    std::uint64_t relayed() const { return relayed_; }
    std::size_t rateTableSize() const { return rate_.size(); }
    std::size_t rejectGuardSize() const { return rejectGuard_.size(); }
    std::size_t addressTableSize() const { return membersPerAddress_.size(); }
    std::size_t guessTableSize() const { return guesses_.size(); }
    const Room* findRoom(std::uint8_t region, std::uint32_t roomId) const;

private:
    // Per sender IPv4 address, one window for registrations and room-list requests.
    struct RateEntry {
        double windowStart = 0;
        std::uint32_t count = 0;      // registrations
        std::uint32_t listCount = 0;  // room-list requests
    };
    // Wrong passwords of one sender address for one room: how many new ones since the last
    // quiet spell, when the last came, until when no new verdict is given, and the latest
    // wrong verifiers (a client that repeats its wrong password guesses nothing new).
    struct GuessKey {
        std::uint64_t room = 0;
        std::uint32_t addr = 0;
        bool operator==(const GuessKey&) const = default;
    };
    struct GuessKeyHash {
        std::size_t operator()(const GuessKey& k) const {
            return std::size_t((k.room * 0x9E3779B97F4A7C15ull) ^ k.addr);
        }
    };
    struct Guesses {
        std::uint32_t count = 0;
        double last = kNever;
        double blockedUntil = kNever;
        std::uint64_t recent[4] = {};
        std::uint32_t next = 0;
        bool knows(std::uint64_t verifier) const;
        void note(std::uint64_t verifier, double now);
    };
    // The room list of one region as last built.
    struct RoomListCache {
        double builtAt = kNever;
        std::vector<std::uint8_t> datagram;
    };
    static std::uint64_t roomKey(std::uint8_t region, std::uint32_t roomId) {
        return (std::uint64_t(region) << 32) | roomId;
    }

    // True when the header's tag is the sender's check value; else the sender gets a MsgCheck.
    bool checked(const DatagramHeader& h, const Endpoint& from);
    void handleRegister(const DatagramHeader& h, const std::uint8_t* data, const Endpoint& from, double now);
    void handleRelay(const DatagramHeader& h, const std::uint8_t* data, const Endpoint& from, double now);
    void handleBye(const DatagramHeader& h, const Endpoint& from, double now);
    void handleRoomList(const DatagramHeader& h, const Endpoint& from, double now);
    RateEntry& rateEntry(std::uint32_t addr, double now);
    bool rateLimited(std::uint32_t addr, double now, std::uint32_t RateEntry::*counter, std::uint32_t most);
    void pruneRateTable(double now);
    void pruneRejectGuard(double now);
    void pruneGuessTable(double now);
    void buildRoomListCache(RoomListCache& cache, std::uint8_t region, double now);
    void sendToMember(const Endpoint& to, std::vector<std::uint8_t>& d, std::uint8_t region, std::uint32_t tag);
    static bool relayAllowed(Member& sender, std::uint32_t target, double now);
    void setPublicEndpoint(Member& m, const Endpoint& ep);
    void forgetMember(const Member& m);
    void event(ServerEvent kind, double now, const char* fmt, ...) __attribute__((format(printf, 4, 5)));

    ServerTransport& transport_;
    EventLines lines_;
    std::unordered_map<std::uint64_t, Room> rooms_;
    std::unordered_map<std::uint32_t, RateEntry> rate_;
    std::unordered_map<Endpoint, double, EndpointHash> rejectGuard_;
    std::unordered_map<std::uint8_t, RoomListCache> roomLists_;
    std::unordered_map<GuessKey, Guesses, GuessKeyHash> guesses_;
    AddressCheck check_;
    // Members per public IPv4 address, all rooms together (kept as members come and go).
    std::unordered_map<std::uint32_t, std::uint32_t> membersPerAddress_;
    std::uint64_t registrations_ = 0;
    std::uint64_t relayed_ = 0;
    std::vector<std::uint8_t> scratch_;
};

// The builders of MsgPeerList, MsgRelayed and MsgRoomList as the server uses them.
std::vector<std::uint8_t> buildPeerList(const RendezvousServer::Room& room, std::uint32_t roomId,
                                        std::uint32_t requesterUid, double now);
std::vector<std::uint8_t> buildRelayed(std::uint32_t roomId, std::uint32_t senderUid, const PlayerState& s);
std::vector<std::uint8_t> buildRoomList(const std::vector<RoomEntry>& rooms);
