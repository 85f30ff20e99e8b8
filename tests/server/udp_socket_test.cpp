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
