// A small printf of our own for the zarer path: no locale, no heap.
#include "app/zarer.h"

namespace zt {

namespace {

// A bounded writer. put keeps one byte back for the closing NUL and counts only the bytes it
// stores, so with size 8 at most 7 characters land and `at` ends at 7.
struct Out {
    char* out;
    std::size_t size;
    std::size_t at = 0;
    void put(char c) {
        if (at + 1 < size) out[at++] = c;
    }
};

// fill is width minus length when the width is larger, else 0. A right-aligned field fills with
// `pad`, a left-aligned one always with spaces. For example, "%-5s" of "ab" gives "ab   ".
void putPadded(Out& o, const char* text, std::size_t length, int width, bool left, char pad) {
    const std::size_t fill = width > 0 && std::size_t(width) > length ? std::size_t(width) - length : 0;
    if (!left)
        for (std::size_t i = 0; i < fill; ++i) o.put(pad);
    for (std::size_t i = 0; i < length; ++i) o.put(text[i]);
    if (left)
        for (std::size_t i = 0; i < fill; ++i) o.put(' ');
}

// Digits come out least significant first and are then reversed. The do/while makes 0 give "0".
// Twenty-four bytes hold any 64-bit value, which needs at most 20 decimal digits.
std::size_t digitsOf(unsigned long long v, unsigned base, bool upper, char* buffer) {
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    char reversed[24];
    std::size_t n = 0;
    do {
        reversed[n++] = digits[v % base];
        v /= base;
    } while (v);
    for (std::size_t i = 0; i < n; ++i) buffer[i] = reversed[n - 1 - i];
    return n;
}

}  // namespace

std::size_t formatTextV(char* out, std::size_t size, const char* format, va_list arguments) {
    Out o{out, size};
    for (const char* p = format; *p; ++p) {
        if (*p != '%') {
            o.put(*p);
            continue;
        }
        ++p;
        bool left = false;
        char pad = ' ';
        // Flags may come in any order and repeat: '-' sets left alignment and '0' sets zero
        // padding.
        for (; *p == '-' || *p == '0'; ++p) (*p == '-' ? left = true : (pad = '0', true));
        int width = 0;
        while (*p >= '0' && *p <= '9') width = width * 10 + (*p++ - '0');
        // -1 means no precision was given. A '.' with no digits after it gives 0.
        int precision = -1;
        if (*p == '.') {
            precision = 0;
            for (++p; *p >= '0' && *p <= '9'; ++p) precision = precision * 10 + (*p - '0');
        }
        int longs = 0;
        bool sizeT = false;
        // Each 'l' counts once; a 'z' marks a size_t argument.
        for (; *p == 'l' || *p == 'z'; ++p) (*p == 'z' ? sizeT = true : (++longs, true));
        char buffer[48];
        switch (*p) {
        case '%':
            o.put('%');
            break;
        case 'c':
            o.put(char(va_arg(arguments, int)));
            break;
        case 's': {
            const char* text = va_arg(arguments, const char*);
            if (!text) text = "(null)";
            std::size_t length = 0;
            while (text[length] && (precision < 0 || length < std::size_t(precision))) ++length;
            putPadded(o, text, length, width, left, ' ');
            break;
        }
        case 'd':
        case 'i': {
            long long v = sizeT ? (long long)va_arg(arguments, long) : longs >= 2 ? va_arg(arguments, long long)
                          : longs == 1 ? va_arg(arguments, long) : va_arg(arguments, int);
            std::size_t n = 0;
            // The magnitude is taken in unsigned arithmetic, so the most negative long long
            // negates without signed overflow.
            unsigned long long magnitude = v < 0 ? 0ull - (unsigned long long)v : (unsigned long long)v;
            if (v < 0) buffer[n++] = '-';
            n += digitsOf(magnitude, 10, false, buffer + n);
            // Negative numbers are padded with spaces even with the '0' flag, because zeros would
            // land before the '-'. For example, "%05d" of -42 gives "  -42".
            putPadded(o, buffer, n, width, left, v < 0 ? ' ' : pad);
            break;
        }
        case 'u':
        case 'x':
        case 'X':
        case 'p': {
            unsigned long long v;
            if (*p == 'p') v = (unsigned long long)(std::uintptr_t)va_arg(arguments, void*);
            else if (sizeT) v = va_arg(arguments, std::size_t);
            else if (longs >= 2) v = va_arg(arguments, unsigned long long);
            else if (longs == 1) v = va_arg(arguments, unsigned long);
            else v = va_arg(arguments, unsigned);
            std::size_t n = 0;
            if (*p == 'p') {
                buffer[n++] = '0';
                buffer[n++] = 'x';
            }
            n += digitsOf(v, *p == 'u' ? 10 : 16, *p == 'X', buffer + n);
            putPadded(o, buffer, n, width, left, pad);
            break;
        }
        // The value is scaled by 10^precision and rounded half up by adding 0.5. For 1.05 with
        // "%.2f", scale is 100 and scaled is 105, giving integer part 1 and remainder 5.
        case 'f': {
            double v = va_arg(arguments, double);
            if (precision < 0) precision = 6;
            if (precision > 6) precision = 6;
            std::size_t n = 0;
            if (v < 0) {
                buffer[n++] = '-';
                v = -v;
            }
            unsigned long long scale = 1;
            for (int i = 0; i < precision; ++i) scale *= 10;
            if (v > 1e15) v = 1e15;
            const unsigned long long scaled = (unsigned long long)(v * double(scale) + 0.5);
            n += digitsOf(scaled / scale, 10, false, buffer + n);
            if (precision > 0) {
                buffer[n++] = '.';
                char fraction[24];
                const std::size_t f = digitsOf(scaled % scale, 10, false, fraction);
                // Leading zeros of the fraction are restored here: the remainder 5 at precision 2
                // gives digits "5", so one '0' goes first and the result is ".05".
                for (std::size_t i = f; i < std::size_t(precision); ++i) buffer[n++] = '0';
                for (std::size_t i = 0; i < f; ++i) buffer[n++] = fraction[i];
            }
            putPadded(o, buffer, n, width, left, pad);
            break;
        }
        default:
            // An unknown conversion consumes no argument. If the format ended inside the
            // specifier, stepping back lets the loop's ++p land on the NUL and stop.
            if (!*p) --p;
            break;
        }
    }
    // The NUL goes at o.at, which put always keeps below size. With size 0 nothing at all is
    // written.
    if (size) out[o.at] = 0;
    return o.at;
}

std::size_t formatText(char* out, std::size_t size, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const std::size_t n = formatTextV(out, size, format, arguments);
    va_end(arguments);
    return n;
}

}  // namespace zt
