// Test clients and a server driven on virtual time, all on 127.0.0.x.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/udp_socket.h"
#include "protocol/datagram.h"
#include "server/server_loop.h"

namespace ztest {

using Bytes = std::vector<std::uint8_t>;

// 127.0.0.<last> as an endpoint address (network order).
inline std::uint32_t loopbackAddr(std::uint8_t last = 1) { return makeEndpoint(127, 0, 0, last, 1).addr; }

// "prefix<n>" (a room or player name of a series).
inline std::string numbered(const char* prefix, unsigned n) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s%u", prefix, n);
    return buf;
}

// Everything written to `f` so far (the file stays open for more).
inline std::string fileText(std::FILE* f) {
    std::fflush(f);
    std::string text;
    std::rewind(f);
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    std::fseek(f, 0, SEEK_END);
    return text;
}

// `d` carrying the check value `check`: after the payload of a relay, else in the tag (a
// registration, a room-list request, a goodbye to the server).
inline Bytes withCheck(Bytes d, std::uint32_t check) {
    if (d.size() == kRelaySize && d[kOffKind] == MsgRelay)
        writeU32(d.data() + kOffRelayCheck, check);
    else
        writeU32(d.data() + kOffTag, check);
    return d;
}

// A game-program stand-in on its own UDP socket.
class Client {
public:
    explicit Client(std::uint8_t lastOctet = 1) : Client(Endpoint{loopbackAddr(lastOctet), 0}) {}
    // On the address of `at` (any port when its port is 0).
    explicit Client(const Endpoint& at) {
        EXPECT_TRUE(socket_.open());
        EXPECT_TRUE(socket_.bind(endpointPortHost(at), at.addr));
        socket_.setBufferSizes(1 << 20, 1 << 20);
        ep_ = Endpoint{at.addr, 0};
        ep_.port = makeEndpoint(0, 0, 0, 0, socket_.localPort()).port;
    }
    const Endpoint& endpoint() const { return ep_; }

    void send(const Endpoint& to, const Bytes& d) { EXPECT_TRUE(socket_.sendTo(to.addr, to.port, d.data(), d.size())); }

    // The next datagram, waiting at most a second.
    std::optional<Bytes> receive(int waitMs = 1000) {
        if (!pending_.empty()) {
            Bytes d = std::move(pending_.front());
            pending_.pop_front();
            return d;
        }
        std::uint8_t buf[kReceiveBufferSize];
        for (int tries = 0; tries < 2; ++tries) {
            const zt::RecvResult r = socket_.receive(buf, sizeof buf);
            if (r.status == zt::RecvStatus::Datagram) return Bytes(buf, buf + r.size);
            if (tries == 0 && socket_.waitReadable(waitMs) <= 0) return std::nullopt;
        }
        return std::nullopt;
    }
    // Everything already waiting.
    std::vector<Bytes> drain() {
        std::vector<Bytes> all(std::make_move_iterator(pending_.begin()), std::make_move_iterator(pending_.end()));
        pending_.clear();
        std::uint8_t buf[kReceiveBufferSize];
        for (;;) {
            const zt::RecvResult r = socket_.receive(buf, sizeof buf);
            if (r.status != zt::RecvStatus::Datagram) break;
            all.emplace_back(buf, buf + r.size);
        }
        return all;
    }
    zt::UdpSocket& socket() { return socket_; }

    // The check value a server that runs on its own gives this client for `uid`: asked for
    // once with a room-list request under that uid, then kept (forget() after the server's
    // restart). What else comes meanwhile waits for receive() and drain(). 0 without an answer.
    std::uint32_t checkFrom(const Endpoint& server, std::uint32_t uid) {
        auto known = checks_.find(uid);
        if (known != checks_.end()) return known->second;
        const std::uint32_t echo = 0x5EED0000u ^ uid;
        send(server, withCheck(makePaddedDatagram(MsgRoomListRequest, uid), echo));
        std::uint8_t buf[kReceiveBufferSize];
        while (socket_.waitReadable(10000) > 0) {
            const zt::RecvResult r = socket_.receive(buf, sizeof buf);
            if (r.status != zt::RecvStatus::Datagram) continue;
            if (r.size == kCheckSize && buf[kOffKind] == MsgCheck && readU32(buf + kOffUid) == uid &&
                readU32(buf + kOffCheckEcho) == echo)
                return checks_[uid] = readU32(buf + kOffTag);
            pending_.emplace_back(buf, buf + r.size);
        }
        return 0;
    }
    // `d` with this client's check value for the uid in its header.
    Bytes checked(const Endpoint& server, const Bytes& d) {
        return withCheck(d, checkFrom(server, readU32(d.data() + kOffUid)));
    }
    void sendChecked(const Endpoint& server, const Bytes& d) { send(server, checked(server, d)); }
    void forget() { checks_.clear(); }

private:
    zt::UdpSocket socket_;
    Endpoint ep_;
    std::deque<Bytes> pending_;
    std::map<std::uint32_t, std::uint32_t> checks_;
};

// Stamps the region into a built datagram (builders leave it 0).
inline Bytes withRegion(Bytes d, std::uint8_t region) {
    d[kOffRegion] = region;
    return d;
}

inline Bytes registration(std::string_view room, std::uint32_t uid, std::string_view nick = "player",
                          std::uint64_t verifier = 0, Endpoint lan = {}, std::uint8_t region = 0) {
    return withRegion(makeRegisterDatagram(computeRoomId(room), uid, room, nick, lan, verifier), region);
}

// Hands `d` to the core as a sender at `from` that has its check value sends it.
inline void handleChecked(RendezvousServer& core, const Bytes& d, const Endpoint& from, double now) {
    const Bytes c = withCheck(d, core.checkValue(from, readU32(d.data() + kOffUid)));
    core.handle(c.data(), c.size(), from, now);
}

// The server loop on 127.0.0.1, driven by the test on virtual time; its lines go to a
// temporary file.
class ServerHarness {
public:
    explicit ServerHarness(ServerOptions options = quietLess()) : log_(std::tmpfile()), loop_(options, log_) {
        EXPECT_EQ(loop_.open(loopbackAddr(1)), 0);
        server_ = makeEndpoint(127, 0, 0, 1, loop_.localPort());
    }
    ~ServerHarness() {
        if (log_) std::fclose(log_);
    }
    static ServerOptions quietLess() {
        ServerOptions o;
        o.port = 0;
        o.directory.clear();
        return o;
    }

    double now = 100.0;
    const Endpoint& endpoint() const { return server_; }
    ServerLoop& loop() { return loop_; }
    RendezvousServer& core() { return loop_.core(); }

    // Handles what has arrived (waiting briefly for the first datagram), then the periodic
    // steps, all at the virtual time `now`.
    void pump(int waitMs = 200) {
        std::size_t n = loop_.runOnce([this] { return now; }, waitMs);
        while (n == kDatagramsPerWake) n = loop_.runOnce([this] { return now; }, 0);  // beyond one batch
    }

    // `d` as a client at `from` that has its check value sends it.
    Bytes checked(const Endpoint& from, const Bytes& d) {
        return withCheck(d, core().checkValue(from, readU32(d.data() + kOffUid)));
    }
    Bytes checked(const Client& c, const Bytes& d) { return checked(c.endpoint(), d); }

    // Sends `d` with the client's check value and pumps.
    void deliver(Client& c, const Bytes& d) {
        c.send(server_, checked(c, d));
        pump();
    }
    // Sends `d` as it is and pumps.
    void deliverAsIs(Client& c, const Bytes& d) {
        c.send(server_, d);
        pump();
    }

    // Proves that `c` got no answer to what it sent before: a room-list request goes after it
    // and its answer must be the next datagram.
    void expectNoAnswer(Client& c, const char* what = "") {
        deliver(c, makePaddedDatagram(MsgRoomListRequest, 0x7E57));
        const std::optional<Bytes> d = c.receive();
        ASSERT_TRUE(d.has_value()) << what;
        EXPECT_EQ((*d)[kOffKind], MsgRoomList) << what << ": an unexpected answer came first";
    }

    std::string log() { return fileText(log_); }

private:
    std::FILE* log_;
    ServerLoop loop_;
    Endpoint server_;
};

}  // namespace ztest
