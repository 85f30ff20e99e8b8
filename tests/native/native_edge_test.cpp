// Installing translations, the guest thread's hand-over and the edges of native mode.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "tests/native/native_run.h"

namespace {

using nativetest::guestPath;
using nativetest::tableOf;

// Global counter of countingEntry calls; it outlives each test, so a test resets it before
// running.
int g_entered = 0;
void countingEntry(psx::Platform&) { ++g_entered; }

// A table over guest words written by the test, tied to what RAM holds.
struct HandTable {
    // The table points into this vector, so it must not grow after construction, and a copied
    // HandTable would leave its table pointing at the original's entries.
    std::vector<psx::NativeEntry> entries;
    Sha256::Digest digest{};
    psx::NativeTable table{};

    // Appends a {0, nullptr} terminator that the count leaves out, and hashes RAM from low to high
    // as it stands now, so the code must already be written; for 0x80010000..0x80010008 that is 8
    // bytes at offset 0x80010000 & ramMask.
    HandTable(psx::Platform& machine, std::vector<psx::NativeEntry> list, u32 low, u32 high) : entries(std::move(list)) {
        entries.push_back({0, nullptr});
        digest = Sha256::hash(machine.ram.data() + (low & machine.cpu.ramMask), high - low);
        table = {entries.data(), static_cast<u32>(entries.size() - 1), low, high, digest.data()};
    }
};

// Writes the words one after another, 4 bytes apart, starting at address.
void writeCode(psx::Platform& machine, u32 address, std::initializer_list<u32> words) {
    for (u32 w : words) {
        machine.write32(address, w);
        address += 4;
    }
}

TEST(NativeInstall, BuildWithoutTheGameTranslationRefuses) {
    // Only meaningful when no translation entries are linked into the build.
    if (psx::kNativeEntryCount != 0) GTEST_SKIP() << "this build carries the game's translation";
    psx::Platform machine;
    EXPECT_FALSE(machine.installNativeCode());
    EXPECT_FALSE(machine.nativeMode);
    EXPECT_EQ(machine.nativeRefusal, "no translated code linked in");
}

TEST(NativeInstall, EuropeanReleaseRefuses) {
    psx::Platform machine;
    ASSERT_TRUE(machine.loadExecutableFile(guestPath("hello")));
    // The PAL release must be refused even though the loaded program matches its table.
    machine.release = &psx::kReleasePal;
    EXPECT_FALSE(machine.installNativeCode(*tableOf("hello")));
    EXPECT_FALSE(machine.nativeMode);
}

TEST(NativeInstall, OneChangedWordMeansRefusalAndTheInterpreter) {
    const psx::NativeTable& table = *tableOf("hello");
    psx::Platform machine;
    std::string tty;
    machine.ttyOutput = [&tty](const std::string& t) { tty += t; };
    ASSERT_TRUE(machine.loadExecutableFile(guestPath("hello")));
    const u32 last = table.codeHigh - 4;
    // Flipping bit 16 of the last covered word changes the digest; flipping it back at 258 lets
    // the same table install, so the check reads RAM at install time.
    machine.write32(last, machine.read32(last) ^ 0x00010000);
    EXPECT_FALSE(machine.installNativeCode(table));
    EXPECT_FALSE(machine.nativeMode);
    EXPECT_EQ(machine.nativeRefusal, "the loaded executable is not the one that was translated");
    machine.write32(last, machine.read32(last) ^ 0x00010000);
    EXPECT_TRUE(machine.installNativeCode(table));
}

TEST(NativeInstall, RecordsOutsideTheSlotWindowAreIgnored) {
    psx::Platform machine;
    writeCode(machine, 0x80010000, {0, 0});
    // One record sits just below the code and one far past it; only the 0x80010000 record may fill
    // a slot.
    HandTable hand(machine, {{0x8000FFFC, countingEntry}, {0x80010000, countingEntry}, {0x80060000, countingEntry}},
                   0x80010000, 0x80010008);
    ASSERT_TRUE(machine.installNativeCode(hand.table));
    ASSERT_EQ(machine.nativeSlots.size(), psx::kNativeSlotCount);
    size_t used = 0;
    for (psx::NativeEntryFunction f : machine.nativeSlots) used += f != nullptr;
    EXPECT_EQ(used, 2u);  // the record at 0x80010000 and the native vertical-blank wait
    EXPECT_EQ(machine.nativeSlots[0], countingEntry);
    // A slot index is (address - kNativeLow) >> 2; installing always fills the release's vsyncWait
    // slot with nativeVsyncWait.
    EXPECT_EQ(machine.nativeSlots[(machine.release->vsyncWait - psx::kNativeLow) >> 2], psx::nativeVsyncWait);
}

// An entry reached as a delay slot is not taken; reached in order, it is.
TEST(NativeStep, DelaySlotJumpIsNotDiverted) {
    struct Case {
        u32 start;
        int entered;
        u32 v0;
    };
    // Starting at the jump, 0x80010004 runs as its delay slot: no entry, the addiu runs and v0
    // becomes 1. Starting at 0x80010004, the entry is taken instead of the addiu, so v0 stays 0.
    for (const Case c : {Case{0x80010000, 0, 1}, Case{0x80010004, 1, 0}}) {
        psx::Platform machine;
        // j 0x80010100 / addiu v0, v0, 1 (a translated entry) / ... / break at 0x80010100
        writeCode(machine, 0x80010000, {0x08004040, 0x24420001});
        writeCode(machine, 0x80010100, {0x0000000D});
        // The table covers only the jump and the addiu; the BREAK at 0x80010100 stays outside it.
        HandTable hand(machine, {{0x80010004, countingEntry}}, 0x80010000, 0x80010008);
        ASSERT_TRUE(machine.installNativeCode(hand.table));
        g_entered = 0;
        machine.cpu.pc = c.start;
        machine.cpu.nextPc = c.start + 4;
        // ra points at the BREAK so both cases end at the same stop text.
        machine.cpu.gpr[31] = 0x80010100;
        const std::string stop = machine.run(1000);
        EXPECT_EQ(g_entered, c.entered);
        EXPECT_EQ(machine.cpu.gpr[2], c.v0);
        EXPECT_EQ(stop.rfind("break 00000000 at 80010100", 0), 0u) << stop;
    }
}

// Returns nullptr if loading or installing fails; tty text is discarded.
std::unique_ptr<psx::Platform> nativeMachine(const char* program) {
    auto machine = std::make_unique<psx::Platform>();
    machine->ttyOutput = [](const std::string&) {};
    if (!machine->loadExecutableFile(guestPath(program)) || !machine->installNativeCode(*tableOf(program))) return nullptr;
    return machine;
}

TEST(NativeThread, StopTextRepeatsWithoutRunning) {
    auto machine = nativeMachine("hello");
    ASSERT_TRUE(machine);
    const std::string first = machine->run(100000000);
    // hello ends on BREAK 0 under its translation.
    ASSERT_EQ(first.rfind("break 0 at ", 0), 0u) << first;
    EXPECT_EQ(machine->threadState, psx::GuestThreadState::kStopped);
    const u64 count = machine->cpu.instructions;
    // A stopped machine returns its stop text again without executing anything, so the instruction
    // count stays the same.
    EXPECT_EQ(machine->run(1000), first);
    EXPECT_EQ(machine->cpu.instructions, count);
}

TEST(NativeThread, SlicesEndAtTheBudgetOrAtTheVerticalBlank) {
    auto machine = nativeMachine("spin");
    ASSERT_TRUE(machine);
    // spin never stops, so a slice returns an empty text; translated code may run up to 100
    // instructions past the 1000 asked for.
    EXPECT_EQ(machine->run(1000), "");
    EXPECT_GE(machine->cpu.instructions, 1000u);
    EXPECT_LT(machine->cpu.instructions, 1100u);
    EXPECT_EQ(machine->threadState, psx::GuestThreadState::kPaused);
    machine->yieldAtVblank = true;
    for (u64 frame = 1; frame <= 3; ++frame) {
        EXPECT_EQ(machine->run(100000000), "");
        EXPECT_EQ(machine->frameCount, frame);
        // Each huge slice ends at the next vertical blank instead, one frame each time, below
        // frame * 282240 + 100 instructions.
        EXPECT_LT(machine->cpu.instructions, frame * 282240 + 100);
    }
}

TEST(NativeThread, DestroyingAPausedMachineEndsTheThreadQuietly) {
    auto machine = nativeMachine("spin");
    ASSERT_TRUE(machine);
    EXPECT_EQ(machine->run(5000), "");
    EXPECT_EQ(machine->threadState, psx::GuestThreadState::kPaused);
    psx::Platform* raw = machine.get();
    // The destructor must end a paused guest thread by marking it stopped and leaving guestError
    // empty.
    raw->~Platform();
    EXPECT_EQ(raw->threadState, psx::GuestThreadState::kStopped);
    EXPECT_EQ(raw->guestError, "");
    new (raw) psx::Platform();  // leave an object for unique_ptr to delete
}

TEST(NativeThread, SaveStatesRefuseNativeMode) {
    auto machine = nativeMachine("spin");
    ASSERT_TRUE(machine);
    std::vector<u8> image;
    std::string error;
    // A machine running translated code refuses to capture a state and says why in error.
    EXPECT_FALSE(machine->captureState({}, image, error));
    EXPECT_FALSE(error.empty());
}

}  // namespace
