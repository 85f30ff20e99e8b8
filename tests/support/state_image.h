// Save-state images changed on purpose by tests: the checksum made right again afterwards.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

namespace testsupport {

inline std::uint64_t stateChecksum(const std::uint8_t* data, std::size_t size) {
    std::uint64_t h = 0x14650FB0739D0383ULL;
    for (std::size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 0x100000001B3ULL;
    return h;
}

// Rewrites the checksum after the payload was changed; an image whose sizes no longer add
// up is left as it is.
inline void fixStateChecksum(std::vector<std::uint8_t>& image) {
    if (image.size() < 36) return;
    std::uint32_t blob;
    std::memcpy(&blob, image.data() + 16, 4);
    if (blob > image.size() - 36) return;
    std::uint64_t n;
    std::memcpy(&n, image.data() + 20 + blob, 8);
    if (n != image.size() - 36 - blob) return;
    const std::uint64_t sum = stateChecksum(image.data() + 28 + blob, n);
    std::memcpy(image.data() + 28 + blob + n, &sum, 8);
}

}  // namespace testsupport
