// Room key, verifier and state tag. The constants below are part of the
// protocol: every game program that is to share locked rooms must use the same values.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Domain-separation labels (ASCII, no terminating zero on the wire).
inline constexpr char kRoomKeyLabel[] = "ZT2-ROOMKEY1";        // 12 bytes
inline constexpr char kVerifierLabel[] = "ZT2-ROOM-VERIFY-1";  // 17 bytes
inline constexpr char kStateTagLabel[] = "ZT2-STATE-TAG";      // 13 bytes
inline constexpr std::size_t kRoomKeyLabelSize = sizeof(kRoomKeyLabel) - 1;
inline constexpr std::size_t kVerifierLabelSize = sizeof(kVerifierLabel) - 1;
inline constexpr std::size_t kStateTagLabelSize = sizeof(kStateTagLabel) - 1;
static_assert(kRoomKeyLabelSize == 12 && kVerifierLabelSize == 17 && kStateTagLabelSize == 13);

// The byte between the normalised room name and the password.
inline constexpr std::uint8_t kRoomKeySeparator = 0x1F;  // ASCII unit separator

// SHA-256 iterations of the key derivation. Chosen so that one derivation costs about
// 15 to 30 ms in the optimised build (well under 100 ms) while every offline guess of a short
// password costs the same work (see tests/protocol and bench).
inline constexpr std::uint32_t kRoomKeyIterations = 40000;

// u64 room key from the room name (trimmed, at most 15 bytes) and the password; 0 when the
// password is empty.
std::uint64_t deriveRoomKey(std::string_view roomName, std::string_view password);
// Same, with an explicit iteration count (tests and benchmarks only).
std::uint64_t deriveRoomKeyWithIterations(std::string_view roomName, std::string_view password,
                                          std::uint32_t iterations);
// 0 for key 0; else the first 8 digest bytes (little-endian) with the lowest bit set.
std::uint64_t roomVerifier(std::uint64_t key);
// 0 for key 0; else the tag over key, room id, uid and the 78 payload bytes; never 0.
std::uint32_t stateTag(std::uint64_t key, std::uint32_t roomId, std::uint32_t uid, const std::uint8_t* payload78);

// Overwrites secret bytes (a password, a key) so that no copy stays behind in memory; the
// writes are not optimised away. The text version clears its whole buffer and empties it.
void wipeSecret(void* data, std::size_t size);
void wipeSecret(std::string& text);
