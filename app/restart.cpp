// Restart: the new copy's argument list and its start.
#include "app/restart.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <iterator>
#include <string_view>
#include <system_error>

#include "platform/files.h"
#include "platform/process.h"
#include "ui/disc_image_path.h"

namespace zt {

// Options left out together with the argument after them.
extern const char* const kRestartDropWithValue[];
// Each entry drops itself and the argument after it, whatever that argument is. If the entry comes
// last, the skip simply ends the loop.
const char* const kRestartDropWithValue[] = {
    "--room",         "--directory",  "--rendezvous", "--menu-at",      "--menu-script",
    "--lobby-script", "--lobby-shot", "--capture",    "--import",       "--setup-script",
    "--setup-shot",   "--press",      "--pace-from",  "--capture-after-puppet",
};

// Options left out on their own.
extern const char* const kRestartDropAlone[];
// "--lobby" is dropped here because restartArguments always appends it once at the end, so the new
// copy never gets it twice.
const char* const kRestartDropAlone[] = {
    "--online", "--no-lobby", "--lobby", "--autostart", "--hidden", "--window-capture", "--setup", "--setup-only",
};

// Passed on together with their value, whatever the value looks like (the command line
// reads "--name --hidden" as the name "--hidden").
extern const char* const kRestartKeepWithValue[];
// The value is copied without being checked against the drop lists. For example, "--name --hidden"
// keeps both arguments.
const char* const kRestartKeepWithValue[] = {
    "--game", "--load-state", "--poke",   "--fake-request", "--save-state-at", "--mod",      "--card",
    "--ram-mb", "--scale",    "--record", "--window",       "--textures",      "--smooth-t", "--name",
};

// Left out, with the argument after it when that begins with a digit.
const char* const kRestartDropWithDigitValue = "--fake-player";

// Each span covers the whole array, its size taken from the array's definition.
std::span<const char* const> restartDropWithValueOptions() { return kRestartDropWithValue; }
std::span<const char* const> restartDropAloneOptions() { return kRestartDropAlone; }
std::span<const char* const> restartKeepWithValueOptions() { return kRestartKeepWithValue; }

namespace {

// Only an exact match of the whole argument counts.
template <std::size_t N>
bool listed(const char* const (&list)[N], const std::string& argument) {
    return std::any_of(std::begin(list), std::end(list), [&](const char* o) { return argument == o; });
}

// The error_code overload means a filesystem error counts as "not there" instead of throwing.
bool existingDiscImage(const std::string& path) {
    if (!isDiscImagePath(path)) return false;
    std::error_code error;
    return std::filesystem::exists(path, error);
}

}  // namespace

std::vector<std::string> restartArguments(const std::vector<std::string>& arguments, const std::string& extra,
                                          const DiscImageTest& isDiscImage) {
    std::vector<std::string> out;
    std::size_t i = 0;
    // Only the first argument is tested as a positional, and only when it does not start with
    // "--". Either way the loop then starts at index 1. Example: for ["game.cue", "--online"] with
    // game.cue existing, the result is just ["--lobby"].
    if (!arguments.empty() && arguments[0].rfind("--", 0) != 0) {
        const bool image = isDiscImage ? isDiscImage(arguments[0]) : existingDiscImage(arguments[0]);
        if (!image) out.push_back(arguments[0]);
        i = 1;
    }
    for (; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        if (listed(kRestartDropWithValue, a)) {
            ++i;
        } else if (a == kRestartDropWithDigitValue) {
            if (i + 1 < arguments.size() && !arguments[i + 1].empty() &&
                std::isdigit(static_cast<unsigned char>(arguments[i + 1][0])))
                ++i;
        } else if (listed(kRestartKeepWithValue, a)) {
            out.push_back(a);
            // A keep-with-value option given last is kept alone.
            if (i + 1 < arguments.size()) out.push_back(arguments[++i]);
        } else if (!listed(kRestartDropAlone, a)) {
            out.push_back(a);
        }
    }
    // Example: ["--room", "r", "--scale", "2", "--online"] with extra "--setup" gives ["--scale",
    // "2", "--lobby", "--setup"].
    out.push_back("--lobby");
    if (!extra.empty()) out.push_back(extra);
    return out;
}

// If the program path is empty, nothing is spawned and false is returned. The path becomes the new
// argv[0], argv[0] of this run is skipped, and a null extra adds nothing.
bool restartProgram(int argc, char** argv, const char* extra) {
    const std::string path = programPath();
    if (path.empty()) return false;
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) arguments.push_back(argv[i]);
    std::vector<std::string> list{path};
    for (std::string& a : restartArguments(arguments, extra ? extra : "")) list.push_back(std::move(a));
    return spawnDetached(path, list);
}

}  // namespace zt
