// Client of the lobby directory web service: announces the room while online, asks once for
// a room's members, fetches the room and server lists while browsing. All traffic runs on a
// worker thread; the owner's thread only copies small values under the lock.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "contracts/room_listing.h"
#include "platform/thread.h"
#include "protocol/datagram.h"

struct DirectoryReply {
    std::int32_t status = 0;
    std::string body;
    bool cut = false;  // the body limit ended the transfer
};

// Seconds on a steady clock since its first call in the process.
double directoryNow();

// The characters of `text` that are in `allowed`, in order, at most `limit` of them.
std::string keepChars(std::string_view text, std::string_view allowed, std::size_t limit);
// The pieces between separators (an empty text gives one empty piece).
std::vector<std::string> splitString(std::string_view text, char separator);
// A leading decimal number: blanks, a sign, digits up to the first other character; 0
// without digits; saturated to the i32 range.
std::int32_t leadingNumber(std::string_view text);

inline constexpr std::string_view kNameChars =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 _.-";
inline constexpr std::string_view kAddressChars = "0123456789.";
inline constexpr std::string_view kRendezvousChars =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789.:-";
inline constexpr std::size_t kDirectoryListLimit = 64;  // joiners and endpoints kept at most

struct DirectoryMember {
    std::string room, name, ip, rendezvous;
    std::uint32_t uid = 0;
    std::uint16_t port = 0;
    bool locked = false;
    bool operator==(const DirectoryMember&) const = default;
};

// The JSON bodies, written without blanks, members in the fixed order.
std::string memberBody(const DirectoryMember& m, char region);
std::string joinBody(const std::string& room, std::uint16_t port, const std::string& ip, char region);
std::string leaveBody(const DirectoryMember& m, char region);

// The lines of an answer: "J" and "E" endpoints, "R" rooms and "S" servers. A body cut at
// the size limit loses its unfinished last line.
struct DirectoryLines {
    std::vector<Endpoint> joiners, endpoints;
    std::vector<DirectoryRoom> rooms;
    std::vector<DirectoryServer> servers;
};
DirectoryLines readDirectoryLines(const std::string& body, bool cut);

class DirectoryClient {
public:
    DirectoryClient();
    ~DirectoryClient();
    DirectoryClient(const DirectoryClient&) = delete;
    DirectoryClient& operator=(const DirectoryClient&) = delete;

    bool start(const std::string& address);
    void stop();
    void setMember(const std::string& room, std::uint32_t uid, const std::string& name, const std::string& ip,
                   std::uint16_t port, const std::string& rendezvous, bool locked);
    void requestJoin(const std::string& room, const std::string& ip, std::uint16_t port);
    // Switches browsing on and wakes the worker.
    void startBrowsing();
    void wake();
    bool isAlive() const;
    std::vector<DirectoryRoom> rooms() const;
    std::vector<DirectoryServer> servers() const;
    std::vector<Endpoint> takeJoiners();
    std::vector<Endpoint> takeEndpoints();
    bool request(const std::string& method, const std::string& path, const std::string& body, DirectoryReply& reply);

    std::string baseUrl;
    std::atomic<bool> running{false};
    std::atomic<bool> browsing{false};

    // Replaceable before start(): the clock, the region letter, extra trust anchors (tests).
    std::function<double()> clock = directoryNow;
    char region = 'u';
    std::string caFile;

private:
    void run();
    bool exchange(const std::string& method, const std::string& path, const std::string& body,
                  DirectoryReply& reply, bool abortOnStop);

    zt::StackThread worker_;
    mutable std::mutex lock_;
    std::condition_variable wake_;
    bool wakeFlag_ = false;
    bool memberActive_ = false;
    DirectoryMember member_;
    bool joinPending_ = false;
    std::string joinRoom_, joinIp_;
    std::uint16_t joinPort_ = 0;
    std::vector<DirectoryRoom> roomList_;
    std::vector<DirectoryServer> serverList_;
    std::vector<Endpoint> joiners_, endpoints_;
    double lastAnswer_ = -1e9, lastAnnounce_ = -1e9, lastFetch_ = -1e9;
};
