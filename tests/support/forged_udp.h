// UDP datagrams with a source address and port of the test's choosing, through a raw IPv4
// socket (needs the right to open one: root or CAP_NET_RAW).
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
        fd_ = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_RAW);
        if (fd_ < 0) error_ = std::strerror(errno);
    }
    ~ForgedUdp() {
        if (fd_ >= 0) ::close(fd_);
    }
    ForgedUdp(const ForgedUdp&) = delete;
    ForgedUdp& operator=(const ForgedUdp&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    const std::string& error() const { return error_; }

    // One datagram that claims to come from `from`; endpoints as held in an `Endpoint`.
    bool send(const Endpoint& from, const Endpoint& to, const std::vector<std::uint8_t>& payload) {
        std::vector<std::uint8_t> p(28 + payload.size());
        const std::uint16_t total = htons(std::uint16_t(p.size()));
        const std::uint16_t udpLength = htons(std::uint16_t(8 + payload.size()));
        p[0] = 0x45;  // IPv4, 20-byte header
        std::memcpy(&p[2], &total, 2);
        p[8] = 64;               // time to live
        p[9] = IPPROTO_UDP;      // the system fills in the header checksum
        std::memcpy(&p[12], &from.addr, 4);
        std::memcpy(&p[16], &to.addr, 4);
        std::memcpy(&p[20], &from.port, 2);
        std::memcpy(&p[22], &to.port, 2);
        std::memcpy(&p[24], &udpLength, 2);  // checksum 0: none
        std::memcpy(&p[28], payload.data(), payload.size());
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = to.addr;
        return ::sendto(fd_, p.data(), p.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a) ==
               ssize_t(p.size());
    }

private:
    int fd_ = -1;
    std::string error_;
};

}  // namespace testsupport
