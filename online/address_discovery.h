// Finding addresses: the rendezvous server's, the own one on the local network and the
// public one through STUN (Binding Request and Response over UDP, IPv4 only).
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "protocol/datagram.h"

// The public STUN server asked by default (host and port).
inline constexpr const char* kStunServer = "stun.cloudflare.com:3478";

// "host" or "host:port" (port 1..65535, digits only; 7777 without a colon) to an endpoint.
bool resolveServer(std::string_view text, Endpoint& out);

// The local IPv4 address on the route toward `addr` (network order; 0 = none known).
std::uint32_t probeLocalAddress(std::uint32_t addr);

inline constexpr std::size_t kStunHeaderSize = 20;
inline constexpr std::uint32_t kStunCookie = 0x2112A442u;
using StunTransaction = std::array<std::uint8_t, 12>;

// A fresh transaction id from the system's random source.
StunTransaction newStunTransaction();
// The 20-byte Binding Request.
std::array<std::uint8_t, kStunHeaderSize> makeStunRequest(const StunTransaction& id);

enum class StunMatch {
    NotStun,   // not a response to this transaction: the datagram goes on to the other tests
    Consumed,  // a response; `mapped` set when it carried a usable IPv4 address
};
// Reads a received datagram as a Binding Success Response to `id`.
StunMatch readStunResponse(const std::uint8_t* data, std::size_t size, const StunTransaction& id,
                           Endpoint& mapped, bool& found);
