// The ZT2_ switches through an injected lookup.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>

#include "app/environment.h"

namespace {

using Variables = std::map<std::string, std::string>;

// Captures the map by value, so the returned Environment stays usable after the argument is gone.
// Each lookup answers from that map, and a name absent from it reads as unset through
// std::nullopt.
Environment fakeEnvironment(const Variables& variables) {
    return Environment([variables](const char* name) -> std::optional<std::string> {
        const auto it = variables.find(name);
        if (it == variables.end()) return std::nullopt;
        return it->second;
    });
}

// Every name in env::kAllSwitches must begin with "ZT2_", because rfind from position 0 returns 0
// only for a prefix. No name may repeat, and the list must hold 42 names. Each name in
// env::kLookedUpAtUse must also be one of them.
TEST(Environment, FortyTwoDistinctNames) {
    std::set<std::string> names;
    for (const char* name : env::kAllSwitches) {
        EXPECT_EQ(std::string(name).rfind("ZT2_", 0), 0u) << name;
        EXPECT_TRUE(names.insert(name).second) << name;
    }
    EXPECT_EQ(names.size(), 42u);
    for (const char* name : env::kLookedUpAtUse) EXPECT_EQ(names.count(name), 1u) << name;
}

// The lookup records each name it is asked for and answers every one as unset. This shows that
// readEnvironmentSwitches asks for exactly the full list minus env::kLookedUpAtUse, and for
// nothing outside it.
TEST(Environment, RecordReadsAllButTheSixLookedUpAtUse) {
    std::set<std::string> asked;
    const Environment recording([&asked](const char* name) -> std::optional<std::string> {
        asked.insert(name);
        return std::nullopt;
    });
    readEnvironmentSwitches(recording);
    std::set<std::string> expected(std::begin(env::kAllSwitches), std::end(env::kAllSwitches));
    for (const char* name : env::kLookedUpAtUse) expected.erase(name);
    EXPECT_EQ(asked, expected);
}

TEST(Environment, Readers) {
    // ZT2_A is set but empty, and it must still count as present, unlike ZT2_MISSING.
    const Environment e = fakeEnvironment({{"ZT2_A", ""},
                                           {"ZT2_DEC", "123abc"},
                                           {"ZT2_HEX", "0x8001F00C"},
                                           {"ZT2_FLOAT", "0.75"},
                                           {"ZT2_INT", "-3"},
                                           {"ZT2_BIG", "99999999999999999999999"}});
    EXPECT_TRUE(e.has("ZT2_A"));
    EXPECT_FALSE(e.has("ZT2_MISSING"));
    EXPECT_EQ(e.text("ZT2_A"), std::string());
    EXPECT_EQ(e.text("ZT2_MISSING"), std::nullopt);
    // Decimal reading stops at the first non-digit, so "123abc" gives 123, and the empty value
    // gives 0. The 23-digit value is too big for 64 bits, so it saturates to UINT64_MAX.
    EXPECT_EQ(e.decimal("ZT2_DEC"), 123u);
    EXPECT_EQ(e.decimal("ZT2_A"), 0u);
    EXPECT_EQ(e.decimal("ZT2_BIG"), UINT64_MAX);
    EXPECT_EQ(e.hexadecimal("ZT2_HEX"), 0x8001F00Cu);
    EXPECT_EQ(e.floating("ZT2_FLOAT"), 0.75);
    // The signed reader keeps the minus sign and saturates the oversized value to 2147483647. A
    // missing name gives std::nullopt from the typed readers, just as it does from text.
    EXPECT_EQ(e.integer("ZT2_INT"), -3);
    EXPECT_EQ(e.integer("ZT2_BIG"), 2147483647);
    EXPECT_EQ(e.floating("ZT2_MISSING"), std::nullopt);
}

// With no variable set, every field holds its default. The non-boolean defaults checked here are
// grow 0.35, flickerFrom 0, nwPc 7 and nwFarMin 6000.
TEST(Environment, DefaultsWithNothingSet) {
    const EnvironmentSwitches s = readEnvironmentSwitches(fakeEnvironment({}));
    EXPECT_FALSE(s.mpLog);
    EXPECT_FALSE(s.maximized);
    EXPECT_DOUBLE_EQ(s.grow, 0.35);
    EXPECT_FALSE(s.discSpeed);
    EXPECT_FALSE(s.fakeHz);
    EXPECT_FALSE(s.testZarer);
    EXPECT_FALSE(s.peek);
    EXPECT_EQ(s.flickerFrom, 0u);
    EXPECT_EQ(s.nwPc, 7u);
    EXPECT_DOUBLE_EQ(s.nwFarMin, 6000.0);
}

// Each row names the variable to set, its value, and the check run on the switches read from an
// environment holding only that variable.
struct SwitchCase {
    const char* name;
    const char* value;
    std::function<void(const EnvironmentSwitches&)> check;
};

// Presence-only switches get the empty value, which shows that being set is enough; even
// ZT2_MAXIMIZED with "0" turns on. ZT2_DISCSPEED "0" is raised to 1 while 99 is kept. ZT2_REGPC
// and ZT2_PEEK read hexadecimal without a prefix. ZT2_FINDWORD takes its base from the prefix, so
// "017" is octal 15 and "-1" wraps to 0xFFFFFFFF.
const SwitchCase kSwitchCases[] = {
    {"ZT2_MPLOG", "out.txt", [](const EnvironmentSwitches& s) { EXPECT_EQ(s.mpLog, "out.txt"); }},
    {"ZT2_MAXIMIZED", "0", [](const EnvironmentSwitches& s) { EXPECT_TRUE(s.maximized); }},
    {"ZT2_NOPRECISE", "", [](const EnvironmentSwitches& s) { EXPECT_TRUE(s.noPrecise); }},
    {"ZT2_SOFTRASTER", "", [](const EnvironmentSwitches& s) { EXPECT_TRUE(s.softRaster); }},
    {"ZT2_FAKE_VERSION", "0.1.0", [](const EnvironmentSwitches& s) { EXPECT_EQ(s.fakeVersion, "0.1.0"); }},
    {"ZT2_WIDESCREEN", "", [](const EnvironmentSwitches& s) { EXPECT_TRUE(s.widescreen); }},
    {"ZT2_PERSPECTIVE", "", [](const EnvironmentSwitches& s) { EXPECT_TRUE(s.perspective); }},
    {"ZT2_NATIVEWORLD", "", [](const EnvironmentSwitches& s) { EXPECT_TRUE(s.nativeWorld); }},
    {"ZT2_PROPS", "", [](const EnvironmentSwitches& s) { EXPECT_TRUE(s.props); }},
    {"ZT2_NOSKIP", "", [](const EnvironmentSwitches& s) { EXPECT_TRUE(s.noSkip); }},
    {"ZT2_FORCESKIP", "", [](const EnvironmentSwitches& s) { EXPECT_TRUE(s.forceSkip); }},
    {"ZT2_GROW", "0.5", [](const EnvironmentSwitches& s) { EXPECT_DOUBLE_EQ(s.grow, 0.5); }},
    {"ZT2_CONTINUOUS", "", [](const EnvironmentSwitches& s) { EXPECT_TRUE(s.continuous); }},
    {"ZT2_DISCSPEED", "0", [](const EnvironmentSwitches& s) { EXPECT_EQ(s.discSpeed, 1); }},
    {"ZT2_DISCSPEED", "99", [](const EnvironmentSwitches& s) { EXPECT_EQ(s.discSpeed, 99); }},
    {"ZT2_NOREVERB", "", [](const EnvironmentSwitches& s) { EXPECT_TRUE(s.noReverb); }},
    {"ZT2_WAV", "a.wav", [](const EnvironmentSwitches& s) { EXPECT_EQ(s.wav, "a.wav"); }},
    {"ZT2_FAKEHZ", "144", [](const EnvironmentSwitches& s) { EXPECT_EQ(s.fakeHz, 144.0); }},
    {"ZT2_FRAMELOG", "", [](const EnvironmentSwitches& s) { EXPECT_TRUE(s.frameLog); }},
    {"ZT2_PERF", "", [](const EnvironmentSwitches& s) { EXPECT_TRUE(s.perf); }},
    {"ZT2_PCHIST", "", [](const EnvironmentSwitches& s) { EXPECT_TRUE(s.pcHist); }},
    {"ZT2_NOIDLESKIP", "", [](const EnvironmentSwitches& s) { EXPECT_TRUE(s.noIdleSkip); }},
    {"ZT2_NOWATCHDOG", "", [](const EnvironmentSwitches& s) { EXPECT_TRUE(s.noWatchdog); }},
    {"ZT2_TESTZARER", "300",
     [](const EnvironmentSwitches& s) {
         // On failure, ASSERT_TRUE ends only this lambda, before the optional is dereferenced. A
         // bare frame number leaves mode empty.
         ASSERT_TRUE(s.testZarer);
         EXPECT_EQ(s.testZarer->frame, 300u);
         EXPECT_FALSE(s.testZarer->mode);
     }},
    {"ZT2_TESTZARER", "12:throw",
     [](const EnvironmentSwitches& s) {
         // A colon splits the value into frame and mode, so "12:throw" gives frame 12 and mode
         // "throw".
         ASSERT_TRUE(s.testZarer);
         EXPECT_EQ(s.testZarer->frame, 12u);
         EXPECT_EQ(s.testZarer->mode, "throw");
     }},
    {"ZT2_SESSION", "s.bin", [](const EnvironmentSwitches& s) { EXPECT_EQ(s.session, "s.bin"); }},
    {"ZT2_GTEDUMP", "5000", [](const EnvironmentSwitches& s) { EXPECT_EQ(s.gteDump, 5000u); }},
    {"ZT2_REGPC", "8001a2b0", [](const EnvironmentSwitches& s) { EXPECT_EQ(s.regPc, 0x8001A2B0u); }},
    {"ZT2_GTEDUMPCSV", "v.csv", [](const EnvironmentSwitches& s) { EXPECT_EQ(s.gteDumpCsv, "v.csv"); }},
    {"ZT2_REGLOG", "", [](const EnvironmentSwitches& s) { EXPECT_TRUE(s.regLog); }},
    {"ZT2_PEEK", "800100a0",
     [](const EnvironmentSwitches& s) {
         // Without a colon, the count takes its default of 16.
         ASSERT_TRUE(s.peek);
         EXPECT_EQ(s.peek->address, 0x800100A0u);
         EXPECT_EQ(s.peek->count, 16);
     }},
    {"ZT2_PEEK", "80010000:-4",
     [](const EnvironmentSwitches& s) {
         // After the colon the count may be negative.
         ASSERT_TRUE(s.peek);
         EXPECT_EQ(s.peek->count, -4);
     }},
    {"ZT2_FINDWORD", "0x1F", [](const EnvironmentSwitches& s) { EXPECT_EQ(s.findWord, 0x1Fu); }},
    {"ZT2_FINDWORD", "017", [](const EnvironmentSwitches& s) { EXPECT_EQ(s.findWord, 15u); }},
    {"ZT2_FINDWORD", "-1", [](const EnvironmentSwitches& s) { EXPECT_EQ(s.findWord, 0xFFFFFFFFu); }},
    {"ZT2_HWSUMMARY", "", [](const EnvironmentSwitches& s) { EXPECT_TRUE(s.hwSummary); }},
    {"ZT2_SMOOTHLOG", "", [](const EnvironmentSwitches& s) { EXPECT_TRUE(s.smoothLog); }},
    {"ZT2_CMDLOG", "", [](const EnvironmentSwitches& s) { EXPECT_TRUE(s.cmdLog); }},
    {"ZT2_FLICKER_FROM", "77", [](const EnvironmentSwitches& s) { EXPECT_EQ(s.flickerFrom, 77u); }},
    {"ZT2_NWPC", "5", [](const EnvironmentSwitches& s) { EXPECT_EQ(s.nwPc, 5u); }},
    {"ZT2_NWFARMIN", "2500.5", [](const EnvironmentSwitches& s) { EXPECT_DOUBLE_EQ(s.nwFarMin, 2500.5); }},
};

// Each case reads from a fresh one-variable environment. SCOPED_TRACE labels a failure with
// name=value, because some names appear in more than one row.
TEST(Environment, EachSwitchIntoItsField) {
    for (const SwitchCase& c : kSwitchCases) {
        SCOPED_TRACE(std::string(c.name) + "=" + c.value);
        c.check(readEnvironmentSwitches(fakeEnvironment({{c.name, c.value}})));
    }
}

// A default-constructed Environment looks in the real process environment. Unsetting the variable
// after construction makes has return false, so lookups happen at call time and not from a copy
// taken at construction. The test relies on env::kNoSkip and env::kProps naming these two
// variables.
TEST(Environment, ProcessEnvironmentByDefault) {
    ::setenv("ZT2_NOSKIP", "x", 1);
    ::unsetenv("ZT2_PROPS");
    const Environment e;
    EXPECT_EQ(e.text(env::kNoSkip), "x");
    EXPECT_FALSE(e.has(env::kProps));
    ::unsetenv("ZT2_NOSKIP");
    EXPECT_FALSE(e.has(env::kNoSkip));
}

}  // namespace
