// Reading the ZT2_ switches.
#include "app/environment.h"

#include <cstdlib>
#include <string_view>
#include <utility>

#include "app/number_text.h"

EnvironmentLookup processEnvironment() {
    // getenv is called at each lookup, so a later change to the environment is seen, and its value
    // is copied into the string.
    return [](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        if (!value) return std::nullopt;
        return std::string(value);
    };
}

Environment::Environment(EnvironmentLookup lookup) : lookup_(std::move(lookup)) {}

// A variable set to an empty value still counts as existing.
bool Environment::has(const char* name) const { return lookup_(name).has_value(); }

std::optional<std::string> Environment::text(const char* name) const { return lookup_(name); }

namespace {

// The value read by `read` when the variable exists.
template <typename Read>
auto readIf(const std::optional<std::string>& value, Read read) -> std::optional<decltype(read(*value))> {
    // Only absence gives nothing; a present variable always yields what the reader makes of its
    // text.
    if (!value) return std::nullopt;
    return read(*value);
}

}  // namespace

std::optional<std::uint64_t> Environment::decimal(const char* name) const {
    return readIf(lookup_(name), [](const std::string& v) { return readDecimal(v); });
}

std::optional<std::int32_t> Environment::integer(const char* name) const {
    return readIf(lookup_(name), [](const std::string& v) { return readInt(v); });
}

std::optional<std::uint32_t> Environment::hexadecimal(const char* name) const {
    return readIf(lookup_(name), [](const std::string& v) { return readUnsigned32(v, 16); });
}

std::optional<double> Environment::floating(const char* name) const {
    return readIf(lookup_(name), [](const std::string& v) { return readFloat(v); });
}

namespace {

ZarerTestSwitch zarerTest(const std::string& value) {
    ZarerTestSwitch test;
    // The frame is read from the whole text, colon and mode included.
    test.frame = readDecimal(value);
    const size_t colon = value.find(':');
    // "30:" names no mode, as "30" does.
    if (colon != std::string::npos && colon + 1 < value.size()) test.mode = value.substr(colon + 1);
    return test;
}

// The switches of the settings table that act by existing.
struct PresenceSwitch {
    const char* name;
    bool EnvironmentSwitches::*field;
};
// Shared by readEnvironmentSwitches and settingSwitch, so both see the same six switches.
constexpr PresenceSwitch kSettingPresenceSwitches[] = {
    {env::kWidescreen, &EnvironmentSwitches::widescreen}, {env::kPerspective, &EnvironmentSwitches::perspective},
    {env::kNativeWorld, &EnvironmentSwitches::nativeWorld}, {env::kProps, &EnvironmentSwitches::props},
    {env::kNoSkip, &EnvironmentSwitches::noSkip},           {env::kNoReverb, &EnvironmentSwitches::noReverb},
};

PeekSwitch peek(const std::string& value) {
    PeekSwitch p;
    // The address is read from the whole text; the count is read only after a colon, else the
    // default of 16 stays.
    p.address = readUnsigned32(value, 16);
    const size_t colon = value.find(':');
    if (colon != std::string::npos) p.count = readLong(std::string_view(value).substr(colon + 1));
    return p;
}

}  // namespace

EnvironmentSwitches readEnvironmentSwitches(const Environment& e) {
    EnvironmentSwitches s;
    s.mpLog = e.text(env::kMpLog);
    s.maximized = e.has(env::kMaximized);
    s.noPrecise = e.has(env::kNoPrecise);
    s.softRaster = e.has(env::kSoftRaster);
    s.fakeVersion = e.text(env::kFakeVersion);
    // Each field is true exactly when its variable exists, whatever its value.
    for (const PresenceSwitch& presence : kSettingPresenceSwitches) s.*presence.field = e.has(presence.name);
    s.forceSkip = e.has(env::kForceSkip);
    // When the variable is unset, the default growth margin of 0.35 stays.
    s.grow = e.floating(env::kGrow).value_or(s.grow);
    s.continuous = e.has(env::kContinuous);
    s.discSpeed = e.integer(env::kDiscSpeed);
    // "0" or "-3" becomes 1, while 2 and above are kept.
    if (s.discSpeed && *s.discSpeed < 2) s.discSpeed = 1;
    s.wav = e.text(env::kWav);
    s.fakeHz = e.floating(env::kFakeHz);
    s.frameLog = e.has(env::kFrameLog);
    s.perf = e.has(env::kPerf);
    s.pcHist = e.has(env::kPcHist);
    s.noIdleSkip = e.has(env::kNoIdleSkip);
    s.noWatchdog = e.has(env::kNoWatchdog);
    if (const auto value = e.text(env::kTestZarer)) s.testZarer = zarerTest(*value);
    s.session = e.text(env::kSession);
    s.gteDump = e.decimal(env::kGteDump);
    s.regPc = e.hexadecimal(env::kRegPc);
    s.gteDumpCsv = e.text(env::kGteDumpCsv);
    s.regLog = e.has(env::kRegLog);
    if (const auto value = e.text(env::kPeek)) s.peek = peek(*value);
    // Base 0 takes C notation: "0x" for hexadecimal and a leading 0 for octal.
    if (const auto value = e.text(env::kFindWord)) s.findWord = readUnsigned32(*value, 0);
    s.hwSummary = e.has(env::kHwSummary);
    s.smoothLog = e.has(env::kSmoothLog);
    s.cmdLog = e.has(env::kCmdLog);
    s.flickerFrom = e.decimal(env::kFlickerFrom).value_or(0);
    // Read in base 10; when unset, the default mask 7 stays.
    if (const auto value = e.text(env::kNwPc)) s.nwPc = readUnsigned32(*value, 10);
    s.nwFarMin = e.floating(env::kNwFarMin).value_or(s.nwFarMin);
    return s;
}

std::optional<std::int32_t> settingSwitch(const EnvironmentSwitches& switches, std::string_view name) {
    if (name == env::kDiscSpeed) return switches.discSpeed;
    for (const PresenceSwitch& presence : kSettingPresenceSwitches) {
        // An unset presence switch gives nothing rather than 0, so a missing variable does not
        // force its setting off.
        if (name == presence.name) return switches.*presence.field ? std::optional<std::int32_t>(1) : std::nullopt;
    }
    return std::nullopt;
}
