// POSIX address lookups (getaddrinfo, a connected UDP socket) and random bytes.
#include "platform/net_address.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <random>

namespace zt {

// A string with an embedded NUL is refused, because c_str() would cut it short and a different
// name would be looked up.
bool lookupIPv4(const std::string& host, std::uint32_t& addr) {
    if (host.empty() || host.find('\0') != std::string::npos) return false;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    hints.ai_protocol = IPPROTO_UDP;
    addrinfo* res = nullptr;
    // The hints limit the results to IPv4 UDP entries. addr is written only on success, with the
    // first AF_INET entry whose address is long enough.
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &res) != 0 || !res) return false;
    bool ok = false;
    for (addrinfo* p = res; p; p = p->ai_next) {
        if (p->ai_family == AF_INET && p->ai_addr && p->ai_addrlen >= sizeof(sockaddr_in)) {
            addr = reinterpret_cast<const sockaddr_in*>(p->ai_addr)->sin_addr.s_addr;
            ok = true;
            break;
        }
    }
    ::freeaddrinfo(res);
    return ok;
}

// connect on a UDP socket sends nothing. It makes the kernel pick a route and a source address,
// which getsockname then reads. An addr of 0 is replaced by the fixed address, so the answer
// follows whatever route reaches it.
std::uint32_t localAddressToward(std::uint32_t addr) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    if (fd < 0) return 0;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(9);
    to.sin_addr.s_addr = addr != 0 ? addr : htonl(0xC0000201u);  // 192.0.2.1
    std::uint32_t result = 0;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0) {
        sockaddr_in me{};
        socklen_t len = sizeof me;
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&me), &len) == 0) result = me.sin_addr.s_addr;
    }
    ::close(fd);
    // Stays 0 when the socket, connect or getsockname fails.
    return result;
}

void randomBytes(void* out, std::size_t size) {
    auto* p = static_cast<std::uint8_t*>(out);
    while (size > 0) {
        // getrandom may return fewer bytes than asked, so the loop continues from where it
        // stopped. EINTR is retried; any other error leaves the rest to the fallback.
        const ssize_t n = ::getrandom(p, size, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        p += n;
        size -= std::size_t(n);
    }
    if (size > 0) {  // no kernel source: the library's device
        std::random_device rd;
        // Each rd() call supplies only its low 8 bits, one byte at a time.
        for (; size > 0; --size) *p++ = std::uint8_t(rd());
    }
}

std::uint32_t randomU32() {
    std::uint32_t v = 0;
    randomBytes(&v, sizeof v);
    return v;
}

// The steady clock's epoch is unspecified, so only differences between two readings carry meaning.
std::uint64_t steadyNanoseconds() {
    return std::uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(
                             std::chrono::steady_clock::now().time_since_epoch())
                             .count());
}

}  // namespace zt
