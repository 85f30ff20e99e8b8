// POSIX implementation of the UDP socket layer. On Linux an unconnected UDP socket gets
// no ICMP "connection reset" reports, so there is nothing to switch off.
#include "platform/udp_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/udp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zt {

namespace {

// Datagrams per recvmmsg/sendmmsg call.
constexpr std::size_t kChunk = 64;

// One message of a recvmmsg/sendmmsg batch over one buffer and one address.
void fillMessage(mmsghdr& m, iovec& iov, sockaddr_in& addr, void* data, std::size_t size) {
    iov.iov_base = data;
    iov.iov_len = size;
    m = mmsghdr{};
    m.msg_hdr.msg_name = &addr;
    m.msg_hdr.msg_namelen = sizeof addr;
    m.msg_hdr.msg_iov = &iov;
    m.msg_hdr.msg_iovlen = 1;
}

// Takes up to n waiting messages without blocking (again when a signal cut the call short).
int receiveMessages(int fd, mmsghdr* msgs, std::size_t n) {
    int got;
    do {
        got = ::recvmmsg(fd, msgs, unsigned(n), MSG_DONTWAIT, nullptr);
    } while (got < 0 && errno == EINTR);
    return got;
}

}  // namespace

// Coalesced receive: each message of a recvmmsg call gets room for the largest coalesced
// buffer; what does not fit the caller's count stays here for the next call.
struct UdpSocket::Coalesced {
    static constexpr std::size_t kMessageBytes = 65536;  // an IPv4 datagram's largest payload fits
    static constexpr std::size_t kStride = kMessageBytes + 64 * 3;  // staggered starts spread the cache sets
    struct Message {
        std::size_t size = 0;     // bytes received (all segments)
        std::size_t segment = 0;  // bytes per datagram; the last may be shorter
        std::uint32_t addr = 0;
        std::uint16_t port = 0;
        bool cut = false;         // larger than the area (cannot happen for UDP): discarded
    };
    // Left uninitialised: only the pages the system writes to are ever touched.
    std::unique_ptr<std::uint8_t[]> area{new std::uint8_t[kChunk * kStride]};
    Message messages[kChunk];
    std::size_t messageCount = 0;  // messages of the last call
    std::size_t next = 0;          // the message being cut
    std::size_t offset = 0;        // where its next datagram starts

    bool pending() const { return next < messageCount; }

    // Cuts the received messages into datagrams while `count` allows; returns how many.
    std::size_t take(std::uint8_t* buffers, std::size_t capacity, RecvResult* results, std::size_t count) {
        std::size_t taken = 0;
        while (taken < count && next < messageCount) {
            const Message& m = messages[next];
            const std::uint8_t* data = area.get() + next * kStride;
            const std::size_t size = m.size - offset < m.segment ? m.size - offset : m.segment;
            RecvResult& r = results[taken];
            r.addr = m.addr;
            r.port = m.port;
            if (m.cut || size > capacity) {
                r.status = RecvStatus::Oversize;
                r.size = 0;
            } else {
                r.status = RecvStatus::Datagram;
                r.size = size;
                std::memcpy(buffers + taken * capacity, data + offset, size);
            }
            ++taken;
            offset += m.segment;
            if (m.cut || m.segment == 0 || offset >= m.size) {
                ++next;
                offset = 0;
            }
        }
        return taken;
    }
};

UdpSocket::UdpSocket() = default;

UdpSocket::~UdpSocket() { close(); }

UdpSocket::UdpSocket(UdpSocket&& other) noexcept
    : fd_(other.fd_), segmentation_(other.segmentation_), coalesced_(std::move(other.coalesced_)) {
    other.fd_ = -1;
}

UdpSocket& UdpSocket::operator=(UdpSocket&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = other.fd_;
        segmentation_ = other.segmentation_;
        coalesced_ = std::move(other.coalesced_);
        other.fd_ = -1;
    }
    return *this;
}

bool UdpSocket::setCoalescedReceive() {
    if (fd_ < 0) return false;
#ifdef UDP_GRO
    if (coalesced_) return true;
    const int on = 1;
    if (::setsockopt(fd_, SOL_UDP, UDP_GRO, &on, sizeof on) != 0) return false;
    coalesced_ = std::make_unique<Coalesced>();
    return true;
#else
    return false;
#endif
}

bool UdpSocket::open() {
    close();
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_UDP);
    return fd_ >= 0;
}

bool UdpSocket::bind(std::uint16_t portHost, std::uint32_t addr) {
    if (fd_ < 0) return false;
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(portHost);
    sa.sin_addr.s_addr = addr;
    return ::bind(fd_, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) == 0;
}

bool UdpSocket::setBroadcast(bool on) {
    if (fd_ < 0) return false;
    const int v = on ? 1 : 0;
    return ::setsockopt(fd_, SOL_SOCKET, SO_BROADCAST, &v, sizeof v) == 0;
}

void UdpSocket::setBufferSizes(int receiveBytes, int sendBytes) {
    if (fd_ < 0) return;
    if (receiveBytes > 0) ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBytes, sizeof receiveBytes);
    if (sendBytes > 0) ::setsockopt(fd_, SOL_SOCKET, SO_SNDBUF, &sendBytes, sizeof sendBytes);
}

void UdpSocket::close() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    coalesced_.reset();
}

std::uint16_t UdpSocket::localPort() const {
    if (fd_ < 0) return 0;
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&sa), &len) != 0) return 0;
    return ntohs(sa.sin_port);
}

bool UdpSocket::sendTo(std::uint32_t addr, std::uint16_t port, const void* data, std::size_t size) {
    if (fd_ < 0) return false;
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = port;
    sa.sin_addr.s_addr = addr;
    for (;;) {
        const ssize_t n = ::sendto(fd_, data, size, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
        if (n >= 0) return std::size_t(n) == size;
        if (errno == EINTR) continue;
        return false;
    }
}

RecvResult UdpSocket::receive(std::uint8_t* buffer, std::size_t capacity) {
    RecvResult r;
    if (fd_ < 0) {
        r.status = RecvStatus::Error;
        return r;
    }
    if (coalesced_) {
        if (receiveCoalesced(buffer, capacity, &r, 1) == 0) r.status = RecvStatus::Empty;
        return r;
    }
    for (;;) {
        sockaddr_in sa{};
        socklen_t len = sizeof sa;
        // MSG_TRUNC makes the call return the datagram's real length even when it did not
        // fit, so an oversize datagram is recognised (and, being taken, discarded).
        const ssize_t n = ::recvfrom(fd_, buffer, capacity, MSG_TRUNC, reinterpret_cast<sockaddr*>(&sa), &len);
        if (n < 0) {
            if (errno == EINTR) continue;
            // A stray ICMP report (only on connected sockets) is no reason to stop reading.
            if (errno == ECONNREFUSED) continue;
            r.status = (errno == EAGAIN || errno == EWOULDBLOCK) ? RecvStatus::Empty : RecvStatus::Error;
            return r;
        }
        r.addr = sa.sin_addr.s_addr;
        r.port = sa.sin_port;
        if (std::size_t(n) > capacity) {
            r.status = RecvStatus::Oversize;
            r.size = 0;
            return r;
        }
        r.status = RecvStatus::Datagram;
        r.size = std::size_t(n);
        return r;
    }
}

std::size_t UdpSocket::receiveBatch(std::uint8_t* buffers, std::size_t capacity, RecvResult* results,
                                    std::size_t count) {
    if (fd_ < 0 || count == 0) return 0;
    if (coalesced_) return receiveCoalesced(buffers, capacity, results, count);
    std::size_t taken = 0;
    while (taken < count) {
        const std::size_t n = count - taken < kChunk ? count - taken : kChunk;
        mmsghdr msgs[kChunk];
        iovec iov[kChunk];
        sockaddr_in from[kChunk];
        for (std::size_t i = 0; i < n; ++i)
            fillMessage(msgs[i], iov[i], from[i], buffers + (taken + i) * capacity, capacity);
        const int got = receiveMessages(fd_, msgs, n);
        if (got <= 0) break;  // none waiting, or a failed read: the batch ends
        for (int i = 0; i < got; ++i) {
            RecvResult& r = results[taken + std::size_t(i)];
            r.addr = from[i].sin_addr.s_addr;
            r.port = from[i].sin_port;
            // A datagram longer than the buffer comes back cut, flagged MSG_TRUNC: discard it.
            if (msgs[i].msg_hdr.msg_flags & MSG_TRUNC) {
                r.status = RecvStatus::Oversize;
                r.size = 0;
            } else {
                r.status = RecvStatus::Datagram;
                r.size = msgs[i].msg_len;
            }
        }
        taken += std::size_t(got);
        if (std::size_t(got) < n) break;
    }
    return taken;
}

// What is left of the last call first; then messages of up to 64 KiB each, with the
// segment size of a coalesced one in its control data, cut into the caller's buffers.
std::size_t UdpSocket::receiveCoalesced(std::uint8_t* buffers, std::size_t capacity, RecvResult* results,
                                        std::size_t count) {
    Coalesced& c = *coalesced_;
    std::size_t taken = c.take(buffers, capacity, results, count);
    while (taken < count) {
        const std::size_t n = count - taken < kChunk ? count - taken : kChunk;
        mmsghdr msgs[kChunk];
        iovec iov[kChunk];
        sockaddr_in from[kChunk];
        alignas(cmsghdr) char control[kChunk][CMSG_SPACE(sizeof(int))];
        for (std::size_t i = 0; i < n; ++i) {
            fillMessage(msgs[i], iov[i], from[i], c.area.get() + i * Coalesced::kStride, Coalesced::kMessageBytes);
            msgs[i].msg_hdr.msg_control = control[i];
            msgs[i].msg_hdr.msg_controllen = sizeof control[i];
        }
        const int got = receiveMessages(fd_, msgs, n);
        if (got <= 0) break;  // none waiting, or a failed read: the batch ends
        for (int i = 0; i < got; ++i) {
            Coalesced::Message& m = c.messages[i];
            m.size = msgs[i].msg_len;
            m.segment = m.size;
            m.addr = from[i].sin_addr.s_addr;
            m.port = from[i].sin_port;
            m.cut = (msgs[i].msg_hdr.msg_flags & MSG_TRUNC) != 0;
#ifdef UDP_GRO
            for (cmsghdr* h = CMSG_FIRSTHDR(&msgs[i].msg_hdr); h; h = CMSG_NXTHDR(&msgs[i].msg_hdr, h)) {
                if (h->cmsg_level != SOL_UDP || h->cmsg_type != UDP_GRO) continue;
                int segment = 0;
                std::memcpy(&segment, CMSG_DATA(h), sizeof segment);
                if (segment > 0 && std::size_t(segment) < m.size) m.segment = std::size_t(segment);
            }
#endif
        }
        c.messageCount = std::size_t(got);
        c.next = 0;
        c.offset = 0;
        taken += c.take(buffers + taken * capacity, capacity, results + taken, count - taken);
        if (std::size_t(got) < n) break;
    }
    return taken;
}

// Consecutive datagrams of one size to one endpoint go as one message that the system cuts
// into datagrams (UDP segmentation offload): one route lookup and one trip down the stack for
// the run. The datagrams on the wire, and their order, stay the same.
std::size_t UdpSocket::sendBatch(const OutDatagram* items, std::size_t count) {
    if (fd_ < 0) return 0;
    constexpr std::size_t kMaxSegmentSize = 1472;  // one IPv4 datagram without fragments
    constexpr std::size_t kMaxRunBytes = 60000;
    std::size_t sent = 0;
    std::size_t i = 0;
    while (i < count) {
        mmsghdr msgs[kChunk];
        iovec iov[kChunk];
        sockaddr_in to[kChunk];
        std::size_t runLength[kChunk];
        alignas(cmsghdr) char control[kChunk][CMSG_SPACE(sizeof(std::uint16_t))];
        std::size_t messages = 0, taken = 0;
        while (i + taken < count && taken < kChunk) {
            const OutDatagram& d = items[i + taken];
            std::size_t run = 1;
            if (segmentation_ && d.size <= kMaxSegmentSize) {
                while (i + taken + run < count && taken + run < kChunk && (run + 1) * d.size <= kMaxRunBytes) {
                    const OutDatagram& e = items[i + taken + run];
                    if (e.addr != d.addr || e.port != d.port || e.size != d.size) break;
                    ++run;
                }
            }
            to[messages] = sockaddr_in{};
            to[messages].sin_family = AF_INET;
            to[messages].sin_addr.s_addr = d.addr;
            to[messages].sin_port = d.port;
            mmsghdr& m = msgs[messages];
            fillMessage(m, iov[taken], to[messages], const_cast<void*>(d.data), d.size);
            for (std::size_t k = 1; k < run; ++k) {
                iov[taken + k].iov_base = const_cast<void*>(items[i + taken + k].data);
                iov[taken + k].iov_len = d.size;
            }
            m.msg_hdr.msg_iovlen = run;
            if (run > 1) {
                m.msg_hdr.msg_control = control[messages];
                m.msg_hdr.msg_controllen = sizeof control[messages];
                cmsghdr* c = CMSG_FIRSTHDR(&m.msg_hdr);
                c->cmsg_level = SOL_UDP;
                c->cmsg_type = UDP_SEGMENT;
                c->cmsg_len = CMSG_LEN(sizeof(std::uint16_t));
                const std::uint16_t segment = std::uint16_t(d.size);
                std::memcpy(CMSG_DATA(c), &segment, sizeof segment);
            }
            runLength[messages++] = run;
            taken += run;
        }
        const int r = ::sendmmsg(fd_, msgs, unsigned(messages), MSG_NOSIGNAL);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) {
            if (runLength[0] > 1) {
                segmentation_ = false;  // the system cannot cut runs: send them one by one
                continue;
            }
            ++i;  // the first one was refused: skip it
            continue;
        }
        for (int k = 0; k < r; ++k) {
            sent += runLength[k];
            i += runLength[k];
        }
    }
    return sent;
}

int UdpSocket::waitReadable(int timeoutMs) {
    if (fd_ < 0) return -1;
    if (coalesced_ && coalesced_->pending()) return 1;
    pollfd p{};
    p.fd = fd_;
    p.events = POLLIN;
    const int n = ::poll(&p, 1, timeoutMs);
    if (n < 0) return errno == EINTR ? 0 : -1;
    if (n == 0) return 0;
    if (p.revents & POLLNVAL) return -1;
    // A pending socket error is cleared by the next receive, so report it as readable.
    return (p.revents & (POLLIN | POLLERR)) ? 1 : 0;
}

std::uint32_t loopbackAddress() { return htonl(INADDR_LOOPBACK); }

}  // namespace zt
