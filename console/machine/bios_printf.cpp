// printf of the BIOS, formatted on the host from guest memory.
#include <cstdio>
#include <cstring>

#include "console/machine/platform.h"

namespace psx {

namespace {

// Widths and precisions above 511 make no difference to a 511-character result
// but can make the host's formatter allocate: clamp them.
std::string clampSpec(const std::string& spec) {
    // Each digit run that starts with 1..9 is clamped to 511. A leading '0' flag is copied as it
    // stands, and accumulation stops growing past 100000 so the value cannot overflow. Example:
    // "08.1000" becomes "08.511".
    std::string out;
    size_t i = 0;
    while (i < spec.size()) {
        if (spec[i] >= '1' && spec[i] <= '9') {
            unsigned long value = 0;
            while (i < spec.size() && spec[i] >= '0' && spec[i] <= '9') {
                if (value < 100000) value = value * 10 + static_cast<unsigned long>(spec[i] - '0');
                ++i;
            }
            out += std::to_string(value > 511 ? 511 : value);
        } else {
            out.push_back(spec[i++]);
        }
    }
    return out;
}

// snprintf into the buffer, empty on a formatting error.
template <typename T>
void formatInto(char (&buffer)[512], const std::string& format, T value) {
    // The buffer holds at most 511 characters, and snprintf truncates anything longer.
    if (std::snprintf(buffer, sizeof buffer, format.c_str(), value) < 0) buffer[0] = 0;
}

}  // namespace

// Arguments are numbered from 1. Arguments 1..3 come from a1..a3, and later ones from sp + 4 * i
// (argument 4 is at sp + 16). Each conversion that takes an argument consumes the next one.
std::string formatGuestPrintf(Platform& m, u32 formatAddress, u32 firstArgument) {
    (void)firstArgument;
    const std::string format = m.readGuestString(formatAddress);
    int k = 1;  // argument index after the format
    auto argument = [&]() -> u32 {
        const int i = k++;
        if (i <= 3) return m.cpu.gpr[4 + i];
        return m.cpu.read32(m.cpu.gpr[29] + 4 * static_cast<u32>(i));
    };

    std::string out;
    char buffer[512];
    size_t i = 0;
    while (i < format.size()) {
        const char c = format[i++];
        if (c != '%') {
            out.push_back(c);
            continue;
        }
        // Flags, width and precision are collected for re-formatting. The l and h modifiers are
        // skipped because every argument is read as 32 bits.
        std::string spec;
        while (i < format.size() && std::strchr("-+ #0123456789.", format[i]) != nullptr) spec.push_back(format[i++]);
        while (i < format.size() && (format[i] == 'l' || format[i] == 'h')) ++i;
        if (i >= format.size()) break;  // ends inside a conversion: dropped
        const char conv = format[i++];
        std::string f(1, '%');
        f += clampSpec(spec);
        switch (conv) {
        case 'd':
        case 'i':
            // d and i are signed, while u, x, X and o below are unsigned. All of them keep the
            // clamped spec.
            formatInto(buffer, f + "d", static_cast<int>(argument()));
            out += buffer;
            break;
        case 'u':
        case 'x':
        case 'X':
        case 'o':
            formatInto(buffer, f + conv, static_cast<unsigned>(argument()));
            out += buffer;
            break;
        case 'c':
            // %c ignores any width or flags.
            out.push_back(static_cast<char>(argument() & 0xFF));
            break;
        case 's': {
            const std::string text = m.readGuestString(argument());
            formatInto(buffer, f + "s", text.c_str());
            out += buffer;
            break;
        }
        case 'p':
            // %p ignores the spec and always prints 8 hex digits.
            std::snprintf(buffer, sizeof buffer, "%08x", static_cast<unsigned>(argument()));
            out += buffer;
            break;
        case '%':
            out.push_back('%');
            break;
        default:
            // An unknown conversion is echoed with its unclamped spec and consumes no argument.
            out.push_back('%');
            out += spec;
            out.push_back(conv);
            break;
        }
    }
    return out;
}

}  // namespace psx
