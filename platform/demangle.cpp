// A small reader of mangled C++ names for stack lines: the qualified function name only
// ("MainLoop::testZarer"), without parameters or template arguments. No heap, no locks:
// it runs inside the fatal handlers. Names it cannot read are given as they are.
#include "platform/fatal.h"

namespace zt {

namespace {

// Prefixes beyond the sixteenth are not remembered, so later S<n>_ references to them fail.
constexpr int kMaxPrefixes = 16;

struct Reader {
    const char* p;
    char* out;
    std::size_t size;
    std::size_t at = 0;
    bool failed = false;
    // Where each prefix ("A", "A::B", ...) ends in out, for the S<n>_ references.
    std::size_t prefixEnd[kMaxPrefixes] = {};
    int prefixCount = 0;
    // The last plain name, for constructors and destructors.
    const char* lastName = nullptr;
    std::size_t lastLength = 0;

    // Writes stop one short of size to leave room for the terminator; text past that is dropped
    // while reading goes on.
    void put(const char* text, std::size_t length) {
        for (std::size_t i = 0; i < length; ++i)
            if (at + 1 < size) out[at++] = text[i];
    }
    void put(const char* text) {
        std::size_t n = 0;
        while (text[n]) ++n;
        put(text, n);
    }
    void rememberPrefix() {
        if (prefixCount < kMaxPrefixes) prefixEnd[prefixCount++] = at;
    }

    bool isDigit(char c) const { return c >= '0' && c <= '9'; }
    static bool startsWith(const char* text, std::size_t length, const char* prefix) {
        std::size_t i = 0;
        for (; prefix[i]; ++i)
            if (i >= length || text[i] != prefix[i]) return false;
        return true;
    }

    // <digits><identifier>
    bool sourceName() {
        std::size_t length = 0;
        while (isDigit(*p)) length = length * 10 + std::size_t(*p++ - '0');
        // The name must not run past the end of the string; for example, "4Main" writes "Main" and
        // moves past it.
        for (std::size_t i = 0; i < length; ++i)
            if (!p[i]) return false;
        // An anonymous namespace is written as such and is not remembered as the last name.
        if (startsWith(p, length, "_GLOBAL__N")) {
            put("(anonymous namespace)");
        } else {
            put(p, length);
            lastName = p;
            lastLength = length;
        }
        p += length;
        return true;
    }

    // Skips a bracketed part opened by the character before p ("I...E", "Ul...E"): names by
    // their length, references (S0_, T_) and literals (L...E) whole.
    bool skipToClose() {
        // Depth starts at 1 because the opening letter was consumed before the call; the result is
        // false when the string ends first.
        int depth = 1;
        while (*p && depth > 0) {
            if (isDigit(*p)) {
                std::size_t length = 0;
                while (isDigit(*p)) length = length * 10 + std::size_t(*p++ - '0');
                for (std::size_t i = 0; i < length; ++i)
                    if (!*p++) return false;
                continue;
            }
            const char c = *p++;
            if (c == 'S' || c == 'T') {
                const char* q = p;
                while (isDigit(*q) || (*q >= 'A' && *q <= 'Z')) ++q;
                // A reference is skipped only up to its closing underscore; without one, just the
                // letter goes.
                if (*q == '_') p = q + 1;
            } else if (c == 'L') {
                while (*p && *p != 'E') ++p;
                if (*p) ++p;
            } else if (c == 'I' || c == 'N' || c == 'X' || c == 'Z' || c == 'F') {
                ++depth;
            } else if (c == 'E') {
                --depth;
            }
        }
        return depth == 0;
    }

    bool operatorName() {
        struct Op {
            char a, b;
            const char* text;
        };
        static const Op ops[] = {
            {'n', 'w', "new"},  {'n', 'a', "new[]"}, {'d', 'l', "delete"}, {'d', 'a', "delete[]"}, {'p', 's', "+"},
            {'n', 'g', "-"},    {'a', 'd', "&"},     {'d', 'e', "*"},      {'c', 'o', "~"},        {'p', 'l', "+"},
            {'m', 'i', "-"},    {'m', 'l', "*"},     {'d', 'v', "/"},      {'r', 'm', "%"},        {'a', 'n', "&"},
            {'o', 'r', "|"},    {'e', 'o', "^"},     {'a', 'S', "="},      {'p', 'L', "+="},       {'m', 'I', "-="},
            {'m', 'L', "*="},   {'d', 'V', "/="},    {'r', 'M', "%="},     {'a', 'N', "&="},       {'o', 'R', "|="},
            {'e', 'O', "^="},   {'l', 's', "<<"},    {'r', 's', ">>"},     {'l', 'S', "<<="},      {'r', 'S', ">>="},
            {'e', 'q', "=="},   {'n', 'e', "!="},    {'l', 't', "<"},      {'g', 't', ">"},        {'l', 'e', "<="},
            {'g', 'e', ">="},   {'s', 's', "<=>"},   {'n', 't', "!"},      {'a', 'a', "&&"},       {'o', 'o', "||"},
            {'p', 'p', "++"},   {'m', 'm', "--"},    {'c', 'm', ","},      {'p', 'm', "->*"},      {'p', 't', "->"},
            {'c', 'l', "()"},   {'i', 'x', "[]"},    {'c', 'v', " (conversion)"},
        };
        // Each operator code is two letters; a conversion is written without its target type.
        for (const Op& op : ops)
            if (p[0] == op.a && p[1] == op.b) {
                put("operator");
                put(op.text);
                p += 2;
                return true;
            }
        return false;
    }

    // One part of a name; false when it cannot be read.
    bool unqualifiedName() {
        if (isDigit(*p)) return sourceName();
        // Constructor and destructor codes repeat the last plain name, so "N4Game4MainC2E" gives
        // "Game::Main::Main"; with no name yet they fail.
        if (p[0] == 'C' && p[1] >= '1' && p[1] <= '5') {
            if (!lastName) return false;
            put(lastName, lastLength);
            p += 2;
            return true;
        }
        if (p[0] == 'D' && p[1] >= '0' && p[1] <= '2') {
            if (!lastName) return false;
            put("~");
            put(lastName, lastLength);
            p += 2;
            return true;
        }
        // A lambda's bracketed signature is skipped, then an optional number and the closing
        // underscore.
        if (p[0] == 'U' && (p[1] == 'l' || p[1] == 't')) {
            const bool lambda = p[1] == 'l';
            p += 2;
            if (lambda && !skipToClose()) return false;
            while (isDigit(*p)) ++p;
            if (*p != '_') return false;
            ++p;
            put(lambda ? "{lambda}" : "{unnamed type}");
            return true;
        }
        if (*p >= 'a' && *p <= 'z') return operatorName();
        return false;
    }

    // S_, S0_, ... St: a prefix seen before, or "std".
    bool substitution() {
        if (p[1] == 't') {
            put("std");
            p += 2;
            return true;
        }
        // The number is base 36 over digits and capitals, plus one: "S_" is 0, "S0_" is 1 and
        // "SA_" is 11.
        int index = 0;
        const char* q = p + 1;
        if (*q != '_') {
            int n = 0;
            for (; (*q >= '0' && *q <= '9') || (*q >= 'A' && *q <= 'Z'); ++q) n = n * 36 + (*q <= '9' ? *q - '0' : *q - 'A' + 10);
            if (*q != '_') return false;
            index = n + 1;
        }
        // A reference is taken only while nothing has been written and its index is remembered;
        // output then continues from that prefix's end.
        if (index >= prefixCount || at != 0) return false;
        at = prefixEnd[index];
        p = q + 1;
        return true;
    }

    bool nestedName() {
        ++p;  // N
        while (*p == 'r' || *p == 'V' || *p == 'K') ++p;
        if (*p == 'R' || *p == 'O') ++p;
        bool first = true;
        while (*p && *p != 'E') {
            if (*p == 'I') {
                ++p;
                if (!skipToClose()) return false;
                // Template arguments are skipped but still count as a prefix.
                rememberPrefix();
                continue;
            }
            if (*p == 'B') {  // an ABI tag
                ++p;
                const std::size_t before = at;
                if (!sourceName()) return false;
                // An ABI tag is read and then unwritten by rewinding at.
                at = before;
                continue;
            }
            if (*p == 'L') ++p;
            // Parts are joined with "::", except before a substitution, which may only come first.
            if (!first && *p != 'S') put("::");
            if (*p == 'S') {
                if (!first) return false;
                if (!substitution()) return false;
            } else if (!unqualifiedName()) {
                return false;
            }
            first = false;
            rememberPrefix();
        }
        // Reaching the end of the string without an E counts as failure.
        return *p == 'E';
    }

    bool encoding() {
        if (*p == 'N') return nestedName();
        // The enclosing function is read, then "::{local}" stands for the local entity, whose own
        // name is not read.
        if (*p == 'Z') {  // a name local to a function
            ++p;
            if (!encoding()) return false;
            put("::{local}");
            return true;
        }
        if (*p == 'L') ++p;
        if (p[0] == 'S' && p[1] == 't') {
            p += 2;
            put("std::");
        }
        return unqualifiedName();
    }
};

}  // namespace

void readableSymbolName(const char* mangled, char* out, std::size_t size) {
    // With no room nothing is written, not even a terminator.
    if (size == 0) return;
    out[0] = 0;
    const bool isMangled = mangled[0] == '_' && mangled[1] == 'Z';
    // Reading starts after "_Z"; parameter types after the name are never read.
    Reader reader{mangled + 2, out, size};
    if (isMangled && reader.encoding()) {
        // A clone of the function (".cold", ".isra.0", ...) keeps its suffix.
        const char* dot = mangled;
        while (*dot && *dot != '.') ++dot;
        // The suffix starts at the first dot of the whole name, so "_ZN4Game4MainC2Ev.cold" gives
        // "Game::Main::Main.cold".
        if (*dot) reader.put(dot);
        out[reader.at] = 0;
        return;
    }
    // Unreadable or unmangled names overwrite any partial output with the raw text, cut to size
    // minus one.
    std::size_t n = 0;
    for (; mangled[n] && n + 1 < size; ++n) out[n] = mangled[n];
    out[n] = 0;
}

}  // namespace zt
