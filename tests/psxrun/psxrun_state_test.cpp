// The runner's save states: a run saved at a frame and resumed from there ends in the
// same machine state as the run that went straight through.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/run_program.h"
#include "tests/support/state_image.h"

namespace {

namespace fs = std::filesystem;

const std::string kRunner = std::string(ZT_BUILD_DIR) + "/psxrun";
const std::string kProgram = std::string(ZT_GUEST_DIR) + "/timer_events.exe";

class PsxrunState : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override {
        // The folder is named after the process id so that test processes running side by side
        // don't share files; TearDown removes it.
        dir = fs::temp_directory_path() / ("psxrun_state_" + std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    testsupport::ProgramResult run(const std::string& args) {
        return testsupport::runProgram(kRunner + " " + args, (dir / "run").string());
    }
    std::string at(const std::string& name) { return (dir / name).string(); }
};

TEST_F(PsxrunState, ResumedRunEndsInTheSameState) {
    // The straight run saves at frames 60 and 120. The resumed run loads the frame-60 state and
    // runs 60 more frames. Frame numbers go on from the state, so its save at 120 falls at the
    // same point.
    auto straight = run("--frames 120 --save-state-at 60:" + at("s.zt2state") + " --save-state-at 120:" +
                        at("end1.zt2state") + " " + kProgram);
    ASSERT_EQ(straight.exitCode, 0) << straight.err;
    auto resumed = run("--load-state " + at("s.zt2state") + " --frames 60 --save-state-at 120:" +
                       at("end2.zt2state") + " " + kProgram);
    ASSERT_EQ(resumed.exitCode, 0) << resumed.err;
    const std::string end1 = testsupport::slurp(at("end1.zt2state"));
    // The size floor shows that a real machine state was written: two empty or truncated files
    // would also compare equal.
    ASSERT_GT(end1.size(), 3000000u);
    EXPECT_TRUE(end1 == testsupport::slurp(at("end2.zt2state"))) << "the machine states differ";
    // The guest's own output after frame 60 is the same in both runs.
    const auto tail = [](const std::string& out) { return out.substr(out.find("frame 61 ")); };
    EXPECT_EQ(tail(straight.out), tail(resumed.out));
    // rfind from position 0 tests whether the output starts with the text: the resumed guest
    // prints nothing before frame 61.
    EXPECT_EQ(resumed.out.rfind("frame 61 ", 0), 0u) << "the resumed guest goes on where it was";
}

TEST_F(PsxrunState, BadStatesAndOptions) {
    std::ofstream(at("junk.zt2state")) << "not a state";
    auto r = run("--load-state " + at("junk.zt2state") + " " + kProgram);
    // Exit code 2 marks a state that can't be loaded or an option that can't be read. The message
    // tells an unreadable file from a missing one.
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err, "load state: this is not a save state file\n");
    r = run("--load-state " + at("missing.zt2state") + " " + kProgram);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err, "load state: no saved state at " + at("missing.zt2state") + "\n");
    // Each bad value lacks the frame, the path or a numeric frame.
    for (const char* bad : {"60", "x:path", ":path", "60:"}) {
        r = run(std::string("--save-state-at ") + bad + " " + kProgram);
        EXPECT_EQ(r.exitCode, 2) << bad;
    }
    // A save frame past the end of the run is only a warning: the exit code stays 0 and no file is
    // made.
    r = run("--frames 5 --save-state-at 9:" + at("late.zt2state") + " " + kProgram);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_FALSE(fs::exists(at("late.zt2state")));
    EXPECT_NE(r.err.find("lies after the end of the run"), std::string::npos) << r.err;
}

// A state with a changed device timing field and a checksum made right again is refused
// or runs to its budget; it never holds the runner up.
TEST_F(PsxrunState, ChangedTimingFieldsAreRefusedOrRunToTheBudget) {
    const std::string program = std::string(ZT_GUEST_DIR) + "/vblank_count.exe";
    ASSERT_EQ(run("--frames 5 --save-state-at 5:" + at("good.zt2state") + " " + program).exitCode, 0);
    const std::string good = testsupport::slurp(at("good.zt2state"));
    ASSERT_GT(good.size(), 3000000u);
    // From the end of the payload back: the rest of the machine section after the sound
    // processor's cycle count (1598 bytes), then that count (8 bytes).
    const size_t payloadEnd = good.size() - 8;
    const size_t spuClock = payloadEnd - 1598 - 8;
    // Worked offsets: if the sound processor's count starts at byte p, lastUpdate is p + 13, past
    // that 8-byte count, one byte and a 4-byte field. The last 8 bytes of the file lie outside the
    // payload.
    const size_t lastUpdate = spuClock + 8 + 1 + 4;
    std::uint64_t saved = 0;
    std::memcpy(&saved, good.data() + spuClock, 8);
    // A value below 768 confirms that the offset landed on the field before the cases rely on it.
    ASSERT_LT(saved, 768u) << "the field is where the layout puts it";

    const std::string refused = "load state: damaged save state (contents)\n";
    const struct {
        size_t at;
        std::uint64_t value;
        bool runs;
    } cases[] = {
        {spuClock, ~std::uint64_t{0}, false},    {spuClock, ~std::uint64_t{0} - 1, false}, {spuClock, 768, false},
        {spuClock, 767, true},         {spuClock, 0, true},            {lastUpdate, ~std::uint64_t{0}, false},
        {lastUpdate, std::uint64_t{1} << 40, false},
    };
    for (const auto& c : cases) {
        std::vector<std::uint8_t> image(good.begin(), good.end());
        std::memcpy(image.data() + c.at, &c.value, 8);
        // The checksum is made right again so that only the changed field, not a checksum
        // mismatch, decides whether the state is refused.
        testsupport::fixStateChecksum(image);
        std::ofstream(at("changed.zt2state"), std::ios::binary)
            .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
        // The instruction budget ends any run that loads but makes no frames, so a state that gets
        // through still can't hold the runner up.
        const auto r = run("--load-state " + at("changed.zt2state") + " --frames 10 --max-instructions 2000000 " +
                           program);
        if (c.runs) {
            EXPECT_EQ(r.exitCode, 0) << c.at << " = " << c.value << ": " << r.err;
            // Either way of stopping counts, because a changed timing value can slow frame
            // progress until the budget runs out first.
            EXPECT_TRUE(r.err == "stopped after 10 frames\n" || r.err == "instruction budget of 2000000 spent\n")
                << r.err;
        } else {
            EXPECT_EQ(r.exitCode, 2) << c.at << " = " << c.value;
            EXPECT_EQ(r.err, refused) << c.at << " = " << c.value;
        }
    }
}

}  // namespace
