// UDP over IPv4 for online play and the rendezvous server. Addresses and ports are passed
// in network byte order (as protocol/ Endpoint holds them). Never throws, never blocks
// unless asked to wait.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

namespace zt {

enum class RecvStatus {
    Datagram,  // one datagram of at most the buffer's size was taken
    Empty,     // nothing is waiting
    Oversize,  // a datagram longer than the buffer was waiting; it was taken and discarded
    Error,     // the read failed
};

struct RecvResult {
    RecvStatus status = RecvStatus::Empty;
    std::size_t size = 0;      // bytes of the datagram (Datagram only)
    std::uint32_t addr = 0;    // sender, network byte order
    std::uint16_t port = 0;    // sender, network byte order
};

// One datagram to send in a batch.
struct OutDatagram {
    const void* data = nullptr;
    std::size_t size = 0;
    std::uint32_t addr = 0;  // network byte order
    std::uint16_t port = 0;  // network byte order
};

class UdpSocket {
public:
    UdpSocket();
    ~UdpSocket();
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;
    UdpSocket(UdpSocket&& other) noexcept;
    UdpSocket& operator=(UdpSocket&& other) noexcept;

    // Makes a non-blocking IPv4 UDP socket (close-on-exec; connection-reset reports off
    // where the system has them). False when no socket can be made.
    bool open();
    // Binds to `addr` (network order; 0 = any) and `port` (host order; 0 = any free port).
    bool bind(std::uint16_t portHost, std::uint32_t addr = 0);
    bool setBroadcast(bool on);
    // Asks the system for larger buffers (best effort).
    void setBufferSizes(int receiveBytes, int sendBytes);
    // Lets the system hand over a run of datagrams from one sender as one coalesced buffer
    // (fewer trips through the stack); receive and receiveBatch cut it into the datagrams
    // again, in order. False where the system cannot coalesce.
    bool setCoalescedReceive();
    void close();
    bool isOpen() const { return fd_ >= 0; }
    // The bound port in host order, 0 when unknown.
    std::uint16_t localPort() const;

    // Sends one datagram; false when it could not be handed to the system.
    bool sendTo(std::uint32_t addr, std::uint16_t port, const void* data, std::size_t size);
    // Takes one waiting datagram into `buffer` without blocking. A datagram longer than
    // `capacity` is detected, taken and reported as Oversize, never delivered truncated.
    RecvResult receive(std::uint8_t* buffer, std::size_t capacity);
    // Takes up to `count` waiting datagrams, 64 messages (single or coalesced) per system call,
    // without blocking: datagram i goes to buffers + i * capacity and its outcome to results[i]
    // (Datagram or Oversize). Returns how many were taken; 0 when none is waiting or the read
    // failed.
    std::size_t receiveBatch(std::uint8_t* buffers, std::size_t capacity, RecvResult* results, std::size_t count);
    // Sends the datagrams in order, 64 per system call; one that the system refuses is skipped. Returns how many
    // were handed to the system.
    std::size_t sendBatch(const OutDatagram* items, std::size_t count);
    // Waits until a datagram is waiting or `timeoutMs` passed: 1 readable, 0 timeout or
    // interrupted by a signal, -1 error.
    int waitReadable(int timeoutMs);

    int nativeHandle() const { return fd_; }

private:
    struct Coalesced;
    std::size_t receiveCoalesced(std::uint8_t* buffers, std::size_t capacity, RecvResult* results, std::size_t count);

    int fd_ = -1;
    bool segmentation_ = true;  // runs to one endpoint sent as one message the system cuts
    std::unique_ptr<Coalesced> coalesced_;  // set while coalesced receive is on
};

// 127.0.0.1 in network byte order.
std::uint32_t loopbackAddress();

}  // namespace zt
