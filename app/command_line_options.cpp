// The option table: each option's name, how it takes its value, and where the value goes.
#include <algorithm>
#include <cmath>

#include "app/command_line.h"
#include "app/number_text.h"

namespace {

// A position between two pictures: 0..1; text that is no number keeps the default.
float inBetweenFraction(double value) {
    // std::clamp would pass a NaN straight through, because every comparison with it is false, so
    // the default is returned first. Other values are clamped: 1.7 gives 1.0 and -0.2 gives 0.0.
    if (std::isnan(value)) return 0.5f;
    return static_cast<float>(std::clamp(value, 0.0, 1.0));
}

using Line = CommandLine;

// Warns that a piece of an option's value holds no number where one is read (it reads as 0).
void warnNotNumber(Line& l, std::string_view option, std::string_view piece) {
    // The message has the form `--poke: "zz" is not a number, read as 0`.
    l.warnings.push_back(std::string(option) + ": \"" + std::string(piece) + "\" is not a number, read as 0");
}

// This only warns: each caller still reads the piece and stores whatever comes out. Pass base 16
// for the pieces the option takes in hexadecimal.
void checkNumber(Line& l, std::string_view option, std::string_view piece, int base = 10) {
    if (!holdsNumber(piece, base)) warnNotNumber(l, option, piece);
}

// Warns that a value without its separators is skipped.
void skipValue(Line& l, std::string_view option, const std::string& value, std::string_view form) {
    // The message has the form "ignoring --poke 120:a0 (expected frame:address:value)". Callers
    // that use it add nothing to the launch options.
    l.warnings.push_back("ignoring " + std::string(option) + " " + value + " (expected " + std::string(form) + ")");
}

// Pieces between "," with the empty ones dropped, added to `list`.
void addSteps(std::vector<std::string>& list, const std::string& value) {
    size_t start = 0;
    // The loop uses <= so that the piece after the last comma is still taken. After the final
    // piece, start is size()+1, which ends the loop. An empty value adds nothing.
    while (start <= value.size()) {
        size_t comma = value.find(',', start);
        if (comma == std::string::npos) comma = value.size();
        // Empty pieces are dropped, so "a,,b," adds "a" and "b". The steps are appended, so a
        // repeated option adds to the earlier steps.
        if (comma > start) list.push_back(value.substr(start, comma - start));
        start = comma + 1;
    }
}

// "frame:address:value", frame decimal, address and value hexadecimal.
void addPoke(Line& l, const std::string& v) {
    const size_t first = v.find(':');
    // The second search runs only when a first colon exists, so a missing first colon leaves npos
    // here too and a single test covers both cases.
    const size_t second = first == std::string::npos ? first : v.find(':', first + 1);
    if (second == std::string::npos) return skipValue(l, "--poke", v, "frame:address:value");
    // The address lies between the two colons. The value is everything after the second colon, so
    // "120:a0:ff" gives frame 120, address 0xa0 and value 0xff.
    const std::string_view address = std::string_view(v).substr(first + 1, second - first - 1);
    const std::string_view value = std::string_view(v).substr(second + 1);
    checkNumber(l, "--poke", std::string_view(v).substr(0, first));
    checkNumber(l, "--poke", address, 16);
    checkNumber(l, "--poke", value, 16);
    PokeRequest poke;
    // The whole text is passed and the frame is read from its start. The warning check above
    // covered only the piece before the first colon.
    poke.frame = readDecimal(v);
    poke.address = readUnsigned32(address, 16);
    poke.value = readUnsigned32(value, 16);
    // Each "--poke" adds its own request, even when it repeats another, and every request starts
    // with done false.
    l.launch.pokes.push_back(poke);
}

// "frame:level", level hexadecimal and signed.
void addFakeRequest(Line& l, const std::string& v) {
    const size_t colon = v.find(':');
    if (colon == std::string::npos) return skipValue(l, "--fake-request", v, "frame:level");
    checkNumber(l, "--fake-request", std::string_view(v).substr(0, colon));
    checkNumber(l, "--fake-request", std::string_view(v).substr(colon + 1), 16);
    // The braced values go to frame, level and done in that order. The level piece is everything
    // after the first colon.
    l.launch.fakeRequests.push_back({readDecimal(v), readSigned32(std::string_view(v).substr(colon + 1), 16), false});
}

void setSaveStateAt(Line& l, const std::string& v) {
    const size_t colon = v.find(':');
    if (colon == std::string::npos) return skipValue(l, "--save-state-at", v, "frame:path");
    checkNumber(l, "--save-state-at", std::string_view(v).substr(0, colon));
    // The path is everything after the first colon, so "300:C:/s.state" gives frame 300 and the
    // path "C:/s.state". A repeated option replaces the earlier one.
    l.launch.saveStateFrame = readDecimal(v);
    l.launch.saveStatePath = v.substr(colon + 1);
}

// "frame:path", or a whole text without ":" that is both the frame and the path.
void setCapture(Line& l, const std::string& v) {
    const size_t colon = v.find(':');
    // With no colon, substr(0, npos) is the whole text, so the whole text is checked as the frame.
    checkNumber(l, "--capture", std::string_view(v).substr(0, colon));
    l.launch.captureFrame = readDecimal(v);
    // "500:shot.png" gives frame 500 and "shot.png". "500" gives frame 500 and the path "500". A
    // frame of 0 means no capture.
    l.launch.capturePath = colon == std::string::npos ? v : v.substr(colon + 1);
}

// "folder[:interval[:count[:first]]]"; a ":" as the second character is a drive letter's.
void setRecord(Line& l, const std::string& v) {
    // "C:/rec:2" starts the search at index 2, so the folder is "C:/rec" and the interval is 2.
    const size_t from = (v.size() > 1 && v[1] == ':') ? 2 : 0;
    const size_t colon = v.find(':', from);
    LaunchOptions& o = l.launch;
    o.recordFolder = v.substr(0, colon);
    // The three fields are reset on every call so that a second "--record" does not keep numbers
    // from the first.
    o.recordInterval = 4;
    o.recordCount = 0;
    o.recordFirstFrame = 0;
    if (colon == std::string::npos) return;
    // The fields are filled in this order. "out:2:100:50" gives interval 2, count 100 and first
    // frame 50. A fourth piece is never read and brings no warning.
    std::uint64_t* const fields[] = {&o.recordInterval, &o.recordCount, &o.recordFirstFrame};
    size_t start = colon + 1;
    for (std::uint64_t* field : fields) {
        const size_t next = v.find(':', start);
        // The checked piece runs to the next colon, or to the end of the text when there is none.
        checkNumber(l, "--record", std::string_view(v).substr(start, next == std::string::npos ? next : next - start));
        *field = readDecimal(std::string_view(v).substr(start));
        // Fields with no piece keep their defaults, so "out:8" gives interval 8, count 0 and first
        // frame 0.
        if (next == std::string::npos) break;
        start = next + 1;
    }
    // The interval is at least 1, so "out:0", or an interval read as 0, records every picture.
    o.recordInterval = std::max<std::uint64_t>(o.recordInterval, 1);
}

// "widthxheight"; the height stays when there is no "x".
void setWindow(Line& l, const std::string& v) {
    // No number check is made here. windowText keeps the value as given so that start-up can judge
    // and report it.
    l.launch.windowText = v;
    l.launch.windowWidth = readInt(v);
    const size_t x = v.find('x');
    // "1280x720" gives 1280 by 720. "1280" changes only the width and keeps the earlier or default
    // height.
    if (x != std::string::npos) l.launch.windowHeight = readInt(std::string_view(v).substr(x + 1));
}

// "first-last:name+name..."
void addPress(Line& l, const std::string& v) {
    const size_t dash = v.find('-');
    const size_t colon = v.find(':');
    if (dash == std::string::npos || colon == std::string::npos) {
        return skipValue(l, "--press", v, "first-last:buttons");
    }
    // The first frame is the text before whichever separator comes first.
    checkNumber(l, "--press", std::string_view(v).substr(0, std::min(dash, colon)));
    // When the colon stands before the dash, the checked piece is empty and brings a not-a-number
    // warning.
    checkNumber(l, "--press", std::string_view(v).substr(dash + 1, colon > dash ? colon - dash - 1 : 0));
    PressWindow press;
    press.first = readDecimal(v);
    press.last = readDecimal(std::string_view(v).substr(dash + 1));
    size_t start = colon + 1;
    // The buttons are split at "+" in the same way addSteps splits at commas, so
    // "100-200:up+cross" holds both buttons from frame 100 to frame 200.
    while (start <= v.size()) {
        size_t plus = v.find('+', start);
        if (plus == std::string::npos) plus = v.size();
        const std::string_view name = std::string_view(v).substr(start, plus - start);
        const std::uint16_t bit = pressButtonBit(name);
        // An unknown or empty name (from "up++cross" or a trailing "+") gives bit 0. It is warned
        // about and adds nothing, and the window is still kept with the names that are known.
        if (bit == 0) l.warnings.push_back("--press: ignoring unknown button \"" + std::string(name) + "\"");
        press.buttons = static_cast<std::uint16_t>(press.buttons | bit);
        start = plus + 1;
    }
    l.launch.pressWindows.push_back(press);
}

void setOnlineText(Line& l, std::string& field, const std::string& v) {
    field = v;
    // Any of "--room", "--directory" or "--rendezvous" turns online play on, just as "--online"
    // does.
    l.online.enabled = true;
}

// OptionInfo::apply is a plain function pointer, so every lambda here must capture nothing and
// take all three parameters, even the ones it ignores.
const std::vector<OptionInfo> kOptions = {
    {"--game", OptionValue::Next,
     [](Line& l, Config& c, const std::string& v) { c.game = v; c.gameFolderGiven = true; }},
    {"--import", OptionValue::Next, [](Line& l, Config& c, const std::string& v) { l.launch.importPath = v; }},
    {"--load-state", OptionValue::Next, [](Line& l, Config& c, const std::string& v) { l.launch.stateToLoad = v; }},
    {"--poke", OptionValue::Next, [](Line& l, Config& c, const std::string& v) { addPoke(l, v); }},
    {"--fake-request", OptionValue::Next, [](Line& l, Config& c, const std::string& v) { addFakeRequest(l, v); }},
    {"--rel", OptionValue::None, [](Line& l, Config& c, const std::string& v) { l.launch.relativeFrames = true; }},
    {"--save-state-at", OptionValue::Next, [](Line& l, Config& c, const std::string& v) { setSaveStateAt(l, v); }},
    {"--native", OptionValue::None,
     [](Line& l, Config& c, const std::string& v) { l.launch.nativeRequested = true; }},
    {"--mod", OptionValue::Next, [](Line& l, Config& c, const std::string& v) { l.values.extraMods.push_back(v); }},
    {"--card", OptionValue::Next, [](Line& l, Config& c, const std::string& v) { l.values.card = v; }},
    {"--ram-mb", OptionValue::Next,
     [](Line& l, Config& c, const std::string& v) {
         checkNumber(l, "--ram-mb", v);
         // Only a warning is given. The value is stored without any range check here.
         l.values.ramMb = readUnsigned32(v, 10);
     }},
    {"--scale", OptionValue::Next,
     [](Line& l, Config& c, const std::string& v) {
         checkNumber(l, "--scale", v);
         // Like "--ram-mb", a bad value is warned about and stored as read. No range is applied at
         // this point.
         l.values.scale = readInt(v);
     }},
    {"--capture", OptionValue::Next, [](Line& l, Config& c, const std::string& v) { setCapture(l, v); }},
    {"--autostart", OptionValue::None, [](Line& l, Config& c, const std::string& v) { l.launch.autostart = true; }},
    {"--record", OptionValue::Next, [](Line& l, Config& c, const std::string& v) { setRecord(l, v); }},
    {"--window", OptionValue::Next, [](Line& l, Config& c, const std::string& v) { setWindow(l, v); }},
    {"--smooth", OptionValue::None, [](Line& l, Config& c, const std::string& v) { l.launch.smoothForced = true; }},
    {"--textures", OptionValue::Next,
     [](Line& l, Config& c, const std::string& v) {
         // Only "smooth" or "1" selects smooth, which is the same rule readSetting uses for the
         // file. "sharp" and "0" select sharp without a warning. Anything else, "Smooth" included,
         // selects sharp and is warned about.
         c.textures = (v == "smooth" || v == "1") ? 1 : 0;
         if (c.textures == 0 && v != "sharp" && v != "0") {
             l.warnings.push_back("--textures: \"" + v + "\" is neither smooth nor sharp, sharp is used");
         }
     }},
    {"--smooth-t", OptionValue::Next,
     [](Line& l, Config& c, const std::string& v) {
         if (!holdsFloat(v)) warnNotNumber(l, "--smooth-t", v);
         // A text that is not a number is warned about and then falls back to 0.5 through
         // inBetweenFraction.
         l.launch.smoothT = inBetweenFraction(readFloat(v));
     }},
    {"--capture-mid", OptionValue::None,
     [](Line& l, Config& c, const std::string& v) { l.launch.captureMid = true; l.launch.smoothForced = true; }},
    {"--window-capture", OptionValue::None,
     [](Line& l, Config& c, const std::string& v) { l.launch.windowCapture = true; }},
    {"--hidden", OptionValue::None, [](Line& l, Config& c, const std::string& v) { l.launch.hidden = true; }},
    {"--online", OptionValue::None, [](Line& l, Config& c, const std::string& v) { l.online.enabled = true; }},
    {"--room", OptionValue::Next,
     [](Line& l, Config& c, const std::string& v) { setOnlineText(l, l.online.room, v); }},
    {"--directory", OptionValue::Next,
     [](Line& l, Config& c, const std::string& v) { setOnlineText(l, l.online.directory, v); }},
    {"--rendezvous", OptionValue::Next,
     [](Line& l, Config& c, const std::string& v) { setOnlineText(l, l.online.rendezvous, v); }},
    {"--fake-player", OptionValue::Count,
     [](Line& l, Config& c, const std::string& v) {
         // An empty value means no count followed, which gives one ghost. "--fake-player 3" gives
         // three. This entry marks onlineFromCommandLine but does not set online.enabled itself.
         l.online.testGhosts = v.empty() ? 1 : readInt(v);
         l.onlineFromCommandLine = true;
     }},
    {"--name", OptionValue::Next, [](Line& l, Config& c, const std::string& v) { l.online.name = v; }},
    {"--no-lobby", OptionValue::None, [](Line& l, Config& c, const std::string& v) { l.launch.noLobby = true; }},
    {"--menu-at", OptionValue::Next,
     [](Line& l, Config& c, const std::string& v) {
         checkNumber(l, "--menu-at", v);
         // "--menu-at", "--pace-from" and "--capture-after-puppet" share one pattern: a decimal
         // frame count that is warned about when unreadable and stored as read.
         l.launch.menuAt = readDecimal(v);
     }},
    {"--menu-script", OptionValue::Next,
     [](Line& l, Config& c, const std::string& v) { addSteps(l.launch.menuScript, v); }},
    {"--lobby", OptionValue::None, [](Line& l, Config& c, const std::string& v) { l.launch.lobby = true; }},
    {"--setup", OptionValue::None, [](Line& l, Config& c, const std::string& v) { l.launch.setupScreen = true; }},
    {"--setup-only", OptionValue::None,
     [](Line& l, Config& c, const std::string& v) { l.launch.setupScreen = true; l.launch.setupOnly = true; }},
    {"--setup-shot", OptionValue::Next,
     [](Line& l, Config& c, const std::string& v) { l.setupScript.shotPrefix = v; }},
    {"--setup-script", OptionValue::Next,
     [](Line& l, Config& c, const std::string& v) { addSteps(l.setupScript.steps, v); }},
    {"--lobby-shot", OptionValue::Next,
     [](Line& l, Config& c, const std::string& v) { l.lobbyScript.shotPrefix = v; }},
    {"--lobby-script", OptionValue::Next,
     [](Line& l, Config& c, const std::string& v) { addSteps(l.lobbyScript.steps, v); }},
    {"--pace-from", OptionValue::Next,
     [](Line& l, Config& c, const std::string& v) {
         checkNumber(l, "--pace-from", v);
         l.launch.paceFrom = readDecimal(v);
     }},
    {"--capture-after-puppet", OptionValue::Next,
     [](Line& l, Config& c, const std::string& v) {
         checkNumber(l, "--capture-after-puppet", v);
         l.launch.captureAfterPuppet = readDecimal(v);
     }},
    {"--press", OptionValue::Next, [](Line& l, Config& c, const std::string& v) { addPress(l, v); }},
    {"--interp", OptionValue::None,
     [](Line& l, Config& c, const std::string& v) { l.launch.interpreterForced = true; }},
};

struct ButtonName {
    std::string_view name;
    std::uint16_t bit;
};

// Button names are lowercase and matched exactly, so "Start" or "X" is treated as unknown.
constexpr ButtonName kPressButtons[] = {
    {"select", 0x0001}, {"start", 0x0008},  {"up", 0x0010},       {"right", 0x0020},
    {"down", 0x0040},   {"left", 0x0080},   {"l1", 0x0400},       {"r1", 0x0800},
    {"triangle", 0x1000}, {"circle", 0x2000}, {"cross", 0x4000}, {"square", 0x8000},
};

}  // namespace

// The table is a namespace-level object, so the returned reference stays valid for the whole run.
const std::vector<OptionInfo>& commandLineOptions() { return kOptions; }

// The search is linear and exact, and case and any attached text count. "--Hidden" and
// "--hidden=1" both return null.
const OptionInfo* findOption(std::string_view argument) {
    for (const OptionInfo& option : kOptions) {
        if (option.name == argument) return &option;
    }
    return nullptr;
}

// 0 stands for an unknown name. addPress ORs it into the mask, where it changes nothing, and adds
// a warning.
std::uint16_t pressButtonBit(std::string_view name) {
    for (const ButtonName& button : kPressButtons) {
        if (button.name == name) return button.bit;
    }
    return 0;
}
