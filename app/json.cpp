// Recursive-descent JSON reader. Failures only clear `ok`; what was read so far is kept.
#include "app/json.h"

#include "platform/numbers.h"

namespace zt {

namespace {

// Besides JSON's space, tab, newline and carriage return, this also accepts vertical tab and form
// feed as white space.
bool isWhite(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Encodes v in one to three UTF-8 bytes; four hex digits keep v at or below 0xFFFF, so no
// four-byte form is needed. Example: v = 0xE9 gives 0xC0|3 = 0xC3, then 0x80|0x29 = 0xA9.
void appendUtf8(std::string& out, unsigned v) {
    if (v < 0x80) {
        out += char(v);
    } else if (v < 0x800) {
        out += char(0xC0 | (v >> 6));
        out += char(0x80 | (v & 0x3F));
    } else if (v >= 0xD800 && v <= 0xDFFF) {
        out += '?';  // half of a surrogate pair: pairs are not combined
    } else {
        out += char(0xE0 | (v >> 12));
        out += char(0x80 | ((v >> 6) & 0x3F));
        out += char(0x80 | (v & 0x3F));
    }
}

}  // namespace

// Linear scan in text order. The first member with the name wins, so later duplicates can't be
// reached through this call.
const JsonValue* JsonValue::member(std::string_view name) const {
    if (kind != Object) return nullptr;
    for (const JsonMember& m : members)
        if (m.name == name) return &m.value;
    return nullptr;
}

std::string JsonValue::stringMember(std::string_view name) const {
    const JsonValue* v = member(name);
    return v && v->kind == String ? v->text : std::string();
}

void JsonParser::skipWhite() {
    while (!atEnd() && isWhite(text[position])) ++position;
}

// On a mismatch the position stays after the skipped white space, and the character is left
// unread.
bool JsonParser::expect(char c) {
    skipWhite();
    if (!atEnd() && text[position] == c) {
        ++position;
        return true;
    }
    return false;
}

// Skips white space and requires the opening quote; a lone quote at the very end of the text also
// fails.
std::string JsonParser::parseString() {
    std::string out;
    if (!expect('"') || atEnd()) {
        ok = false;
        return out;
    }
    while (!atEnd()) {
        const char c = text[position++];
        if (c == '"') return out;
        if (c != '\\') {
            out += c;
            continue;
        }
        if (atEnd()) {
            ok = false;
            return out;
        }
        const char e = text[position++];
        switch (e) {
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
            if (text.size() - position < 4) {
                ok = false;
                return out;
            }
            // Only the hex digits at the start count: no sign, blank or "0x".
            unsigned v = 0;
            for (int i = 0; i < 4; ++i) {
                const int d = hexDigit(text[position + i]);
                if (d < 0) break;
                v = v * 16 + unsigned(d);
            }
            position += 4;
            appendUtf8(out, v);
            break;
        }
        default: out += e; break;
        }
    }
    ok = false;  // the text ended before the closing quote
    return out;
}

// Fails when the nesting is deeper than MaxDepth or when only white space remains. On a failure
// the partly built value is still returned.
JsonValue JsonParser::parseValue(int depth) {
    JsonValue result;
    skipWhite();
    if (depth > MaxDepth || atEnd()) {
        ok = false;
        return result;
    }
    const char c = text[position];
    if (c == '{') {
        ++position;
        result.kind = JsonValue::Object;
        // "{}" gives an empty object.
        if (expect('}')) return result;
        for (;;) {
            skipWhite();
            // A missing name quote only clears ok here; the ':' check below then ends the object.
            std::string name = parseString();
            skipWhite();
            if (atEnd() || text[position] != ':') {
                ok = false;
                return result;
            }
            ++position;
            JsonValue value = parseValue(depth + 1);
            // The member is stored even when its value failed, so the tree keeps what was read.
            result.members.push_back(JsonMember{std::move(name), std::move(value)});
            // A ',' continues with the next member. Anything else must be the closing '}'; a
            // failed value also ends the object here, and ok stays false.
            if (!ok || !expect(',')) {
                if (!expect('}')) ok = false;
                return result;
            }
        }
    }
    if (c == '[') {
        ++position;
        result.kind = JsonValue::Array;
        if (expect(']')) return result;
        for (;;) {
            result.elements.push_back(parseValue(depth + 1));
            if (!ok) break;
            skipWhite();
            if (atEnd() || text[position] != ',') break;
            ++position;
        }
        // The list must close with ']'. Example: "[1 2]" stops after 1 because '2' is not ',', and
        // the missing ']' clears ok.
        if (!expect(']')) ok = false;
        return result;
    }
    if (c == '"') {
        result.kind = JsonValue::String;
        result.text = parseString();
        return result;
    }
    // A bare word runs to the next ',', '}', ']' or white space, so ':' and '"' become part of it.
    // Anything other than true, false or null is read as a number, and that read does not clear
    // ok.
    const std::uint64_t start = position;
    while (!atEnd()) {
        const char t = text[position];
        if (t == ',' || t == '}' || t == ']' || isWhite(t)) break;
        ++position;
    }
    const std::string_view token = text.substr(start, position - start);
    if (token == "true") {
        result.kind = JsonValue::Bool;
        // true is stored as number 1.0; false keeps the default 0.0, and null keeps kind Null.
        result.number = 1.0;
    } else if (token == "false") {
        result.kind = JsonValue::Bool;
    } else if (token != "null") {
        result.kind = JsonValue::Number;
        result.number = readDoubleCLocale(token);
    }
    return result;
}

}  // namespace zt
