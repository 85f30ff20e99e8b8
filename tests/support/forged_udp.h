// UDP datagrams with any source address, sent through a raw IPv4 socket (needs CAP_NET_RAW;
// ready() is false without it and reason() says why).
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "protocol/datagram.h"

namespace testsupport {

class ForgedUdp {
public:
    ForgedUdp() {
        fd_ = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_RAW);  // the IP header is ours
        if (fd_ < 0) reason_ = std::string("no raw socket: ") + std::strerror(errno);
    }
    ~ForgedUdp() {
        if (fd_ >= 0) ::close(fd_);
    }
    ForgedUdp(const ForgedUdp&) = delete;
    ForgedUdp& operator=(const ForgedUdp&) = delete;

    bool ready() const { return fd_ >= 0; }
    const std::string& reason() const { return reason_; }

    // One datagram from `from` to `to` (UDP checksum 0: none, allowed over IPv4).
    bool send(const Endpoint& from, const Endpoint& to, const std::uint8_t* data, std::size_t size) {
        if (fd_ < 0) return false;
        std::vector<std::uint8_t> packet(28 + size);
        std::uint8_t* ip = packet.data();
        const std::uint16_t total = htons(std::uint16_t(packet.size()));
        const std::uint16_t udpLength = htons(std::uint16_t(8 + size));
        ip[0] = 0x45;  // IPv4, 20-byte header
        std::memcpy(ip + 2, &total, 2);
        ip[8] = 64;  // time to live
        ip[9] = IPPROTO_UDP;
        std::memcpy(ip + 12, &from.addr, 4);  // the kernel fills in the id and the checksum
        std::memcpy(ip + 16, &to.addr, 4);
        std::uint8_t* udp = ip + 20;
        std::memcpy(udp, &from.port, 2);
        std::memcpy(udp + 2, &to.port, 2);
        std::memcpy(udp + 4, &udpLength, 2);
        std::memcpy(udp + 8, data, size);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = to.addr;
        return ::sendto(fd_, packet.data(), packet.size(), 0, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) ==
               ssize_t(packet.size());
    }
    bool send(const Endpoint& from, const Endpoint& to, const std::vector<std::uint8_t>& d) {
        return send(from, to, d.data(), d.size());
    }

private:
    int fd_ = -1;
    std::string reason_;
};

}  // namespace testsupport
