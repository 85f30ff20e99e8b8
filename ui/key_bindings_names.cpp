// Names of keys and game-pad buttons, both ways.
#include <charconv>

#include "platform/upper_ascii.h"
#include "ui/key_bindings.h"

// Letters, digits, F keys and numpad digits are not listed; keyName and parseKeyName derive those
// from code ranges.
const std::array<NamedCode, 37> kKeyNames = {{
    {32, "SPACE"},        {257, "ENTER"},         {335, "NUMPAD ENTER"}, {259, "BACKSPACE"},
    {265, "UP"},          {264, "DOWN"},          {263, "LEFT"},         {262, "RIGHT"},
    {340, "LEFT SHIFT"},  {344, "RIGHT SHIFT"},   {341, "LEFT CTRL"},    {345, "RIGHT CTRL"},
    {342, "LEFT ALT"},    {346, "RIGHT ALT"},     {260, "INSERT"},       {261, "DELETE"},
    {268, "HOME"},        {269, "END"},           {266, "PAGE UP"},      {267, "PAGE DOWN"},
    {44, "COMMA"},        {46, "PERIOD"},         {47, "SLASH"},         {59, "SEMICOLON"},
    {39, "APOSTROPHE"},   {91, "LEFT BRACKET"},   {93, "RIGHT BRACKET"}, {92, "BACKSLASH"},
    {45, "MINUS"},        {61, "EQUALS"},         {96, "GRAVE"},         {280, "CAPS LOCK"},
    {334, "NUMPAD PLUS"}, {333, "NUMPAD MINUS"},  {332, "NUMPAD TIMES"}, {331, "NUMPAD DIVIDE"},
    {330, "NUMPAD DOT"},
}};

// 104 and 105 lie outside 0..14 and are still bindable, because bindableButton accepts any code
// listed here.
const std::array<NamedCode, 17> kGamepadButtonNames = {{
    {0, "A"},           {1, "B"},           {2, "X"},          {3, "Y"},          {4, "LB"},
    {5, "RB"},          {6, "BACK"},        {7, "START"},      {8, "GUIDE"},      {9, "LEFT STICK"},
    {10, "RIGHT STICK"}, {11, "DPAD UP"},   {12, "DPAD RIGHT"}, {13, "DPAD DOWN"}, {14, "DPAD LEFT"},
    {104, "LT"},        {105, "RT"},
}};

namespace {

// Upper-cased byte by byte, trailing spaces removed (leading ones stay).
std::string normalised(std::string_view text) {
    // Makes matching case-blind: "left shift " and "Left Shift" both become "LEFT SHIFT".
    std::string s = upperAscii(text);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

template <size_t N>
const NamedCode* byName(const std::array<NamedCode, N>& table, std::string_view name) {
    for (const NamedCode& row : table) {
        // The first row whose name equals the text wins.
        if (name == row.name) return &row;
    }
    return nullptr;
}

template <size_t N>
const NamedCode* byCode(const std::array<NamedCode, N>& table, i32 code) {
    for (const NamedCode& row : table) {
        if (code == row.code) return &row;
    }
    return nullptr;
}

std::string prefixed(const char* prefix, i32 number) {
    std::string s(prefix);
    s.append(std::to_string(number));
    return s;
}

}  // namespace

std::string keyName(i32 key) {
    if (key == 0) return "NONE";
    // Letter and digit key codes equal their upper-case ASCII values, so the code itself is the
    // name: 65 gives "A".
    if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z')) return std::string(1, static_cast<char>(key));
    // Example: 300 gives "F11"; the range 292..314 gives F3 to F25.
    if (key >= 292 && key <= 314) return prefixed("F", key - 289);
    // 320..329 give "NUMPAD 0" to "NUMPAD 9".
    if (key >= 320 && key <= 329) return prefixed("NUMPAD ", key - 320);
    if (const NamedCode* row = byCode(kKeyNames, key)) return row->name;
    // Any other code, a reserved one included, gets a "KEY n" name, which parseKeyName reads back
    // only for n in 32..348.
    return prefixed("KEY ", key);
}

i32 parseKeyName(std::string_view text) {
    const std::string s = normalised(text);
    // Empty text and NONE both mean unbound.
    if (s.empty() || s == "NONE") return 0;
    if (s.size() == 1 && ((s[0] >= 'A' && s[0] <= 'Z') || (s[0] >= '0' && s[0] <= '9'))) return s[0];
    if (const NamedCode* row = byName(kKeyNames, s)) return row->code;
    // F and numpad names are matched by building each name in the range with keyName, so both
    // directions agree.
    for (i32 c = 292; c <= 314; ++c) {
        if (s == keyName(c)) return c;
    }
    for (i32 c = 320; c <= 329; ++c) {
        if (s == keyName(c)) return c;
    }
    if (s.rfind("KEY ", 0) == 0) {
        i32 code = 0;
        const char* first = s.data() + 4;
        // Requiring a digit here keeps from_chars from reading a sign, so "KEY -5" and "KEY " name
        // no key.
        if (first == s.data() + s.size() || *first < '0' || *first > '9') return 0;
        const auto [end, error] = std::from_chars(first, s.data() + s.size(), code);
        if (error != std::errc() || end == first) return 0;
        // "KEY 500", or a number too large for i32, gives 0.
        return code >= kFirstKeyCode && code <= kLastKeyCode ? code : 0;
    }
    return 0;
}

std::string gamepadButtonName(i32 button) {
    if (button == -1) return "NONE";
    if (const NamedCode* row = byCode(kGamepadButtonNames, button)) return row->name;
    // Codes outside the table show as "BUTTON n", which parseGamepadButtonName does not read back;
    // loading such text keeps the default.
    return prefixed("BUTTON ", button);
}

i32 parseGamepadButtonName(std::string_view text) {
    // Text not in the table, NONE included, gives -1; loadBindings checks NONE itself.
    const NamedCode* row = byName(kGamepadButtonNames, normalised(text));
    return row ? row->code : -1;
}

bool isReservedKey(i32 key) {
    // Keys listed here are refused by assignKey and dropped by loadBindings.
    return key == 256 || key == 258 || (key >= 290 && key <= 295) || key == 298 || key == 300 || key == 301;
}
