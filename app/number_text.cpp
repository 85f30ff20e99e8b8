// C library number reading with saturation.
#include "app/number_text.h"

#include "platform/numbers.h"

#include <cstdlib>
#include <string>

namespace {

// The C locale's isspace set: space and tab through carriage return.
bool isCSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

int digitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    // 99 is above every base up to 36, so any other character ends the digits.
    return 99;
}

// Sign and magnitude of the number at the start of `text`; `overflow` when the magnitude
// does not fit 64 bits.
struct Magnitude {
    bool negative = false;
    bool overflow = false;
    std::uint64_t value = 0;
    bool digits = false;  // at least one digit was read
};

// Reads like strtoull: spaces, one sign, then "0x" only when a hex digit follows, so "0x" alone
// reads the 0 and stops at x; base 0 picks octal on a leading 0. After overflow digits are still
// consumed but value means nothing, so callers test overflow first.
Magnitude readMagnitude(std::string_view text, int base) {
    Magnitude m;
    size_t i = 0;
    while (i < text.size() && isCSpace(text[i])) ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) m.negative = text[i++] == '-';
    const bool hexPrefix = i + 2 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X') &&
                           digitValue(text[i + 2]) < 16;
    if ((base == 16 || base == 0) && hexPrefix) {
        base = 16;
        i += 2;
    } else if (base == 0) {
        base = (i < text.size() && text[i] == '0') ? 8 : 10;
    }
    for (; i < text.size(); ++i) {
        const int d = digitValue(text[i]);
        if (d >= base) break;
        m.digits = true;
        const std::uint64_t b = static_cast<std::uint64_t>(base);
        // value * b + d exceeds UINT64_MAX exactly when value > (UINT64_MAX - d) / b, so the test
        // itself cannot overflow.
        if (m.value > (UINT64_MAX - static_cast<std::uint64_t>(d)) / b) {
            m.overflow = true;
        } else {
            m.value = m.value * b + static_cast<std::uint64_t>(d);
        }
    }
    return m;
}

std::int64_t signedSaturated(const Magnitude& m, std::int64_t low, std::int64_t high) {
    if (m.negative) {
        // -(low + 1) + 1 forms the size of low without overflow: 2^31 for INT32_MIN, so
        // "-2147483648" saturates to exactly INT32_MIN.
        const std::uint64_t limit = static_cast<std::uint64_t>(-(low + 1)) + 1;
        return (m.overflow || m.value >= limit) ? low : -static_cast<std::int64_t>(m.value);
    }
    return (m.overflow || m.value > static_cast<std::uint64_t>(high)) ? high : static_cast<std::int64_t>(m.value);
}

}  // namespace

std::int32_t readInt(std::string_view text) { return readSigned32(text, 10); }

std::int64_t readLong(std::string_view text) {
    return signedSaturated(readMagnitude(text, 10), INT64_MIN, INT64_MAX);
}

std::uint64_t readDecimal(std::string_view text) {
    const Magnitude m = readMagnitude(text, 10);
    if (m.overflow) return UINT64_MAX;
    // Like strtoull, a negative magnitude wraps: "-1" gives UINT64_MAX.
    return m.negative ? 0 - m.value : m.value;
}

std::uint32_t readUnsigned32(std::string_view text, int base) {
    const Magnitude m = readMagnitude(text, base);
    // Saturation comes before the sign, so "-1" gives 0xFFFFFFFF and "-5000000000" gives
    // UINT32_MAX.
    if (m.overflow || m.value > UINT32_MAX) return UINT32_MAX;
    const auto v = static_cast<std::uint32_t>(m.value);
    return m.negative ? 0u - v : v;
}

std::int32_t readSigned32(std::string_view text, int base) {
    return static_cast<std::int32_t>(signedSaturated(readMagnitude(text, base), INT32_MIN, INT32_MAX));
}

double readFloat(std::string_view text) { return zt::readDoubleCLocale(text); }

// True once any digit is read, whatever follows it.
bool holdsNumber(std::string_view text, int base) { return readMagnitude(text, base).digits; }

bool holdsFloat(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && isCSpace(text[i])) ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    const auto digitAt = [&](size_t at) { return at < text.size() && text[at] >= '0' && text[at] <= '9'; };
    // Only the start is checked: "1abc" and "infinity" both count.
    if (digitAt(i) || (i < text.size() && text[i] == '.' && digitAt(i + 1))) return true;
    std::string word(text.substr(i, 3));
    for (char& c : word) c = static_cast<char>(c | 0x20);
    return word == "inf" || word == "nan";
}
