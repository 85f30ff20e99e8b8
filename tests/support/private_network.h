// A network of this test process's own: the process leaves the machine's network for a new
// one (unshare), brings its loopback up and gives it the addresses 10.9.0.1 to 10.9.0.N beside
// 127.0.0.1. Addresses outside 127/8 let a test see what the server does to addresses from
// outside, and nothing a test sends there reaches another test or the machine's network.
// Needs CAP_SYS_ADMIN: ready() is false without it and reason() says why; left() tells whether
// the process left the machine's network at all. Programs started afterwards share the network.
// Each test runs in a process of its own, so this is for good.
#pragma once
#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "protocol/datagram.h"

namespace testsupport {

class PrivateNetwork {
public:
    explicit PrivateNetwork(int addresses = 8) {
        if (::unshare(CLONE_NEWNET) != 0) {
            fail("cannot make a network of our own");
            return;
        }
        left_ = true;
        const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            fail("no socket to set the network up");
            return;
        }
        ifreq ifr{};
        std::strncpy(ifr.ifr_name, "lo", IFNAMSIZ - 1);
        bool ok = ::ioctl(fd, SIOCGIFFLAGS, &ifr) == 0;
        ifr.ifr_flags = short(ifr.ifr_flags | IFF_UP | IFF_RUNNING);
        ok = ok && ::ioctl(fd, SIOCSIFFLAGS, &ifr) == 0;
        if (!ok) fail("cannot bring the loopback up");
        for (int n = 1; ok && n <= addresses; ++n) {
            ifreq alias{};
            std::snprintf(alias.ifr_name, IFNAMSIZ, "lo:%d", n);
            sockaddr_in sa{};
            sa.sin_family = AF_INET;
            sa.sin_addr.s_addr = address(std::uint8_t(n)).addr;
            std::memcpy(&alias.ifr_addr, &sa, sizeof sa);
            ok = ::ioctl(fd, SIOCSIFADDR, &alias) == 0;
            sa.sin_addr.s_addr = htonl(0xFFFFFF00u);
            std::memcpy(&alias.ifr_netmask, &sa, sizeof sa);
            ok = ok && ::ioctl(fd, SIOCSIFNETMASK, &alias) == 0;
            if (!ok) fail("cannot give the loopback the address " + formatEndpoint(address(std::uint8_t(n))));
        }
        ::close(fd);
        ready_ = ok;
    }

    bool ready() const { return ready_; }
    bool left() const { return left_; }
    const std::string& reason() const { return reason_; }

    // 10.9.0.n with `port` (host order).
    static Endpoint address(std::uint8_t n, std::uint16_t port = 0) { return makeEndpoint(10, 9, 0, n, port); }

private:
    void fail(const std::string& what) {
        if (reason_.empty()) reason_ = what + ": " + std::strerror(errno);
    }

    bool ready_ = false, left_ = false;
    std::string reason_;
};

}  // namespace testsupport
