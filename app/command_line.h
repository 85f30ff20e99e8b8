// The game program's command line: one optional positional argument (a game folder or a
// disc image) and 42 options, read into Config, OnlineSettings, two ScriptSteps and
// LaunchOptions. Nothing ends the run: unknown arguments, options without their value and
// malformed values are skipped, unreadable numbers read as 0, and each of these leaves one
// warning line (start-up refuses a window size it cannot ask for, windowSizeProblem in
// app/startup.h). "--help" and "-h" ask for the help text instead of a run.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/config.h"
#include "contracts/online_settings.h"
#include "contracts/script_steps.h"

// A guest word set once at the first frame at or after `frame` ("--poke").
struct PokeRequest {
    std::uint64_t frame = 0;
    std::uint32_t address = 0;
    std::uint32_t value = 0;
    bool done = false;
};

// A level request made once at the first frame at or after `frame` ("--fake-request").
struct FakeLevelRequest {
    std::uint64_t frame = 0;
    std::int32_t level = 0;
    bool done = false;
};

// Buttons held for the guest from `first` to `last`, both included ("--press").
struct PressWindow {
    std::uint64_t first = 0;
    std::uint64_t last = 0;
    std::uint16_t buttons = 0;
};

struct LaunchOptions {
    std::string importPath;                  // "--import" or a disc-image positional argument
    std::string stateToLoad;                 // "--load-state"
    std::vector<PokeRequest> pokes;          // "--poke"
    std::vector<FakeLevelRequest> fakeRequests;  // "--fake-request"
    bool relativeFrames = false;             // "--rel"
    std::uint64_t saveStateFrame = 0;        // "--save-state-at"
    std::string saveStatePath;
    bool nativeRequested = false;            // "--native"
    bool interpreterForced = false;          // "--interp"
    std::uint64_t captureFrame = 0;          // "--capture"; 0 = no capture
    std::string capturePath;
    bool captureMid = false;                 // "--capture-mid"
    bool windowCapture = false;              // "--window-capture"
    float smoothT = 0.5f;                    // "--smooth-t"
    std::uint64_t captureAfterPuppet = 0;    // "--capture-after-puppet"; 0 = none
    std::uint64_t paceFrom = 0;              // "--pace-from"
    std::string recordFolder;                // "--record"
    std::uint64_t recordInterval = 4;
    std::uint64_t recordCount = 0;
    std::uint64_t recordFirstFrame = 0;
    std::int32_t windowWidth = 960;          // "--window"
    std::int32_t windowHeight = 720;
    std::string windowText;                  // the "--window" value as given
    bool smoothForced = false;               // "--smooth", "--capture-mid"
    bool autostart = false;                  // "--autostart"
    std::vector<PressWindow> pressWindows;   // "--press"
    bool hidden = false;                     // "--hidden"
    bool noLobby = false;                    // "--no-lobby"
    bool lobby = false;                      // "--lobby": the start menu even when unattended
    bool setupScreen = false;                // "--setup", "--setup-only"
    bool setupOnly = false;                  // "--setup-only"
    std::uint64_t menuAt = 0;                // "--menu-at"
    std::vector<std::string> menuScript;     // "--menu-script"
};

// The main function's own values, which start from Config and which options replace.
struct MainValues {
    std::string card;                     // "--card"
    std::uint32_t ramMb = 2;              // "--ram-mb"
    std::int32_t scale = 4;               // "--scale"
    std::vector<std::string> extraMods;   // "--mod", after the configuration's mods
};

// Everything the command line fills besides Config.
struct CommandLine {
    LaunchOptions launch;
    MainValues values;
    OnlineSettings online;
    ScriptSteps setupScript;  // "--setup-script", "--setup-shot"
    LobbyScript lobbyScript;  // "--lobby-script", "--lobby-shot"
    // "--online", "--room", "--directory", "--rendezvous" or "--fake-player" was given:
    // online play (or test ghosts) starts without the start menu, and "--native" is cancelled.
    bool onlineFromCommandLine = false;
    // One line for standard error per skipped argument and per value that was not read as
    // given ("ignoring unknown option --hiden"); the run goes on.
    std::vector<std::string> warnings;
};

// How an option takes its value.
enum class OptionValue {
    None,      // a switch
    Next,      // the next argument, whatever it is; the option is skipped when none follows
    Count,     // "--fake-player": the next argument only when it begins with a digit
};

// One row of the option table that drives the reader.
struct OptionInfo {
    std::string_view name;
    OptionValue value;
    void (*apply)(CommandLine& line, Config& config, const std::string& value);
};

// The 42 options in one table: the reader uses it, and so can anything that rebuilds a
// command line (which options take a value, see optionValueArguments).
const std::vector<OptionInfo>& commandLineOptions();

// The table row named exactly `argument`, or null.
const OptionInfo* findOption(std::string_view argument);

// How many arguments after args[index] the option there takes as its value, by the reader's
// rule: 0 for a switch, an unknown argument, or a valued option standing last; 1 otherwise
// ("--fake-player" only when the next argument begins with a digit).
std::size_t optionValueArguments(const std::vector<std::string>& args, std::size_t index);

// Index of the first option in `args` (the program name first): 2 when a positional
// argument stands second (it does not begin with "--"), else 1.
std::size_t firstOptionIndex(const std::vector<std::string>& args);

// The "--press" button names and their pad bits.
std::uint16_t pressButtonBit(std::string_view name);

// Reads the argument vector (program name first). `OnlineSettings` starts from the
// configuration's name, room, rendezvous and directory, the main values from its card, RAM
// size and scale; the positional argument, "--game" and "--textures" write into `config`.
// A positional disc image (isDiscImagePath) that exists becomes the import path.
CommandLine readCommandLine(const std::vector<std::string>& args, Config& config);

// The usage line printed after the missing-files message.
inline constexpr const char* kUsageText =
    "\nusage: zt2_play [game folder] [--game <folder>] [--mod <folder>]... [--card file.mcr] "
    "[--ram-mb 2..16] [--scale 1..8] [--native]";

// "--help" or "-h" stands where the reader takes an option, or "-h" first: the program prints
// helpText and ends without a window.
bool helpRequested(const std::vector<std::string>& args);

// The usage line, then every option with its value and what it does, in one text.
std::string helpText();
