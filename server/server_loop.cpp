// The rendezvous server program: command line, start lines, main loop.
#include "server/server_loop.h"

#include <chrono>
#include <cstring>

#include "platform/process.h"

namespace {

// An empty string is rejected, so a bare "" is never a port, and only ASCII 0 to 9 pass, so "+5",
// " 5" and "-1" all fail.
bool isDigits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// Decimal digits to a number, saturating far above any port.
std::uint64_t digitsValue(std::string_view s) {
    // Once the value passes 0xFFFFFFFF it is pinned at 2^32. The next step multiplies only that
    // value by 10, so a long run of digits can never wrap the 64-bit value back into a small
    // number. For example, "99999999999" stays above 0xFFFF and is refused as a port.
    std::uint64_t v = 0;
    for (char c : s) {
        // Stopping at the first non-digit only matters for callers that skip isDigits. portNumber
        // checks isDigits first.
        if (c < '0' || c > '9') break;
        v = v * 10 + std::uint64_t(c - '0');
        if (v > 0xFFFFFFFFull) v = 0xFFFFFFFFull + 1;  // keeps growing bounded
    }
    return v;
}

// A port number as typed: decimal digits, at most 65535.
bool portNumber(std::string_view s, std::uint32_t& port) {
    // `port` is written only on success. "65536" fails, "0" passes (0 to 65535), and "00080" gives
    // 80.
    if (!isDigits(s) || digitsValue(s) > 0xFFFF) return false;
    port = std::uint32_t(digitsValue(s));
    return true;
}

// Plain ASCII ranges, so the result does not depend on the locale as std::isalnum's does.
bool isAlnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

}  // namespace

std::string serverUsageText() {
    return std::string("usage: zt2_server [port] [--quiet] [--announce ") + kExampleDirectoryAddress +
           " | --no-announce] [--name \"My server\"] [--public-port N]\n";
}

// Characters outside the allowed set are dropped without counting towards the limit. For example,
// "a!b" gives "ab", and "!!!" gives kDefaultServerName.
std::string filterServerName(std::string_view text) {
    std::string out;
    for (char c : text) {
        // The cap counts kept characters, so at most 15 end up in the name.
        if (out.size() >= 15) break;
        if (isAlnum(c) || c == ' ' || c == '-' || c == '.' || c == '_') out.push_back(c);
    }
    return out.empty() ? std::string(kDefaultServerName) : out;
}

bool directoryAddressOk(std::string_view a) {
    if (a.size() >= 200) return false;
    if (a.rfind("https://", 0) != 0 && a.rfind("http://", 0) != 0) return false;
    for (char c : a)
        if (!(isAlnum(c) || c == '.' || c == ':' || c == '/' || c == '-' || c == '_')) return false;
    return true;
}

// Two passes. The first only looks for help and jumps over the value of each valued option, so
// "--name -h" is a name, not a help request. The second pass fills `out` in order. On Usage, `out`
// keeps whatever earlier arguments set.
ArgsResult parseServerArgs(int argc, const char* const* argv, ServerOptions& out, std::string* why) {
    const auto valued = [](std::string_view a) { return a == "--announce" || a == "--name" || a == "--public-port"; };
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        if (a == "--help" || a == "-h") return ArgsResult::Help;
        // A valued option in last place makes i pass argc, which simply ends the loop.
        if (valued(a)) ++i;
    }
    const auto usage = [why](std::string reason) {
        if (why) *why = std::move(reason);
        return ArgsResult::Usage;
    };
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        // Checked before dispatch, so each branch below may read argv[++i] without going past the
        // end.
        if (valued(a) && i + 1 >= argc) return usage(std::string(a) + " needs a value after it");
        if (a == "--quiet") {
            out.quiet = true;
        } else if (a == "--no-announce") {
            // Arguments apply in order, so "--announce X --no-announce" ends with no listing, and
            // the reverse order lists at X.
            out.directory.clear();
        } else if (a == "--announce") {
            // The value is taken as it stands, even when it begins with '-'. It is checked only
            // after all arguments (see the BadAddress check).
            out.directory = argv[++i];
        } else if (a == "--name") {
            out.name = filterServerName(argv[++i]);
        } else if (a == "--public-port") {
            // 0 stands for the listening port.
            if (!portNumber(argv[++i], out.publicPort)) {
                return usage("--public-port needs a number from 0 to 65535 (0: the listening port)");
            }
        } else if (std::uint32_t port = 0; portNumber(a, port) && port > 0) {
            out.port = std::uint16_t(port);
        } else if (a.size() > 1 && a[0] == '-' && !(a[1] >= '0' && a[1] <= '9')) {
            return usage("unknown option " + std::string(a));
        } else {
            return usage(kBadPortText);
        }
    }
    // Validated after every argument, so a later --no-announce can cancel an unusable --announce.
    // The default address is checked the same way when it is kept.
    if (!out.directory.empty() && !directoryAddressOk(out.directory)) return ArgsResult::BadAddress;
    // Resolved after the loop, so the order does not matter. "--public-port 0 5000" gives 5000.
    if (out.publicPort == 0) out.publicPort = out.port;
    return ArgsResult::Ok;
}

// All 256 slots of 512 bytes (131072 bytes) are allocated once and never resized. This keeps the
// slot pointers stored in queue_ valid until flush, and reserve stops push_back from reallocating.
UdpTransport::UdpTransport(zt::UdpSocket& socket) : socket_(socket), storage_(kSlots * kSlotSize) {
    queue_.reserve(kSlots);
}

void UdpTransport::send(const Endpoint& to, const std::uint8_t* data, std::size_t size) {
    // Queued answers go out first, so an oversized datagram does not overtake answers queued
    // before it.
    if (size > kSlotSize) {
        flush();
        socket_.sendTo(to.addr, to.port, data, size);
        return;
    }
    // Flushing a full queue first keeps the slot index below kSlots.
    if (queue_.size() == kSlots) flush();
    // Slot i belongs to queue entry i, so after each flush the slots are reused from the start.
    std::uint8_t* slot = storage_.data() + queue_.size() * kSlotSize;
    std::memcpy(slot, data, size);
    queue_.push_back(zt::OutDatagram{slot, size, to.addr, to.port});
}

void UdpTransport::flush() {
    if (queue_.empty()) return;
    socket_.sendBatch(queue_.data(), queue_.size());
    // The queue is emptied whatever sendBatch did.
    queue_.clear();
}

// Members are built in their declaration order, so socket_ exists before transport_ takes it, and
// transport_ exists before core_ takes it. buffers_ is one block with datagram i at i *
// kReceiveBufferSize.
ServerLoop::ServerLoop(const ServerOptions& options, std::FILE* out)
    : options_(options),
      transport_(socket_),
      core_(transport_, ServerLog{out, options.quiet}),
      buffers_(kDatagramsPerWake * kReceiveBufferSize),
      results_(kDatagramsPerWake) {
    announcer_.address = options.directory;
    announcer_.name = options.name;
    announcer_.publicPort = options.publicPort;
    announcer_.setOutput(out);
}

// The codes 1 and 2 are the ones serverMain turns into its messages.
int ServerLoop::open(std::uint32_t bindAddr) {
    if (!socket_.open()) return 1;
    if (!socket_.bind(options_.port, bindAddr)) return 2;
    // 4 << 20 is 4 MiB for each of the send and receive buffers.
    socket_.setBufferSizes(4 << 20, 4 << 20);
    socket_.setCoalescedReceive();  // best effort: without it each datagram comes alone
    return 0;
}

// clock() is called once per datagram, so each one is handled at its own time.
std::size_t ServerLoop::runOnce(const std::function<double()>& clock, int waitMs) {
    std::size_t taken = 0;
    // On a timeout or an interrupted wait, nothing is received, but periodic still runs. The
    // periodic steps therefore get a chance at least every waitMs when the server is idle.
    if (socket_.waitReadable(waitMs) > 0) {
        // The datagrams already waiting, at most 256, in one call.
        taken = socket_.receiveBatch(buffers_.data(), kReceiveBufferSize, results_.data(), kDatagramsPerWake);
        for (std::size_t i = 0; i < taken; ++i) {
            const zt::RecvResult& r = results_[i];
            // An oversized datagram still occupies its result slot and buffer. It is only counted
            // and skipped.
            if (r.status == zt::RecvStatus::Oversize) {
                ++oversize_;  // longer than 2048 bytes: discarded
                continue;
            }
            core_.handle(buffers_.data() + i * kReceiveBufferSize, r.size, Endpoint{r.addr, r.port}, clock());
        }
        // All answers to this batch leave in one flush, before the periodic steps.
        transport_.flush();
    }
    periodic(clock());
    return taken;
}

void ServerLoop::periodic(double now) {
    // lastAnnounce_ is set to now rather than advanced by 15, so a late call causes one
    // announcement, not a burst of catch-up ones.
    if (!announcer_.address.empty() && now - lastAnnounce_ >= kAnnounceSeconds) {
        lastAnnounce_ = now;
        announcer_.announce(int(core_.memberCount()));
    }
    // lastSweep_ starts at 0, so with a clock starting at 0 the first sweep comes at now = 1.0,
    // not at 0.5.
    if (now - lastSweep_ >= kSweepSeconds) {
        lastSweep_ = now;
        core_.sweep(now);
    }
    // Runs on every call; the timing is left to the core.
    core_.summariseEvents(now);
    // With --quiet, statistics are never printed. Otherwise the first statistics appear at 60 s.
    if (!options_.quiet && now - lastStatistics_ >= kStatisticsSeconds) {
        lastStatistics_ = now;
        core_.printStatistics(now);
    }
}

int serverMain(int argc, const char* const* argv) {
    ServerOptions options;
    std::string why;
    switch (parseServerArgs(argc, argv, options, &why)) {
        case ArgsResult::Help:
            std::fputs(serverUsageText().c_str(), stdout);
            return 0;
        case ArgsResult::Usage:
            // The reason comes first, then the usage line. Exit code 2 matches BadAddress.
            std::fprintf(stderr, "%s\n%s", why.c_str(), serverUsageText().c_str());
            return 2;
        case ArgsResult::BadAddress:
            std::fputs(kBadAddressText, stderr);
            return 2;
        case ArgsResult::Ok:
            break;
    }

    // A vanished reader (curl) must never end the server. Ctrl+C and SIGTERM end the loop at
    // its next wake (the wait is interrupted at once); set before the start lines are printed,
    // so that a stop request right after them is never lost.
    zt::ignoreBrokenPipes();
    zt::installStopSignals();

    // open() with no argument binds to any address.
    ServerLoop loop(options, stdout);
    switch (loop.open()) {
        case 1:
            std::fputs("cannot create a UDP socket\n", stderr);
            return 1;
        case 2:
            std::fprintf(stderr, "cannot listen on UDP port %u (already in use?)\n", unsigned(options.port));
            return 1;
        default:
            break;
    }

    // Sixteen bytes hold ":65535" and the terminating NUL. Port 5000 gives ":5000", and the
    // default port gives an empty suffix.
    char portSuffix[16] = "";
    if (options.port != kDefaultPort) std::snprintf(portSuffix, sizeof portSuffix, ":%u", unsigned(options.port));
    std::printf(
        "Zorbo 2 rendezvous server listening on UDP port %u. Players set  rendezvous = <this machine's address>%s  "
        "in zt2.cfg. Ctrl+C stops it.\n",
        unsigned(options.port), portSuffix);
    if (!options.directory.empty()) {
        std::printf(
            "Listing this server in the lobby directory %s as \"%s\" (public UDP port %u). Players only reach it if "
            "that port is open to the internet (forward UDP %u on your router, or open it in the cloud firewall); "
            "--no-announce keeps the server private.\n",
            options.directory.c_str(), options.name.c_str(), unsigned(options.publicPort),
            unsigned(options.publicPort));
    } else {
        std::printf(
            "Not listed in any lobby directory: players have to type this server's address (--announce <url> lists "
            "it).\n");
    }
    // Flushed so the start lines appear at once even when stdout is a pipe and fully buffered.
    std::fflush(stdout);


    const auto start = std::chrono::steady_clock::now();
    // Steady time since start in seconds, so the loop's clock begins near 0 like lastSweep_ and
    // lastStatistics_.
    const auto clock = [start] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    while (!zt::stopRequested()) loop.runOnce(clock, kWaitMs);
    // Flushes whatever the loop printed before returning 0.
    std::fflush(stdout);
    return 0;
}
