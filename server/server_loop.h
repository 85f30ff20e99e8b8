// The rendezvous server program around its core: command line, socket,
// main loop with its periodic steps.
#pragma once
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/udp_socket.h"
#include "server/announcer.h"
#include "server/rendezvous.h"

inline constexpr const char* kDefaultServerName = "Zorbo 2 server";
inline constexpr const char* kBadPortText = "the port must be a number from 1 to 65535";
inline constexpr double kAnnounceSeconds = 15.0;
inline constexpr double kSweepSeconds = 1.0;
inline constexpr double kStatisticsSeconds = 60.0;
inline constexpr int kWaitMs = 200;

struct ServerOptions {
    std::uint16_t port = kDefaultPort;
    bool quiet = false;
    std::string directory = kDefaultDirectoryAddress;  // empty = no listing
    std::string name = kDefaultServerName;
    std::uint32_t publicPort = 0;  // 0 = the listening port
};

enum class ArgsResult { Ok, Usage, BadAddress, Help };

// Reads the arguments from left to right (argv[0] is the program). "--help" or "-h" where an
// option stands gives Help whatever else is there. On Usage, `why` (when given) gets the
// line that says what was wrong ("the port must be a number from 1 to 65535").
ArgsResult parseServerArgs(int argc, const char* const* argv, ServerOptions& out, std::string* why = nullptr);
std::string serverUsageText();
inline constexpr const char* kBadAddressText =
    "--announce needs an http(s) address with only letters, digits and . : / - _\n";
// Letters, digits, space, '-', '.' and '_' survive, at most 15 characters; empty after
// that: the default name.
std::string filterServerName(std::string_view text);
// "https://" or "http://", only letters, digits and . : / - _, shorter than 200.
bool directoryAddressOk(std::string_view address);

// Sends through the server's socket: answers are queued and handed to the system in one
// call per batch of received datagrams (flush), or when the queue is full.
class UdpTransport : public ServerTransport {
public:
    explicit UdpTransport(zt::UdpSocket& socket);
    void send(const Endpoint& to, const std::uint8_t* data, std::size_t size) override;
    void flush();  // a failed send is ignored

private:
    static constexpr std::size_t kSlotSize = 512;  // the largest answer is a full peer list (499)
    static constexpr std::size_t kSlots = 256;
    zt::UdpSocket& socket_;
    std::vector<std::uint8_t> storage_;
    std::vector<zt::OutDatagram> queue_;
};

// The main loop's state. The clock is the caller's (seconds since start), so tests can run
// the loop on virtual time.
class ServerLoop {
public:
    ServerLoop(const ServerOptions& options, std::FILE* out);

    // Makes, configures and binds the socket (bindAddr in network order, 0 = any).
    // 1 when no socket can be made, 2 when it cannot be bound, else 0.
    int open(std::uint32_t bindAddr = 0);
    std::uint16_t localPort() const { return socket_.localPort(); }

    // One iteration of the main loop: wait at most waitMs for datagrams, take at most 256
    // of those waiting (now = clock() for each), then the announcement, sweep, summary of
    // the event lines left out and statistics when due (now = clock()). Returns the number
    // of datagrams taken.
    std::size_t runOnce(const std::function<double()>& clock, int waitMs = kWaitMs);
    // Only the periodic steps at `now`.
    void periodic(double now);

    RendezvousServer& core() { return core_; }
    DirectoryAnnouncer& announcer() { return announcer_; }
    std::uint64_t oversizeDiscarded() const { return oversize_; }

private:
    ServerOptions options_;
    zt::UdpSocket socket_;
    UdpTransport transport_;
    RendezvousServer core_;
    DirectoryAnnouncer announcer_;
    double lastAnnounce_ = kNever;
    double lastSweep_ = 0;
    double lastStatistics_ = 0;
    std::uint64_t oversize_ = 0;
    std::vector<std::uint8_t> buffers_;     // kDatagramsPerWake receive buffers of 2048 bytes
    std::vector<zt::RecvResult> results_;
};

// The program: returns its exit code (2 bad arguments, 1 socket trouble, 0 after SIGINT
// or SIGTERM).
int serverMain(int argc, const char* const* argv);
