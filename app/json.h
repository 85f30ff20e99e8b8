// A small reader of JSON text into a tree of values (the update service's release answer).
// Lenient with numbers, bare words and trailing text; strict with strings, structure and depth.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zt {

struct JsonMember;

struct JsonValue {
    static constexpr std::int32_t Null = 0, Bool = 1, Number = 2, String = 3, Array = 4, Object = 5;

    std::int32_t kind = Null;
    std::string text;                 // kind String
    double number = 0.0;              // kind Number; 1.0 / 0.0 for kind Bool
    std::vector<JsonValue> elements;  // kind Array, in text order
    std::vector<JsonMember> members;  // kind Object, in text order, duplicates kept

    // The first member named `name` (byte for byte); null when none or not an object.
    const JsonValue* member(std::string_view name) const;
    // The text of that member when it exists and is a string, else "".
    std::string stringMember(std::string_view name) const;
};

struct JsonMember {
    std::string name;
    JsonValue value;
};

class JsonParser {
public:
    // Values may nest this many levels below the one read at depth 0.
    static constexpr int MaxDepth = 16;

    explicit JsonParser(std::string_view text) : text(text) {}

    // Skips white space; consumes `c` and returns true when it comes next.
    bool expect(char c);
    std::string parseString();
    JsonValue parseValue(int depth);

    std::string_view text;
    std::uint64_t position = 0;
    bool ok = true;

private:
    void skipWhite();
    bool atEnd() const { return position >= text.size(); }
};

}  // namespace zt
