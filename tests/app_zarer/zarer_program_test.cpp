// The game program failing in each way of ZT2_TESTZARER: a copy in a temporary folder with
// the test game, under the display of the test run.
#include <gtest/gtest.h>

#include <elf.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "tests/gpu/gpu_png.h"
#include "tests/support/child_process.h"
#include "tests/support/progress_watch.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using testsupport::slurp;

// The sanitizers keep out of the way of the program's own handlers.
const char* const kSanitizerOptions =
    "handle_segv=0:handle_sigbus=0:handle_abort=0:handle_sigill=0:handle_sigfpe=0:detect_leaks=0:allow_user_segv_handler=1";

// Outcome of one run of a child program, as startProgram fills it in.
struct ChildRun {
    int exitCode = -1;  // -1: ended by a signal
    // Signal that ended the child; 0 when it exited by itself.
    int signal = 0;
    std::string hung;  // why the test ended it, empty when it ended by itself or `until` was seen
};

// The hang that a test makes on purpose stops the main loop; the watchdog reports it after 20 s.
const testsupport::WorkBound kHangBound{300, 240};

// The frame of the log line "ZT2_TESTZARER: <mode> at frame N".
std::string testFrame(const std::string& log) {
    // Returns "?" when the log has no such line, so later searches for that frame in the report
    // fail.
    std::smatch m;
    return std::regex_search(log, m, std::regex("ZT2_TESTZARER: [a-z]+ at frame ([0-9]+)")) ? m[1].str() : "?";
}

// Strips trailing CR and LF first, since the session log ends its lines with "\r\n". Traced:
// "a\r\nZARER: x\r\n" gives "ZARER: x".
std::string lastLine(const std::string& log) {
    std::string text = log;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    const std::size_t at = text.rfind('\n');
    return at == std::string::npos ? text : text.substr(at + 1);
}

// Reads 4 bytes at `at` in host byte order through memcpy, so no alignment is needed. Callers
// check the dump's size before reading.
std::uint32_t u32(const std::string& bytes, std::size_t at) {
    std::uint32_t v = 0;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
}
// Same as u32, for 8 bytes.
std::uint64_t u64(const std::string& bytes, std::size_t at) {
    std::uint64_t v = 0;
    std::memcpy(&v, bytes.data() + at, 8);
    return v;
}

// Each test runs a copy of the program and the test game in a temporary folder of its own, so the
// session log, reports, dumps and locks land there. "fakebin" is put first on PATH for programs
// the tests replace.
class ZarerProgram : public ::testing::Test {
protected:
    void SetUp() override {
        // The copy is the program that runs, so tests may damage it or replace it without touching
        // the build.
        fs::copy_file(std::string(ZT_BUILD_DIR) + "/Zorbo2", folder.path("Zorbo2"));
        fs::copy(std::string(ZT_BUILD_DIR) + "/test-game/data", folder.path("data"), fs::copy_options::recursive);
        fs::create_directories(folder.path("fakebin"));
    }

    // Starts the copy with `environment` added; waits until it ends, or until `until` appears
    // in the session log (then it is killed, or sent `untilSignal` and waited for), or until
    // `bound` ends it.
    ChildRun start(const std::vector<std::string>& environment, bool attended, const char* until = nullptr,
                   int untilSignal = SIGKILL, testsupport::WorkBound bound = {}) {
        // Unattended runs add --hidden.
        std::vector<std::string> arguments = {folder.str("Zorbo2"), folder.str("data"), "--scale", "1", "--no-lobby"};
        if (!attended) arguments.push_back("--hidden");
        return startProgram(arguments, environment, until, untilSignal, bound);
    }

    // Standard error of the last run goes to "stderr.txt".
    ChildRun startProgram(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
                          const char* until = nullptr, int untilSignal = SIGKILL, testsupport::WorkBound bound = {}) {
        // Sanitizer options and PATH come first, and the test's entries follow them.
        std::vector<std::string> entries = {std::string("ASAN_OPTIONS=") + kSanitizerOptions,
                                            "PATH=" + folder.str("fakebin") + ":" + std::getenv("PATH")};
        entries.insert(entries.end(), environment.begin(), environment.end());
        // The child's standard error goes to stderr.txt, and `bound` decides when the watch gives
        // up and ends the child.
        testsupport::WatchedChild child(testsupport::startChild(arguments, entries, {}, {}, folder.str("stderr.txt")),
                                        bound);
        ChildRun run;
        // Not started: the exit code stays -1, with no signal and no hang reason.
        if (!child.started()) return run;
        // The session log is read again every 100 ms until `until` appears in it.
        if (until && child.waitUntil([&] { return log().find(until) != std::string::npos; },
                                     std::chrono::milliseconds(100))) {
            // The returned run keeps its defaults: exit code -1, no signal and no hang reason.
            if (untilSignal == SIGKILL) return run;  // the group ends with `child`
            child.signal(untilSignal);  // then wait for the program's own end
        }
        // Reached when `until` is null, never appears, or was answered with a signal other than
        // SIGKILL.
        child.waitForEnd();
        run.hung = child.hung();
        run.exitCode = child.exitCode();
        run.signal = child.endSignal();
        return run;
    }

    // Each reader returns the file's current text, so a check made after a later run sees that
    // run's output.
    std::string log() const { return slurp(folder.str("zt2-session.log")); }
    std::string errors() const { return slurp(folder.str("stderr.txt")); }
    std::string report() const { return slurp(folder.str("zarer.log")); }
    // A lock file is any name starting with "running-".
    bool anyLock() const {
        for (const auto& entry : fs::directory_iterator(folder.path()))
            if (entry.path().filename().string().rfind("running-", 0) == 0) return true;
        return false;
    }
    // Writes a shell script into fakebin and makes it executable, so it is found on PATH before
    // the real program.
    void fake(const std::string& name, const std::string& script) {
        const std::string path = folder.str("fakebin/" + name);
        std::ofstream(path) << "#!/bin/sh\n" << script;
        ::chmod(path.c_str(), 0755);
    }

    // The report's lines in their order; `access` for an invalid memory access.
    void expectSectionsInOrder(const std::string& r, bool access) const {
        // Each part is searched from where the previous one was found, so a part out of order
        // fails. A missing part leaves that position unchanged, so the remaining parts are still
        // checked.
        std::vector<std::string> order = {"\nwhat:      ", "\nversion:   ", "\ntime:      ", "\nthread:    ",
                                          "\nphase:     ", "\ngame:      ", "\ngraphics:  ", "\nsettings:  ",
                                          "\nmemory:    ", "\nobjects:   ", "\nuptime:    "};
        // The code and access lines appear only for an invalid memory access.
        if (access) order.insert(order.end(), {"\ncode:      ", "\naccess:    "});
        order.insert(order.end(), {"\nstack:\n  ", "\nregisters: rip ", "\nmodules (",
                                   "\nrecent events (zt2-session.log):\n", "\n\nFiles next to the game that help: "});
        std::size_t at = 0;
        for (const std::string& part : order) {
            const std::size_t found = r.find(part, at);
            EXPECT_NE(found, std::string::npos) << "missing or out of order: " << part << "\n" << r;
            if (found != std::string::npos) at = found;
        }
    }

    // Requires the permission bits to be exactly 0600, read and write for the owner only.
    void expectPrivate(const char* name) const {
        struct stat status {};
        ASSERT_EQ(::stat(folder.str(name).c_str(), &status), 0) << name;
        EXPECT_EQ(status.st_mode & 0777, 0600u) << name;
    }

    // "zarer.dmp" parses as docs/ZARERS.md says, its memory map naming `module`.
    void expectDump(int signal, const std::string& module) const {
        // The layout as read here is 8 bytes of magic, then 4-byte values at 8 and 12 that must
        // both be 1, the signal at 16 and a value at 112. The stack size sits at 272 (1 to 65536),
        // the stack bytes at 280, then an 8-byte memory-map size and the map text to the end of
        // the file.
        const std::string dump = slurp(folder.str("zarer.dmp"));
        ASSERT_GE(dump.size(), 288u);
        EXPECT_EQ(dump.substr(0, 8), "ZT2DUMP1");
        EXPECT_EQ(u32(dump, 8), 1u);
        EXPECT_EQ(u32(dump, 12), 1u);
        EXPECT_EQ(int(u32(dump, 16)), signal);
        EXPECT_EQ(u32(dump, 112), 18u);
        const std::uint64_t stackSize = u64(dump, 272);
        EXPECT_GT(stackSize, 0u);
        EXPECT_LE(stackSize, 65536u);
        // Makes sure the map-size field after the stack lies inside the file before it is read.
        ASSERT_GE(dump.size(), 288 + stackSize);
        // The stack starts at rsp, or after a stack overflow at the first readable page above.
        EXPECT_GE(u64(dump, 264), u64(dump, 120 + 8));
        EXPECT_LT(u64(dump, 264) - u64(dump, 120 + 8), 16u * 4096);
        const std::uint64_t mapsSize = u64(dump, 280 + stackSize);
        EXPECT_EQ(dump.size(), 288 + stackSize + mapsSize);
        // The module name is searched for only in the map text after the stack.
        EXPECT_NE(dump.find(module, 288 + stackSize), std::string::npos);
    }

    testsupport::TempFolder folder{"zt-zarer"};
};

// ZT2_TESTZARER selects how the program fails. Traced: "null" and "" end by SIGSEGV with a report,
// and "abort" and "throw" exit with code 3 and a report. "exit" ends with code 5 and "fastfail" by
// SIGKILL, both without a report and leaving their lock.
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
        {"", false, -1, SIGSEGV, "unhandled exception", false},
        {"abort", false, 3, 0, "abort() was called", false},
        {"throw", false, 3, 0, "std::terminate: uncaught test exception", false},
        {"exit", true, 5, 0, nullptr, true},
        {"fastfail", true, -1, SIGKILL, nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        // Removes the previous case's files and locks, since each case checks the lock and the
        // report afresh.
        for (const char* name : {"zarer.log", "zarer.dmp", "zt2-session.log"}) fs::remove(folder.path(name));
        for (const auto& entry : fs::directory_iterator(folder.path()))
            if (entry.path().filename().string().rfind("running-", 0) == 0) fs::remove(entry.path());
        const ChildRun run = start({std::string("ZT2_TESTZARER=20:") + c.mode}, c.attended);
        ASSERT_EQ(run.hung, "");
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
        // An empty mode behaves as "null" and is logged under that name.
        const std::string mode = *c.mode ? c.mode : "null";
        EXPECT_NE(text.find("ZT2_TESTZARER: " + mode + " at frame "), std::string::npos) << text;
        expectSectionsInOrder(r, mode == "null");
        // The test's own crash site is named on its stack line, after the module and offset.
        EXPECT_TRUE(std::regex_search(r, std::regex("\n  Zorbo2\\+0x[0-9a-f]+ MainLoop::testZarer\n"))) << r;
        if (mode == "null") {
            EXPECT_TRUE(std::regex_search(r, std::regex("\n  Zorbo2\\+0x[0-9a-f]+ zt::writeToAddressZero\n"))) << r;
        }
        expectPrivate("zarer.log");
        expectPrivate("zarer.dmp");
        const std::string stopped = "the game stopped: report written to " + folder.str("zarer.log");
        // The report's path is given on standard error and in the session log, where the ZARER
        // line follows it directly.
        EXPECT_NE(errors().find(stopped + "\n"), std::string::npos) << errors();
        EXPECT_NE(text.find("] " + stopped + "\r\nZARER: "), std::string::npos) << text;
        // The report itself lacks the ZARER line, so it was written before that line was logged.
        EXPECT_EQ(r.find("\nZARER: "), std::string::npos) << "the report was written before the ZARER line\n" << r;
        // The frame in the report's game line is the one the test hook logged.
        EXPECT_NE(r.find("\ngame:      frame " + testFrame(text) + ", level "), std::string::npos) << r;
        const std::size_t stack = r.find("\nstack:\n  ");
        EXPECT_NE(stack, std::string::npos) << r;
        EXPECT_LT(r.find("\n  Zorbo2+0x", stack), r.find("\nregisters: ")) << r;
        EXPECT_NE(r.find("\nregisters: rip "), std::string::npos);
        EXPECT_NE(r.find("\nmodules ("), std::string::npos);
        EXPECT_NE(r.find("See docs/ZARERS.md.\n"), std::string::npos);
        EXPECT_EQ(lastLine(text), std::string("ZARER: ") + c.what) << text;
        if (mode == "null") {
            EXPECT_NE(r.find("\ncode:      signal 11 (access violation) at Zorbo2+0x"), std::string::npos) << r;
            EXPECT_NE(r.find("\naccess:    writing address 0x0\n"), std::string::npos) << r;
        }
        // The dump records SIGSEGV for "null", SIGABRT for "abort" and 0 for "throw".
        expectDump(mode == "null" ? SIGSEGV : mode == "abort" ? SIGABRT : 0, "/Zorbo2\n");
    }
}

// A fault on a thread the program started, not the main one: the report and the dump are
// written as for the main thread, the thread named, and the process ends by the signal.
TEST_F(ZarerProgram, AFaultOnAnyThreadLeavesItsEvidence) {
    // The helper program fails on a thread other than the main one in three ways. Each run must
    // end by SIGSEGV with a report naming the kind of fault and the failing function on the stack.
    struct Case {
        const char* mode;
        const char* fault;
        const char* function;  // named on a stack line
    } cases[] = {
        {"overflow", "stack overflow", "deepenTheStack"},
        {"worker", "access violation", "failOnTheWorker"},
        {"detached", "access violation", "failOnTheWorker"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        for (const char* name : {"zarer.log", "zarer.dmp", "zt2-session.log"}) fs::remove(folder.path(name));
        const ChildRun run =
            startProgram({std::string(ZT_BUILD_DIR) + "/tests/zarer_thread_fault", folder.str(), c.mode}, {});
        ASSERT_EQ(run.hung, "");
        EXPECT_EQ(run.signal, SIGSEGV);
        const std::string r = report();
        // The report's first lines are the same as for a fault on the main thread.
        EXPECT_EQ(r.rfind("ZT2-Online zarer report\n========================\nwhat:      unhandled exception\n", 0), 0u) << r;
        EXPECT_NE(r.find("\ncode:      signal 11 (" + std::string(c.fault) + ") at zarer_thread_fault+0x"),
                  std::string::npos)
            << r;
        expectSectionsInOrder(r, true);
        EXPECT_TRUE(std::regex_search(
            r, std::regex("\n  zarer_thread_fault\\+0x[0-9a-f]+ [^\n]*" + std::string(c.function) + "[^\n]*\n")))
            << r;
        std::smatch thread;
        // The thread line holds a number, taken here to compare with the dump.
        ASSERT_TRUE(std::regex_search(r, thread, std::regex("\nthread:    ([0-9]+)\n")));
        const std::string dump = slurp(folder.str("zarer.dmp"));
        ASSERT_GE(dump.size(), 288u);
        // The value at 36 must differ from the one at 32 and match the thread line of the report.
        EXPECT_NE(u32(dump, 36), u32(dump, 32)) << "the thread is not the main thread";
        EXPECT_EQ(std::to_string(u32(dump, 36)), thread[1].str());
        expectDump(SIGSEGV, "/zarer_thread_fault\n");
        EXPECT_EQ(lastLine(log()), "ZARER: unhandled exception") << log();
        EXPECT_NE(errors().find("the game stopped: report written to " + folder.str("zarer.log") + "\n"),
                  std::string::npos)
            << errors();
    }
}

// The copy's section headers damaged one way at a time: the program still starts, and a
// test fault writes the whole report, its stack lines without names.
TEST_F(ZarerProgram, ADamagedSymbolTableGivesAReportWithoutNames) {
    // Only the temporary copy is damaged; the built program is never touched.
    const std::string program = folder.str("Zorbo2");
    // Reads or writes bytes of the copy (closed again: a file open for writing cannot run).
    const auto access = [&](std::uint64_t at, void* bytes, std::size_t size, bool write) {
        std::fstream file(program, std::ios::in | std::ios::out | std::ios::binary);
        file.seekg(std::streamoff(at));
        if (write) file.write(static_cast<const char*>(bytes), std::streamsize(size)).flush();
        else file.read(static_cast<char*>(bytes), std::streamsize(size));
        return bool(file);
    };
    Elf64_Ehdr header{};
    ASSERT_TRUE(access(0, &header, sizeof header, false));
    // The section table holds e_shnum entries starting at e_shoff.
    std::vector<Elf64_Shdr> sections(header.e_shnum);
    ASSERT_TRUE(access(header.e_shoff, sections.data(), sections.size() * sizeof(Elf64_Shdr), false));
    std::size_t symbols = sections.size();
    // The last SHT_SYMTAB section is used, and its sh_link gives the string table.
    for (std::size_t i = 0; i < sections.size(); ++i)
        if (sections[i].sh_type == SHT_SYMTAB) symbols = i;
    ASSERT_LT(symbols, sections.size()) << "the program has no symbol table";
    const std::size_t names = sections[symbols].sh_link;
    // File offset of a field within a section header.
    const auto field = [&](std::size_t section, std::size_t at) {
        return header.e_shoff + section * sizeof(Elf64_Shdr) + at;
    };
    const Elf64_Shdr& sym = sections[symbols];
    const Elf64_Shdr& str = sections[names];
    const std::uint64_t wrapped = 8;  // what the sums below come to past 2^64
    const std::uint64_t far = std::uint64_t(1) << 63;
    const auto shoff = offsetof(Elf64_Ehdr, e_shoff);
    const auto offset = offsetof(Elf64_Shdr, sh_offset), size = offsetof(Elf64_Shdr, sh_size);
    // Each damage makes an offset plus a size come to 8 modulo 2^64. Traced: the section table
    // start becomes 8 minus the table's size. The symbol table's offset becomes 8 minus its size,
    // or its size 8 minus its offset. The string table moves to 2^63 with size 2^63 + 8, summing
    // to 2^64 + 8. The last damage only drops one byte from the string table's size.
    const struct Damage {
        const char* what;
        std::vector<std::pair<std::uint64_t, std::uint64_t>> fields;  // file offset of an 8-byte field, value
    } damages[] = {
        {"section table end wraps", {{shoff, wrapped - header.e_shnum * sizeof(Elf64_Shdr)}}},
        {"symbol table offset wraps", {{field(symbols, offset), wrapped - sym.sh_size}}},
        {"symbol table size wraps", {{field(symbols, size), wrapped - sym.sh_offset}}},
        {"string table far away, its end wraps", {{field(names, offset), far}, {field(names, size), far + wrapped}}},
        {"string table without its last NUL", {{field(names, size), str.sh_size - 1}}},
    };
    // A stack line with a name after the module offset; none may appear in the report.
    const std::regex named("\n  [^ \n]+\\+0x[0-9a-f]+ [^\n]*\n");
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.what);
        std::vector<std::uint64_t> originals;
        for (auto [at, value] : d.fields) {
            originals.push_back(0);
            ASSERT_TRUE(access(at, &originals.back(), 8, false));
            ASSERT_TRUE(access(at, &value, 8, true));
        }
        for (const char* name : {"zarer.log", "zarer.dmp", "zt2-session.log"}) fs::remove(folder.path(name));
        const ChildRun run = start({"ZT2_TESTZARER=20"}, false);
        // The original fields are written back before any assertion, so a failing case still
        // leaves the copy whole for the next one.
        for (std::size_t i = 0; i < d.fields.size(); ++i) ASSERT_TRUE(access(d.fields[i].first, &originals[i], 8, true));
        ASSERT_EQ(run.hung, "");
        EXPECT_EQ(run.signal, SIGSEGV);
        const std::string r = report();
        EXPECT_EQ(r.rfind("ZT2-Online zarer report\n========================\nwhat:      unhandled exception\n", 0), 0u)
            << r << errors();
        expectSectionsInOrder(r, true);
        // Stack lines still carry the module and offset.
        EXPECT_NE(r.find("\nstack:\n  Zorbo2+0x"), std::string::npos) << r;
        EXPECT_FALSE(std::regex_search(r, named)) << r;
        EXPECT_EQ(lastLine(log()), "ZARER: unhandled exception") << log();
    }
}

// Three runs must each exit with 0, remove the lock and log a clean end. One reaches its loop end
// through ZT2_GTEDUMP; the others are sent SIGTERM or SIGINT once the log shows level 00 at frame
// 0.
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
        // For the loop-end case `until` is null, so the SIGKILL passed along is never sent.
        const ChildRun run = start(c.environment, true, c.until, c.signal ? c.signal : SIGKILL);
        ASSERT_EQ(run.hung, "");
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
    // Waits until the log says the hang dump was written, then kills the program. `kHangBound`
    // leaves room for the watchdog's 20 s.
    const ChildRun run = start({"ZT2_TESTZARER=20:hang"}, true, "hang.dmp written", SIGKILL, kHangBound);
    EXPECT_EQ(run.hung, "") << log();
    const std::string text = log();
    const std::size_t at = text.find("NOT RESPONDING: the main loop has not run for ");
    ASSERT_NE(at, std::string::npos) << text;
    EXPECT_NE(text.find("main thread stack:\n  ", at), std::string::npos) << text;
    EXPECT_NE(text.find("  Zorbo2+0x", at), std::string::npos) << text;
    const std::string dump = slurp(folder.str("hang.dmp"));
    ASSERT_GE(dump.size(), 288u);
    EXPECT_EQ(dump.substr(0, 8), "ZT2DUMP1");
    // The hang dump has 2 at offset 12, where a fault dump has 1.
    EXPECT_EQ(u32(dump, 12), 2u);
}

TEST_F(ZarerProgram, TheNextAttendedStartOffersTheBugReport) {
    // The first run crashes unattended and leaves zarer.log for the second, attended run to find.
    const ChildRun first = start({"ZT2_TESTZARER=20"}, false);
    ASSERT_EQ(first.signal, SIGSEGV);
    ASSERT_TRUE(fs::exists(folder.path("zarer.log")));
    const std::string firstReport = report();
    // The fake dialog records its arguments and answers yes. The fake xdg-open appends each
    // address it is given to a file.
    fake("zenity", "printf '%s\\n' \"$@\" > \"" + folder.str("zenity.args") + "\"\nexit 0\n");
    fake("xdg-open", "printf '%s\\n' \"$1\" >> \"" + folder.str("xdg-open.args") + "\"\nexit 0\n");
    const ChildRun second = start({"ZT2_TESTZARER=20:exit", "ZT2_UPDATE_WEB=https://web.test/"}, true);
    EXPECT_EQ(second.exitCode, 5);
    // The report is moved to zarer-last.log unchanged, and the dump is kept as zarer-last.dmp.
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
    // A second xdg-open call gets the game folder on a line of its own.
    EXPECT_NE(opened.find("\n" + folder.str() + "\n"), std::string::npos) << opened;
    EXPECT_NE(log().find("phase: reporting"), std::string::npos);
}

// The player says yes but no browser can be started: standard error names the page, the
// prepared address and the files to attach, and the start menu shows the page and the files.
TEST_F(ZarerProgram, AReportWithoutABrowserNamesThePageAndTheFiles) {
    const ChildRun first = start({"ZT2_TESTZARER=20"}, false);
    ASSERT_EQ(first.signal, SIGSEGV);
    fake("zenity", "exit 0\n");
    // xdg-open fails with code 4, so no browser starts.
    fake("xdg-open", "exit 4\n");
    // The lobby script waits, saves a shot of the start menu as menu_0.png and leaves with Escape.
    const ChildRun second =
        startProgram({folder.str("Zorbo2"), folder.str("data"), "--scale", "1", "--window", "640x480",
                      "--lobby-script", "wait:3,shot,esc", "--lobby-shot", folder.str("menu")},
                     {"ZT2_UPDATE_WEB=https://web.test/", "ZT2_UPDATE_API=http://127.0.0.1:9"});
    EXPECT_EQ(second.exitCode, 0);
    EXPECT_NE(errors().find("cannot open the browser (xdg-open is missing or failed): report the bug at "
                            "https://web.test/zorbo2-port/zorbo2/issues/new and attach zarer-last.log, "
                            "zarer-last.dmp, zarer-last-session.log from " +
                            folder.str() +
                            "\nthe page with the details filled in: https://web.test/zorbo2-port/zorbo2/issues/"
                            "new?title=The%20game%20closed%20unexpectedly&body="),
              std::string::npos)
        << errors();
    EXPECT_NE(log().find("cannot open the browser for the bug report"), std::string::npos) << log();
    // Under the rows (the last one, QUIT, not chosen), above the key hints: the notice's first
    // line in red.
    gputest::Picture menu;
    ASSERT_TRUE(gputest::readPng(folder.str("menu_0.png"), menu));
    ASSERT_EQ(menu.width, 640);
    int red = 0;
    // Counts strongly red pixels (red above 180 and more than 60 above both green and blue) in the
    // band from y 392 to 431. More than 100 of them show the notice.
    for (int y = 392; y < 432; ++y) {
        for (int x = 20; x < 620; ++x) {
            const unsigned char* c = menu.at(x, y);
            red += c[0] > 180 && c[0] - c[1] > 60 && c[0] - c[2] > 60 ? 1 : 0;
        }
    }
    EXPECT_GT(red, 100);
}

// A run of translated code says so in its report's settings line; the interpreter's says 0.
// The test build has no translation of the game, so a copy of the program with the test
// game's translation linked in stands for a build that has one.
TEST_F(ZarerProgram, TheSettingsLineTellsWhetherTranslatedCodeRuns) {
    const struct {
        std::string program;
        const char* settings;
    } cases[] = {
        {std::string(ZT_BUILD_DIR) + "/Zorbo2", ", native code 0\n"},
        {std::string(ZT_BUILD_DIR) + "/tests/zorbo2_translated", ", native code 1\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        fs::remove(folder.path("zarer.log"));
        // Each case overwrites the copy with a different program and then runs it the same way.
        fs::copy_file(c.program, folder.path("Zorbo2"), fs::copy_options::overwrite_existing);
        const ChildRun run = startProgram(
            {folder.str("Zorbo2"), folder.str("data"), "--scale", "1", "--no-lobby", "--hidden", "--native"},
            {"ZT2_TESTZARER=150:throw"});
        ASSERT_EQ(run.hung, "");
        EXPECT_EQ(run.exitCode, 3);
        const std::string r = report();
        const std::size_t line = r.find("\nsettings:  scale ");
        ASSERT_NE(line, std::string::npos) << r;
        const std::string settings = c.settings;
        // The suffix's last character, its newline, must be the first newline after the line's
        // start, so the suffix ends the settings line.
        EXPECT_EQ(r.find(settings, line) + settings.size() - 1, r.find('\n', line + 1)) << r.substr(line, 200);
    }
}

// Without a dialog program nobody can answer the question: the report is kept and offered
// until the start menu has told the player once, and the next start does not tell again.
TEST_F(ZarerProgram, AKeptReportIsToldOnceWithoutADialogProgram) {
    // An unattended crash leaves the report that the later runs must keep.
    const ChildRun crash = start({"ZT2_TESTZARER=20"}, false);
    ASSERT_EQ(crash.signal, SIGSEGV);
    const std::string firstReport = report();
    ASSERT_FALSE(firstReport.empty());
    // PATH set to the fake folder alone, which holds no dialog program.
    const std::string noDialog = "PATH=" + folder.str("fakebin");  // no zenity, no kdialog
    const std::string marker = folder.str("zarer-last.untold");
    const std::string told = "start menu: the player is told of the kept report (zarer-last.log, zarer-last.dmp, "
                             "zarer-last-session.log)";

    // No start menu in this run: the player is told on standard error, and the mark stays.
    const ChildRun quiet = start({noDialog, "ZT2_GTEDUMP=20"}, true);
    // --no-lobby means no start menu, so this run tells the player on standard error only.
    EXPECT_EQ(quiet.exitCode, 0);
    EXPECT_NE(errors().find("The game closed unexpectedly last time. A report of that session is kept in " +
                            folder.str() + ": zarer-last.log, zarer-last.dmp, zarer-last-session.log.\n"),
              std::string::npos)
        << errors();
    EXPECT_EQ(slurp(folder.str("zarer-last.log")), firstReport);
    // The marker stays until the start menu has told the player.
    EXPECT_TRUE(fs::exists(marker));

    const std::vector<std::string> menu = {folder.str("Zorbo2"), folder.str("data"), "--scale", "1",
                                           "--lobby-script", "wait:3,esc"};
    // With a start menu the player is told and the log says so. The marker goes, and the report is
    // still kept.
    const ChildRun shown = startProgram(menu, {noDialog});
    EXPECT_EQ(shown.exitCode, 0);
    EXPECT_NE(log().find(told), std::string::npos) << log();
    EXPECT_FALSE(fs::exists(marker));
    EXPECT_EQ(slurp(folder.str("zarer-last.log")), firstReport);

    // A third start finds no marker and tells the player nothing.
    const ChildRun again = startProgram(menu, {noDialog});
    EXPECT_EQ(again.exitCode, 0);
    EXPECT_EQ(log().find("told of the kept report"), std::string::npos) << log();
    EXPECT_EQ(errors().find("A report of that session is kept"), std::string::npos) << errors();
    EXPECT_EQ(slurp(folder.str("zarer-last.log")), firstReport);
}

}  // namespace
