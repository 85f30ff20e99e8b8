// The ZT2_ environment switches: their names, readers for their values, and the record of
// the ones read once at start. The program never sets or changes them.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace env {

// Start-up and the game window.
inline constexpr char kMpLog[] = "ZT2_MPLOG";              // file: standard output reopened on it
inline constexpr char kMaximized[] = "ZT2_MAXIMIZED";      // the game window starts maximised
inline constexpr char kNoPrecise[] = "ZT2_NOPRECISE";      // no sub-pixel vertex map for GTE and GPU
inline constexpr char kSoftRaster[] = "ZT2_SOFTRASTER";    // software rasteriser beside the OpenGL one
inline constexpr char kFakeVersion[] = "ZT2_FAKE_VERSION"; // version text for the update check and menu
// Picture and game features forced on or off.
inline constexpr char kWidescreen[] = "ZT2_WIDESCREEN";    // widescreen on
inline constexpr char kPerspective[] = "ZT2_PERSPECTIVE";  // perspective-correct textures on
inline constexpr char kNativeWorld[] = "ZT2_NATIVEWORLD";  // native world renderer on
inline constexpr char kProps[] = "ZT2_PROPS";              // props on
inline constexpr char kNoSkip[] = "ZT2_NOSKIP";            // intro skip off
inline constexpr char kForceSkip[] = "ZT2_FORCESKIP";      // intro skip even where it is suppressed
inline constexpr char kGrow[] = "ZT2_GROW";                // float: growth margin of the in-between matcher
inline constexpr char kContinuous[] = "ZT2_CONTINUOUS";    // in-between pictures also below 90 Hz
// Emulated hardware and input.
inline constexpr char kDiscSpeed[] = "ZT2_DISCSPEED";      // integer: CD-ROM speed factor, below 2 gives 1
inline constexpr char kNoReverb[] = "ZT2_NOREVERB";        // SPU reverb off
inline constexpr char kWav[] = "ZT2_WAV";                  // file: all sound written there as WAV at the end
inline constexpr char kNoInput[] = "ZT2_NOINPUT";          // keyboard and pad never reach the guest (each use)
// Pacing and the main loop's diagnostics.
inline constexpr char kFakeHz[] = "ZT2_FAKEHZ";            // float: display refresh rate assumed
inline constexpr char kFrameLog[] = "ZT2_FRAMELOG";        // "[frame]" and "[disc]" lines
inline constexpr char kPerf[] = "ZT2_PERF";                // "[perf]" lines every 600 frames
inline constexpr char kPcHist[] = "ZT2_PCHIST";            // guest pc histogram with the "[perf]" lines
inline constexpr char kNoIdleSkip[] = "ZT2_NOIDLESKIP";    // the game's delay loop is not skipped
inline constexpr char kCmdLog[] = "ZT2_CMDLOG";            // "[cmd]" lines per frame
inline constexpr char kPageRefs[] = "ZT2_PAGEREFS";        // "[pages]" reference-count line (each use)
inline constexpr char kTestZarer[] = "ZT2_TESTZARER";      // frame[:mode]: a failure for the zarer reporter
// Freeze watchdog.
inline constexpr char kNoWatchdog[] = "ZT2_NOWATCHDOG";    // no freeze watchdog
inline constexpr char kFakeFreeze[] = "ZT2_FAKEFREEZE";    // frame: simulated freeze (each use)
inline constexpr char kSnapLog[] = "ZT2_SNAPLOG";          // a line per rewind snapshot (each use)
// GTE and native-world diagnostics.
inline constexpr char kSession[] = "ZT2_SESSION";          // file: per-frame GTE session
inline constexpr char kGteDump[] = "ZT2_GTEDUMP";          // frame: projected vertices dumped, then the end
inline constexpr char kRegPc[] = "ZT2_REGPC";              // hex pc: guest registers recorded at that GTE op
inline constexpr char kGteDumpCsv[] = "ZT2_GTEDUMPCSV";    // file: the dumped vertices as CSV
inline constexpr char kRegLog[] = "ZT2_REGLOG";            // value counts of the recorded registers
inline constexpr char kPeek[] = "ZT2_PEEK";                // hex address[:count]: guest words after the dump
inline constexpr char kFindWord[] = "ZT2_FINDWORD";        // number in C notation searched in guest RAM
inline constexpr char kHwSummary[] = "ZT2_HWSUMMARY";      // three "[hw]" lines after the loop
inline constexpr char kSmoothLog[] = "ZT2_SMOOTHLOG";      // "[smooth]" lines
inline constexpr char kFlicker[] = "ZT2_FLICKER";          // folder: flicker diagnostics (each use)
inline constexpr char kFlickerFrom[] = "ZT2_FLICKER_FROM";  // frame: first frame of the flicker diagnostics
inline constexpr char kNwLog[] = "ZT2_NWLOG";              // native-world statistics (each use)
inline constexpr char kNwPc[] = "ZT2_NWPC";                // mask of the scenery projection routines
inline constexpr char kNwFarMin[] = "ZT2_NWFARMIN";        // float: smallest far distance of the native world

// Every switch above.
inline constexpr const char* kAllSwitches[] = {
    kMpLog,     kMaximized,  kNoPrecise, kSoftRaster, kFakeVersion, kWidescreen, kPerspective, kNativeWorld,
    kProps,     kNoSkip,     kForceSkip, kGrow,       kContinuous,  kDiscSpeed,  kNoReverb,    kWav,
    kNoInput,   kFakeHz,     kFrameLog,  kPerf,       kPcHist,      kNoIdleSkip, kCmdLog,      kPageRefs,
    kTestZarer, kNoWatchdog, kFakeFreeze, kSnapLog,   kSession,     kGteDump,    kRegPc,       kGteDumpCsv,
    kRegLog,    kPeek,       kFindWord,  kHwSummary,  kSmoothLog,   kFlicker,    kFlickerFrom, kNwLog,
    kNwPc,      kNwFarMin,
};

// The switches looked up at each use instead of once at start.
inline constexpr const char* kLookedUpAtUse[] = {kFakeFreeze, kSnapLog, kNwLog, kFlicker, kPageRefs, kNoInput};

}  // namespace env

// Looks a variable up: its value, or nothing when it does not exist.
using EnvironmentLookup = std::function<std::optional<std::string>(const char* name)>;

// The process environment (getenv).
EnvironmentLookup processEnvironment();

// Reads switches through a lookup function (tests give their own).
class Environment {
public:
    explicit Environment(EnvironmentLookup lookup = processEnvironment());

    bool has(const char* name) const;                                 // exists, whatever its value
    std::optional<std::string> text(const char* name) const;
    std::optional<std::uint64_t> decimal(const char* name) const;    // strtoull base 10
    std::optional<std::int32_t> integer(const char* name) const;     // atoi
    std::optional<std::uint32_t> hexadecimal(const char* name) const; // strtoul base 16
    std::optional<double> floating(const char* name) const;          // atof

private:
    EnvironmentLookup lookup_;
};

// "ZT2_TESTZARER": from `frame` on, the failure named by `mode` (none: an invalid access).
struct ZarerTestSwitch {
    std::uint64_t frame = 0;
    std::optional<std::string> mode;
};

// "ZT2_PEEK": `count` guest words from `address` (16 when no count is given).
struct PeekSwitch {
    std::uint32_t address = 0;
    std::int64_t count = 16;
};

// The switches read once at start. The six looked up at each use (ZT2_FAKEFREEZE,
// ZT2_SNAPLOG, ZT2_NWLOG, ZT2_FLICKER, ZT2_PAGEREFS, ZT2_NOINPUT) are not here: ask the
// Environment where they act.
struct EnvironmentSwitches {
    std::optional<std::string> mpLog;
    bool maximized = false;
    bool noPrecise = false;
    bool softRaster = false;
    std::optional<std::string> fakeVersion;
    bool widescreen = false;
    bool perspective = false;
    bool nativeWorld = false;
    bool props = false;
    bool noSkip = false;
    bool forceSkip = false;
    double grow = 0.35;
    bool continuous = false;
    std::optional<std::int32_t> discSpeed;  // already 1 when below 2
    bool noReverb = false;
    std::optional<std::string> wav;
    std::optional<double> fakeHz;
    bool frameLog = false;
    bool perf = false;
    bool pcHist = false;
    bool noIdleSkip = false;
    bool noWatchdog = false;
    std::optional<ZarerTestSwitch> testZarer;
    std::optional<std::string> session;
    std::optional<std::uint64_t> gteDump;
    std::optional<std::uint32_t> regPc;
    std::optional<std::string> gteDumpCsv;
    bool regLog = false;
    std::optional<PeekSwitch> peek;
    std::optional<std::uint32_t> findWord;  // C notation, as a 32-bit guest word
    bool hwSummary = false;
    bool smoothLog = false;
    bool cmdLog = false;
    std::uint64_t flickerFrom = 0;
    std::uint32_t nwPc = 7;
    double nwFarMin = 6000.0;
};

EnvironmentSwitches readEnvironmentSwitches(const Environment& environment);

// What the switch `name` of a settings-table row says: 1 for a switch that exists, its number
// for ZT2_DISCSPEED; nothing when it is not set or not one of the settings' switches.
std::optional<std::int32_t> settingSwitch(const EnvironmentSwitches& switches, std::string_view name);
