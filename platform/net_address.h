// Address lookups and random bytes for online play. Addresses are IPv4 in network byte order.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace zt {

// The first IPv4 address of `host` (a name or dotted address) for UDP; false when the lookup
// fails or gives nothing.
bool lookupIPv4(const std::string& host, std::uint32_t& addr);

// The local IPv4 address on the route toward `addr` (a UDP socket connected to it on port 9,
// nothing sent); 0 when it cannot be found.
std::uint32_t localAddressToward(std::uint32_t addr);

// `size` bytes from the system's random source.
void randomBytes(void* out, std::size_t size);
std::uint32_t randomU32();

// Nanoseconds of the steady clock.
std::uint64_t steadyNanoseconds();

}  // namespace zt
