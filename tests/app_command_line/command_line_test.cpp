// Argument vectors to the records they fill.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <set>

#include "app/command_line.h"
#include "tests/support/temp_folder.h"
#include "ui/disc_image_path.h"

namespace {

using Args = std::vector<std::string>;

// One table row. args leaves out the program name, which the test adds. check gets the read record
// and the Config, which the reader may have changed.
struct LineCase {
    const char* label;
    Args args;  // after the program name
    std::function<void(const CommandLine&, const Config&)> check;
};

using Steps = std::vector<std::string>;

const LineCase kLineCases[] = {
    // Positional argument and "--game".
    {"positional folder", {"games/us", "--hidden"},
     [](const CommandLine& l, const Config& c) {
         // A positional folder sets game but not gameFolderGiven; only "--game" sets that flag.
         EXPECT_EQ(c.game, "games/us");
         EXPECT_FALSE(c.gameFolderGiven);
         EXPECT_TRUE(l.launch.hidden);
     }},
    {"missing disc image is a folder", {"game.iso"},
     [](const CommandLine& l, const Config& c) {
         // "game.iso" does not exist in the working folder, so despite its extension it stays a
         // game folder and nothing is imported.
         EXPECT_EQ(c.game, "game.iso");
         EXPECT_EQ(l.launch.importPath, "");
     }},
    {"options only", {"--hidden", "folder"},
     [](const CommandLine& l, const Config& c) {
         // "folder" comes after an option, so it is not the positional argument; only an argument
         // before the first option can be.
         EXPECT_EQ(c.game, "");
         EXPECT_TRUE(l.launch.hidden);
     }},
    {"--game", {"--game", "g"},
     [](const CommandLine& l, const Config& c) {
         EXPECT_EQ(c.game, "g");
         EXPECT_TRUE(c.gameFolderGiven);
     }},
    {"--game last is ignored", {"--game"},
     [](const CommandLine& l, const Config& c) {
         // "--game" with nothing after it changes nothing.
         EXPECT_EQ(c.game, "");
         EXPECT_FALSE(c.gameFolderGiven);
     }},
    {"--game takes --hidden as its folder", {"--game", "--hidden"},
     [](const CommandLine& l, const Config& c) {
         // The value after "--game" is taken even when it looks like an option, so --hidden is
         // never applied.
         EXPECT_EQ(c.game, "--hidden");
         EXPECT_FALSE(l.launch.hidden);
     }},
    {"repeated option replaces", {"--game", "a", "--game", "b", "--card", "x", "--card", "y"},
     [](const CommandLine& l, const Config& c) {
         // Each later occurrence replaces the earlier value, for --game and for --card alike.
         EXPECT_EQ(c.game, "b");
         EXPECT_EQ(l.values.card, "y");
     }},
    {"unknown and wrong-case arguments skipped", {"--bogus", "--HIDDEN", "-hidden", "--hidden=1", "--rel"},
     [](const CommandLine& l, const Config&) {
         // Names match exactly and case-sensitively, and "=value" is not split off. Only the real
         // "--rel" takes effect.
         EXPECT_FALSE(l.launch.hidden);
         EXPECT_TRUE(l.launch.relativeFrames);
     }},
    // Main values.
    {"main values", {"--card", "a.mcr", "--ram-mb", "8", "--scale", "3", "--mod", "m1", "--mod", "--m2"},
     [](const CommandLine& l, const Config&) {
         // Repeated --mod values accumulate in order, and "--m2" is taken as a value.
         EXPECT_EQ(l.values.card, "a.mcr");
         EXPECT_EQ(l.values.ramMb, 8u);
         EXPECT_EQ(l.values.scale, 3);
         EXPECT_EQ(l.values.extraMods, (Steps{"m1", "--m2"}));
     }},
    {"unreadable and huge numbers", {"--ram-mb", "lots", "--scale", "99999999999", "--menu-at", "-"},
     [](const CommandLine& l, const Config&) {
         // "lots" and "-" read as 0, and a scale beyond the int range is held at 2147483647.
         EXPECT_EQ(l.values.ramMb, 0u);
         EXPECT_EQ(l.values.scale, 2147483647);
         EXPECT_EQ(l.launch.menuAt, 0u);
     }},
    {"ram size saturates at 32 bits", {"--ram-mb", "99999999999"},
     [](const CommandLine& l, const Config&) { EXPECT_EQ(l.values.ramMb, 0xFFFFFFFFu); }},
    // Online settings.
    {"--fake-player then --room", {"--fake-player", "--room", "X"},
     [](const CommandLine& l, const Config&) {
         // --fake-player takes the next argument only when it is all digits, so here "--room"
         // stays an option and the count is 1. Online is enabled by --room.
         EXPECT_EQ(l.online.testGhosts, 1);
         EXPECT_EQ(l.online.room, "X");
         EXPECT_TRUE(l.online.enabled);
         EXPECT_TRUE(l.onlineFromCommandLine);
     }},
    {"--fake-player 3", {"--fake-player", "3"},
     [](const CommandLine& l, const Config&) {
         // "3" is the count. --fake-player alone does not enable online, but it still marks the
         // online settings as coming from the command line.
         EXPECT_EQ(l.online.testGhosts, 3);
         EXPECT_FALSE(l.online.enabled);
         EXPECT_TRUE(l.onlineFromCommandLine);
     }},
    {"--fake-player last", {"--fake-player"},
     [](const CommandLine& l, const Config&) { EXPECT_EQ(l.online.testGhosts, 1); }},
    {"--fake-player with a non-digit value", {"--fake-player", "x3", "--native"},
     [](const CommandLine& l, const Config&) {
         // "x3" is not digits, so the count is 1. --fake-player also cancels --native, whatever
         // the order, as the next case shows.
         EXPECT_EQ(l.online.testGhosts, 1);
         EXPECT_FALSE(l.launch.nativeRequested);
     }},
    {"--native with --fake-player runs the interpreter", {"--native", "--fake-player"},
     [](const CommandLine& l, const Config&) { EXPECT_FALSE(l.launch.nativeRequested); }},
    {"--native alone", {"--native", "--interp"},
     [](const CommandLine& l, const Config&) {
         // --native and --interp are recorded side by side, and neither counts as an online
         // setting.
         EXPECT_TRUE(l.launch.nativeRequested);
         EXPECT_TRUE(l.launch.interpreterForced);
         EXPECT_FALSE(l.onlineFromCommandLine);
     }},
    {"--online clears native", {"--native", "--online"},
     [](const CommandLine& l, const Config&) {
         // --online clears the native request even though --native came first.
         EXPECT_TRUE(l.online.enabled);
         EXPECT_FALSE(l.launch.nativeRequested);
     }},
    {"online texts switch online on", {"--directory", "https://d", "--rendezvous", "host:1"},
     [](const CommandLine& l, const Config&) {
         // Directory and rendezvous texts turn online on, while the room keeps its configured
         // value.
         EXPECT_EQ(l.online.directory, "https://d");
         EXPECT_EQ(l.online.rendezvous, "host:1");
         EXPECT_TRUE(l.online.enabled);
         EXPECT_EQ(l.online.room, "CFGROOM");
     }},
    {"--name alone stays offline", {"--name", "Bob"},
     [](const CommandLine& l, const Config&) {
         // A name alone is stored but neither enables online nor marks the command line as the
         // source.
         EXPECT_EQ(l.online.name, "Bob");
         EXPECT_FALSE(l.online.enabled);
         EXPECT_FALSE(l.onlineFromCommandLine);
     }},
    {"settings start from the configuration", {},
     [](const CommandLine& l, const Config&) {
         // With no arguments, the values come from configuredDefaults. The window size, smoothT
         // and the record interval are not set there, so they show the reader's own defaults.
         EXPECT_EQ(l.online.name, "CfgName");
         EXPECT_EQ(l.online.room, "CFGROOM");
         EXPECT_EQ(l.online.rendezvous, "cfg.host");
         EXPECT_EQ(l.online.directory, "https://cfg.dir");
         EXPECT_EQ(l.values.card, "cfg.mcr");
         EXPECT_EQ(l.values.ramMb, 4u);
         EXPECT_EQ(l.values.scale, 5);
         EXPECT_EQ(l.launch.windowWidth, 960);
         EXPECT_EQ(l.launch.windowHeight, 720);
         EXPECT_FLOAT_EQ(l.launch.smoothT, 0.5f);
         EXPECT_EQ(l.launch.recordInterval, 4u);
     }},
    // Scripted runs.
    {"--poke", {"--poke", "100:1f801070:ff", "--poke", "5:80010000", "--poke", "7:a:b:c"},
     [](const CommandLine& l, const Config&) {
         // frame:address:value, with address and value read as hex. "5:80010000" has two parts and
         // is dropped. "7:a:b:c" is kept with address 0xA and value 0xB, which gives two entries.
         ASSERT_EQ(l.launch.pokes.size(), 2u);
         EXPECT_EQ(l.launch.pokes[0].frame, 100u);
         EXPECT_EQ(l.launch.pokes[0].address, 0x1F801070u);
         EXPECT_EQ(l.launch.pokes[0].value, 0xFFu);
         EXPECT_FALSE(l.launch.pokes[0].done);
         EXPECT_EQ(l.launch.pokes[1].address, 0xAu);
         EXPECT_EQ(l.launch.pokes[1].value, 0xBu);
     }},
    {"--fake-request", {"--fake-request", "60:1f", "--fake-request", "9", "--fake-request", "70:-2"},
     [](const CommandLine& l, const Config&) {
         // frame:level, with level in hex and allowed to be negative. "9" alone is dropped.
         ASSERT_EQ(l.launch.fakeRequests.size(), 2u);
         EXPECT_EQ(l.launch.fakeRequests[0].frame, 60u);
         EXPECT_EQ(l.launch.fakeRequests[0].level, 0x1F);
         EXPECT_EQ(l.launch.fakeRequests[1].level, -2);
     }},
    {"--save-state-at", {"--save-state-at", "300:C:\\s\\a.state", "--save-state-at", "400"},
     [](const CommandLine& l, const Config&) {
         // The path keeps every colon after the first. "400" without a path is ignored and the
         // earlier values stay.
         EXPECT_EQ(l.launch.saveStateFrame, 300u);
         EXPECT_EQ(l.launch.saveStatePath, "C:\\s\\a.state");
     }},
    {"--capture without colon", {"--capture", "500"},
     [](const CommandLine& l, const Config&) {
         // Without a colon, "500" serves as both the frame and the path.
         EXPECT_EQ(l.launch.captureFrame, 500u);
         EXPECT_EQ(l.launch.capturePath, "500");
     }},
    {"--capture path with colons", {"--capture", "100:C:\\shots\\a.png"},
     [](const CommandLine& l, const Config&) {
         // Only the first colon splits, so the drive letter stays in the path.
         EXPECT_EQ(l.launch.captureFrame, 100u);
         EXPECT_EQ(l.launch.capturePath, "C:\\shots\\a.png");
     }},
    {"--capture frame 0", {"--capture", "0:x.png"},
     [](const CommandLine& l, const Config&) { EXPECT_EQ(l.launch.captureFrame, 0u); }},
    {"--record with a drive letter", {"--record", "C:\\rec:2:10"},
     [](const CommandLine& l, const Config&) {
         // The folder keeps its drive-letter colon. Interval 2 and count 10 are taken from the
         // parts after it, and the first frame stays 0.
         EXPECT_EQ(l.launch.recordFolder, "C:\\rec");
         EXPECT_EQ(l.launch.recordInterval, 2u);
         EXPECT_EQ(l.launch.recordCount, 10u);
         EXPECT_EQ(l.launch.recordFirstFrame, 0u);
     }},
    {"--record folder only", {"--record", "out"},
     [](const CommandLine& l, const Config&) {
         // With a folder only, the interval stays at its default of 4 and the count at 0.
         EXPECT_EQ(l.launch.recordFolder, "out");
         EXPECT_EQ(l.launch.recordInterval, 4u);
         EXPECT_EQ(l.launch.recordCount, 0u);
     }},
    {"--record all parts, interval at least 1", {"--record", "out/r:0:3:250"},
     [](const CommandLine& l, const Config&) {
         EXPECT_EQ(l.launch.recordFolder, "out/r");
         // An interval of 0 is raised to 1. All four parts are read here, the last as the first
         // frame.
         EXPECT_EQ(l.launch.recordInterval, 1u);
         EXPECT_EQ(l.launch.recordCount, 3u);
         EXPECT_EQ(l.launch.recordFirstFrame, 250u);
     }},
    {"--window", {"--window", "1280x800"},
     [](const CommandLine& l, const Config&) {
         // Width and height are separated by a lowercase x.
         EXPECT_EQ(l.launch.windowWidth, 1280);
         EXPECT_EQ(l.launch.windowHeight, 800);
     }},
    {"--window without x", {"--window", "1280"},
     [](const CommandLine& l, const Config&) {
         // With no 'x', only the width is read and the height keeps its default of 720.
         EXPECT_EQ(l.launch.windowWidth, 1280);
         EXPECT_EQ(l.launch.windowHeight, 720);
     }},
    {"--window with capital X", {"--window", "1280X800"},
     [](const CommandLine& l, const Config&) {
         // A capital X is not a separator: the width is still 1280 and the height stays 720.
         EXPECT_EQ(l.launch.windowWidth, 1280);
         EXPECT_EQ(l.launch.windowHeight, 720);
     }},
    {"--textures smooth", {"--textures", "smooth"},
     [](const CommandLine&, const Config& c) { EXPECT_EQ(c.textures, 1); }},
    {"--textures upper case", {"--textures", "SMOOTH"},
     [](const CommandLine&, const Config& c) { EXPECT_EQ(c.textures, 0); }},
    {"--textures 1", {"--textures", "1"}, [](const CommandLine&, const Config& c) { EXPECT_EQ(c.textures, 1); }},
    {"in-between options", {"--smooth-t", "0.25", "--capture-mid", "--window-capture"},
     [](const CommandLine& l, const Config&) {
         // smoothForced ends up true here even though --smooth itself is not given.
         EXPECT_FLOAT_EQ(l.launch.smoothT, 0.25f);
         EXPECT_TRUE(l.launch.captureMid);
         EXPECT_TRUE(l.launch.smoothForced);
         EXPECT_TRUE(l.launch.windowCapture);
     }},
    {"--smooth", {"--smooth"}, [](const CommandLine& l, const Config&) { EXPECT_TRUE(l.launch.smoothForced); }},
    {"--press", {"--press", "100-120:cross+left", "--press", "100:cross", "--press", "5-6:start+l2+bogus"},
     [](const CommandLine& l, const Config&) {
         // first-last:buttons, with button names joined by '+' and their masks OR-ed. "100:cross"
         // has no range and is dropped. In "5-6:start+l2+bogus", both l2 and bogus are unknown
         // names, so only start's bit remains; the window is still added.
         ASSERT_EQ(l.launch.pressWindows.size(), 2u);
         EXPECT_EQ(l.launch.pressWindows[0].first, 100u);
         EXPECT_EQ(l.launch.pressWindows[0].last, 120u);
         EXPECT_EQ(l.launch.pressWindows[0].buttons, 0x4000 | 0x0080);
         EXPECT_EQ(l.launch.pressWindows[1].buttons, 0x0008);
     }},
    {"--press every name",
     {"--press", "1-2:select+start+up+right+down+left+l1+r1+triangle+circle+cross+square"},
     [](const CommandLine& l, const Config&) {
         ASSERT_EQ(l.launch.pressWindows.size(), 1u);
         // These twelve names together give the mask 0xFCF9.
         EXPECT_EQ(l.launch.pressWindows[0].buttons, 0xFCF9);
     }},
    {"--menu-script lists add", {"--menu-script", "a,b", "--menu-script", ",c,,", "--menu-at", "900"},
     [](const CommandLine& l, const Config&) {
         // Comma lists from repeated options are appended, and empty items are dropped.
         EXPECT_EQ(l.launch.menuScript, (Steps{"a", "b", "c"}));
         EXPECT_EQ(l.launch.menuAt, 900u);
     }},
    {"--menu-script of commas only", {"--menu-script", ",,"},
     [](const CommandLine& l, const Config&) { EXPECT_TRUE(l.launch.menuScript.empty()); }},
    {"menu scripts and shots",
     {"--setup-script", "x,y", "--setup-shot", "s_", "--lobby-script", "down,enter", "--lobby-script", "esc",
      "--lobby-shot", "--l_"},
     [](const CommandLine& l, const Config&) {
         // Lobby steps from both options are appended, and a shot prefix beginning with "--" is
         // taken as a value.
         EXPECT_EQ(l.setupScript.steps, (Steps{"x", "y"}));
         EXPECT_EQ(l.setupScript.shotPrefix, "s_");
         EXPECT_EQ(l.lobbyScript.steps, (Steps{"down", "enter", "esc"}));
         EXPECT_EQ(l.lobbyScript.shotPrefix, "--l_");
     }},
    {"start-up switches", {"--no-lobby", "--lobby", "--setup", "--autostart"},
     [](const CommandLine& l, const Config&) {
         // The switches are independent, so --no-lobby and --lobby are both recorded.
         EXPECT_TRUE(l.launch.noLobby);
         EXPECT_TRUE(l.launch.lobby);
         EXPECT_TRUE(l.launch.setupScreen);
         EXPECT_FALSE(l.launch.setupOnly);
         EXPECT_TRUE(l.launch.autostart);
     }},
    {"--setup-only", {"--setup-only"},
     [](const CommandLine& l, const Config&) {
         // --setup-only also sets setupScreen.
         EXPECT_TRUE(l.launch.setupScreen);
         EXPECT_TRUE(l.launch.setupOnly);
     }},
    {"frames and files", {"--import", "d.cue", "--load-state", "s.state", "--pace-from", "40",
                          "--capture-after-puppet", "12abc"},
     [](const CommandLine& l, const Config&) {
         // "12abc" is read from its leading digits as 12.
         EXPECT_EQ(l.launch.importPath, "d.cue");
         EXPECT_EQ(l.launch.stateToLoad, "s.state");
         EXPECT_EQ(l.launch.paceFrom, 40u);
         EXPECT_EQ(l.launch.captureAfterPuppet, 12u);
     }},
    {"a value beginning with -- is taken", {"--load-state", "--native", "--card", "--hidden"},
     [](const CommandLine& l, const Config&) {
         // Each value is taken verbatim, so neither --native nor --hidden takes effect.
         EXPECT_EQ(l.launch.stateToLoad, "--native");
         EXPECT_FALSE(l.launch.nativeRequested);
         EXPECT_EQ(l.values.card, "--hidden");
         EXPECT_FALSE(l.launch.hidden);
     }},
    {"missing last value", {"--hidden", "--press"},
     [](const CommandLine& l, const Config&) {
         // A valued option with nothing after it adds nothing, while options before it still
         // apply.
         EXPECT_TRUE(l.launch.hidden);
         EXPECT_TRUE(l.launch.pressWindows.empty());
     }},
};

// Distinct values for every configurable field, so the checks can tell values taken from the
// Config apart from the reader's own defaults.
Config configuredDefaults() {
    Config config;
    config.name = "CfgName";
    config.room = "CFGROOM";
    config.rendezvous = "cfg.host";
    config.directory = "https://cfg.dir";
    config.card = "cfg.mcr";
    config.ramMb = 4;
    config.scale = 5;
    return config;
}

// Each row gets the program name and a fresh copy of the configured defaults, so no case sees
// changes made by another.
TEST(CommandLine, ArgumentVectorsToRecords) {
    for (const LineCase& c : kLineCases) {
        SCOPED_TRACE(c.label);
        Args args{"Zorbo2"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Config config = configuredDefaults();
        const CommandLine line = readCommandLine(args, config);
        c.check(line, config);
    }
}

// The image exists and has an upper-case ".CUE" extension, so it is imported and no game folder is
// set.
TEST(CommandLine, ExistingDiscImageIsImported) {
    testsupport::TempFolder temp("cmdline");
    const std::string image = temp.str("My Game.CUE");
    std::ofstream(image) << "FILE";
    Config config;
    const CommandLine line = readCommandLine({"Zorbo2", image, "--hidden"}, config);
    EXPECT_EQ(line.launch.importPath, image);
    EXPECT_EQ(config.game, "");
    EXPECT_TRUE(line.launch.hidden);

    // An existing folder without an image extension stays a game folder.
    Config other;
    // An existing folder without an image extension stays a game folder, with nothing imported.
    const CommandLine folder = readCommandLine({"Zorbo2", temp.str()}, other);
    EXPECT_EQ(folder.launch.importPath, "");
    EXPECT_EQ(other.game, temp.str());
}

// The table holds exactly 42 names with no duplicates. Switches take no value, --fake-player takes
// a count, and every other option takes the next argument.
TEST(CommandLine, TableHoldsTheFortyTwoOptions) {
    const char* const names[] = {
        "--game", "--import", "--load-state", "--poke", "--fake-request", "--rel", "--save-state-at", "--native",
        "--mod", "--card", "--ram-mb", "--scale", "--capture", "--autostart", "--record", "--window", "--smooth",
        "--textures", "--smooth-t", "--capture-mid", "--window-capture", "--hidden", "--online", "--room",
        "--directory", "--rendezvous", "--fake-player", "--name", "--no-lobby", "--menu-at", "--menu-script",
        "--lobby", "--setup", "--setup-only", "--setup-shot", "--setup-script", "--lobby-shot", "--lobby-script",
        "--pace-from", "--capture-after-puppet", "--press", "--interp"};
    const char* const switches[] = {"--rel",     "--native",   "--autostart", "--smooth", "--capture-mid",
                                    "--window-capture", "--hidden", "--online", "--no-lobby", "--lobby",
                                    "--setup",   "--setup-only", "--interp"};
    ASSERT_EQ(commandLineOptions().size(), 42u);
    std::set<std::string_view> seen;
    for (const OptionInfo& option : commandLineOptions()) {
        EXPECT_TRUE(seen.insert(option.name).second) << option.name;
    }
    for (const char* name : names) {
        SCOPED_TRACE(name);
        const OptionInfo* option = findOption(name);
        ASSERT_NE(option, nullptr);
        const bool isSwitch = std::find(std::begin(switches), std::end(switches), std::string_view(name)) !=
                              std::end(switches);
        if (std::string_view(name) == "--fake-player") {
            EXPECT_EQ(option->value, OptionValue::Count);
        } else {
            EXPECT_EQ(option->value, isSwitch ? OptionValue::None : OptionValue::Next);
        }
        // Every option, last on the line, takes nothing; a switch takes nothing before another.
        EXPECT_EQ(optionValueArguments({"Zorbo2", name}, 1), 0u);
        EXPECT_EQ(optionValueArguments({"Zorbo2", name, "7"}, 1), isSwitch ? 0u : 1u);
    }
    EXPECT_EQ(findOption("--Hidden"), nullptr);
    // A count is not taken when the next argument is an option, and an unknown option consumes
    // nothing.
    EXPECT_EQ(optionValueArguments({"Zorbo2", "--fake-player", "--room"}, 1), 0u);
    EXPECT_EQ(optionValueArguments({"Zorbo2", "--unknown", "x"}, 1), 0u);
}

// One warning per skipped argument and per value that was not read as given; the values
// still go where the reader puts them.
TEST(CommandLine, SkippedArgumentsAndUnreadableValuesAreNamed) {
    // Each row lists the exact warnings in the order they are expected.
    const struct {
        const char* label;
        Args args;
        std::vector<std::string> warnings;
    } cases[] = {
        {"misspelt and unknown", {"--hiden", "--bogus", "--HIDDEN", "-x", "--hidden=1"},
         {"ignoring unknown option --hiden", "ignoring unknown option --bogus", "ignoring unknown option --HIDDEN",
          "ignoring unknown option -x", "ignoring unknown option --hidden=1"}},
        {"extra argument after the folder", {"data", "more"}, {"ignoring extra argument more"}},
        {"value missing at the end", {"--hidden", "--capture"}, {"ignoring --capture: it needs a value after it"}},
        {"unreadable numbers", {"--scale", "abc", "--ram-mb", "lots", "--menu-at", "-", "--pace-from", "x1",
                                "--capture-after-puppet", "", "--smooth-t", "half"},
         {"--scale: \"abc\" is not a number, read as 0", "--ram-mb: \"lots\" is not a number, read as 0",
          "--menu-at: \"-\" is not a number, read as 0", "--pace-from: \"x1\" is not a number, read as 0",
          "--capture-after-puppet: \"\" is not a number, read as 0",
          "--smooth-t: \"half\" is not a number, read as 0"}},
        {"capture without a frame", {"--capture", "c.png"}, {"--capture: \"c.png\" is not a number, read as 0"}},
        {"malformed values", {"--press", "100:cross", "--poke", "5:80010000", "--fake-request", "9",
                              "--save-state-at", "400"},
         {"ignoring --press 100:cross (expected first-last:buttons)",
          "ignoring --poke 5:80010000 (expected frame:address:value)",
          "ignoring --fake-request 9 (expected frame:level)", "ignoring --save-state-at 400 (expected frame:path)"}},
        {"pieces of values", {"--press", "a-6:start+l2+Cross", "--poke", "1:zz:ff", "--fake-request", "x:1f",
                              "--record", "out:fast:3"},
         {"--press: \"a\" is not a number, read as 0", "--press: ignoring unknown button \"l2\"",
          "--press: ignoring unknown button \"Cross\"", "--poke: \"zz\" is not a number, read as 0",
          "--fake-request: \"x\" is not a number, read as 0", "--record: \"fast\" is not a number, read as 0"}},
        {"textures neither smooth nor sharp", {"--textures", "SMOOTH"},
         {"--textures: \"SMOOTH\" is neither smooth nor sharp, sharp is used"}},
        {"fake-player count not taken", {"--fake-player", "-3"}, {"ignoring unknown option -3"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Args args{"Zorbo2"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Config config;
        const CommandLine line = readCommandLine(args, config);
        EXPECT_EQ(line.warnings, c.warnings);
    }
    // The values read as before: a capture frame of 0 is no capture, a skipped press adds none.
    Config config;
    // The warnings do not stop the values from being read.
    const CommandLine line = readCommandLine({"Zorbo2", "--capture", "c.png", "--press", "a-6:start+l2"}, config);
    // The frame read from "c.png" is 0, which means no capture. The press window with an
    // unreadable first frame is still added, carrying start's bit.
    EXPECT_EQ(line.launch.captureFrame, 0u);
    ASSERT_EQ(line.launch.pressWindows.size(), 1u);
    EXPECT_EQ(line.launch.pressWindows[0].buttons, 0x0008);
}

// Every option with a value it reads in full, negative numbers where they are read, values
// that look like options: not one warning.
TEST(CommandLine, ValidOptionsAndValuesGiveNoWarning) {
    // Every option appears here, including values that start with '-' or "--" and negative numbers
    // where the reader accepts them.
    const Args args = {
        "Zorbo2", "data", "--game", "g", "--import", "d.cue", "--load-state", "s.zt2state", "--poke",
        "100:1f801070:ff", "--poke", "1:0x80010000:-1", "--fake-request", "60:-2", "--rel", "--save-state-at",
        "300:C:\\s\\a.state", "--native", "--mod", "--m2", "--card", "-card.mcr", "--ram-mb", "8", "--scale", "-1",
        "--capture", "30:c.png", "--capture", "0:x.png", "--autostart", "--record", "C:\\rec:2:10:5", "--record",
        "out", "--window", "1280x800", "--smooth", "--textures", "smooth", "--textures", "sharp", "--textures", "0",
        "--smooth-t", "-.5", "--smooth-t", ".25", "--capture-mid", "--window-capture", "--hidden", "--online",
        "--room", "-", "--directory", "", "--rendezvous", "host:1", "--fake-player", "--fake-player", "3", "--name",
        "-5", "--no-lobby", "--menu-at", "900", "--menu-script", "open,esc", "--lobby", "--setup", "--setup-only",
        "--setup-shot", "s_", "--setup-script", "x,y", "--lobby-shot", "--l_", "--lobby-script", "down,enter",
        "--pace-from", "40", "--capture-after-puppet", "12", "--press",
        "1-2:select+start+up+right+down+left+l1+r1+triangle+circle+cross+square", "--interp"};
    std::set<std::string> given;
    for (const std::string& a : args) given.insert(a);
    // Fails for any option in the table that this vector does not use, so a new option must be
    // added here as well.
    for (const OptionInfo& option : commandLineOptions()) {
        EXPECT_TRUE(given.count(std::string(option.name))) << option.name << " is not tried";
    }
    Config config;
    const CommandLine line = readCommandLine(args, config);
    EXPECT_TRUE(line.warnings.empty()) << ::testing::PrintToString(line.warnings);
    // Negative scale and level values come through unchanged.
    EXPECT_EQ(line.values.scale, -1);
    EXPECT_EQ(line.launch.fakeRequests.at(0).level, -2);
}

// Help counts only where an option stands. The value of --card or --name is not a request,
// matching is case-sensitive, and a bare "help" is a positional argument.
TEST(CommandLine, HelpWhereAnOptionStands) {
    const struct {
        Args args;
        bool help;
    } cases[] = {
        {{"Zorbo2", "--help"}, true},
        {{"Zorbo2", "-h"}, true},
        {{"Zorbo2", "data", "--hidden", "-h"}, true},
        {{"Zorbo2", "data", "--help"}, true},
        {{"Zorbo2", "--card", "--help"}, false},  // the card file's name
        {{"Zorbo2", "--name", "-h", "--hidden"}, false},
        {{"Zorbo2", "--HELP"}, false},
        {{"Zorbo2", "help"}, false},
        {{"Zorbo2"}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(helpRequested(c.args), c.help) << ::testing::PrintToString(c.args);
    }
    // "--help" among the options is not an unknown option.
    Config config;
    // Help options do not produce unknown-option warnings.
    EXPECT_TRUE(readCommandLine({"Zorbo2", "--help", "-h"}, config).warnings.empty());
}

TEST(CommandLine, HelpTextStartsWithTheUsageLineAndNamesEveryOption) {
    const std::string text = helpText();
    // rfind at position 0 is a starts-with test against kUsageText from its second character,
    // followed by a newline.
    EXPECT_EQ(text.rfind(std::string(kUsageText + 1) + "\n", 0), 0u) << text;
    for (const OptionInfo& option : commandLineOptions()) {
        // Each option name must appear after two spaces and be followed by a space.
        EXPECT_NE(text.find("  " + std::string(option.name) + " "), std::string::npos) << option.name;
    }
    EXPECT_NE(text.find("-h, --help"), std::string::npos);
}

TEST(CommandLine, FirstOptionIndex) {
    // The index of the first argument that may be an option: 1 when nothing or an option follows
    // the program name, 2 when a positional argument comes first. "-x" and "" count as positional
    // here.
    EXPECT_EQ(firstOptionIndex({"Zorbo2"}), 1u);
    EXPECT_EQ(firstOptionIndex({"Zorbo2", "--hidden"}), 1u);
    EXPECT_EQ(firstOptionIndex({"Zorbo2", "data"}), 2u);
    EXPECT_EQ(firstOptionIndex({"Zorbo2", "-x"}), 2u);
    EXPECT_EQ(firstOptionIndex({"Zorbo2", ""}), 2u);
}

TEST(DiscImagePath, ExtensionsInAnyCase) {
    // The extensions cue, bin, iso and img match in any case, and ".img" alone matches. A trailing
    // space, a longer extension or no dot at all does not.
    EXPECT_TRUE(isDiscImagePath("a.cue"));
    EXPECT_TRUE(isDiscImagePath("dir/A.BIN"));
    EXPECT_TRUE(isDiscImagePath("x.Iso"));
    EXPECT_TRUE(isDiscImagePath(".img"));
    EXPECT_FALSE(isDiscImagePath("img"));
    EXPECT_FALSE(isDiscImagePath("a.iso "));
    EXPECT_FALSE(isDiscImagePath("a.isoo"));
    EXPECT_FALSE(isDiscImagePath(""));
    EXPECT_FALSE(isDiscImagePath("data"));
}

}  // namespace
