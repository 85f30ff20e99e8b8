// ASCII upper-casing shared by the disc's file names, the menus and the room names: a..z become
// A..Z, every other byte stays as it is.
#pragma once
#include <string>
#include <string_view>

inline char upperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

inline std::string upperAscii(std::string_view text) {
    std::string upper(text);
    for (char& c : upper) c = upperAscii(c);
    return upper;
}
