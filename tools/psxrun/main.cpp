// psxrun: the headless development runner.
//   psxrun [options] PROGRAM.exe
// Loads a PS-X EXE into the machine, runs it in slices until the guest stops or the
// budget is spent; guest text goes to standard output, the stop text to standard error.
// Exit status: 0 guest ended by break or by the budget, 1 other guest fault, 2 cannot load.
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "console/machine/platform.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFault = 1;
constexpr int kExitLoad = 2;
constexpr unsigned long long kSliceInstructions = 1000000;

struct RunnerOptions {
    unsigned long long maxInstructions = 2000000000ULL;
    bool stats = false;
    std::string program;
};

struct OptionSpec {
    const char* name;
    const char* valueName;  // null for a flag
    const char* help;
    std::function<bool(RunnerOptions&, const std::string& value)> apply;
};

bool parseCount(const std::string& text, unsigned long long& out) {
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    const unsigned long long v = std::strtoull(text.c_str(), &end, 0);
    if (errno != 0 || *end != 0 || text[0] == '-') return false;
    out = v;
    return true;
}

const std::vector<OptionSpec>& optionSpecs() {
    static const std::vector<OptionSpec> specs = {
        {"--max-instructions", "N", "stop after N guest instructions (default 2000000000)",
         [](RunnerOptions& o, const std::string& v) { return parseCount(v, o.maxInstructions); }},
        {"--stats", nullptr, "print the instruction count and emulated instructions per second",
         [](RunnerOptions& o, const std::string&) {
             o.stats = true;
             return true;
         }},
    };
    return specs;
}

void printUsage() {
    std::fprintf(stderr, "usage: psxrun [options] PROGRAM.exe\n");
    for (const OptionSpec& s : optionSpecs()) {
        std::string left = s.name;
        if (s.valueName) left += std::string(" ") + s.valueName;
        std::fprintf(stderr, "  %-26s %s\n", left.c_str(), s.help);
    }
}

// Returns false (after a message) when the command line is wrong.
bool parseCommandLine(int argc, char** argv, RunnerOptions& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.size() > 2 && arg.compare(0, 2, "--") == 0) {
            const OptionSpec* spec = nullptr;
            for (const OptionSpec& s : optionSpecs()) {
                if (arg == s.name) spec = &s;
            }
            if (!spec) {
                std::fprintf(stderr, "psxrun: unknown option %s\n", arg.c_str());
                return false;
            }
            std::string value;
            if (spec->valueName) {
                if (i + 1 >= argc) {
                    std::fprintf(stderr, "psxrun: %s needs a value\n", arg.c_str());
                    return false;
                }
                value = argv[++i];
            }
            if (!spec->apply(options, value)) {
                std::fprintf(stderr, "psxrun: bad value for %s: %s\n", arg.c_str(), value.c_str());
                return false;
            }
        } else if (options.program.empty()) {
            options.program = arg;
        } else {
            std::fprintf(stderr, "psxrun: more than one program given\n");
            return false;
        }
    }
    if (options.program.empty()) {
        std::fprintf(stderr, "psxrun: no program given\n");
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    RunnerOptions options;
    if (!parseCommandLine(argc, argv, options)) {
        printUsage();
        return kExitLoad;
    }

    psx::Platform machine;
    machine.biosTty = true;
    if (!machine.loadExecutableFile(options.program)) {
        std::fprintf(stderr, "psxrun: cannot load %s (not a readable PS-X EXE)\n", options.program.c_str());
        return kExitLoad;
    }

    const auto start = std::chrono::steady_clock::now();
    const u64 startInstructions = machine.cpu.instructions;
    std::string stop;
    unsigned long long left = options.maxInstructions;
    while (left > 0 && stop.empty()) {
        const unsigned long long slice = left < kSliceInstructions ? left : kSliceInstructions;
        stop = machine.run(slice);
        left -= slice;
    }
    std::fflush(stdout);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const u64 executed = machine.cpu.instructions - startInstructions;

    int status = kExitOk;
    if (stop.empty()) {
        std::fprintf(stderr, "instruction budget of %llu spent\n", options.maxInstructions);
    } else {
        std::fprintf(stderr, "%s\n", stop.c_str());
        if (stop.rfind("break ", 0) != 0) status = kExitFault;
    }
    if (options.stats) {
        std::fprintf(stderr, "instructions: %llu\n", static_cast<unsigned long long>(executed));
        std::fprintf(stderr, "instructions per second: %.0f\n", seconds > 0 ? executed / seconds : 0.0);
    }
    return status;
}
