// Relayed datagrams per second through the rendezvous server on loopback (the server runs
// its own main loop on one thread), the core's cost per relay and per unchecked datagram
// without sockets, and the cost of one room-key derivation.
#include <benchmark/benchmark.h>

#include <atomic>
#include <string>
#include <thread>

#include "platform/udp_socket.h"
#include "protocol/datagram.h"
#include "protocol/room_key.h"
#include "server/server_loop.h"

namespace {

std::uint32_t loopback() { return makeEndpoint(127, 0, 0, 1, 1).addr; }

struct BenchClient {
    zt::UdpSocket socket;
    Endpoint ep;
    BenchClient() {
        socket.open();
        socket.bind(0, loopback());
        socket.setBufferSizes(4 << 20, 4 << 20);
        ep = makeEndpoint(127, 0, 0, 1, socket.localPort());
    }
    // The next datagram's kind and tag; false when none comes in time.
    bool receiveOne(int waitMs, std::uint8_t* kind = nullptr, std::uint32_t* tag = nullptr) {
        std::uint8_t buf[kReceiveBufferSize];
        for (int tries = 0; tries < 2; ++tries) {
            const zt::RecvResult r = socket.receive(buf, sizeof buf);
            if (r.status == zt::RecvStatus::Datagram && r.size >= kHeaderSize) {
                if (kind) *kind = buf[kOffKind];
                if (tag) *tag = readU32(buf + kOffTag);
                return true;
            }
            if (tries == 0 && socket.waitReadable(waitMs) <= 0) return false;
        }
        return false;
    }
    // Registers `uid` as a game does: a first registration brings the server's check value,
    // the second with it as its tag is answered with the peer list. 0 when that fails.
    std::uint32_t join(const Endpoint& server, std::uint32_t roomId, std::uint32_t uid) {
        std::vector<std::uint8_t> d = makeRegisterDatagram(roomId, uid, "bench", "p", {}, 0);
        stampDatagram(d, 0, 0x600DF00D);
        socket.sendTo(server.addr, server.port, d.data(), d.size());
        std::uint8_t kind = 0;
        std::uint32_t value = 0;
        if (!receiveOne(1000, &kind, &value) || kind != MsgCheck) return 0;
        stampDatagram(d, 0, value);
        socket.sendTo(server.addr, server.port, d.data(), d.size());
        return receiveOne(1000, &kind) && kind == MsgPeerList ? value : 0;
    }
};

// Relays through a server on its own thread. Each round: the target's relay and registration
// and a window of relays from one client, in one call (`batched`) or one call per datagram as
// game programs send them, then everything back in as few calls as arrive, so that the clients
// are not what is measured. The server's clock moves 25 ms a datagram: every relay stays within
// what one game sends another, the target stays registered, and the server's secret is
// renewed every 4,800 datagrams (the target then takes the new value as a game does).
void relayThroughServer(benchmark::State& state, bool batched) {
    ServerOptions options;
    options.port = 0;
    options.directory.clear();
    options.quiet = true;
    ServerLoop loop(options, nullptr);
    if (loop.open(loopback()) != 0) {
        state.SkipWithError("cannot open the server socket");
        return;
    }
    const Endpoint server = makeEndpoint(127, 0, 0, 1, loop.localPort());
    std::atomic<bool> stop{false};
    std::thread serverThread([&] {
        double now = 1.0;
        const auto clock = [&now] { return now += 0.025; };
        while (!stop.load(std::memory_order_relaxed)) loop.runOnce(clock, 20);
    });

    BenchClient a, b;
    const std::uint32_t roomId = computeRoomId("bench");
    const std::uint32_t aValue = a.join(server, roomId, 1), bValue = b.join(server, roomId, 2);
    if (aValue == 0 || bValue == 0) {
        state.SkipWithError("registration got no answer");
    } else {
        PlayerState st;
        st.name = makeNameField("runner");
        const std::vector<std::uint8_t> relay = makeRelayDatagram(roomId, 1, 2, st, aValue);
        const std::size_t window = std::size_t(state.range(0));
        std::vector<zt::OutDatagram> out(window, zt::OutDatagram{relay.data(), relay.size(), server.addr, server.port});
        std::vector<std::uint8_t> buffers(window * kReceiveBufferSize);
        std::vector<zt::RecvResult> results(window);
        std::vector<std::uint8_t> refresh = makeRegisterDatagram(roomId, 2, "bench", "p", {}, 0);
        stampDatagram(refresh, 0, bValue);
        // b streams too, a relay a round: the server hears from it whatever its registrations.
        std::vector<std::uint8_t> back = makeRelayDatagram(roomId, 2, 1, st, bValue);
        std::int64_t relayed = 0, lost = 0;
        for (auto _ : state) {
            b.socket.sendTo(server.addr, server.port, back.data(), back.size());
            b.socket.sendTo(server.addr, server.port, refresh.data(), refresh.size());
            if (batched) {
                a.socket.sendBatch(out.data(), out.size());
            } else {
                for (const zt::OutDatagram& d : out) a.socket.sendTo(d.addr, d.port, d.data, d.size);
            }
            std::size_t got = 0;
            while (got < window) {
                const std::size_t n =
                    b.socket.receiveBatch(buffers.data(), kReceiveBufferSize, results.data(), window - got);
                if (n == 0 && b.socket.waitReadable(200) <= 0) break;  // the rest was dropped
                for (std::size_t i = 0; i < n; ++i) {
                    got += results[i].size == kRelayedSize;  // not the peer lists
                    // The server's secret was renewed twice: b takes the new value and
                    // registers again at once, as a game does.
                    const std::uint8_t* d = buffers.data() + i * kReceiveBufferSize;
                    if (results[i].size == kCheckSize && d[kOffKind] == MsgCheck) {
                        stampDatagram(refresh, 0, readU32(d + kOffTag));
                        writeU32(back.data() + kOffRelayCheck, readU32(d + kOffTag));
                        b.socket.sendTo(server.addr, server.port, refresh.data(), refresh.size());
                    }
                }
            }
            relayed += std::int64_t(got);
            lost += std::int64_t(window - got);
        }
        state.counters["relayed_per_s"] = benchmark::Counter(double(relayed), benchmark::Counter::kIsRate);
        state.counters["lost"] = double(lost);
    }
    stop = true;
    serverThread.join();
}

void BM_RelayThroughServerOnLoopback(benchmark::State& state) { relayThroughServer(state, true); }
BENCHMARK(BM_RelayThroughServerOnLoopback)->Arg(32)->Arg(128)->UseRealTime();

// The same with every relay sent on its own: nothing arrives coalesced.
void BM_RelaySentSinglyThroughServerOnLoopback(benchmark::State& state) { relayThroughServer(state, false); }
BENCHMARK(BM_RelaySentSinglyThroughServerOnLoopback)->Arg(128)->UseRealTime();

// Counts the bytes the core answers, without sockets.
struct NullTransport : ServerTransport {
    std::size_t bytes = 0;
    void send(const Endpoint&, const std::uint8_t*, std::size_t size) override { bytes += size; }
};

// The core alone: one relay handled and its answer built, without sockets. The clock moves
// 25 ms a relay, within what one game sends another, and the target relays back every 5 s,
// which keeps it heard, so every relay is built and sent ("dropped" stays 0).
void BM_CoreRelay(benchmark::State& state) {
    NullTransport transport;
    RendezvousServer core(transport, ServerLog{nullptr, true});
    const std::uint32_t roomId = computeRoomId("bench");
    const Endpoint ea = makeEndpoint(10, 0, 0, 1, 1000), eb = makeEndpoint(10, 0, 0, 2, 1000);
    auto ra = makeRegisterDatagram(roomId, 1, "bench", "a", {}, 0);
    auto rb = makeRegisterDatagram(roomId, 2, "bench", "b", {}, 0);
    stampDatagram(ra, 0, core.checkValue(ea, 1));
    stampDatagram(rb, 0, core.checkValue(eb, 2));
    double now = 1.0;
    core.handle(ra.data(), ra.size(), ea, now);
    core.handle(rb.data(), rb.size(), eb, now);
    const auto relay = makeRelayDatagram(roomId, 1, 2, PlayerState{}, core.checkValue(ea, 1));
    const auto back = makeRelayDatagram(roomId, 2, 1, PlayerState{}, core.checkValue(eb, 2));
    const std::uint64_t before = core.relayed();
    std::uint64_t backs = 0;
    std::uint32_t untilBack = 200;
    for (auto _ : state) {
        now += 0.025;
        core.handle(relay.data(), relay.size(), ea, now);
        if (--untilBack == 0) {
            untilBack = 200;
            core.handle(back.data(), back.size(), eb, now);
            ++backs;
        }
    }
    benchmark::DoNotOptimize(transport.bytes);
    state.counters["relayed_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["dropped"] = double(state.iterations() + backs - (core.relayed() - before));
}
BENCHMARK(BM_CoreRelay);

// The core alone: a registration from a sender without its check value (a forged source), each
// from a new address, answered with one MsgCheck.
void BM_CoreUncheckedRegistration(benchmark::State& state) {
    NullTransport transport;
    RendezvousServer core(transport, ServerLog{nullptr, true});
    const auto reg = makeRegisterDatagram(computeRoomId("flood"), 1, "flood", "f", {}, 0);
    std::uint32_t n = 0;
    for (auto _ : state) {
        ++n;
        core.handle(reg.data(), reg.size(), makeEndpoint(172, 16, std::uint8_t(n >> 8), std::uint8_t(n), 1024), 1.0);
    }
    benchmark::DoNotOptimize(transport.bytes);
    state.counters["per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["rooms"] = double(core.roomCount());
}
BENCHMARK(BM_CoreUncheckedRegistration);

// 20,000 room-list requests from as many addresses over 2 s against 2,000 live rooms: the
// CPU time of the whole batch (budget: 0.1 s; each request scanned and sorted every room
// before, 1.4 s).
void BM_RoomListRequests(benchmark::State& state) {
    NullTransport transport;
    RendezvousServer core(transport, ServerLog{nullptr, true});
    double now = 1.0;
    // 2,000 rooms of one member each, registered (again) at `now`.
    const auto registerRooms = [&] {
        for (std::uint32_t i = 0; i < 2000; ++i) {
            const std::string name = "room" + std::to_string(i);
            const Endpoint from = makeEndpoint(10, 1, std::uint8_t(i >> 8), std::uint8_t(i), 1000);
            auto reg = makeRegisterDatagram(computeRoomId(name), 1, name, "p", {}, 0);
            stampDatagram(reg, 0, core.checkValue(from, 1));
            core.handle(reg.data(), reg.size(), from, now);
        }
    };
    registerRooms();
    // Each browser with its check value, as it has it after its first request.
    const auto browser = [](std::uint32_t k) {
        return makeEndpoint(10, 2, std::uint8_t(k >> 8), std::uint8_t(k), 2000);
    };
    std::vector<std::uint32_t> values(20000);
    for (std::uint32_t k = 0; k < 20000; ++k) values[k] = core.checkValue(browser(k), 1);
    auto req = makePaddedDatagram(MsgRoomListRequest, 1);
    for (auto _ : state) {
        for (std::uint32_t k = 0; k < 20000; ++k) {
            writeU32(req.data() + kOffTag, values[k]);
            core.handle(req.data(), req.size(), browser(k), now);
            now += 0.0001;
        }
        state.PauseTiming();  // the members stay live for the next run
        registerRooms();
        state.ResumeTiming();
    }
    benchmark::DoNotOptimize(transport.bytes);
}
BENCHMARK(BM_RoomListRequests)->Unit(benchmark::kMillisecond);

// One room-key derivation (must stay well under 100 ms).
void BM_DeriveRoomKey(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(deriveRoomKey("Lobby One", "a longer password!"));
}
BENCHMARK(BM_DeriveRoomKey)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
