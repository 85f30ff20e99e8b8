// JSON reader: the structure rules, escapes, depth limit, large and broken inputs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <string>

#include "app/json.h"

namespace {

using zt::JsonParser;
using zt::JsonValue;

struct Parsed {
    JsonValue value;
    bool ok;
};

// Parses one value from depth 0 and returns it with the ok flag even on failure, so the tests can
// inspect what was read before the error; the parser must never move its position past the end of
// the text.
Parsed parse(std::string_view text) {
    JsonParser p(text);
    JsonValue v = p.parseValue(0);
    EXPECT_LE(p.position, text.size());
    return {std::move(v), p.ok};
}

bool validUtf8(const std::string& s) {
    size_t i = 0;
    while (i < s.size()) {
        const unsigned char c = s[i];
        // The number of continuation bytes after a lead byte: 0 for ASCII, 1 for a 110xxxxx lead
        // and 2 for a 1110xxxx lead; 99 marks anything else, so four-byte sequences and stray
        // continuation bytes count as invalid.
        const size_t more = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : 99;
        // A sequence that would run past the end is rejected: for a lone "\xC3" at i = 0, more is
        // 1 and 0 + 1 >= 1.
        if (more == 99 || i + more >= s.size()) return false;
        for (size_t k = 1; k <= more; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += more + 1;
    }
    return true;
}

std::string nested(int arrays, const std::string& inner) {
    return std::string(arrays, '[') + inner + std::string(arrays, ']');
}

TEST(Json, StructureCases) {
    struct Case {
        const char* text;
        bool ok;
        int kind;
    };
    // Only one value is read, so trailing words after "{}" do not fail; a missing colon, a
    // trailing comma in an object, an unquoted name, a missing array comma and any unterminated
    // string or escape all set ok to false, while the kind still shows which value was being read.
    const Case cases[] = {
        {"", false, JsonValue::Null},
        {"   ", false, JsonValue::Null},
        {"{} trailing words", true, JsonValue::Object},
        {"[]", true, JsonValue::Array},
        {"null", true, JsonValue::Null},
        {"true", true, JsonValue::Bool},
        {"\"x\"", true, JsonValue::String},
        {"{\"a\" 1}", false, JsonValue::Object},
        {"{\"a\":1", false, JsonValue::Object},
        {"{\"a\":1,}", false, JsonValue::Object},
        {"{a:1}", false, JsonValue::Object},
        {"[1 2]", false, JsonValue::Array},
        {"[1,", false, JsonValue::Array},
        {"\"abc", false, JsonValue::String},
        {"\"", false, JsonValue::String},
        {"\"ab\\", false, JsonValue::String},
        {"\"\\u12", false, JsonValue::String},
        {"\"\\u", false, JsonValue::String},
    };
    for (const Case& c : cases) {
        const Parsed r = parse(c.text);
        EXPECT_EQ(r.ok, c.ok) << c.text;
        EXPECT_EQ(r.value.kind, c.kind) << c.text;
    }
}

TEST(Json, BareTokensAndLenientArrays) {
    // An empty token between a comma and the bracket still becomes an element, a Number of 0, so
    // "[1,]" has two elements and "[,]" has two.
    Parsed r = parse("[1,]");
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.value.elements.size(), 2u);
    EXPECT_EQ(r.value.elements[0].number, 1.0);
    EXPECT_EQ(r.value.elements[1].kind, JsonValue::Number);
    EXPECT_EQ(r.value.elements[1].number, 0.0);

    r = parse("[,]");
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.value.elements.size(), 2u);
    EXPECT_EQ(r.value.elements[0].kind, JsonValue::Number);
    EXPECT_EQ(r.value.elements[1].kind, JsonValue::Number);

    // A colon does not separate array elements, so these brackets hold a single element, a Number
    // of 0.
    r = parse("[:]");
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.value.elements.size(), 1u);
    EXPECT_EQ(r.value.elements[0].kind, JsonValue::Number);
    EXPECT_EQ(r.value.elements[0].number, 0.0);

    // Literals keep a number as well: true has 1 and false has 0, with kind Bool.
    r = parse("[true,false,null]");
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.value.elements[0].number, 1.0);
    EXPECT_EQ(r.value.elements[1].kind, JsonValue::Bool);
    EXPECT_EQ(r.value.elements[1].number, 0.0);
    EXPECT_EQ(r.value.elements[2].kind, JsonValue::Null);
}

TEST(Json, NumbersReadAsAtofInTheCLocale) {
    const char* tokens[] = {"0", "-1", "+2.5", "1e3", "1.5e-2", "0x1A", "-inf", "nan", "1.5abc", "abc",
                            "12.", ".5", "1,5", "TRUE", "3.14159265358979", "1e999"};
    for (const char* t : tokens) {
        const Parsed r = parse(std::string("[") + t + "]");
        ASSERT_FALSE(r.value.elements.empty()) << t;
        const JsonValue& v = r.value.elements[0];
        ASSERT_EQ(v.kind, JsonValue::Number) << t;
        // The token ends at the comma; atof of that part is the reference.
        const std::string token = std::string(t).substr(0, std::string(t).find(','));
        const double expected = std::atof(token.c_str());
        // NaN never equals itself, so "nan" is checked with isnan instead of EXPECT_EQ.
        if (std::isnan(expected))
            EXPECT_TRUE(std::isnan(v.number)) << t;
        else
            EXPECT_EQ(v.number, expected) << t;
    }
}

TEST(Json, StringEscapes) {
    struct Case {
        std::string text;
        std::string expected;
        bool ok;
    };
    const Case cases[] = {
        {R"("\u00e9")", "\xC3\xA9", true},
        {R"("\u00E9")", "\xC3\xA9", true},
        {R"("\u0041")", "A", true},
        {R"("\u20AC")", "\xE2\x82\xAC", true},
        {R"("\uD83D\uDE00")", "??", true},
        {R"("\b\f\n\r\t")", "\b\f\n\r\t", true},
        {R"("\q\"\\\/")", "q\"\\/", true},
        // Only the leading hex digits of the four bytes count; all four are consumed.
        {R"("\u12G4")", std::string("\x12") + "", true},
        {R"("\u+0FFx")", std::string(1, '\0') + "x", true},
        {R"("\u 0FFx")", std::string(1, '\0') + "x", true},
        {R"("\u0x12z")", std::string(1, '\0') + "z", true},
        {R"("\uFFFF")", "\xEF\xBF\xBF", true},
        {"\"caf\xC3\xA9\x01\"", "caf\xC3\xA9\x01", true},
        {R"("abc\u00)", "abc", false},
        {R"("abc\)", "abc", false},
        {R"("abc)", "abc", false},
    };
    for (const Case& c : cases) {
        const Parsed r = parse(c.text);
        EXPECT_EQ(r.ok, c.ok) << c.text;
        EXPECT_EQ(r.value.text, c.expected) << c.text;
    }
}

TEST(Json, NulBytesAreOrdinaryBytes) {
    static const char raw[] = "{\"a\\u0000b\":\"x\0y\",\"n\":1\0002}";
    // sizeof raw - 1 drops only the terminating NUL, so the NULs inside the literal stay in the
    // text.
    const std::string text(raw, sizeof raw - 1);
    const Parsed r = parse(text);
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.value.members.size(), 2u);
    EXPECT_EQ(r.value.members[0].name, std::string("a\0b", 3));
    EXPECT_EQ(r.value.members[0].value.text, std::string("x\0y", 3));
    EXPECT_EQ(r.value.members[1].value.number, 1.0);  // atof stops at the NUL
    // A lone NUL byte is read as a bare token, which gives a Number.
    EXPECT_EQ(parse(std::string(1, '\0')).value.kind, JsonValue::Number);
}

TEST(Json, DepthLimit) {
    // With the outermost value at depth 0, a value at depth 16 is accepted and one at depth 17 is
    // not: nested(17, "") puts its innermost empty array at 16, nested(17, "1") puts the 1 at 17
    // and nested(18, "") puts an array at 17.
    EXPECT_TRUE(parse(nested(17, "")).ok);
    EXPECT_FALSE(parse(nested(17, "1")).ok);
    EXPECT_FALSE(parse(nested(18, "")).ok);
    EXPECT_TRUE(parse(nested(16, "1")).ok);
    std::string objects;
    for (int i = 0; i < 16; ++i) objects += "{\"a\":";
    // Sixteen objects sit at depths 0..15, so "{}" lands at 16 and passes, while the 1 in {"b":1}
    // lands at 17 and fails.
    EXPECT_TRUE(parse(objects + "{}" + std::string(16, '}')).ok);
    EXPECT_FALSE(parse(objects + "{\"b\":1}" + std::string(16, '}')).ok);
}

TEST(Json, MembersAndLookup) {
    const Parsed r = parse(R"({"a":"first","a":"second","n":5,"o":{}})");
    ASSERT_TRUE(r.ok);
    // Duplicate names are all kept as members, but member() and stringMember() return the first
    // match.
    ASSERT_EQ(r.value.members.size(), 4u);
    EXPECT_EQ(r.value.member("a")->text, "first");
    EXPECT_EQ(r.value.stringMember("a"), "first");
    // stringMember gives an empty string both for a member that is not a string and for a missing
    // one.
    EXPECT_EQ(r.value.stringMember("n"), "");
    EXPECT_EQ(r.value.stringMember("missing"), "");
    EXPECT_EQ(r.value.member("missing"), nullptr);
    EXPECT_EQ(r.value.member("n")->number, 5.0);
    // member() on an array finds nothing, because it searches only the members list.
    EXPECT_EQ(parse("[1]").value.member("a"), nullptr);
}

const char* const kReleaseAnswer = R"({
  "url": "https://api.example.test/repos/owner/game/releases/17",
  "tag_name": "v0.8.7",
  "name": "Version 0.8.7 \u2013 caf\u00e9",
  "draft": false,
  "prerelease": false,
  "id": 17,
  "assets": [
    {"name": "Zorbo2.exe", "size": 4194304, "digest": "sha256:0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef",
     "browser_download_url": "https://downloads.example.test/owner/game/releases/download/v0.8.7/Zorbo2.exe"},
    {"name": "Zorbo2-Server.exe", "size": 1048576, "digest": null,
     "browser_download_url": "https://downloads.example.test/owner/game/releases/download/v0.8.7/Zorbo2-Server.exe"}
  ],
  "body": "Fixes:\r\n- one\r\n- \"two\""
}
)";

TEST(Json, ReleaseAnswer) {
    const Parsed r = parse(kReleaseAnswer);
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.value.kind, JsonValue::Object);
    EXPECT_EQ(r.value.stringMember("tag_name"), "v0.8.7");
    EXPECT_EQ(r.value.stringMember("name"), "Version 0.8.7 \xE2\x80\x93 caf\xC3\xA9");
    EXPECT_EQ(r.value.stringMember("body"), "Fixes:\r\n- one\r\n- \"two\"");
    EXPECT_EQ(r.value.member("id")->number, 17.0);
    EXPECT_EQ(r.value.member("draft")->kind, JsonValue::Bool);
    const JsonValue* assets = r.value.member("assets");
    ASSERT_NE(assets, nullptr);
    ASSERT_EQ(assets->kind, JsonValue::Array);
    ASSERT_EQ(assets->elements.size(), 2u);
    EXPECT_EQ(assets->elements[0].stringMember("name"), "Zorbo2.exe");
    EXPECT_EQ(assets->elements[0].stringMember("browser_download_url"),
              "https://downloads.example.test/owner/game/releases/download/v0.8.7/Zorbo2.exe");
    EXPECT_EQ(assets->elements[0].stringMember("digest").substr(0, 7), "sha256:");
    EXPECT_EQ(assets->elements[1].stringMember("digest"), "");
    EXPECT_EQ(assets->elements[1].member("digest")->kind, JsonValue::Null);
    EXPECT_EQ(assets->elements[1].member("size")->number, 1048576.0);
}

// 2u << 20 is 2 * 1048576 = 2097152 bytes.
constexpr size_t kTwoMiB = 2u << 20;

TEST(Json, TwoMebibytesOfOpeningBrackets) {
    // Two mebibytes of bracket openers exceed the depth limit long before the end, and the input
    // fails without exhausting the call stack.
    const Parsed r = parse(std::string(kTwoMiB, '['));
    EXPECT_FALSE(r.ok);
    const Parsed o = parse(std::string(kTwoMiB, '{'));
    EXPECT_FALSE(o.ok);
    std::string objects;
    while (objects.size() < kTwoMiB) objects += "{\"a\":[";
    EXPECT_FALSE(parse(objects).ok);
}

TEST(Json, TwoMebibytesOfCommas) {
    // At the top level the first comma ends an empty bare token, so the result is a Number and the
    // remaining commas are ignored like any trailing text.
    const Parsed top = parse(std::string(kTwoMiB, ','));
    EXPECT_TRUE(top.ok);
    EXPECT_EQ(top.value.kind, JsonValue::Number);
    const Parsed r = parse("[" + std::string(kTwoMiB, ',') + "]");
    EXPECT_TRUE(r.ok);
    // Each comma separates two possibly empty tokens, so n commas give n + 1 elements, as "[,]"
    // gave 2.
    EXPECT_EQ(r.value.elements.size(), kTwoMiB + 1);
    const Parsed open = parse("[" + std::string(kTwoMiB, ','));
    EXPECT_FALSE(open.ok);
}

// The member survives the failed parse and holds every byte read before the end.
TEST(Json, UnterminatedLongString) {
    const Parsed r = parse("{\"a\":\"" + std::string(kTwoMiB, 'x'));
    EXPECT_FALSE(r.ok);
    ASSERT_EQ(r.value.members.size(), 1u);
    EXPECT_EQ(r.value.members[0].value.text.size(), kTwoMiB);
}

// Seeded mutations of the cases above: no crash, no read past the end, and since the
// mutations only add ASCII bytes to UTF-8 text, every string read stays valid UTF-8.
void checkStrings(const JsonValue& v) {
    // The checks recurse through array elements and through member names and values, so every
    // string in the tree is tested.
    EXPECT_TRUE(validUtf8(v.text));
    for (const JsonValue& e : v.elements) checkStrings(e);
    for (const auto& m : v.members) {
        EXPECT_TRUE(validUtf8(m.name));
        checkStrings(m.value);
    }
}

TEST(Json, SeededMutations) {
    const std::string seeds[] = {kReleaseAnswer,
                                 nested(17, ""),
                                 R"(["\u00e9\uD83D\uDE00\u12G4", {"a":[1,,2,]}, "\q", null, true])",
                                 R"({"a":{"b":{"c":[-1.5e3, 0x10, "x\"y"]}}})",
                                 std::string(64, '[') + std::string(32, ',')};
    const char pieces[] = "[]{},:\"\\u0aF \t\n\x01";
    // A fixed seed makes every round reproducible, so a failure can be replayed.
    std::mt19937 rng(20261214);
    int parsedOk = 0;
    for (int round = 0; round < 4000; ++round) {
        std::string text = seeds[rng() % std::size(seeds)];
        // Each round makes 1 to 6 edits and stops early if the text becomes empty, since rng() % 0
        // is not allowed.
        const int edits = 1 + int(rng() % 6);
        for (int e = 0; e < edits && !text.empty(); ++e) {
            const size_t at = rng() % text.size();
            switch (rng() % 4) {
            case 0: text[at] = pieces[rng() % (sizeof pieces - 1)]; break;
            case 1: text.insert(at, 1, pieces[rng() % (sizeof pieces - 1)]); break;
            // Erasing 1 to 8 bytes may run past the end, and std::string::erase then stops at the
            // end.
            case 2: text.erase(at, 1 + rng() % 8); break;
            default: text.resize(at); break;
            }
        }
        JsonParser p(text);
        const JsonValue v = p.parseValue(0);
        // The position bound is the check against reading past the end of mutated input.
        ASSERT_LE(p.position, text.size());
        checkStrings(v);
        parsedOk += p.ok;
    }
    // At least one mutated text must still parse, so the rounds are not all trivially broken
    // inputs.
    EXPECT_GT(parsedOk, 0);
}

}  // namespace
