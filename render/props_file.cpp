// Reading "props.txt".
#include "render/props_file.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string_view>

namespace {

// Subtypes of the default crates, three rows of eight: row i, column j.
constexpr i32 kDefaultSubtypes[3][8] = {
    {2, 3, 0, 18, 6, 2, 16, 2},
    {10, 8, 9, 10, 2, 10, 0, 3},
    {10, 2, 10, 2, 9, 2, 8, 10},
};

// Splits on spaces, tabs and the other blank characters except newline. Runs of blanks give no
// empty words, and the views point into line.
std::vector<std::string_view> splitWords(std::string_view line) {
    std::vector<std::string_view> words;
    size_t i = 0;
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; };
    while (i < line.size()) {
        while (i < line.size() && blank(line[i])) ++i;
        size_t start = i;
        while (i < line.size() && !blank(line[i])) ++i;
        if (i > start) words.push_back(line.substr(start, i - start));
    }
    return words;
}

// Hexadecimal with optional sign and "0x"; the value modulo 2^32.
std::optional<u32> readHex(std::string_view w) {
    bool negative = false;
    if (!w.empty() && (w[0] == '+' || w[0] == '-')) {
        negative = w[0] == '-';
        w.remove_prefix(1);
    }
    // The prefix is dropped only when something follows it, so "0x" on its own is read as the
    // digits 0 and x and fails.
    if (w.size() > 2 && w[0] == '0' && (w[1] == 'x' || w[1] == 'X')) w.remove_prefix(2);
    if (w.empty()) return std::nullopt;
    u32 value = 0;
    for (char c : w) {
        u32 digit;
        if (c >= '0' && c <= '9') digit = static_cast<u32>(c - '0');
        else if (c >= 'a' && c <= 'f') digit = static_cast<u32>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F') digit = static_cast<u32>(c - 'A' + 10);
        else return std::nullopt;
        // Overflow wraps modulo 2^32, so extra leading digits are lost: "100000001" gives 1.
        value = value * 16 + digit;
    }
    // "-1" gives 0xFFFFFFFF; level fields keep only the low byte later.
    return negative ? 0u - value : value;
}

enum class NumberError { none, form, range };

// Decimal integer with optional sign; range when it does not fit 32 bits.
NumberError readInt(std::string_view w, i32& out) {
    bool negative = false;
    if (!w.empty() && (w[0] == '+' || w[0] == '-')) {
        negative = w[0] == '-';
        w.remove_prefix(1);
    }
    if (w.empty()) return NumberError::form;
    // Once the value passes 2^32, digits stop accumulating, so a long word cannot overflow int64
    // and is still reported as range.
    int64_t value = 0;
    bool big = false;
    for (char c : w) {
        if (c < '0' || c > '9') return NumberError::form;
        if (!big) value = value * 10 + (c - '0');
        if (value > (int64_t{1} << 32)) big = true;
    }
    // The sign is applied before the range test, so -2147483648 is accepted while 2147483648
    // fails.
    if (negative) value = -value;
    if (big || value < INT32_MIN || value > INT32_MAX) return NumberError::range;
    out = static_cast<i32>(value);
    return NumberError::none;
}

// Floating-point text, decimal or hexadecimal ("0x1.8p3"); range when it is not a finite float.
NumberError readFloat(std::string_view w, float& out) {
    bool negative = false;
    if (!w.empty() && (w[0] == '+' || w[0] == '-')) {
        negative = w[0] == '-';
        w.remove_prefix(1);
    }
    // A second sign is rejected so that a word such as "--1" cannot be read as a double negation.
    if (w.empty() || w[0] == '+' || w[0] == '-') return NumberError::form;
    auto format = std::chars_format::general;
    // A 0x prefix switches to hex-float parsing, which from_chars expects without the prefix:
    // "0x1.8p3" gives 12.
    if (w.size() > 2 && w[0] == '0' && (w[1] == 'x' || w[1] == 'X')) {
        format = std::chars_format::hex;
        w.remove_prefix(2);
        if (w[0] == '+' || w[0] == '-') return NumberError::form;
    }
    double value = 0;
    auto [end, ec] = std::from_chars(w.data(), w.data() + w.size(), value, format);
    if (negative) value = -value;
    // Trailing characters make the whole word a form error, even when a number was read.
    if (end != w.data() + w.size()) return NumberError::form;
    if (ec == std::errc::result_out_of_range) return NumberError::range;
    if (ec != std::errc()) return NumberError::form;
    // Values beyond the largest finite float are reported as range, so the float cast never yields
    // infinity.
    if (!std::isfinite(value) || std::fabs(value) > 3.4028234663852886e38) return NumberError::range;
    out = static_cast<float>(value);
    return NumberError::none;
}

// The value times 256 must fit a signed 32-bit word, which allows up to about 8388607.99 units
// either way.
bool fitsPositionWord(double v) { return std::fabs(v * 256.0) <= 2147483647.0; }

class LineReader {
public:
    // Collects the messages for one line, each prefixed with the file name and the line number.
    // The helpers report the problem and return false, so callers stop at the first bad field.
    LineReader(PropsFileContents& out, int lineNumber) : out(out), lineNumber(lineNumber) {}

    void say(const std::string& reason) {
        out.messages.push_back("props.txt:" + std::to_string(lineNumber) + ": " + reason);
    }

    bool hex(std::string_view w, const char* field, u32& value) {
        auto v = readHex(w);
        if (!v) say(std::string(field) + " is not a hexadecimal number: " + std::string(w));
        else value = *v;
        return v.has_value();
    }
    bool integer(std::string_view w, const char* field, i32& value) {
        NumberError e = readInt(w, value);
        if (e == NumberError::form) say(std::string(field) + " is not a whole number: " + std::string(w));
        if (e == NumberError::range) say(std::string(field) + " is out of range: " + std::string(w));
        return e == NumberError::none;
    }
    bool number(std::string_view w, const char* field, float& value) {
        NumberError e = readFloat(w, value);
        if (e == NumberError::form) say(std::string(field) + " is not a number: " + std::string(w));
        if (e == NumberError::range) say(std::string(field) + " is not a finite number: " + std::string(w));
        return e == NumberError::none;
    }
    bool position(std::string_view w, const char* field, float& value) {
        if (!number(w, field, value)) return false;
        if (!fitsPositionWord(value)) {
            say(std::string(field) + " is too far out: " + std::string(w));
            return false;
        }
        return true;
    }
    // An optional field: none when the word is no number at all, which ends the line's fields.
    enum class Optional { converted, none, skip };
    // Unlike number, a word that is no number is not an error here and quietly returns none. A
    // non-finite number is reported and returns skip, which drops the line.
    Optional optionalNumber(std::string_view w, const char* field, float& value) {
        float v = 0;
        const NumberError e = readFloat(w, v);
        if (e == NumberError::form) return Optional::none;
        if (e == NumberError::range) {
            say(std::string(field) + " is not a finite number: " + std::string(w));
            return Optional::skip;
        }
        value = v;
        return Optional::converted;
    }
    void extra(const std::vector<std::string_view>& words, size_t used) {
        // Only the first extra word is named in the message.
        if (words.size() > used) say("ignored after the fields: " + std::string(words[used]));
    }

    PropsFileContents& out;
    int lineNumber;
};

void readCrate(LineReader& in, const std::vector<std::string_view>& w) {
    // Fields are checked in order and the check stops at the first failure, so a line with several
    // bad fields reports only one.
    if (w.size() < 6) return in.say("a crate line needs level, x, y, z and subtype");
    u32 level;
    CratePlacement c;
    if (!in.hex(w[1], "level", level) || !in.position(w[2], "x", c.x) || !in.position(w[3], "y", c.y) ||
        !in.position(w[4], "z", c.z) || !in.integer(w[5], "subtype", c.subtype))
        return;
    // Subtypes are limited to 0..63, the same 6 bits that wall lines keep with & 0x3F.
    if (c.subtype < 0 || c.subtype > 63) return in.say("subtype outside 0..63");
    if (in.out.crates.size() >= kMaxCratePlacements) return in.say("too many crates (at most 65535)");
    // Only the low byte of the level is kept: 0x11E becomes 0x1E.
    c.level = static_cast<i32>(level & 0xFF);
    in.out.crates.push_back(c);
    in.extra(w, 6);
}

void readWall(LineReader& in, const std::vector<std::string_view>& w) {
    // A wall is a grid of crates 400 units apart. Columns run along x when the axis word starts
    // with 'x', otherwise along z, and rows stack upward in y.
    if (w.size() < 9) return in.say("a wall line needs level, x, y, z, axis, columns, rows and subtypes");
    u32 level;
    float x, y, z;
    i32 columns, rows;
    if (!in.hex(w[1], "level", level) || !in.position(w[2], "x", x) || !in.position(w[3], "y", y) ||
        !in.position(w[4], "z", z) || !in.integer(w[6], "columns", columns) || !in.integer(w[7], "rows", rows))
        return;
    // The product is taken in 64 bits, so large counts cannot overflow before the 4096 test.
    if (columns < 1 || rows < 1 || int64_t{columns} * rows > 4096)
        return in.say("a wall has 1 to 4096 crates");
    if (w[5].size() > 3) return in.say("axis longer than 3 characters");
    if (w[8].size() > 127) return in.say("subtype list longer than 127 characters");
    std::vector<i32> subtypes;
    std::string_view list = w[8];
    // The subtypes are comma-separated. An empty piece before or between commas, as in "2,,3",
    // stands for 0; a trailing comma adds nothing. A word is never empty, so at least one subtype
    // is read.
    while (!list.empty()) {
        size_t comma = list.find(',');
        std::string_view piece = list.substr(0, comma);
        i32 value = 0;
        if (!piece.empty() && !in.integer(piece, "subtype", value)) return;
        subtypes.push_back(value);
        if (comma == std::string_view::npos) break;
        list.remove_prefix(comma + 1);
    }
    const bool alongX = !w[5].empty() && w[5][0] == 'x';
    const double farColumn = 400.0 * (columns - 1), farRow = 400.0 * (rows - 1);
    // Only the far end of the grid needs checking here, since position already checked the start;
    // the y check uses the top row.
    if (!fitsPositionWord(double(alongX ? x : z) + farColumn) || !fitsPositionWord(double(y) + farRow))
        return in.say("the wall reaches too far out");
    const size_t count = static_cast<size_t>(columns) * static_cast<size_t>(rows);
    // The total is checked before any crate is pushed, so a wall is added whole or not at all.
    if (in.out.crates.size() + count > kMaxCratePlacements) return in.say("too many crates (at most 65535)");
    size_t n = 0;
    for (i32 k = 0; k < rows; ++k) {
        for (i32 l = 0; l < columns; ++l, ++n) {
            CratePlacement c;
            c.level = static_cast<i32>(level & 0xFF);
            c.x = alongX ? x + 400.0f * static_cast<float>(l) : x;
            c.y = y + 400.0f * static_cast<float>(k);
            c.z = alongX ? z : z + 400.0f * static_cast<float>(l);
            // Subtypes repeat in reading order across the grid: with the list 2,3 and 3 columns,
            // row 0 gets 2,3,2 and row 1 gets 3,2,3. Negative values wrap into 0..63 through the
            // low 6 bits.
            c.subtype = subtypes[n % subtypes.size()] & 0x3F;
            in.out.crates.push_back(c);
        }
    }
    in.extra(w, 9);
}

void readBox(LineReader& in, const std::vector<std::string_view>& w) {
    if (w.size() < 5) return in.say("a box line needs level, x, z and bottom");
    u32 level;
    BoxPlacement b;
    if (!in.hex(w[1], "level", level) || !in.position(w[2], "x", b.x) || !in.position(w[3], "z", b.z) ||
        !in.position(w[4], "bottom", b.bottom))
        return;
    // Scale, bounce speed and model name are optional; a word that is no number ends the numbers.
    float speed = 1200000.0f;
    // The two optional fields are paired with their names, so one loop reads them in order.
    float* const numbers[2] = {&b.scale, &speed};
    const char* const names[2] = {"scale", "bounce speed"};
    size_t used = 5;
    bool ended = false;
    for (int k = 0; k < 2 && !ended && used < w.size(); ++k) {
        switch (in.optionalNumber(w[used], names[k], *numbers[k])) {
            case LineReader::Optional::converted: ++used; break;
            case LineReader::Optional::none: ended = true; break;
            case LineReader::Optional::skip: return;
        }
    }
    // A model name is taken only when both numbers were read: "box 2 10 20 0 1.5 900000 Crate"
    // sets all three, while a name in place of the scale ends the fields and is then reported as
    // extra.
    if (!ended && used == 7 && w.size() > 7) {
        if (w[7].size() > 15) return in.say("model name longer than 15 characters");
        b.modelName = std::string(w[7]);
        ++used;
    }
    // A scale outside 0.1..10 drops the whole box.
    if (!(b.scale >= 0.1f && b.scale <= 10.0f)) return in.say("scale outside 0.1..10");
    // Bounce speed is clamped rather than rejected: 50000 becomes 100000 and 5000000 becomes
    // 3000000, and without a value it is 1200000.
    b.bounceSpeed = static_cast<i32>(std::fmin(std::fmax(speed, 100000.0f), 3000000.0f));
    b.level = static_cast<i32>(level & 0xFF);
    in.out.boxes.push_back(b);
    in.extra(w, used);
}

}  // namespace

// Three rows of eight crates 400 units apart on x, centred on 45024, from 43624 to 46424, with z
// fixed at 172400 and rows at heights -13, 387 and 787.
std::vector<CratePlacement> defaultCratePlacements() {
    std::vector<CratePlacement> list;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 8; ++j) {
            CratePlacement c;
            c.level = 0x1E;
            c.x = static_cast<float>((j - 3.5) * 400 + 45024);
            c.y = static_cast<float>(400 * i - 13);
            c.z = 172400;
            c.subtype = kDefaultSubtypes[i][j];
            list.push_back(c);
        }
    }
    return list;
}

// Line numbers start at 1 and count blank and comment lines too, so messages point at the right
// line. Text after # is dropped before splitting, and each line's first word picks its reader.
PropsFileContents readPropsText(const std::string& text) {
    PropsFileContents out;
    std::string_view rest = text;
    int lineNumber = 0;
    while (!rest.empty()) {
        ++lineNumber;
        size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        // The last line needs no newline; after a final newline rest is empty and the loop ends.
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        line = line.substr(0, line.find('#'));
        auto words = splitWords(line);
        if (words.empty()) continue;
        LineReader in(out, lineNumber);
        if (words[0] == "crate") readCrate(in, words);
        else if (words[0] == "wall") readWall(in, words);
        else if (words[0] == "box") readBox(in, words);
        else in.say("unknown word: " + std::string(words[0]));
    }
    return out;
}
