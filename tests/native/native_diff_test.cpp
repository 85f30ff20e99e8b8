// Translated code against the interpreter on the guest test programs.
#include <gtest/gtest.h>

#include "tests/native/native_run.h"

namespace {

using nativetest::Outcome;
using nativetest::runGuest;
using nativetest::stopCore;

// Everything: programs that end by BREAK or a fault and take no interrupts.
// Text: programs whose device timing follows the tick (interrupts, CD-ROM, sound, card).
enum class Match { Everything, Text };

// The program paired with how much of its two runs must agree; every case compares tty, the stop
// core and each mode's stop suffix, and Match::Everything adds counts and digests.
struct Case {
    const char* program;
    Match match;
};

// Each program here runs once interpreted and once with its translation, so one without a linked
// table fails on the installed assertion rather than being skipped.
const Case kCases[] = {
    {"hello", Match::Everything},          {"printf_case", Match::Everything},
    {"cpu_groups", Match::Everything},     {"gte_rtp", Match::Everything},
    {"gpu_draw", Match::Everything},       {"gpu_scene_dma", Match::Everything},
    {"gpu_scene_ports", Match::Everything}, {"dma_ot", Match::Everything},
    {"overflow", Match::Everything},       {"native_cases", Match::Everything},
    {"code_change", Match::Everything},    {"random_stream", Match::Everything},
    {"switch_table", Match::Everything},
    {"card_files", Match::Text},           {"cdrom_read", Match::Text},
};

class NativeDiff : public ::testing::TestWithParam<Case> {};

TEST_P(NativeDiff, TranslatedRunMatchesTheInterpreter) {
    const Case& c = GetParam();
    // runGuest builds its own Platform for each call, so the two runs share no state and their
    // order does not matter.
    const Outcome interpreted = runGuest(c.program, false);
    const Outcome native = runGuest(c.program, true);
    ASSERT_TRUE(native.installed) << c.program;
    // The interpreted run must stop within runGuest's default budget of 300000000 instructions; an
    // empty stop would make every later comparison meaningless.
    ASSERT_FALSE(interpreted.stop.empty()) << "the program must end on its own";
    EXPECT_EQ(native.tty, interpreted.tty);
    // stopCore cuts at " (" and rewrites a BREAK code as unpadded hex, so "break 00001c00 at
    // 80010968 (pc=...)" and "break 1c00 at 80010968 (instructions=...)" compare equal.
    EXPECT_EQ(stopCore(native.stop), stopCore(interpreted.stop));
    // Each mode's form of the stop text.
    EXPECT_NE(native.stop.find(" (instructions=" + std::to_string(native.instructions) + ")"), std::string::npos)
        << native.stop;
    EXPECT_NE(interpreted.stop.find(" (pc="), std::string::npos) << interpreted.stop;
    // Only Everything programs are held to the same instruction count and memory digests, since
    // the Text ones have device timing that follows the tick.
    if (c.match == Match::Everything) {
        EXPECT_EQ(native.instructions, interpreted.instructions);
        EXPECT_EQ(native.ram, interpreted.ram);
        EXPECT_EQ(native.scratchpad, interpreted.scratchpad);
        EXPECT_EQ(native.vram, interpreted.vram);
        EXPECT_EQ(native.projected, interpreted.projected);
        EXPECT_EQ(native.precise, interpreted.precise);
    }
}

// Each test instance is named after its program string.
INSTANTIATE_TEST_SUITE_P(Programs, NativeDiff, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.program); });

TEST(NativeDiff, DeepRecursionLongjmpSyscallsAndDivideByZero) {
    const Outcome native = runGuest("native_cases", true);
    ASSERT_TRUE(native.installed);
    // The recursion depth line is only printed if the translated code survives that many nested
    // calls.
    EXPECT_NE(native.tty.find("depth 105000\n"), std::string::npos) << native.tty;
    EXPECT_NE(native.tty.find("longjmp 7\n"), std::string::npos);
    EXPECT_EQ(native.tty.find("not reached"), std::string::npos);
    // SYSCALL 1 leaves interrupts off; 2 turns them on; 3 changes nothing and goes on.
    EXPECT_NE(native.tty.find("syscall 3 -> 0\nsyscall 1 -> 1\n"), std::string::npos);
    // rfind at position 0 tests for a prefix: the native stop text must begin with the BREAK code
    // written as 1c00.
    EXPECT_EQ(native.stop.rfind("break 1c00 at ", 0), 0u) << native.stop;
}

TEST(NativeDiff, GteCapturesNameTheCommandsAddresses) {
    const Outcome native = runGuest("gte_rtp", true);
    ASSERT_FALSE(native.projected.empty());
    // Every GTE capture from the translated run must carry a guest address of at least 0x80010000,
    // so a capture recorded with zero or a low address fails.
    for (const auto& entry : native.projected) EXPECT_GE(std::get<0>(entry), 0x80010000u);
}

TEST(NativeDiff, OverwrittenFunctionRunsItsNewWords) {
    const Outcome native = runGuest("code_change", true);
    ASSERT_TRUE(native.installed);
    // The "after" and "mirror" lines only read 7 14 and 9 18 if the rewritten words run instead of
    // the translation made from the old ones.
    EXPECT_EQ(native.tty, "before 1 2\nafter 7 14\nmirror 9 18\n");
}

TEST(NativeDiff, SmallSlicesGiveTheSameRun) {
    const Outcome whole = runGuest("native_cases", true);
    // Same budget as the default run but slices of 20000 instead of 1000000; text, stop and RAM
    // must not depend on where slices end.
    const Outcome sliced = runGuest("native_cases", true, 300000000, 20000);
    EXPECT_EQ(sliced.tty, whole.tty);
    EXPECT_EQ(sliced.stop, whole.stop);
    EXPECT_EQ(sliced.ram, whole.ram);
}

}  // namespace
