// psxrun --native as a program: the same text, count and RAM digest as the interpreted run.
#include <gtest/gtest.h>

#include "tests/support/run_program.h"
#include "tests/support/temp_folder.h"

namespace {

using testsupport::runProgram;

// The psxrun binary under the build folder.
const std::string kPsxrun = std::string(ZT_BUILD_DIR) + "/psxrun";

// The same path shape as nativetest::guestPath.
std::string guest(const std::string& name) { return std::string(ZT_GUEST_DIR) + "/" + name + ".exe"; }

// Standard error without the lines that differ by mode.
std::string comparable(const std::string& err) {
    std::string out, line;
    // Appending "\n" flushes a last line that has no newline of its own.
    for (char c : err + "\n") {
        if (c != '\n') {
            line += c;
            continue;
        }
        // Drops the native announcement, the speed line, which varies from run to run, and the
        // BREAK stop line, whose form differs by mode.
        if (line.rfind("native: ", 0) != 0 && line.rfind("instructions per second", 0) != 0 &&
            line.rfind("break ", 0) != 0) {
            out += line + "\n";
        }
        line.clear();
    }
    return out;
}

// A guest program with the psxrun options it runs under in both modes.
struct Case {
    const char* program;
    const char* options;
};

TEST(PsxrunNative, SameTextCountAndDigestAsTheInterpreter) {
    testsupport::TempFolder folder("psxrun-native");
    const Case cases[] = {
        {"hello", "--stats --ram-digest"},
        {"native_cases", "--stats --ram-digest"},
        {"timer_events", "--frames 30"},
        {"vblank_count", "--frames 30"},
        {"spu_tone", "--frames 20"},
    };
    for (const Case& c : cases) {
        // The options and program go after the binary, with --native put in front for the
        // translated run.
        const std::string args = std::string(" ") + c.options + " " + guest(c.program);
        // Each run gets its own working folder name, "i" or "n".
        const auto interpreted = runProgram(kPsxrun + args, folder.str("i"));
        const auto native = runProgram(kPsxrun + " --native" + args, folder.str("n"));
        EXPECT_EQ(native.exitCode, interpreted.exitCode) << c.program;
        EXPECT_EQ(native.out, interpreted.out) << c.program;
        EXPECT_EQ(comparable(native.err), comparable(interpreted.err)) << c.program;
        // The native run must announce itself and must not fall back to the interpreter.
        EXPECT_NE(native.err.find("native: "), std::string::npos) << c.program;
        EXPECT_EQ(native.err.find("using the interpreter"), std::string::npos) << native.err;
    }
}

TEST(PsxrunNative, SaveStatesAreRefusedWithExitTwo) {
    testsupport::TempFolder folder("psxrun-native");
    // Saving at frame 2 in native mode must fail with exit code 2 and a "save state: " message.
    const auto save = runProgram(kPsxrun + " --native --save-state-at 2:" + folder.str("s.zt2state") + " " +
                                     guest("vblank_count"),
                                 folder.str("a"));
    EXPECT_EQ(save.exitCode, 2);
    EXPECT_NE(save.err.find("save state: "), std::string::npos) << save.err;
    // An interpreted run makes a real state file so that loading it natively has something to
    // refuse.
    const auto made = runProgram(kPsxrun + " --frames 2 --save-state-at 1:" + folder.str("s.zt2state") + " " +
                                     guest("vblank_count"),
                                 folder.str("b"));
    ASSERT_EQ(made.exitCode, 0) << made.err;
    const auto load = runProgram(kPsxrun + " --native --load-state " + folder.str("s.zt2state") + " " +
                                     guest("vblank_count"),
                                 folder.str("c"));
    EXPECT_EQ(load.exitCode, 2);
    EXPECT_NE(load.err.find("load state: "), std::string::npos) << load.err;
}

// "instructions: N" of --stats.
unsigned long long statsCount(const std::string& err) {
    const std::size_t at = err.find("\ninstructions: ");
    // "\ninstructions: " is 15 characters; stoull reads the digits after it up to the newline. A
    // missing line, or one at the very start of err, gives 0.
    return at == std::string::npos ? 0 : std::stoull(err.substr(at + 15));
}

// Translated code ends a slice at its next tick, a little past the slice's limit: over a
// hundred slices the budget still ends the run within one slice's overshoot of N.
TEST(PsxrunNative, TheInstructionBudgetHoldsOverManySlices) {
    testsupport::TempFolder folder("psxrun-native");
    constexpr unsigned long long kNativeMargin = 1024;  // what one translated slice may overrun
    // One large odd budget and one small one; each must say it was spent and end at or past it.
    for (const unsigned long long budget : {100000007ull, 1000ull}) {
        const auto r = runProgram(kPsxrun + " --native --stats --max-instructions " + std::to_string(budget) + " " +
                                      guest("bench_mix"),
                                  folder.str("n"));
        ASSERT_EQ(r.exitCode, 0) << r.err;
        ASSERT_NE(r.err.find("native: "), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("instruction budget of " + std::to_string(budget) + " spent\n"), std::string::npos)
            << r.err;
        const unsigned long long count = statsCount(r.err);
        EXPECT_GE(count, budget) << r.err;
        // The count may overrun the budget by less than kNativeMargin, here 1024.
        EXPECT_LT(count - budget, kNativeMargin) << r.err;
    }
    // The interpreter stops on the budget exactly, across slices too.
    const auto i = runProgram(kPsxrun + " --stats --max-instructions 2000003 " + guest("bench_mix"), folder.str("i"));
    ASSERT_EQ(i.exitCode, 0) << i.err;
    // The interpreter must end at exactly 2000003 instructions.
    EXPECT_EQ(statsCount(i.err), 2000003u) << i.err;
}

TEST(PsxrunNative, ProgramWithoutATranslationRunsInterpreted) {
    testsupport::TempFolder folder("psxrun-native");
    // The test game is not among the translated programs.
    const auto r = runProgram(kPsxrun + " --native --max-instructions 100000 " + guest("test_game_ntsc"), folder.str("r"));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("native: no translation of this program linked in; using the interpreter"), std::string::npos)
        << r.err;
}

}  // namespace
