// recomp INPUT.exe -o OUT.cpp [--name N] [--range LOW-HIGH]
// Translates the guest functions of a PS-X EXE into C++ routines and their entry table.
// Exit status: 0 written, 2 bad command line, unreadable input or output not written.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/files.h"
#include "tools/recomp/recomp.h"

namespace {

// Prints the reason and the usage line to stderr and returns 2, so each caller can return its
// result directly as the exit status.
int usage(const char* why) {
    std::fprintf(stderr, "recomp: %s\nusage: recomp INPUT.exe -o OUT.cpp [--name N] [--range LOW-HIGH]\n", why);
    return 2;
}

// Takes the whole text as hexadecimal: "8001F000" gives 0x8001F000, while "8001F000x" fails
// because `end` stops at the 'x'. Empty text, values above 32 bits and a leading minus, which
// strtoull would otherwise wrap to a large value, are also refused.
bool parseAddress(const std::string& text, recomp::u32& out) {
    if (text.empty()) return false;
    char* end = nullptr;
    // errno is cleared first so that an ERANGE from this call can be told apart from a value left
    // over from earlier.
    errno = 0;
    const unsigned long long v = std::strtoull(text.c_str(), &end, 16);
    if (errno != 0 || *end != 0 || v > 0xFFFFFFFFull || text[0] == '-') return false;
    out = static_cast<recomp::u32>(v);
    return true;
}

// The name becomes the namespace of the generated source, so it must start with a letter or
// underscore and then hold only letters, digits and underscores.
bool isIdentifier(const std::string& s) {
    if (s.empty() || (s[0] >= '0' && s[0] <= '9')) return false;
    for (char c : s) {
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::string input, output, name = "psx";
    // Translated entries live in the machine's slot range.
    recomp::u32 low = 0x80010000, high = 0x8005F7FC;
    // An option that takes a value matches only when another argument follows it; a trailing "-o"
    // therefore falls through to the unknown-option branch.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "-o" && hasValue) {
            output = argv[++i];
        } else if (arg == "--name" && hasValue) {
            name = argv[++i];
            if (!isIdentifier(name)) return usage("--name needs a C++ identifier");
        } else if (arg == "--range" && hasValue) {
            const std::string range = argv[++i];
            const size_t dash = range.find('-');
            recomp::u32 a = 0, b = 0;
            if (dash == std::string::npos || !parseAddress(range.substr(0, dash), a) ||
                !parseAddress(range.substr(dash + 1), b) || a > b) {
                return usage("--range needs LOW-HIGH in hexadecimal");
            }
            // The range can only narrow the default slot range, never widen it: --range
            // 80000000-80020000 yields 0x80010000-0x80020000.
            low = std::max(low, a);
            high = std::min(high, b);
        } else if (arg.rfind("-", 0) == 0) {
            return usage(("unknown option " + arg).c_str());
        } else if (input.empty()) {
            input = arg;
        } else {
            return usage("more than one input");
        }
    }
    if (input.empty() || output.empty()) return usage("an input and -o OUT.cpp are needed");

    std::vector<std::uint8_t> file;
    std::string error;
    if (!zt::readWholeFile(input, file, error)) {
        std::fprintf(stderr, "recomp: cannot read %s: %s\n", input.c_str(), error.c_str());
        return 2;
    }
    recomp::Image image;
    if (!recomp::readExecutable(file, image, error)) {
        std::fprintf(stderr, "recomp: %s: %s\n", input.c_str(), error.c_str());
        return 2;
    }
    const recomp::Program program = recomp::analyse(image, low, high);
    recomp::EmitSummary summary;
    // The game flag is set only when the name is the default "psx", and that makes emit name its
    // table function gameNativeTable instead of nativeTable.
    const std::string text = recomp::emit(image, program, {name, name == "psx"}, summary);
    // The text is written only after it has been fully built; failures in reading, parsing or
    // writing all return 2, the same status as command-line errors.
    if (!zt::replaceFileAtomically(output, text.data(), text.size(), error)) {
        std::fprintf(stderr, "recomp: cannot write %s: %s\n", output.c_str(), error.c_str());
        return 2;
    }
    std::printf("recomp: %zu routines, %zu instructions, %zu functions left out\n", summary.routines,
                summary.instructions, summary.leftOut);
    return 0;
}
