// The game program failing in each way of ZT2_TESTZARER: a copy in a temporary folder with
// the test game, under the display of the test run.
#include <gtest/gtest.h>

#include <signal.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using testsupport::slurp;

// The sanitizers keep out of the way of the program's own handlers.
const char* const kSanitizerOptions =
    "handle_segv=0:handle_sigbus=0:handle_abort=0:handle_sigill=0:handle_sigfpe=0:detect_leaks=0:allow_user_segv_handler=1";

struct ChildRun {
    int exitCode = -1;  // -1: ended by a signal
    int signal = 0;
    bool timedOut = false;
};

class ZarerProgram : public ::testing::Test {
protected:
    void SetUp() override {
        fs::copy_file(std::string(ZT_BUILD_DIR) + "/Zorbo2", folder.path("Zorbo2"));
        fs::copy(std::string(ZT_BUILD_DIR) + "/test-game/data", folder.path("data"), fs::copy_options::recursive);
        fs::create_directories(folder.path("fakebin"));
    }

    // Starts the copy with `environment` added; waits at most `seconds`, or until `until`
    // appears in the session log (then the process is killed by its id).
    ChildRun start(const std::vector<std::string>& environment, bool attended, int seconds, const char* until = nullptr,
                   int untilSignal = SIGKILL) {
        std::vector<std::string> arguments = {folder.str("Zorbo2"), folder.str("data"), "--scale", "1", "--no-lobby"};
        if (!attended) arguments.push_back("--hidden");
        std::vector<std::string> entries = {std::string("ASAN_OPTIONS=") + kSanitizerOptions,
                                            "PATH=" + folder.str("fakebin") + ":" + std::getenv("PATH")};
        entries.insert(entries.end(), environment.begin(), environment.end());
        const pid_t child = testsupport::startChild(arguments, entries);
        ChildRun run;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        int status = 0;
        for (;;) {
            if (::waitpid(child, &status, WNOHANG) == child) break;
            const bool found = until && slurp(folder.str("zt2-session.log")).find(until) != std::string::npos;
            if (found && untilSignal != SIGKILL) {
                ::kill(child, untilSignal);  // then wait for the program's own end
                until = nullptr;
                continue;
            }
            if (found || std::chrono::steady_clock::now() > deadline) {
                run.timedOut = !found;
                ::kill(child, SIGKILL);
                ::waitpid(child, &status, 0);
                return run;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
        if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
        return run;
    }

    std::string log() const { return slurp(folder.str("zt2-session.log")); }
    std::string report() const { return slurp(folder.str("zarer.log")); }
    bool anyLock() const {
        for (const auto& entry : fs::directory_iterator(folder.path()))
            if (entry.path().filename().string().rfind("running-", 0) == 0) return true;
        return false;
    }
    void fake(const std::string& name, const std::string& script) {
        const std::string path = folder.str("fakebin/" + name);
        std::ofstream(path) << "#!/bin/sh\n" << script;
        ::chmod(path.c_str(), 0755);
    }

    testsupport::TempFolder folder{"zt-zarer"};
};

// The frame of the log line "ZT2_TESTZARER: <mode> at frame N".
std::string testFrame(const std::string& log) {
    std::smatch m;
    return std::regex_search(log, m, std::regex("ZT2_TESTZARER: [a-z]+ at frame ([0-9]+)")) ? m[1].str() : "?";
}

std::string lastLine(const std::string& log) {
    std::string text = log;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    const std::size_t at = text.rfind('\n');
    return at == std::string::npos ? text : text.substr(at + 1);
}

std::uint32_t u32(const std::string& bytes, std::size_t at) {
    std::uint32_t v = 0;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
}
std::uint64_t u64(const std::string& bytes, std::size_t at) {
    std::uint64_t v = 0;
    std::memcpy(&v, bytes.data() + at, 8);
    return v;
}

TEST_F(ZarerProgram, EachTestFailureLeavesItsEvidence) {
    struct Case {
        const char* mode;
        bool attended;
        int exitCode;  // -1: ended by `signal`
        int signal;
        const char* what;  // null: no report
        bool lockKept;
    } cases[] = {
        {"null", false, -1, SIGSEGV, "unhandled exception", false},
        {"abort", false, 3, 0, "abort() was called", false},
        {"throw", false, 3, 0, "std::terminate: uncaught test exception", false},
        {"exit", true, 5, 0, nullptr, true},
        {"fastfail", true, -1, SIGKILL, nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        for (const char* name : {"zarer.log", "zarer.dmp", "zt2-session.log"}) fs::remove(folder.path(name));
        for (const auto& entry : fs::directory_iterator(folder.path()))
            if (entry.path().filename().string().rfind("running-", 0) == 0) fs::remove(entry.path());
        const ChildRun run = start({std::string("ZT2_TESTZARER=20:") + c.mode}, c.attended, 120);
        ASSERT_FALSE(run.timedOut);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_EQ(run.signal, c.signal);
        EXPECT_EQ(anyLock(), c.lockKept);
        const std::string text = log();
        if (!c.what) {
            EXPECT_FALSE(fs::exists(folder.path("zarer.log")));
            EXPECT_EQ(text.find("\nZARER:"), std::string::npos) << text;
            continue;
        }
        const std::string r = report();
        EXPECT_EQ(r.rfind("ZT2-Online zarer report\n========================\nwhat:      " + std::string(c.what) + "\n", 0),
                  0u)
            << r;
        EXPECT_NE(r.find("\ngame:      frame " + testFrame(text) + ", level "), std::string::npos) << r;
        const std::size_t stack = r.find("\nstack:\n  ");
        EXPECT_NE(stack, std::string::npos) << r;
        EXPECT_LT(r.find("\n  Zorbo2+0x", stack), r.find("\nregisters: ")) << r;
        EXPECT_NE(r.find("\nregisters: rip "), std::string::npos);
        EXPECT_NE(r.find("\nmodules ("), std::string::npos);
        EXPECT_NE(r.find("See docs/ZARERS.md.\n"), std::string::npos);
        EXPECT_EQ(lastLine(text), std::string("ZARER: ") + c.what) << text;
        if (std::string(c.mode) == "null") {
            EXPECT_NE(r.find("\ncode:      signal 11 (access violation) at Zorbo2+0x"), std::string::npos) << r;
            EXPECT_NE(r.find("\naccess:    writing address 0x0\n"), std::string::npos) << r;
        }
        const std::string dump = slurp(folder.str("zarer.dmp"));
        ASSERT_GE(dump.size(), 288u);
        EXPECT_EQ(dump.substr(0, 8), "ZT2DUMP1");
        EXPECT_EQ(u32(dump, 8), 1u);
        EXPECT_EQ(u32(dump, 12), 1u);
        EXPECT_EQ(int(u32(dump, 16)), std::string(c.mode) == "null" ? SIGSEGV : std::string(c.mode) == "abort" ? SIGABRT : 0);
        EXPECT_EQ(u32(dump, 112), 18u);
        const std::uint64_t stackSize = u64(dump, 272);
        EXPECT_GT(stackSize, 0u);
        EXPECT_LE(stackSize, 65536u);
        ASSERT_GE(dump.size(), 288 + stackSize);
        const std::uint64_t mapsSize = u64(dump, 280 + stackSize);
        EXPECT_EQ(dump.size(), 288 + stackSize + mapsSize);
        EXPECT_NE(dump.find("/Zorbo2\n", 288 + stackSize), std::string::npos);
    }
}

TEST_F(ZarerProgram, AttendedRunsThatEndInOrderRemoveTheirLock) {
    struct Case {
        const char* name;
        std::vector<std::string> environment;
        const char* until;
        int signal;
    } cases[] = {
        {"loop end", {"ZT2_GTEDUMP=20"}, nullptr, 0},
        {"SIGTERM", {}, "level 00 (frame 0)", SIGTERM},
        {"SIGINT", {}, "level 00 (frame 0)", SIGINT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(folder.path("zt2-session.log"));
        const ChildRun run = start(c.environment, true, 120, c.until, c.signal ? c.signal : SIGKILL);
        ASSERT_FALSE(run.timedOut);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_FALSE(anyLock());
        EXPECT_NE(log().find("] session ended cleanly\r\n"), std::string::npos) << log();
    }
}

TEST_F(ZarerProgram, OutOfMemoryEndsThroughTerminate) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator ends the process itself";
#else
    // A limit on the address space makes the 1 GiB blocks fail soon.
    const std::string command = "ulimit -v 4194304; cd " + folder.str() + " && ZT2_TESTZARER=20:oom ./Zorbo2 " +
                                folder.str("data") + " --scale 1 --no-lobby --hidden";
    const auto result = testsupport::runProgram(command, folder.str("oom"));
    EXPECT_EQ(result.exitCode, 3);
    EXPECT_NE(report().find("what:      std::terminate: uncaught std::bad_alloc\n"), std::string::npos) << report();
    EXPECT_NE(log().find("out of memory (a memory allocation failed)"), std::string::npos);
#endif
}

TEST_F(ZarerProgram, AHangIsLoggedWithItsStackAndDump) {
    const ChildRun run = start({"ZT2_TESTZARER=20:hang"}, true, 60, "hang.dmp written");
    EXPECT_FALSE(run.timedOut) << log();
    const std::string text = log();
    const std::size_t at = text.find("NOT RESPONDING: the main loop has not run for ");
    ASSERT_NE(at, std::string::npos) << text;
    EXPECT_NE(text.find("main thread stack:\n  ", at), std::string::npos) << text;
    EXPECT_NE(text.find("  Zorbo2+0x", at), std::string::npos) << text;
    const std::string dump = slurp(folder.str("hang.dmp"));
    ASSERT_GE(dump.size(), 288u);
    EXPECT_EQ(dump.substr(0, 8), "ZT2DUMP1");
    EXPECT_EQ(u32(dump, 12), 2u);
}

TEST_F(ZarerProgram, TheNextAttendedStartOffersTheBugReport) {
    const ChildRun first = start({"ZT2_TESTZARER=20"}, false, 120);
    ASSERT_EQ(first.signal, SIGSEGV);
    ASSERT_TRUE(fs::exists(folder.path("zarer.log")));
    const std::string firstReport = report();
    fake("zenity", "printf '%s\\n' \"$@\" > \"" + folder.str("zenity.args") + "\"\nexit 0\n");
    fake("xdg-open", "printf '%s\\n' \"$1\" >> \"" + folder.str("xdg-open.args") + "\"\nexit 0\n");
    const ChildRun second = start({"ZT2_TESTZARER=20:exit", "ZT2_UPDATE_WEB=https://web.test/"}, true, 120);
    EXPECT_EQ(second.exitCode, 5);
    EXPECT_EQ(slurp(folder.str("zarer-last.log")), firstReport);
    EXPECT_FALSE(fs::exists(folder.path("zarer.log")));
    EXPECT_TRUE(fs::exists(folder.path("zarer-last.dmp")));
    EXPECT_NE(slurp(folder.str("zenity.args")).find("The game closed unexpectedly last time.\n\nOpen a bug report"),
              std::string::npos);
    const std::string opened = slurp(folder.str("xdg-open.args"));
    EXPECT_EQ(opened.rfind("https://web.test/zorbo2-port/zorbo2/issues/new?title=The%20game%20closed%20unexpectedly&body="
                           "%2A%2AWhat%20happened%2A%2A",
                           0),
              0u)
        << opened;
    EXPECT_NE(opened.find("%2A%2AZarer%20details%2A%2A"), std::string::npos);
    EXPECT_NE(opened.find("\n" + folder.str() + "\n"), std::string::npos) << opened;
    EXPECT_NE(log().find("phase: reporting"), std::string::npos);
}

}  // namespace
