// SHA-256 against FIPS 180-4 vectors; room key, verifier and state tag.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "protocol/datagram.h"
#include "protocol/room_key.h"
#include "protocol/sha256.h"

namespace {

std::string hexOf(const Sha256::Digest& d) {
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (std::uint8_t b : d) {
        s.push_back(digits[b >> 4]);
        s.push_back(digits[b & 15]);
    }
    return s;
}

std::string sha(const std::string& m) { return hexOf(Sha256::hash(m.data(), m.size())); }

}  // namespace

TEST(Sha256, Fips180Vectors) {
    EXPECT_EQ(sha("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(sha(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(sha("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    EXPECT_EQ(sha("abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmno"
                  "ijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu"),
              "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1");
    // One million "a", fed in uneven pieces.
    Sha256 s;
    const std::string chunk(997, 'a');
    std::size_t left = 1000000;
    while (left) {
        const std::size_t n = left < chunk.size() ? left : chunk.size();
        s.update(chunk.data(), n);
        left -= n;
    }
    EXPECT_EQ(hexOf(s.final()), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(Sha256, EveryPaddingLengthAndTheBlockInterface) {
    // Digests of the messages of 0..199 bytes, hashed together (reference computed once).
    Sha256 all;
    for (std::size_t len = 0; len < 200; ++len) {
        std::vector<std::uint8_t> m(len);
        for (std::size_t i = 0; i < len; ++i) m[i] = std::uint8_t(i * 7 + len);
        const Sha256::Digest d = Sha256::hash(m.data(), m.size());
        all.update(d.data(), d.size());

        // compress() on whole blocks then finish() on the rest gives the same digest.
        Sha256 blocks;
        std::size_t done = 0;
        while (len - done >= 64) {
            blocks.compress(m.data() + done);
            done += 64;
        }
        EXPECT_EQ(blocks.finish(m.data() + done, len - done, len), d) << len;
    }
    EXPECT_EQ(hexOf(all.final()), "8c7c9ff69da76fc28823a1cb97268672663e628e1ea955868b16db46bab0545d");
}

TEST(RoomKey, KnownValues) {
    // Reference values computed independently from the published derivation.
    EXPECT_EQ(deriveRoomKeyWithIterations("Room 1", "secret", 3), 0x923d7a0f6dd190ccull);
    const std::uint64_t key = deriveRoomKey("Room 1", "secret");
    EXPECT_EQ(key, 0xd53e94221dcc4aa9ull);
    EXPECT_EQ(roomVerifier(key), 0xa3116307c2eb2457ull);
    std::uint8_t payload[kStatePayloadSize];
    for (std::size_t i = 0; i < sizeof payload; ++i) payload[i] = std::uint8_t(i);
    EXPECT_EQ(stateTag(key, 0x12345678, 0x9abcdef0, payload), 0x77d9d380u);
}

TEST(RoomKey, Rules) {
    // Without a password everything is 0.
    EXPECT_EQ(deriveRoomKey("Room 1", ""), 0u);
    EXPECT_EQ(roomVerifier(0), 0u);
    std::uint8_t payload[kStatePayloadSize] = {};
    EXPECT_EQ(stateTag(0, 1, 2, payload), 0u);

    // Names normalise like room ids; passwords are taken byte for byte.
    const std::uint32_t n = 50;
    const std::uint64_t k = deriveRoomKeyWithIterations("Room 1", "pw", n);
    EXPECT_NE(k, 0u);
    EXPECT_EQ(deriveRoomKeyWithIterations("ROOM1", "pw", n), k);
    EXPECT_EQ(deriveRoomKeyWithIterations("room 1", "pw", n), k);
    EXPECT_NE(deriveRoomKeyWithIterations("Room 1", "PW", n), k);
    EXPECT_NE(deriveRoomKeyWithIterations("Room 2", "pw", n), k);
    EXPECT_NE(deriveRoomKeyWithIterations("Room 1", "pw", n + 1), k);

    // Verifiers are odd for every key, including keys whose digest starts with zeros.
    for (std::uint64_t key : {std::uint64_t(1), std::uint64_t(2), ~std::uint64_t(0), k}) {
        EXPECT_EQ(roomVerifier(key) & 1u, 1u) << key;
    }

    // The tag covers every payload byte, the uid and the room id.
    const std::uint32_t tag = stateTag(k, 10, 20, payload);
    EXPECT_NE(tag, 0u);
    EXPECT_NE(stateTag(k, 11, 20, payload), tag);
    EXPECT_NE(stateTag(k, 10, 21, payload), tag);
    EXPECT_NE(stateTag(k + 1, 10, 20, payload), tag);
    for (std::size_t i = 0; i < kStatePayloadSize; ++i) {
        std::uint8_t changed[kStatePayloadSize] = {};
        changed[i] = 1;
        EXPECT_NE(stateTag(k, 10, 20, changed), tag) << i;
    }
}

TEST(RoomKey, ConstantsHaveTheirSizes) {
    EXPECT_EQ(std::strlen(kRoomKeyLabel), 12u);
    EXPECT_EQ(std::strlen(kVerifierLabel), 17u);
    EXPECT_EQ(std::strlen(kStateTagLabel), 13u);
    EXPECT_GT(kRoomKeyIterations, 10000u);
}
