// Sessions on 127.0.0.1 driven on stepped time, and a test socket beside them.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "online/net_session.h"
#include "platform/udp_socket.h"
#include "protocol/room_key.h"
#include "tests/server/server_test_util.h"

namespace onlinetest {

using ztest::Bytes;
using ztest::Client;

// Nothing leaves the machine: no STUN, no local-network rounds unless a test asks.
inline void quietEnvironment() {
    setenv("ZT2_NOSTUN", "1", 1);
    setenv("ZT2_NOLAN", "1", 1);
    unsetenv("ZT2_NODIRECT");
    unsetenv("ZT2_FAKE_PUBLIC");
    unsetenv("ZT2_NETDEBUG");
    setenv("no_proxy", "127.0.0.1,localhost", 1);  // loopback stand-ins are asked directly
}

// A room name of this test process ("prefix" and the process id), at most 15 bytes.
inline std::string roomName(const char* prefix) {
    return (std::string(prefix) + std::to_string(getpid() % 100000)).substr(0, 15);
}

inline Endpoint loopback(std::uint16_t portHost) { return makeEndpoint(127, 0, 0, 1, portHost); }

inline std::string serverText(std::uint16_t portHost) { return "127.0.0.1:" + std::to_string(portHost); }

inline std::unique_ptr<NetSession> online(const std::string& room, const std::string& nick,
                                          const std::string& rendezvous = "", const std::string& password = "",
                                          std::vector<std::string> seeds = {}, const std::string& directory = "") {
    auto s = std::make_unique<NetSession>();
    s->stunServer.clear();
    s->broadcastAddress = zt::loopbackAddress();
    SessionParams p;
    p.room = room;
    p.nickname = nick;
    p.rendezvous = rendezvous;
    p.password = password;
    p.seeds = std::move(seeds);
    p.directory = directory;
    std::string error;
    EXPECT_TRUE(s->goOnline(p, error)) << error;
    return s;
}

// Steps every session by `dt` seconds of stepped time until `done` holds or `maxSteps`
// passed; waits a little real time per step so that datagrams of other processes arrive.
// Paced, the stepped time never runs ahead of real time: sessions that meet the real server,
// which answers a member once a second of its own clock, must not outrun it however busy the
// machine is.
class Stepper {
public:
    explicit Stepper(bool paced = false) : paced_(paced) {}
    double t = 1000.0;
    bool run(const std::vector<NetSession*>& sessions, const std::function<bool()>& done, int maxSteps = 1200,
             double dt = 0.05) {
        for (int i = 0; i < maxSteps; ++i) {
            t += dt;
            if (paced_) keepPace();
            for (NetSession* s : sessions) s->update(t);
            if (done && done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return done ? done() : true;
    }

private:
    using Clock = std::chrono::steady_clock;
    // Waits until as much real time has passed since the first step as stepped time.
    void keepPace() {
        if (!started_) {
            started_ = true;
            realStart_ = Clock::now();
            stepStart_ = t;
        }
        std::this_thread::sleep_until(realStart_ + std::chrono::duration_cast<Clock::duration>(
                                                       std::chrono::duration<double>(t - stepStart_)));
    }

    bool paced_;
    bool started_ = false;
    Clock::time_point realStart_;
    double stepStart_ = 0.0;
};

// Plays a stand-in server's part of the address check: answers the newest registration of `s`
// waiting at `server` with a MsgCheck that brings `value`, and steps `s` until it holds it.
inline bool giveCheck(Client& server, NetSession& s, Stepper& step, std::uint32_t value = 0xC0FFEE01) {
    for (int i = 0; i < 40; ++i) {
        std::optional<std::uint32_t> tag;
        for (const Bytes& d : server.drain())
            if (d.size() == kRegisterSize && d[kOffKind] == MsgRegister) tag = readU32(d.data() + kOffTag);
        if (tag) {
            const Bytes check = makeCheckDatagram(computeRoomId(s.roomName()), s.uid(), *tag);
            server.send(loopback(s.localPort()), ztest::withCheck(check, value));
            return step.run({&s}, [&] { return s.serverCheck() == value; }, 5);
        }
        step.run({&s}, nullptr, 1);
    }
    return false;
}

inline bool hasStateOf(const NetSession& s, std::uint32_t uid) {
    auto it = s.peers().find(uid);
    return it != s.peers().end() && it->second.hasState;
}

// `other` is a peer of `s` with the addresses the server's list gave for it.
inline bool listedBy(const NetSession& s, const NetSession& other) {
    auto it = s.peers().find(other.uid());
    return it != s.peers().end() && !it->second.candidates.empty();
}

inline bool directWith(const NetSession& s, const NetSession& other) {
    auto it = s.peers().find(other.uid());
    return it != s.peers().end() && it->second.hasState && it->second.chosen == loopback(other.localPort());
}

// New states of the other taken by each of two sessions.
struct StatesTaken {
    int a = 0, b = 0;
};

// Steps a and b at the NTSC frame rate for `seconds` of real time, their clocks from `base`,
// each moving every frame; counts, after the first second, the frames in which each took a
// new state of the other. `meanwhile` (when given) runs every frame first, with the seconds
// since the start.
inline StatesTaken streamAtFrameRate(NetSession& a, NetSession& b, double base, double seconds,
                                     const std::function<void(double)>& meanwhile = nullptr) {
    using Clock = std::chrono::steady_clock;
    const auto stateAt = [](const NetSession& s, const NetSession& other) {
        auto it = s.peers().find(other.uid());
        return it == s.peers().end() ? 0 : it->second.state.pos[0];
    };
    const double frame = 1001.0 / 60000.0;
    const auto start = Clock::now();
    StatesTaken taken;
    for (int i = 0;; ++i) {
        const std::chrono::duration<double> due(i * frame);
        std::this_thread::sleep_until(start + std::chrono::duration_cast<Clock::duration>(due));
        const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        if (elapsed >= seconds) break;
        if (meanwhile) meanwhile(elapsed);
        ++a.localState.pos[0];
        ++b.localState.pos[0];
        const std::int32_t atA = stateAt(a, b), atB = stateAt(b, a);
        a.update(base + elapsed);
        b.update(base + elapsed);
        if (elapsed < 1.0) continue;  // the first second settles
        taken.a += stateAt(a, b) != atA;
        taken.b += stateAt(b, a) != atB;
    }
    return taken;
}

// A state datagram as a member sends it: region and the tag of the room key stamped.
inline Bytes stateFrom(const std::string& room, const std::string& password, std::uint32_t uid,
                       const PlayerState& s, std::uint8_t region = 0) {
    const std::uint32_t roomId = computeRoomId(room);
    Bytes d = makeStateDatagram(roomId, uid, s);
    const std::uint64_t key = deriveRoomKey(room, password);
    stampDatagram(d, region, stateTag(key, roomId, uid, d.data() + kHeaderSize));
    return d;
}

inline PlayerState namedState(const char* name, std::int32_t x = 0) {
    PlayerState s;
    s.name = makeNameField(name);
    s.pos[0] = x;
    return s;
}

// Datagrams of `kind` among those waiting at the client.
inline int countKind(Client& c, std::uint8_t kind) {
    int n = 0;
    for (const Bytes& d : c.drain())
        if (d.size() >= kHeaderSize && d[kOffKind] == kind) ++n;
    return n;
}

// Datagrams and bytes that came from one port.
struct Tally {
    int datagrams = 0;
    std::size_t bytes = 0;
};

// Takes what waits at `c` and counts in `t` what came from the port `fromPortHost`.
inline void takeFrom(Client& c, std::uint16_t fromPortHost, Tally& t) {
    std::uint8_t buf[kReceiveBufferSize];
    for (;;) {
        const zt::RecvResult r = c.socket().receive(buf, sizeof buf);
        if (r.status != zt::RecvStatus::Datagram) break;
        if (endpointPortHost(Endpoint{r.addr, r.port}) != fromPortHost) continue;
        ++t.datagrams;
        t.bytes += r.size;
    }
}

}  // namespace onlinetest
