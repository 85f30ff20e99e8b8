// The development runner: guest text, stop texts, budgets and exit statuses.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/run_program.h"

namespace {

namespace fs = std::filesystem;

// Path of the runner under test, taken from the build-time ZT_BUILD_DIR definition; run() puts it
// in front of every command line.
const std::string kRunner = std::string(ZT_BUILD_DIR) + "/psxrun";
// Directory of the prebuilt guest programs, from the build-time ZT_GUEST_DIR definition.
const std::string kGuest = std::string(ZT_GUEST_DIR);

// Gives each test its own scratch directory for written executables and card files, and deletes it
// afterwards so that no test sees another test's files.
class Psxrun : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override {
        // The process id separates concurrent test processes, and the test name separates the
        // tests within one process; for example psxrun_test_4321_GuestFaultExitsWithOne.
        dir = fs::temp_directory_path() / ("psxrun_test_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
    }
    // remove_all also removes any card file or hand-made executable that a test wrote.
    void TearDown() override { fs::remove_all(dir); }
    // The arguments follow the runner path after one space. An empty string therefore runs the
    // runner with no arguments, which is one of the bad command lines tested below.
    testsupport::ProgramResult run(const std::string& args) {
        return testsupport::runProgram(kRunner + " " + args, (dir / "run").string());
    }
    // The ofstream is a temporary, so it is closed at the end of the statement and the bytes are
    // on disk before the runner opens the returned path.
    std::string writeFile(const std::string& name, const std::vector<unsigned char>& bytes) {
        const fs::path p = dir / name;
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                  static_cast<std::streamsize>(bytes.size()));
        return p.string();
    }
};

TEST_F(Psxrun, PrintsGuestTextAndEndsAtBreak) {
    const auto r = run(kGuest + "/hello.exe");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "Z\nhello from the guest\n2+3=5 ok 00c0ffee\n");
    // rfind with start position 0 can only match at position 0, so this checks that stderr starts
    // with the break message.
    EXPECT_EQ(r.err.rfind("break 00000000 at ", 0), 0u) << r.err;
}

// Fixes each unaligned-load result for byte offsets 0 to 3, the division corner cases and the load
// delay; in every divide-by-zero line hi holds the dividend (7 or fffffff9, which is -7).
TEST_F(Psxrun, InstructionGroupsGiveHardwareResults) {
    const auto r = run(kGuest + "/cpu_groups.exe");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out,
              "lwl0=11bbccdd lwr0=44332211\n"
              "lwl1=2211ccdd lwr1=aa443322\n"
              "lwl2=332211dd lwr2=aabb4433\n"
              "lwl3=44332211 lwr3=aabbcc44\n"
              "div 7/0 lo=ffffffff hi=00000007\n"
              "div -7/0 lo=00000001 hi=fffffff9\n"
              "div min/-1 lo=80000000 hi=00000000\n"
              "divu 7/0 lo=ffffffff hi=00000007\n"
              "load delay sees 5\n");
}

// The guest never ends on its own, so the 100000-instruction budget must stop it with exit status
// 0, and --stats must report that same count and a rate.
TEST_F(Psxrun, BudgetStopsASelfJumpingProgram) {
    const auto r = run("--max-instructions 100000 --stats " + kGuest + "/spin.exe");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.err.find("instruction budget of 100000 spent"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("instructions: 100000\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("instructions per second: "), std::string::npos) << r.err;
}

// The text printed before the fault must still reach stdout, and the fault is reported on stderr
// with exit status 1.
TEST_F(Psxrun, GuestFaultExitsWithOne) {
    const auto r = run(kGuest + "/overflow.exe");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "before the overflow\n");
    EXPECT_EQ(r.err.rfind("add overflow at 8001", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("(pc="), std::string::npos);
}

// Every command line here must fail with status 2, a message prefixed "psxrun: " and nothing on
// stdout.
TEST_F(Psxrun, UnloadableProgramsAndBadCommandLines) {
    // This file is 4096 bytes long, so it is not short, but its magic ends in F instead of E.
    std::vector<unsigned char> badMagic(4096, 0);
    std::memcpy(badMagic.data(), "PS-X EXF", 8);
    // This file has the right magic but only 100 bytes.
    std::vector<unsigned char> truncated(100, 0);
    std::memcpy(truncated.data(), "PS-X EXE", 8);
    const std::vector<std::string> commands = {
        (dir / "missing.exe").string(),
        writeFile("bad.exe", badMagic),
        writeFile("short.exe", truncated),
        "",
        "--max-instructions",
        "--max-instructions -5 " + kGuest + "/hello.exe",
        "--max-instructions 12x " + kGuest + "/hello.exe",
        "--no-such-option " + kGuest + "/hello.exe",
        kGuest + "/hello.exe " + kGuest + "/hello.exe",
    };
    for (const std::string& c : commands) {
        const auto r = run(c);
        EXPECT_EQ(r.exitCode, 2) << c;
        EXPECT_NE(r.err.find("psxrun: "), std::string::npos) << c << ": " << r.err;
        EXPECT_EQ(r.out, "") << c;
    }
}

// Header fields are written as host-order 32-bit values at offsets 0x10, 0x18, 0x1C, 0x30 and
// 0x34. The stated size is far larger than the 64 bytes of 0xFF payload.
TEST_F(Psxrun, HostileHeaderDoesNotCrash) {
    // Text "address" in the I/O window with a huge size, entry in unmapped space.
    std::vector<unsigned char> exe(2048 + 64, 0xFF);
    // Only the 2048-byte header is zeroed; the 64 payload bytes keep 0xFF.
    std::memset(exe.data(), 0, 2048);
    std::memcpy(exe.data(), "PS-X EXE", 8);
    const unsigned pc = 0x1F900000, addr = 0x1F801000, size = 0xFFFFFFFF, base = 0xFFFFFFF0, ssize = 0x20;
    std::memcpy(exe.data() + 0x10, &pc, 4);
    std::memcpy(exe.data() + 0x18, &addr, 4);
    std::memcpy(exe.data() + 0x1C, &size, 4);
    std::memcpy(exe.data() + 0x30, &base, 4);
    std::memcpy(exe.data() + 0x34, &ssize, 4);
    // The budget of 1000 instructions bounds the run in case the guest executes instead of
    // faulting.
    const auto r = run("--max-instructions 1000 " + writeFile("hostile.exe", exe));
    EXPECT_EQ(r.exitCode, 1) << r.err;
    // The run must get as far as fetching at the entry pc and fail there with status 1, rather
    // than crashing while loading.
    EXPECT_EQ(r.err.rfind("instruction fetch from unmapped address 1f900000", 0), 0u) << r.err;
}

// The guest prints one line from its vertical-blank hook, and --frames 60 must stop the run after
// exactly 60 such lines.
TEST_F(Psxrun, FramesCountedByTheGuestInterruptHook) {
    const auto r = run("--frames 60 " + kGuest + "/vblank_count.exe");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::string expected;
    for (int i = 1; i <= 60; ++i) expected += "vblank " + std::to_string(i) + "\n";
    EXPECT_EQ(r.out, expected);
    EXPECT_NE(r.err.find("stopped after 60 frames"), std::string::npos) << r.err;
}

TEST_F(Psxrun, TimerEventsAndVblankEvents) {
    const auto r = run("--frames 10 " + kGuest + "/timer_events.exe");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // Prefix check: the two event handles must be the first output line.
    EXPECT_EQ(r.out.rfind("events f1000000 f1000001\n", 0), 0u) << r.out;
    // Counter 2 at clock / 8 with target 10000 fires every 80008 cycles, counted from the
    // mode write a few thousand cycles in: 6 by the first vertical blank, 70 by the tenth.
    EXPECT_NE(r.out.find("frame 10 timer 70 ready 10\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("frame 1 timer 6 ready 1\n"), std::string::npos) << r.out;
}

// The expected table has entry 0 holding ffffff and each later entry holding the offset of the
// entry before it, 4 bytes apart.
TEST_F(Psxrun, OrderingTableAndPrintf) {
    auto r = run(kGuest + "/dma_ot.exe");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out,
              "chcr 00000002\n0 ffffff\n1 000000\n2 000004\n3 000008\n4 00000c\n5 000010\n6 000014\n7 000018\n");
    r = run(kGuest + "/printf_case.exe");
    EXPECT_EQ(r.out,
              "   42|a  |A|hi|%|%q\nlength 19\n1 2 3 4 5 six\n0000BEEF 10 4294967295 -5 00001234\n");
}

// The first run creates and writes files on a fresh card. The second run, with the same path, must
// find what the first one stored.
TEST_F(Psxrun, CardFilesSurviveAReload) {
    const std::string card = (dir / "card.mcr").string();
    auto r = run("--card " + card + " " + kGuest + "/card_files.exe");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out,
              "created 0 wrote 11 closed 0\ncreated 0 closed 0\nwrong device -1\n"
              "file ZT2TEST size 8192 block 0\nfile OTHER size 16384 block 1\n");
    // 131072 is 16 blocks of the 8192 bytes that the listing's one-block file occupies.
    EXPECT_EQ(fs::file_size(card), 131072u);
    r = run("--card " + card + " " + kGuest + "/card_files.exe");
    EXPECT_EQ(r.out,
              "found ZT2TEST: read 11: hello card\nerase 1\nerase again 0\nfile ZT2TEST size 8192 block 0\n");

    // A card file that cannot be loaded is never written over.
    const std::string bad = writeFile("bad.mcr", std::vector<unsigned char>(1000, 0x5A));
    // A 1000-byte file of 0x5A is not a loadable card; the run must still succeed, keeping the
    // card only in memory.
    r = run("--card " + bad + " " + kGuest + "/card_files.exe");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.err.find("kept in memory only"), std::string::npos) << r.err;
    // The file's whole content must be byte-for-byte unchanged.
    EXPECT_EQ(testsupport::slurp(bad), std::string(1000, '\x5A'));
    // No leftover ".part" file may be left next to the card file either.
    EXPECT_FALSE(fs::exists(bad + ".part"));
}

}  // namespace
