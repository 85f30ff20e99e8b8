// The perspective divide of the GTE: an unsigned Newton-Raphson step seeded from a table.
#include <algorithm>
#include <array>
#include <bit>

#include "console/gte/gte.h"

namespace r3000 {

namespace {

// The hardware's reciprocal seed table: UNR[i] = max(0, (0x40000 / (i + 0x100) + 1) / 2 - 0x101).
constexpr std::array<u8, 257> kUnr = [] {
    std::array<u8, 257> table{};
    for (int i = 0; i < 257; ++i) {
        const int v = (0x40000 / (i + 0x100) + 1) / 2 - 0x101;
        table[i] = static_cast<u8>(std::max(0, v));
    }
    return table;
}();

static_assert(kUnr[0] == 0xFF && kUnr[256] == 0x00);

}  // namespace

u32 gteDivide(u32 h, u32 sz3) {
    const int z = std::countl_zero(static_cast<u16>(sz3));
    const u64 n = u64{h} << z;
    u32 d = sz3 << z;
    const u32 u = kUnr[(d - 0x7FC0) >> 7] + 0x101;
    d = (0x2000080 - d * u) >> 8;
    d = (0x80 + d * u) >> 8;
    return static_cast<u32>(std::min<u64>(0x1FFFF, (n * d + 0x8000) >> 16));
}

}  // namespace r3000
