// C library number reading: in-range texts as the library reads them, saturation beyond.
#include <gtest/gtest.h>

#include <cstdlib>
#include <utility>

#include "app/number_text.h"

namespace {

// Texts that cover leading whitespace of every kind, trailing non-digits, no digits at all, empty
// text, a lone sign and the int limits.
const char* const kIntTexts[] = {"0", "42", "-42", "+7", "  \t12", "12abc", "abc", "", "-", "2147483647",
                                 "-2147483648", " \v\f\r\n 5"};

// Within range each reader must give exactly what the matching C library call gives, e.g. "12abc"
// reads as 12 and "abc" as 0.
TEST(NumberText, InRangeTextsAsTheLibrary) {
    for (const char* text : kIntTexts) {
        SCOPED_TRACE(text);
        EXPECT_EQ(readInt(text), std::atoi(text));
        EXPECT_EQ(readLong(text), std::strtoll(text, nullptr, 10));
        EXPECT_EQ(readDecimal(text), std::strtoull(text, nullptr, 10));
        // The strtoul result is truncated to 32 bits before comparing, so a negative text such as
        // "-42" is compared as its wrapped 32-bit value.
        EXPECT_EQ(readUnsigned32(text, 10), static_cast<std::uint32_t>(std::strtoul(text, nullptr, 10)));
        EXPECT_EQ(readFloat(text), std::atof(text));
    }
}

// The expected value is held as int64 so that both zero and full 32-bit unsigned values fit.
struct Case {
    const char* text;
    int base;
    std::int64_t expected;
};

// Out of range the readers clamp to the nearest limit, e.g. "2147483648" gives INT32 max and
// "-2147483649" INT32 min; "-1" for readDecimal gives UINT64_MAX, as strtoull's negation of 1
// does.
TEST(NumberText, Saturation) {
    EXPECT_EQ(readInt("2147483648"), 2147483647);
    EXPECT_EQ(readInt("-2147483649"), -2147483647 - 1);
    EXPECT_EQ(readInt("999999999999999999999999"), 2147483647);
    EXPECT_EQ(readLong("-999999999999999999999999"), INT64_MIN);
    EXPECT_EQ(readDecimal("999999999999999999999999"), UINT64_MAX);
    EXPECT_EQ(readDecimal("18446744073709551615"), UINT64_MAX);
    EXPECT_EQ(readDecimal("-1"), UINT64_MAX);
}

// "0xg" reads only the "0"; "100000000" in base 16 is 2^32 and clamps to 0xFFFFFFFF, as does
// "4294967296"; "-1" wraps to 0xFFFFFFFF; base 0 picks the base from the prefix, so "010" is 8 and
// "09" stops after the "0" because 9 is not octal.
const Case kRadixCases[] = {
    {"ff", 16, 0xFF},           {"0x1F801070", 16, 0x1F801070}, {"0XaB", 16, 0xAB},
    {"0xg", 16, 0},             {"100000000", 16, 0xFFFFFFFF},  {"-1", 16, 0xFFFFFFFF},
    {"-2", 16, 0xFFFFFFFE},     {"4294967295", 10, 0xFFFFFFFF}, {"4294967296", 10, 0xFFFFFFFF},
    {"0x10", 0, 16},            {"010", 0, 8},                  {"10", 0, 10},
    {"09", 0, 0},               {"  12z", 16, 0x12},
};

TEST(NumberText, Unsigned32InAnyBase) {
    for (const Case& c : kRadixCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(readUnsigned32(c.text, c.base), static_cast<std::uint32_t>(c.expected));
    }
}

// "80000000" in hex is 2^31, one past the signed maximum, and clamps to it; "-90000000" clamps to
// the minimum; the "0x" prefix is accepted in base 16.
TEST(NumberText, Signed32Hexadecimal) {
    EXPECT_EQ(readSigned32("7fffffff", 16), 0x7FFFFFFF);
    EXPECT_EQ(readSigned32("80000000", 16), 0x7FFFFFFF);
    EXPECT_EQ(readSigned32("-80000000", 16), -2147483647 - 1);
    EXPECT_EQ(readSigned32("-90000000", 16), -2147483647 - 1);
    EXPECT_EQ(readSigned32("-1a", 16), -26);
    EXPECT_EQ(readSigned32("0x3f", 16), 0x3F);
}

// Whether the library reads a number at all, against the end pointer strtoul and strtod give.
TEST(NumberText, HoldsANumberAsTheLibrarySees) {
    // "0x" in base 16 still counts as a number because the library reads its "0"; a lone "-" or a
    // sign before no digits counts as none.
    const std::pair<const char*, int> texts[] = {{"0", 10},  {"12abc", 10}, {"abc", 10}, {"", 10},    {"-", 10},
                                                 {"+7", 10}, {" \t-5", 10}, {"x1", 10},  {"ff", 16},  {"0x1F", 16},
                                                 {"0x", 16}, {"-1a", 16},   {"g", 16},   {"zz", 10}};
    for (const auto& [text, base] : texts) {
        SCOPED_TRACE(text);
        char* end = nullptr;
        std::strtoul(text, &end, base);
        // The end pointer moving past the start means at least one character was read as a number.
        EXPECT_EQ(holdsNumber(text, base), end != text);
    }
    // strtod accepts "inf" and "NaN" but not a lone "." or "-".
    for (const char* text : {"0.5", ".25", "-.5", "1e3", "half", ".", "-", "", " 3", "inf", "NaN", "x"}) {
        SCOPED_TRACE(text);
        char* end = nullptr;
        std::strtod(text, &end);
        EXPECT_EQ(holdsFloat(text), end != text);
    }
}

}  // namespace
