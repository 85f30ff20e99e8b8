// The UDP socket layer on 127.0.0.1: oversize datagrams are discarded, never cut; batches;
// the wait's timeout.
#include <array>
#include <chrono>

#include "tests/server/server_test_util.h"

using namespace ztest;

TEST(UdpSocket, OversizeIsDetectedAndDiscarded) {
    Client sender;
    zt::UdpSocket rx;
    ASSERT_TRUE(rx.open());
    ASSERT_TRUE(rx.bind(0, loopbackAddr(1)));
    ASSERT_TRUE(rx.setBroadcast(true));
    const Endpoint to = makeEndpoint(127, 0, 0, 1, rx.localPort());

    std::uint8_t buf[kReceiveBufferSize];
    EXPECT_EQ(rx.receive(buf, sizeof buf).status, zt::RecvStatus::Empty);

    const std::size_t sizes[] = {2049, 2048, 0, 60000, 1};
    for (std::size_t n : sizes) sender.send(to, Bytes(n, 0xAB));
    ASSERT_EQ(rx.waitReadable(1000), 1);

    // One at a time.
    zt::RecvResult r = rx.receive(buf, sizeof buf);
    EXPECT_EQ(r.status, zt::RecvStatus::Oversize);
    EXPECT_EQ(r.port, sender.endpoint().port);
    r = rx.receive(buf, sizeof buf);
    EXPECT_EQ(r.status, zt::RecvStatus::Datagram);
    EXPECT_EQ(r.size, 2048u);
    EXPECT_EQ(r.addr, sender.endpoint().addr);

    // The rest in one batch: an empty datagram, an oversize one, a one-byte one.
    std::vector<std::uint8_t> buffers(8 * kReceiveBufferSize);
    zt::RecvResult results[8];
    ASSERT_EQ(rx.receiveBatch(buffers.data(), kReceiveBufferSize, results, 8), 3u);
    EXPECT_EQ(results[0].status, zt::RecvStatus::Datagram);
    EXPECT_EQ(results[0].size, 0u);
    EXPECT_EQ(results[1].status, zt::RecvStatus::Oversize);
    EXPECT_EQ(results[2].status, zt::RecvStatus::Datagram);
    EXPECT_EQ(results[2].size, 1u);
    EXPECT_EQ(buffers[2 * kReceiveBufferSize], 0xAB);
    EXPECT_EQ(rx.receiveBatch(buffers.data(), kReceiveBufferSize, results, 8), 0u);
}

TEST(UdpSocket, SendBatchKeepsOrderAndWaitTimesOut) {
    zt::UdpSocket tx, rx;
    ASSERT_TRUE(tx.open() && tx.bind(0, loopbackAddr(1)));
    ASSERT_TRUE(rx.open() && rx.bind(0, loopbackAddr(1)));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(rx.waitReadable(30), 0);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(25));

    std::uint8_t payload[5][3];
    zt::OutDatagram out[5];
    for (int i = 0; i < 5; ++i) {
        payload[i][0] = std::uint8_t(i);
        const Endpoint to = makeEndpoint(127, 0, 0, 1, rx.localPort());
        out[i] = zt::OutDatagram{payload[i], 1 + std::size_t(i % 3), to.addr, to.port};
    }
    EXPECT_EQ(tx.sendBatch(out, 5), 5u);
    ASSERT_EQ(rx.waitReadable(1000), 1);
    std::uint8_t buf[64];
    for (int i = 0; i < 5; ++i) {
        const zt::RecvResult r = rx.receive(buf, sizeof buf);
        ASSERT_EQ(r.status, zt::RecvStatus::Datagram);
        EXPECT_EQ(r.size, 1 + std::size_t(i % 3));
        EXPECT_EQ(buf[0], i);
    }
    tx.close();
    EXPECT_FALSE(tx.sendTo(loopbackAddr(1), 1, buf, 1));
    EXPECT_EQ(tx.waitReadable(0), -1);
}

// Runs of one size to one endpoint, longer than one system call's batch, between datagrams
// of other sizes and to another endpoint: each arrives as a datagram of its own, in order.
TEST(UdpSocket, SendBatchRunsArriveAsSingleDatagramsInOrder) {
    zt::UdpSocket tx, rx, other;
    ASSERT_TRUE(tx.open() && tx.bind(0, loopbackAddr(1)));
    ASSERT_TRUE(rx.open() && rx.bind(0, loopbackAddr(1)));
    ASSERT_TRUE(other.open() && other.bind(0, loopbackAddr(1)));
    rx.setBufferSizes(1 << 20, 0);
    const Endpoint toRx = makeEndpoint(127, 0, 0, 1, rx.localPort());
    const Endpoint toOther = makeEndpoint(127, 0, 0, 1, other.localPort());
    constexpr std::size_t kCount = 300;
    std::vector<std::array<std::uint8_t, 96>> payload(kCount);
    std::vector<zt::OutDatagram> out;
    std::vector<std::size_t> sizes;
    for (std::size_t i = 0; i < kCount; ++i) {
        payload[i].fill(std::uint8_t(i));
        payload[i][1] = std::uint8_t(i >> 8);
        const bool toSecond = i % 97 == 50;
        const std::size_t size = i % 41 == 7 ? 40 : 96;  // a shorter one breaks a run now and then
        out.push_back(zt::OutDatagram{payload[i].data(), size, toSecond ? toOther.addr : toRx.addr,
                                      toSecond ? toOther.port : toRx.port});
        if (!toSecond) sizes.push_back(i);
    }
    EXPECT_EQ(tx.sendBatch(out.data(), out.size()), kCount);
    ASSERT_EQ(rx.waitReadable(1000), 1);
    std::uint8_t buf[kReceiveBufferSize];
    for (std::size_t i : sizes) {
        const zt::RecvResult r = rx.receive(buf, sizeof buf);
        ASSERT_EQ(r.status, zt::RecvStatus::Datagram) << i;
        EXPECT_EQ(r.size, out[i].size) << i;
        EXPECT_EQ(buf[0], std::uint8_t(i));
        EXPECT_EQ(buf[1], std::uint8_t(i >> 8));
    }
    EXPECT_EQ(rx.receive(buf, sizeof buf).status, zt::RecvStatus::Empty);
    std::size_t toSecond = 0;
    while (other.receive(buf, sizeof buf).status == zt::RecvStatus::Datagram) ++toSecond;
    EXPECT_EQ(toSecond, 3u);
}

// With coalesced receive, runs sent in one call arrive as buffers that are cut again into
// their datagrams: in order, with their sender, a call's count never exceeded (the rest is
// kept, and reported waiting, for the next call), oversize ones discarded one by one.
TEST(UdpSocket, CoalescedReceiveCutsRunsInOrder) {
    zt::UdpSocket tx, rx;
    ASSERT_TRUE(tx.open() && tx.bind(0, loopbackAddr(1)));
    ASSERT_TRUE(rx.open() && rx.bind(0, loopbackAddr(1)));
    rx.setBufferSizes(1 << 20, 0);
    ASSERT_TRUE(rx.setCoalescedReceive());
    const Endpoint to = makeEndpoint(127, 0, 0, 1, rx.localPort());
    const std::uint16_t txPort = makeEndpoint(127, 0, 0, 1, tx.localPort()).port;

    // 150 of 96 bytes (the last one 40), then 10 of 300 bytes, then one empty datagram.
    constexpr std::size_t kRun = 150, kLarge = 10;
    std::vector<std::array<std::uint8_t, 300>> payload(kRun + kLarge);
    std::vector<zt::OutDatagram> out;
    for (std::size_t i = 0; i < payload.size(); ++i) {
        payload[i].fill(std::uint8_t(i));
        const std::size_t size = i < kRun ? (i == kRun - 1 ? 40 : 96) : 300;
        out.push_back(zt::OutDatagram{payload[i].data(), size, to.addr, to.port});
    }
    out.push_back(zt::OutDatagram{payload[0].data(), 0, to.addr, to.port});
    ASSERT_EQ(tx.sendBatch(out.data(), out.size()), out.size());
    ASSERT_EQ(rx.waitReadable(1000), 1);

    // Taken 100, then 55, then one at a time, with a capacity of 128 bytes.
    constexpr std::size_t kCapacity = 128;
    std::vector<std::uint8_t> buffers(100 * kCapacity);
    zt::RecvResult results[100];
    std::size_t next = 0;
    const auto check = [&](const zt::RecvResult& r, const std::uint8_t* data) {
        EXPECT_EQ(r.addr, to.addr) << next;
        EXPECT_EQ(r.port, txPort) << next;
        if (next < kRun) {
            ASSERT_EQ(r.status, zt::RecvStatus::Datagram) << next;
            EXPECT_EQ(r.size, out[next].size) << next;
            EXPECT_EQ(data[0], std::uint8_t(next)) << next;
            EXPECT_EQ(data[r.size - 1], std::uint8_t(next)) << next;
        } else if (next < kRun + kLarge) {
            EXPECT_EQ(r.status, zt::RecvStatus::Oversize) << next;
        } else {
            ASSERT_EQ(r.status, zt::RecvStatus::Datagram);
            EXPECT_EQ(r.size, 0u);
        }
        ++next;
    };
    ASSERT_EQ(rx.receiveBatch(buffers.data(), kCapacity, results, 100), 100u);
    for (std::size_t i = 0; i < 100; ++i) check(results[i], buffers.data() + i * kCapacity);
    ASSERT_EQ(rx.receiveBatch(buffers.data(), kCapacity, results, 55), 55u);
    for (std::size_t i = 0; i < 55; ++i) check(results[i], buffers.data() + i * kCapacity);
    while (next < out.size()) {
        ASSERT_EQ(rx.waitReadable(1000), 1) << next;
        const zt::RecvResult r = rx.receive(buffers.data(), kCapacity);
        check(r, buffers.data());
    }
    EXPECT_EQ(rx.receive(buffers.data(), kCapacity).status, zt::RecvStatus::Empty);
    EXPECT_EQ(rx.waitReadable(0), 0);
}
