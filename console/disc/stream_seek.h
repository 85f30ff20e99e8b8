// Seeking an input stream to base + offset without wrap-around.
#pragma once
#include <istream>
#include <limits>

#include "console/types.h"

namespace psx {

// False (stream untouched) when base + offset wraps or lies beyond what a stream can address.
inline bool seekStream(std::istream& stream, u64 base, u64 offset) {
    if (base > std::numeric_limits<u64>::max() - offset) return false;
    const u64 position = base + offset;
    if (position > static_cast<u64>(std::numeric_limits<std::streamoff>::max())) return false;
    stream.seekg(static_cast<std::streamoff>(position));
    return !stream.fail();
}

}  // namespace psx
