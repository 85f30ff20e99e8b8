// Room key, verifier and state tag.
#include "protocol/room_key.h"

#include <cstring>
#include <string>

#include "protocol/datagram.h"
#include "protocol/sha256.h"

// Runs SHA-256 `iterations` times over one buffer. Each round's digest is copied into the 32-byte
// slot just after the label, so the next round hashes it. The key is the first 8 bytes of the last
// digest, read little-endian.
std::uint64_t deriveRoomKeyWithIterations(std::string_view roomName, std::string_view password,
                                          std::uint32_t iterations) {
    // An empty password yields 0, the "no key" value, for which roomVerifier and stateTag also
    // return 0.
    if (password.empty()) return 0;
    std::string normalised;
    // Normalises the name as computeRoomId does, so "my room" and "MYROOM" give the same key for
    // the same password.
    for (unsigned char c : roomName) {
        if (c == ' ') continue;
        if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 'a' + 'A');
        normalised.push_back(static_cast<char>(c));
    }
    // Message of each round: label | h | name | separator | password; only h changes.
    std::string msg;
    msg.append(kRoomKeyLabel, kRoomKeyLabelSize);
    // These 32 bytes are the h slot. They are zero in the first round and hold the previous digest
    // afterwards.
    msg.append(32, '\0');
    msg.append(normalised);
    msg.push_back(static_cast<char>(kRoomKeySeparator));
    msg.append(password.data(), password.size());
    auto* bytes = reinterpret_cast<std::uint8_t*>(msg.data());
    for (std::uint32_t i = 0; i < iterations; ++i) {
        Sha256 s;
        // Each round hashes the whole message in one finish call on a fresh Sha256, with no update
        // beforehand.
        const Sha256::Digest h = s.finish(bytes, msg.size(), msg.size());
        std::memcpy(bytes + kRoomKeyLabelSize, h.data(), 32);
    }
    const std::uint64_t key = readU64(bytes + kRoomKeyLabelSize);
    // The buffer still holds the password, so it is wiped before returning.
    wipeSecret(msg);
    // 0 is reserved for "no password", so a derived 0 becomes 1.
    return key == 0 ? 1 : key;
}

std::uint64_t deriveRoomKey(std::string_view roomName, std::string_view password) {
    return deriveRoomKeyWithIterations(roomName, password, kRoomKeyIterations);
}

std::uint64_t roomVerifier(std::uint64_t key) {
    if (key == 0) return 0;
    std::uint8_t msg[kVerifierLabelSize + 8];
    std::memcpy(msg, kVerifierLabel, kVerifierLabelSize);
    writeU64(msg + kVerifierLabelSize, key);
    const Sha256::Digest d = Sha256::hash(msg, sizeof msg);
    wipeSecret(msg, sizeof msg);
    // Setting the lowest bit keeps every verifier of a real key nonzero, so 0 still marks an
    // unlocked room.
    return readU64(d.data()) | 1u;
}

std::uint32_t stateTag(std::uint64_t key, std::uint32_t roomId, std::uint32_t uid, const std::uint8_t* payload) {
    if (key == 0) return 0;
    // The buffer is 13 label bytes, 8 key bytes, 4 room-id bytes, 4 uid bytes and 78 payload
    // bytes, 107 in all.
    std::uint8_t msg[kStateTagLabelSize + 8 + 4 + 4 + kStatePayloadSize];
    std::uint8_t* p = msg;
    std::memcpy(p, kStateTagLabel, kStateTagLabelSize);
    p += kStateTagLabelSize;
    writeU64(p, key);
    p += 8;
    writeU32(p, roomId);
    p += 4;
    writeU32(p, uid);
    p += 4;
    std::memcpy(p, payload, kStatePayloadSize);
    const Sha256::Digest d = Sha256::hash(msg, sizeof msg);
    // Only the label and key bytes are wiped; the rest is datagram content.
    wipeSecret(msg, kStateTagLabelSize + 8);
    const std::uint32_t tag = readU32(d.data());
    // 0 means "no key", so a tag of 0 is moved to 1.
    return tag == 0 ? 1 : tag;
}

void wipeSecret(void* data, std::size_t size) {
    volatile auto* p = static_cast<volatile std::uint8_t*>(data);
    for (std::size_t i = 0; i < size; ++i) p[i] = 0;
}

void wipeSecret(std::string& text) {
    // Resizing to the capacity first means bytes beyond size() left by earlier, longer contents
    // are overwritten as well.
    text.resize(text.capacity());
    wipeSecret(text.data(), text.size());
    text.clear();
}
