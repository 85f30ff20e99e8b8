// psxrun: the headless development runner.
//   psxrun [options] PROGRAM.exe
// Loads a PS-X EXE into the machine, runs it in slices until the guest stops or the
// budget is spent; guest text goes to standard output, the stop text to standard error.
// Exit status: 0 guest ended by break or by the budget, 1 other guest fault or a file that
// could not be written, 2 cannot load or mount.
#include <cerrno>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "console/machine/platform.h"
#include "protocol/sha256.h"
#include "tools/psxrun/wav_file.h"

namespace {

// These are the process exit statuses listed in the header comment. Load and usage problems give
// 2, faults and failed writes give 1.
constexpr int kExitOk = 0;
constexpr int kExitFault = 1;
constexpr int kExitLoad = 2;
// toEnd runs long slices. While frames are counted, toFrameEnd runs 20000-instruction slices, so a
// change of frameCount is seen within that many instructions.
constexpr unsigned long long kSliceInstructions = 1000000;
constexpr unsigned long long kFrameSliceInstructions = 20000;
constexpr u64 kVblankMargin = 32;  // instructions: one device-update step
// Translated code ticks at block ends: a slice may run this far past its budget.
constexpr u64 kNativeVblankMargin = 1024;

struct RunnerOptions {
    // The budget covers the whole run, including the stretches run to reach each --save-state-at
    // frame.
    unsigned long long maxInstructions = 2000000000ULL;
    unsigned long long frames = 0;  // 0: no frame limit
    std::string cardFile;
    std::string wavPath;
    std::string loadState;
    // These are kept in command-line order. main sorts a copy by frame before running.
    std::vector<std::pair<unsigned long long, std::string>> saveStates;  // frame, path
    bool stats = false;
    bool native = false;
    bool ramDigest = false;
    std::string program;
    std::string discFolder;
    std::vector<std::string> modFolders;
    std::string isoPath;
    std::string vramPicture;
    std::string displayPicture;
};

struct OptionSpec {
    const char* name;
    const char* valueName;  // null for a flag
    const char* help;
    std::function<bool(RunnerOptions&, const std::string& value)> apply;
};

// Base 0 accepts decimal, 0x-prefixed hex and 0-prefixed octal. Empty text, trailing characters,
// out-of-range values (errno set) and a leading '-' are rejected.
bool parseCount(const std::string& text, unsigned long long& out) {
    if (text.empty()) return false;
    char* end = nullptr;
    // errno is cleared first because strtoull sets it only on error, so a stale value would
    // otherwise reject a good number.
    errno = 0;
    const unsigned long long v = std::strtoull(text.c_str(), &end, 0);
    if (errno != 0 || *end != 0 || text[0] == '-') return false;
    out = v;
    return true;
}

// An option that takes a non-empty text.
std::function<bool(RunnerOptions&, const std::string&)> textOption(std::string RunnerOptions::*field) {
    return [field](RunnerOptions& o, const std::string& v) {
        o.*field = v;
        return !v.empty();
    };
}

const std::vector<OptionSpec>& optionSpecs() {
    // The table is built once, on the first call. parseCommandLine and printUsage both read it, so
    // the parsed names and the help text come from the same entries.
    static const std::vector<OptionSpec> specs = {
        {"--max-instructions", "N", "stop after N guest instructions (default 2000000000)",
         [](RunnerOptions& o, const std::string& v) { return parseCount(v, o.maxInstructions); }},
        {"--frames", "N", "stop just before the vertical blank that follows the N-th one",
         [](RunnerOptions& o, const std::string& v) { return parseCount(v, o.frames) && o.frames > 0; }},
        {"--card", "FILE", "memory card file (created formatted when missing)",
         textOption(&RunnerOptions::cardFile)},
        {"--load-state", "PATH", "load a saved state before running",
         textOption(&RunnerOptions::loadState)},
        {"--save-state-at", "FRAME:PATH", "save the state where --frames FRAME would stop (repeatable)",
         [](RunnerOptions& o, const std::string& v) {
             // The split is at the first colon, so the path may contain colons: "120:a:b.st" gives
             // frame 120 and path "a:b.st". An empty path or an empty or invalid frame is
             // rejected.
             const size_t colon = v.find(':');
             unsigned long long frame = 0;
             if (colon == std::string::npos || colon + 1 >= v.size() || !parseCount(v.substr(0, colon), frame)) {
                 return false;
             }
             o.saveStates.emplace_back(frame, v.substr(colon + 1));
             return true;
         }},
        {"--wav", "PATH", "record every sample pair of the sound processor as a 16-bit stereo 44100 Hz WAV",
         textOption(&RunnerOptions::wavPath)},
        {"--stats", nullptr, "print the instruction count and emulated instructions per second",
         [](RunnerOptions& o, const std::string&) {
             o.stats = true;
             return true;
         }},
        {"--native", nullptr, "run translated code of the program on the guest thread when this build has it",
         [](RunnerOptions& o, const std::string&) {
             o.native = true;
             return true;
         }},
        {"--ram-digest", nullptr, "print the SHA-256 of guest RAM at the end of the run",
         [](RunnerOptions& o, const std::string&) {
             o.ramDigest = true;
             return true;
         }},
        {"--disc", "FOLDER", "mount FOLDER as the emulated disc",
         textOption(&RunnerOptions::discFolder)},
        {"--mod", "FOLDER", "lay a mod folder over the disc (repeatable; later ones win)",
         [](RunnerOptions& o, const std::string& v) {
             // The folder is stored even when empty. The false return then ends parsing with an
             // error anyway.
             o.modFolders.push_back(v);
             return !v.empty();
         }},
        {"--write-iso", "PATH", "write the mounted disc as an ISO image (2048-byte sectors)",
         textOption(&RunnerOptions::isoPath)},
        {"--vram", "PNG", "write the whole 1024x512 VRAM as a PNG picture at the end of the run",
         textOption(&RunnerOptions::vramPicture)},
        {"--display", "PNG", "write the displayed area as a PNG picture at the end of the run",
         textOption(&RunnerOptions::displayPicture)},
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
        // Only arguments longer than two characters that start with "--" are options. "--" alone
        // or "-x" is taken as the program name.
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
                // The next argument is taken verbatim as the value, even when it begins with "--".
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

// Drives the machine in slices within the instruction budget.
struct Driver {
    // left is the remaining instruction budget. margin is how many instructions before the next
    // vertical blank toFrameEnd stops. stop holds the machine's stop text and stays empty while
    // the guest runs.
    psx::Platform& machine;
    unsigned long long left;
    u64 margin;
    std::string stop;

    bool running() const { return left > 0 && stop.empty(); }
    // The budget goes down by what the slice ran: translated code ends a slice at its next
    // tick, past the limit, and a slice may also end before it.
    void slice(unsigned long long limit) {
        // A slice never asks for more than the remaining budget.
        limit = std::min(limit, left);
        const u64 before = machine.cpu.instructions;
        stop = machine.run(limit);
        // The clamp turns an overrun by translated code into a budget of 0 instead of an unsigned
        // wraparound.
        left -= std::min<unsigned long long>(machine.cpu.instructions - before, left);
    }
    // Runs until just before the vertical blank that follows the frame-th one, in short
    // slices so that the frame count is seen in time. False when the guest stopped or
    // the budget ran out first.
    bool toFrameEnd(u64 frame) {
        while (running()) {
            unsigned long long limit = kFrameSliceInstructions;
            // Until the target frame is reached, fixed short slices run. After that, each slice is
            // cut to end the margin short of the next vertical blank.
            if (machine.frameCount >= frame) {
                // Halving the cycle distance estimates instructions at two cycles each. A distance
                // of 1000 cycles gives 500 instructions, so with margin 32 the slice is 468.
                const u64 toNext = machine.nextVblank > machine.cycles ? (machine.nextVblank - machine.cycles) / 2 : 0;
                // Within the margin the run stops here, so a save or the final stop happens just
                // before that vertical blank.
                if (toNext <= margin) return true;
                limit = std::min<unsigned long long>(limit, toNext - margin);
            }
            slice(limit);
        }
        return false;
    }
    void toEnd() {
        while (running()) slice(kSliceInstructions);
    }
};

// Loads the card file, or creates it formatted when it is missing. A file that exists
// but cannot be used is left alone: the card then lives in memory only.
void loadCard(psx::MemoryCard& card, const std::string& path) {
    // The path is set first because load and save both use card.path.
    card.path = path;
    if (card.load()) return;
    // Only a missing file is created. Any other load failure keeps the existing file untouched.
    if (card.fileState == psx::CardFileState::Missing) {
        if (!card.save()) std::fprintf(stderr, "psxrun: cannot create card file %s\n", path.c_str());
        return;
    }
    std::fprintf(stderr, "psxrun: %s; the memory card is kept in memory only\n", card.fileError.c_str());
}

// Mounts --disc with its --mod folders and writes --write-iso; after a message, kExitLoad
// when the disc cannot be mounted and kExitFault when the image cannot be written.
int mountDisc(psx::Platform& machine, const RunnerOptions& options) {
    if (options.discFolder.empty()) {
        // Without --disc, the disc options are only valid when none of them were given.
        if (options.modFolders.empty() && options.isoPath.empty()) return kExitOk;
        std::fprintf(stderr, "psxrun: --mod and --write-iso need --disc\n");
        return kExitLoad;
    }
    if (!machine.mountFolder(options.discFolder, options.modFolders)) {
        std::fprintf(stderr, "psxrun: cannot mount %s: %s\n", options.discFolder.c_str(),
                     machine.disc.buildError.c_str());
        return kExitLoad;
    }
    // Notes from building the disc are printed before any ISO is written.
    for (const std::string& note : machine.disc.buildNotes) std::fprintf(stderr, "psxrun: disc: %s\n", note.c_str());
    std::string error;
    if (!options.isoPath.empty() && !machine.disc.writeIsoImage(options.isoPath, error)) {
        std::fprintf(stderr, "psxrun: %s\n", error.c_str());
        return kExitFault;
    }
    return kExitOk;
}

// The game's translation, else the first translated program whose words RAM holds.
bool installTranslation(psx::Platform& machine) {
    // The game's own translation is tried first. Its refusal text is kept because each later
    // installNativeCode call overwrites nativeRefusal.
    if (machine.installNativeCode()) return true;
    const std::string gameRefusal = machine.nativeRefusal;
    // Only when release->id is 0 are the linked translated programs tried in turn. The list ends
    // at an entry whose name is null.
    if (machine.release->id != 0) return false;
    for (const psx::TranslatedProgram* p = psx::translatedPrograms(); p->name; ++p) {
        if (machine.installNativeCode(p->table())) return true;
    }
    // The generic refusal is replaced by a message about this program; any other refusal text is
    // kept as the game gave it.
    machine.nativeRefusal = gameRefusal == "no translated code linked in" ? "no translation of this program linked in"
                                                                         : gameRefusal;
    return false;
}

size_t countRoutines(const psx::Platform& machine) {
    size_t n = 0;
    // Non-null slots are counted, leaving out those that hold nativeVsyncWait.
    for (psx::NativeEntryFunction f : machine.nativeSlots) n += f != nullptr && f != psx::nativeVsyncWait;
    return n;
}

}  // namespace

int main(int argc, char** argv) {
    RunnerOptions options;
    // A bad command line prints the usage text and exits with the load status.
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
    // The disc is mounted only after the program loads. Mount failure returns 2; an ISO write
    // failure returns 1.
    if (const int mounted = mountDisc(machine, options); mounted != kExitOk) return mounted;
    if (!options.cardFile.empty()) loadCard(machine.memoryCard, options.cardFile);

    if (options.native) {
        if (!installTranslation(machine)) {
            std::fprintf(stderr, "native: %s; using the interpreter\n", machine.nativeRefusal.c_str());
        } else {
            std::fprintf(stderr, "native: %zu routines\n", countRoutines(machine));
            // Save states refuse translated code: say so before running.
            std::vector<u8> image;
            std::string error;
            // Capturing a state now, before any guest instruction, makes save-state refusal end
            // the run at once instead of at the first --save-state-at frame.
            if (!options.saveStates.empty() && !machine.captureState({}, image, error)) {
                std::fprintf(stderr, "save state: %s\n", error.c_str());
                return kExitLoad;
            }
        }
    }

    // The state is loaded before frame counting starts, so stopFrame below counts from the loaded
    // frame.
    if (!options.loadState.empty()) {
        std::vector<u8> blob;
        std::string error;
        if (!machine.loadStateFile(options.loadState, blob, error)) {
            std::fprintf(stderr, "load state: %s\n", error.c_str());
            return kExitLoad;
        }
    }

    std::vector<i16> sound;
    if (!options.wavPath.empty()) {
        // The sink captures sound by reference. sound lives in main, so it outlives every run
        // call, and it receives left then right per pair.
        machine.spu.sampleSink = [&sound](i16 left, i16 right) {
            sound.push_back(left);
            sound.push_back(right);
        };
    }

    const auto start = std::chrono::steady_clock::now();
    const u64 startInstructions = machine.cpu.instructions;
    // The margin depends on nativeMode, which installTranslation may have just switched on.
    Driver driver{machine, options.maxInstructions, machine.nativeMode ? kNativeVblankMargin : kVblankMargin, {}};
    // --frames counts from where the run starts (a loaded state included); --save-state-at
    // names an absolute frame.
    const u64 stopFrame = options.frames > 0 ? machine.frameCount + options.frames : 0;
    int status = kExitOk;
    std::vector<std::pair<unsigned long long, std::string>> saves = options.saveStates;
    // The stable sort keeps command-line order for equal frames. A repeated frame makes toFrameEnd
    // return at once, so those files get the same state.
    std::stable_sort(saves.begin(), saves.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [frame, path] : saves) {
        // With no --frames, every save is attempted. With --frames, saves past stopFrame are
        // skipped with a message.
        if (stopFrame != 0 && frame > stopFrame) {
            std::fprintf(stderr, "psxrun: frame %llu lies after the end of the run; %s not saved\n", frame,
                         path.c_str());
            continue;
        }
        // False means the guest stopped or the budget ran out, so no later frame can be reached
        // and the remaining saves are dropped.
        if (!driver.toFrameEnd(frame)) break;
        std::string error;
        if (!machine.saveStateFile(path, {}, error)) {
            std::fprintf(stderr, "save state: %s\n", error.c_str());
            // A failed save does not end the run; it only changes the exit status to 1.
            status = kExitFault;
        }
    }
    bool framesDone = false;
    if (stopFrame != 0) {
        // framesDone is true only when the target frame was reached. Otherwise stop or the budget
        // explains the end.
        framesDone = driver.toFrameEnd(stopFrame);
    } else {
        driver.toEnd();
    }
    const std::string& stop = driver.stop;
    // Guest text on stdout is flushed so it comes out before the stop report on stderr.
    std::fflush(stdout);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // This counts only instructions of this run, including those spent reaching save frames.
    // Instructions from a loaded state's past are excluded.
    const u64 executed = machine.cpu.instructions - startInstructions;

    if (framesDone) {
        std::fprintf(stderr, "stopped after %llu frames\n", options.frames);
    } else if (stop.empty()) {
        std::fprintf(stderr, "instruction budget of %llu spent\n", options.maxInstructions);
    } else {
        std::fprintf(stderr, "%s\n", stop.c_str());
        // Stop text beginning with "break " keeps status 0. Any other stop text gives 1.
        if (stop.rfind("break ", 0) != 0) status = kExitFault;
    }
    if (!options.wavPath.empty()) {
        std::string error;
        if (!psxrun::writeWavFile(options.wavPath, sound, error)) {
            std::fprintf(stderr, "psxrun: %s\n", error.c_str());
            status = kExitFault;
        }
    }
    std::string pictureError;
    // Because of short-circuit evaluation, the display picture is not attempted when the VRAM
    // picture fails, so pictureError holds a single message.
    if ((!options.vramPicture.empty() && !psx::writeVramPicture(machine.gpu, options.vramPicture, pictureError)) ||
        (!options.displayPicture.empty() && !psx::writeDisplayPicture(machine.gpu, options.displayPicture, pictureError))) {
        std::fprintf(stderr, "psxrun: %s\n", pictureError.c_str());
        status = kExitFault;
    }
    if (options.ramDigest) {
        // The digest covers all of guest RAM and is printed as lowercase hex, two digits per byte.
        const Sha256::Digest digest = Sha256::hash(machine.ram.data(), machine.ram.size());
        std::string hex;
        for (u8 b : digest) {
            char pair[4];
            std::snprintf(pair, sizeof pair, "%02x", b);
            hex += pair;
        }
        std::fprintf(stderr, "ram digest: %s\n", hex.c_str());
    }
    if (options.stats) {
        std::fprintf(stderr, "instructions: %llu\n", static_cast<unsigned long long>(executed));
        // The zero check avoids dividing by zero when the run took no measurable time.
        std::fprintf(stderr, "instructions per second: %.0f\n", seconds > 0 ? executed / seconds : 0.0);
    }
    return status;
}
