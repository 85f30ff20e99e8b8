// SHA-256 as published in FIPS 180-4, section 6.2.
#include "protocol/sha256.h"

#include <cstring>

namespace {

// Round constants, one for each of the 64 rounds in compress.
constexpr std::uint32_t kK[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

inline std::uint32_t rotr(std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

}  // namespace

void Sha256::reset() {
    static constexpr std::uint32_t kInit[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                               0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    std::memcpy(h_, kInit, sizeof h_);
    bufUsed_ = 0;
    total_ = 0;
}

// Processes one 64-byte block into h_, which is the running state shared by update and finish.
void Sha256::compress(const std::uint8_t* block) {
    std::uint32_t w[64];
    // Message words are read big-endian, as SHA-256 requires, unlike the protocol's little-endian
    // helpers.
    for (int t = 0; t < 16; ++t) {
        w[t] = (std::uint32_t(block[4 * t]) << 24) | (std::uint32_t(block[4 * t + 1]) << 16) |
               (std::uint32_t(block[4 * t + 2]) << 8) | std::uint32_t(block[4 * t + 3]);
    }
    // Expands the 16 words into the 64-word schedule, with each word built from four earlier ones.
    for (int t = 16; t < 64; ++t) {
        const std::uint32_t s0 = rotr(w[t - 15], 7) ^ rotr(w[t - 15], 18) ^ (w[t - 15] >> 3);
        const std::uint32_t s1 = rotr(w[t - 2], 17) ^ rotr(w[t - 2], 19) ^ (w[t - 2] >> 10);
        w[t] = w[t - 16] + s0 + w[t - 7] + s1;
    }
    std::uint32_t a = h_[0], b = h_[1], c = h_[2], d = h_[3], e = h_[4], f = h_[5], g = h_[6], h = h_[7];
    for (int t = 0; t < 64; ++t) {
        const std::uint32_t S1 = rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25);
        const std::uint32_t ch = (e & f) ^ (~e & g);
        const std::uint32_t t1 = h + S1 + ch + kK[t] + w[t];
        const std::uint32_t S0 = rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22);
        const std::uint32_t maj = (a & b) ^ (a & c) ^ (b & c);
        const std::uint32_t t2 = S0 + maj;
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    // The working variables are added into the state rather than replacing it, so the blocks
    // chain.
    h_[0] += a;
    h_[1] += b;
    h_[2] += c;
    h_[3] += d;
    h_[4] += e;
    h_[5] += f;
    h_[6] += g;
    h_[7] += h;
}

// Compresses the tail's full blocks, then pads what remains with 0x80, zeros and the 64-bit bit
// count. messageSize must be the length of the whole message, including bytes already given to
// update, because only it feeds the length field.
Sha256::Digest Sha256::finish(const std::uint8_t* tail, std::size_t tailSize, std::uint64_t messageSize) {
    while (tailSize >= 64) {
        compress(tail);
        tail += 64;
        tailSize -= 64;
    }
    std::uint8_t block[128] = {};
    if (tailSize) std::memcpy(block, tail, tailSize);
    block[tailSize] = 0x80;
    // A remainder of 55 bytes gives 55+1+8 = 64, which fits one block. A remainder of 56 bytes
    // gives 65, so the padding spills into a second block; that is why block has 128 bytes.
    const std::size_t blocks = tailSize + 1 + 8 <= 64 ? 1 : 2;
    const std::uint64_t bits = messageSize * 8;
    std::uint8_t* len = block + blocks * 64 - 8;
    // The bit count is stored big-endian in the last 8 bytes of the final block.
    for (int i = 0; i < 8; ++i) len[i] = std::uint8_t(bits >> (56 - 8 * i));
    compress(block);
    if (blocks == 2) compress(block + 64);
    Digest out;
    // Each state word is emitted big-endian to form the 32-byte digest.
    for (int i = 0; i < 8; ++i) {
        out[4 * i] = std::uint8_t(h_[i] >> 24);
        out[4 * i + 1] = std::uint8_t(h_[i] >> 16);
        out[4 * i + 2] = std::uint8_t(h_[i] >> 8);
        out[4 * i + 3] = std::uint8_t(h_[i]);
    }
    return out;
}

// Splits input into full blocks. It keeps any remainder in buf_ and counts all bytes in total_ for
// the final length.
void Sha256::update(const void* data, std::size_t size) {
    const std::uint8_t* p = static_cast<const std::uint8_t*>(data);
    total_ += size;
    // Pending buffered bytes are topped up first so that blocks are compressed in order. If the
    // buffer still is not full, nothing else is done.
    if (bufUsed_) {
        const std::size_t take = size < 64 - bufUsed_ ? size : 64 - bufUsed_;
        std::memcpy(buf_ + bufUsed_, p, take);
        bufUsed_ += take;
        p += take;
        size -= take;
        if (bufUsed_ < 64) return;
        compress(buf_);
        bufUsed_ = 0;
    }
    while (size >= 64) {
        compress(p);
        p += 64;
        size -= 64;
    }
    if (size) {
        std::memcpy(buf_, p, size);
        bufUsed_ = size;
    }
}

// Finishes with the buffered remainder and the running total.
Sha256::Digest Sha256::final() { return finish(buf_, bufUsed_, total_); }

Sha256::Digest Sha256::hash(const void* data, std::size_t size) {
    Sha256 s;
    s.update(data, size);
    return s.final();
}
