// SHA-256 (FIPS 180-4), the program's own small implementation.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

class Sha256 {
public:
    using Digest = std::array<std::uint8_t, 32>;

    Sha256() { reset(); }
    void reset();
    // Processes one 64-byte block of the message (no buffering).
    void compress(const std::uint8_t* block64);
    // Processes the final bytes (fewer than 64, or any count: whole blocks are compressed
    // first) with the padding and the length of the whole message in bytes, and returns the
    // big-endian digest. The object must be reset before it is used again.
    Digest finish(const std::uint8_t* tail, std::size_t tailSize, std::uint64_t messageSize);

    // Streaming convenience on top of compress/finish.
    void update(const void* data, std::size_t size);
    Digest final();

    // One-shot digest of a message.
    static Digest hash(const void* data, std::size_t size);

private:
    std::uint32_t h_[8];
    std::uint8_t buf_[64];
    std::size_t bufUsed_ = 0;
    std::uint64_t total_ = 0;
};
