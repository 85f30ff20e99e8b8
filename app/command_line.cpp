// Reading the argument vector through the option table.
#include "app/command_line.h"

#include <filesystem>
#include <system_error>

#include "ui/disc_image_path.h"

namespace {

// True only when the first two characters are "--"; shorter strings give false.
bool beginsWithDashes(const std::string& text) { return text.compare(0, 2, "--") == 0; }

bool entryExists(const std::string& path) {
    std::error_code ec;
    // symlink_status makes a dangling symlink count as existing. An error yields false.
    return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

bool isHelp(const std::string& argument) { return argument == "--help" || argument == "-h"; }

// An argument starting with '-' is called an option, anything else an extra argument.
std::string unknownArgument(const std::string& argument) {
    return (argument.rfind('-', 0) == 0 ? "ignoring unknown option " : "ignoring extra argument ") + argument;
}

}  // namespace

bool helpRequested(const std::vector<std::string>& args) {
    // "-h" as the first argument does not begin with "--", so firstOptionIndex would skip it as
    // the game name. This check catches it first.
    if (args.size() >= 2 && args[1] == "-h") return true;
    // The walk steps over option values, so a value spelled "--help" is not taken as a help
    // request.
    for (std::size_t i = firstOptionIndex(args); i < args.size(); i += 1 + optionValueArguments(args, i)) {
        if (isHelp(args[i])) return true;
    }
    return false;
}

std::size_t firstOptionIndex(const std::vector<std::string>& args) {
    // A first argument not starting with "--" is the game or disc image, and options start at
    // index 2.
    return (args.size() >= 2 && !beginsWithDashes(args[1])) ? 2 : 1;
}

// Returns 0 or 1. None, an unknown option or the last argument take 0. A Count option takes the
// next argument only if it starts with a digit ("3" yes, "--x" no), and Next takes it always.
std::size_t optionValueArguments(const std::vector<std::string>& args, std::size_t index) {
    const OptionInfo* option = index < args.size() ? findOption(args[index]) : nullptr;
    if (!option || option->value == OptionValue::None || index + 1 >= args.size()) return 0;
    if (option->value == OptionValue::Count) {
        const std::string& next = args[index + 1];
        return (!next.empty() && next[0] >= '0' && next[0] <= '9') ? 1 : 0;
    }
    return 1;
}

CommandLine readCommandLine(const std::vector<std::string>& args, Config& config) {
    // Fields start from config, so options applied later override the saved values.
    CommandLine line;
    line.online.name = config.name;
    line.online.room = config.room;
    line.online.rendezvous = config.rendezvous;
    line.online.directory = config.directory;
    line.values.card = config.card;
    line.values.ramMb = static_cast<std::uint32_t>(config.ramMb);
    line.values.scale = config.scale;

    const std::size_t first = firstOptionIndex(args);
    if (first == 2) {
        // Only an existing disc-image path becomes an import. Any other first argument is written
        // into config.game.
        if (isDiscImagePath(args[1]) && entryExists(args[1])) {
            line.launch.importPath = args[1];
        } else {
            config.game = args[1];
        }
    }

    for (std::size_t i = first; i < args.size(); ++i) {
        const OptionInfo* option = findOption(args[i]);
        if (!option) {
            // Unknown arguments get a warning, except help, which helpRequested handles.
            if (!isHelp(args[i])) line.warnings.push_back(unknownArgument(args[i]));
            continue;
        }
        const std::size_t taken = optionValueArguments(args, i);
        // A Next option with no value is warned about and skipped. A Count option with no digit is
        // still applied, with an empty value.
        if (option->value == OptionValue::Next && taken == 0) {
            line.warnings.push_back("ignoring " + args[i] + ": it needs a value after it");
            continue;
        }
        option->apply(line, config, taken ? args[i + 1] : std::string());
        i += taken;
    }

    // Enabling online from the command line marks it as such and turns off nativeRequested.
    line.onlineFromCommandLine = line.onlineFromCommandLine || line.online.enabled;
    if (line.onlineFromCommandLine) line.launch.nativeRequested = false;
    return line;
}
