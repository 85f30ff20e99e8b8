// Blank trimming shared by the configuration file and the online texts.
#pragma once
#include <string>
#include <string_view>

// Copy of `text` without leading and trailing blanks: space, tab, carriage return and line
// feed only. Other white space and everything inside the text stay as they are.
inline std::string trimBlanks(std::string_view text) {
    constexpr std::string_view kBlanks = " \t\r\n";
    const size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) return {};
    const size_t last = text.find_last_not_of(kBlanks);
    return std::string(text.substr(first, last - first + 1));
}
