// Session log: line form, cuts and the cap, phase and alive lines, rotation, and programs
// started without standard streams.
#include <gtest/gtest.h>

#include <signal.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/session_log.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_folder.h"

namespace {

using testsupport::slurp;
using testsupport::TempFolder;

// ZT_BUILD_DIR comes from the build; the child program is the session-log helper built next to
// this test.
const std::string kChild = std::string(ZT_BUILD_DIR) + "/tests/session_log_child";

// Splits on CR LF; a last piece with no CR LF is kept, and a trailing CR LF adds no empty line,
// since the loop stops when at reaches the end, e.g. "a\r\nb\r\n" gives {"a", "b"}.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = text.find("\r\n", at);
        if (end == std::string::npos) {
            lines.push_back(text.substr(at));
            break;
        }
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Length of the "[hh:mm:ss +%7.1fs] " prefix at the start of `line`, 0 when it has none.
size_t prefixLength(const std::string& line) {
    // In this shape each '0' matches any digit and every other character must match exactly.
    const char* shape = "[00:00:00 +";
    size_t i = 0;
    for (; shape[i]; ++i) {
        if (i >= line.size()) return 0;
        if (shape[i] == '0' ? !isDigit(line[i]) : line[i] != shape[i]) return 0;
    }
    while (i < line.size() && line[i] == ' ') ++i;
    // digits marks where the integer part starts, after any spaces that pad the number field.
    const size_t digits = i;
    while (i < line.size() && isDigit(line[i])) ++i;
    // At least one digit, then a dot, then one digit after it.
    if (i == digits || line.compare(i, 1, ".") != 0 || i + 1 >= line.size() || !isDigit(line[i + 1])) return 0;
    i += 2;
    // i - 11 is the width of the number field after the 11-character "[hh:mm:ss +"; %7.1f is at
    // least 7 wide. E.g. "[12:34:56 +   12.3s] " ends the number at 18, width 7, so the result is
    // 21.
    return line.compare(i, 3, "s] ") == 0 && i - 11 >= 7 ? i + 3 : 0;
}

bool hasPrefix(const std::string& line) { return prefixLength(line) != 0; }
std::string withoutPrefix(const std::string& line) { return line.substr(prefixLength(line)); }

// "text<n>text<n>..." where <n> stands for one or more digits.
bool matchesWithNumbers(const std::string& text, const std::string& pattern) {
    size_t t = 0;
    for (size_t p = 0; p < pattern.size(); ++p) {
        if (pattern.compare(p, 3, "<n>") == 0) {
            const size_t start = t;
            while (t < text.size() && isDigit(text[t])) ++t;
            if (t == start) return false;
            p += 2;
        } else if (t >= text.size() || text[t++] != pattern[p]) {
            return false;
        }
    }
    return t == text.size();
}

// One log for this test process; each test reads what it added.
class SessionLog : public ::testing::Test {
protected:
    // Removed at the process's end, when the log is done with it.
    static inline std::optional<TempFolder> folder;
    // The injected clock reads fakeNow; the alive and time tests below treat its units as
    // milliseconds.
    static std::uint64_t fakeNow;
    static std::uint64_t fakeClock() { return fakeNow; }

    static void SetUpTestSuite() {
        // The log is started once for the whole process and shared by every test of this suite.
        if (folder) return;
        folder.emplace("zt-session");
        zt::startSessionLog(folder->str().c_str(), "0.8.6");
        // A descriptor of 3 or more means a real file was opened beyond stdin, stdout and stderr.
        ASSERT_GE(zt::zarerContext.sessionLogFile, 3);
    }
    // The log size is noted before each test, so added() returns only what that test wrote.
    void SetUp() override { start = slurp(logPath()).size(); }
    static std::string logPath() { return folder->str("zt2-session.log"); }
    std::string added() const { return slurp(logPath()).substr(start); }

    size_t start = 0;
};
std::uint64_t SessionLog::fakeNow = 0;

TEST_F(SessionLog, LineHasTimePrefixAndCrLf) {
    zt::sessionLog("hello %d %s", 42, "world");
    const std::string text = added();
    ASSERT_GE(text.size(), 2u);
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
    EXPECT_TRUE(hasPrefix(text)) << text;
    EXPECT_EQ(withoutPrefix(text), "hello 42 world\r\n");
    // The only newline is the final one, so the line has no stray line break.
    EXPECT_EQ(text.find('\n'), text.size() - 1);
}

TEST_F(SessionLog, LongMessageIsCutTo899Characters) {
    const std::string message(2000, 'x');
    zt::sessionLog("%s", message.c_str());
    const std::string body = withoutPrefix(added());
    // A 2000-character message keeps its first 899 characters and still ends in CR LF.
    EXPECT_EQ(body, std::string(899, 'x') + "\r\n");
}

TEST_F(SessionLog, LineThatNoLongerFitsIsDroppedAndNoticeWrittenOnce) {
    // The 40-byte line: prefix of 21 bytes, 17 characters of message, CR LF.
    const std::uint32_t saved = zt::zarerContext.logBytes.load();
    // 39 bytes remain, one short of the 40-byte line, so that line, the next line and the raw
    // bytes are all dropped and the notice appears once.
    zt::zarerContext.logBytes = zt::kSessionLogCap - 39;
    zt::sessionLog("%s", "0123456789abcdefg");
    zt::sessionLog("later line");
    zt::appendToSessionLog("raw\r\n", 5);
    EXPECT_EQ(added(), "(the log is full: the rest of this session is not recorded)\r\n");
    // After the notice logBytes holds the full mark.
    EXPECT_EQ(zt::zarerContext.logBytes.load(), zt::kSessionLogFullMark);

    // A line that fits exactly is still written.
    zt::zarerContext.logBytes = zt::kSessionLogCap - 5;
    const size_t before = slurp(logPath()).size();
    zt::appendToSessionLog("abcd\n", 5);
    EXPECT_EQ(slurp(logPath()).substr(before), "abcd\n");
    EXPECT_EQ(zt::zarerContext.logBytes.load(), zt::kSessionLogCap);
    // Restored so later tests in this process can keep logging.
    zt::zarerContext.logBytes = saved;
}

TEST_F(SessionLog, LogBytesCountsWhatWasWritten) {
    const std::uint32_t before = zt::zarerContext.logBytes.load();
    zt::sessionLog("count me");
    // logBytes grows by exactly the number of bytes added to the file.
    EXPECT_EQ(zt::zarerContext.logBytes.load() - before, added().size());
}

TEST_F(SessionLog, SetPhaseLogsOnlyChanges) {
    zt::setPhase("playing");
    zt::setPhase("playing");
    zt::setPhase("menu");
    zt::setPhase("menu");
    std::vector<std::string> bodies;
    for (const std::string& l : linesOf(added())) bodies.push_back(withoutPrefix(l));
    // Repeating the current phase writes no line, so four calls give two lines.
    EXPECT_EQ(bodies, (std::vector<std::string>{"phase: playing", "phase: menu"}));
    // 48 bytes hold the 47 characters the phase keeps plus the terminator.
    char phase[48];
    zt::zarerContext.phase.read(phase, sizeof phase);
    EXPECT_STREQ(phase, "menu");

    const std::string longPhase(80, 'p');
    zt::setPhase(longPhase.c_str());
    zt::zarerContext.phase.read(phase, sizeof phase);
    // An 80-character phase is kept as its first 47 characters.
    EXPECT_EQ(std::string(phase), std::string(47, 'p'));
    const size_t after = slurp(logPath()).size();
    // Compared as cut to 47, the text equals the stored phase, so no line is written and the file
    // size stays the same.
    zt::setPhase(longPhase.c_str());  // the same text as cut: no new line
    EXPECT_EQ(slurp(logPath()).size(), after);
}

TEST_F(SessionLog, AliveLineEvery30SecondsOfTheInjectedClock) {
    // With lastAliveLog at 0 and the clock at 1000000, the first logAlive writes a line.
    zt::zarerContext.clock = &fakeClock;
    zt::zarerContext.lastAliveLog = 0;
    fakeNow = 1000000;
    zt::zarerContext.frame = 1234;
    zt::zarerContext.level = 0xFF;
    zt::zarerContext.phase.set("playing");
    zt::logAlive();                // first call: a line
    // 29000 ms after the first line is under 30 s, so nothing is written; 1000 ms more reaches 30
    // s and writes the second line.
    fakeNow += 29000;
    zt::logAlive();                // 29 s later: nothing
    fakeNow += 1000;
    zt::logAlive();                // 30 s after the first: a line
    // The real clock is restored so later tests do not read fakeNow.
    zt::zarerContext.clock = nullptr;
    const std::vector<std::string> lines = linesOf(added());
    ASSERT_EQ(lines.size(), 2u);
    for (const std::string& l : lines)
        EXPECT_TRUE(matchesWithNumbers(
            withoutPrefix(l), "alive: frame 1234, level FF, playing, memory <n> MB (peak <n>), <n> open files"))
            << l;
    // Seconds since start follow the same clock.
    EXPECT_NE(lines[1].find("+"), std::string::npos);
}

TEST_F(SessionLog, SecondsSinceStartFollowTheClock) {
    zt::zarerContext.clock = &fakeClock;
    // 12345 ms past the start tick prints as 12.3 s, right-aligned to width 7 by %7.1f.
    fakeNow = zt::zarerContext.startTick + 12345;
    zt::sessionLog("tick");
    zt::zarerContext.clock = nullptr;
    EXPECT_NE(added().find(" +   12.3s] tick"), std::string::npos) << added();
}

TEST_F(SessionLog, NewHandlerLogsAndThrows) {
    // The handler, called directly, must write its line and then throw std::bad_alloc.
    zt::installNewHandler();
    const std::new_handler handler = std::get_new_handler();
    ASSERT_NE(handler, nullptr);
    EXPECT_THROW(handler(), std::bad_alloc);
    // Cleared so that a later allocation failure in this process is not routed to this handler.
    std::set_new_handler(nullptr);
    EXPECT_EQ(withoutPrefix(added()), "out of memory (a memory allocation failed)\r\n");
}

TEST_F(SessionLog, HeartbeatCounts) {
    const std::uint64_t before = zt::zarerContext.heartbeat.load();
    zt::heartbeat();
    zt::heartbeat();
    EXPECT_EQ(zt::zarerContext.heartbeat.load(), before + 2);
}

TEST_F(SessionLog, MovedLogKeepsReceivingThisRunsLines) {
    // A second instance in the same folder moves this run's log aside; lines keep coming.
    const auto r = testsupport::runProgram(kChild + " '" + folder->str() + "' second", folder->str("child"));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    zt::sessionLog("after the move");
    // The new line lands in the moved file, while the current file holds the child's lines.
    EXPECT_NE(slurp(folder->str("zt2-session-previous.log")).find("after the move\r\n"), std::string::npos);
    EXPECT_EQ(slurp(logPath()).find("after the move"), std::string::npos);
    EXPECT_NE(slurp(logPath()).find("marker second"), std::string::npos);
}

// A fresh folder, so the child's log holds exactly its six opening and marker lines.
TEST(SessionLogProgram, OpeningLinesInOrderAndStreamsLeftAlone) {
    TempFolder tmp("zt-session");
    const auto r = testsupport::runProgram(kChild + " '" + tmp.str() + "' first", tmp.str("run"));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "printed to stdout\n");
    EXPECT_EQ(r.err, "printed to stderr\n");
    const std::string log = slurp(tmp.str("zt2-session.log"));
    const std::vector<std::string> lines = linesOf(log);
    ASSERT_EQ(lines.size(), 6u) << log;
    for (const std::string& l : lines) EXPECT_TRUE(hasPrefix(l)) << l;
    // The streams line comes first, then the version, system, command line and folder lines, then
    // the marker.
    EXPECT_EQ(withoutPrefix(lines[0]), "streams: stdout fd 1, stderr fd 2 (redirect errors 0 0)");
    EXPECT_EQ(withoutPrefix(lines[1]), "ZT2-Online 0.8.6 started");
    const std::string system = withoutPrefix(lines[2]);
    ASSERT_EQ(system.rfind("system: Linux ", 0), 0u) << system;
    const size_t comma = system.find(", ");
    ASSERT_NE(comma, std::string::npos);
    EXPECT_TRUE(matchesWithNumbers(system.substr(comma), ", <n> logical processors, <n> MB RAM")) << system;
    // The shell removes the quotes around the folder, so the logged command line has none.
    EXPECT_EQ(withoutPrefix(lines[3]), "command line: " + kChild + " " + tmp.str() + " first");
    EXPECT_EQ(withoutPrefix(lines[4]), "game folder: " + tmp.str());
    EXPECT_EQ(withoutPrefix(lines[5]), "marker first");
    EXPECT_EQ(log.substr(log.size() - 2), "\r\n");
}

TEST(SessionLogProgram, ClosedStreamsLandInTheLog) {
    TempFolder tmp("zt-session");
    // >&- and 2>&- start the child with stdout and stderr closed.
    const std::string command = kChild + " '" + tmp.str() + "' closed >&- 2>&-";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    const std::string log = slurp(tmp.str("zt2-session.log"));
    // Even with both streams closed, descriptors 1 and 2 are reported, and the printed text
    // follows the marker in the log without a time prefix, so both streams write into the log
    // file.
    EXPECT_NE(log.find("] streams: stdout fd 1, stderr fd 2 (redirect errors 0 0)\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("marker closed\r\nprinted to stdout\nprinted to stderr\n"), std::string::npos) << log;
}

TEST(SessionLogProgram, RotationKeepsOnePreviousLog) {
    TempFolder tmp("zt-session");
    // Three runs in one folder: the current log holds the third, the previous log the second, and
    // the first is gone.
    for (const char* marker : {"one", "two", "three"}) {
        const auto r = testsupport::runProgram(kChild + " '" + tmp.str() + "' " + marker, tmp.str("run"));
        ASSERT_EQ(r.exitCode, 0) << r.err;
    }
    const std::string current = slurp(tmp.str("zt2-session.log"));
    const std::string previous = slurp(tmp.str("zt2-session-previous.log"));
    EXPECT_NE(current.find("marker three"), std::string::npos);
    EXPECT_EQ(current.find("marker two"), std::string::npos);
    EXPECT_NE(previous.find("marker two"), std::string::npos);
    EXPECT_EQ(previous.find("marker one"), std::string::npos);
}

TEST(SessionLogProgram, PathThatDoesNotFitTurnsTheLogOff) {
    TempFolder tmp("zt-session");
    // A folder name of kPathBuffer characters cannot fit with the log file name, so the child
    // reports the log off with exit code 3.
    const std::string folder = tmp.str() + "/" + std::string(zt::kPathBuffer, 'd');
    const auto r = testsupport::runProgram(kChild + " '" + folder + "' long", tmp.str("run"));
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_EQ(r.out, "printed to stdout\n");
    size_t entries = 0;
    // The temporary folder must stay empty: no log and no folder are created.
    for (const auto& e : std::filesystem::directory_iterator(tmp.path())) entries += !e.path().empty();
    EXPECT_EQ(entries, 0u);
}

TEST(SessionLogProgram, MissingFolderLeavesTheLogOff) {
    TempFolder tmp("zt-session");
    // The log folder does not exist, so the log stays off while standard output still works.
    const auto r = testsupport::runProgram(kChild + " '" + tmp.str("missing") + "' off", tmp.str("run"));
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_EQ(r.out, "printed to stdout\n");
}

TEST(PublishedText, ReadersSeeWholeTexts) {
    // A capacity of 48 holds at most 47 characters, which is exactly the length of a.
    static zt::PublishedText<48> text{"starting"};
    const std::string a(47, 'a'), b(13, 'b');
    std::atomic<bool> stop{false};
    std::atomic<int> reading{0};
    // The writer starts once every reader runs, so they read while it writes however late
    // a loaded machine starts them.
    std::thread writer([&] {
        while (reading.load() < 3) std::this_thread::yield();
        // Alternating a 47-character text with a 13-character one means a torn read would mix
        // lengths or letters.
        for (int i = 0; i < 200000; ++i) text.set(i % 2 ? a.c_str() : b.c_str());
        stop = true;
    });
    std::atomic<long> whole{0}, torn{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 3; ++r)
        readers.emplace_back([&] {
            char out[48];
            ++reading;
            do {
                // A read that returns false is skipped; only completed reads are judged whole or
                // torn.
                if (!text.read(out, sizeof out)) continue;
                const std::string s(out);
                // Any other text is a mix of two writes and counts as torn.
                if (s == a || s == b || s == "starting")
                    ++whole;
                else
                    ++torn;
            } while (!stop.load());
        });
    writer.join();
    for (std::thread& t : readers) t.join();
    EXPECT_EQ(torn.load(), 0);
    EXPECT_GT(whole.load(), 0);
}

// A signal handler that interrupts the writer on its own thread reads at once and whole.
zt::PublishedText<256> gInterrupted{"start"};
std::atomic<long> gHandlerReads{0}, gHandlerBad{0};

// Runs on the writer's thread in the middle of set, so the read cannot wait for the write to
// finish.
extern "C" void readInHandler(int) {
    char out[256];
    // Unlike the threaded test, here a failed read also counts as bad.
    if (!gInterrupted.read(out, sizeof out)) {
        ++gHandlerBad;
        return;
    }
    const size_t n = std::strlen(out);
    // A whole text is either the start text or 200 copies of one letter.
    const bool whole = std::string(out) == "start" || (n == 200 && std::string(out) == std::string(200, out[0]));
    ++(whole ? gHandlerReads : gHandlerBad);
}

TEST(PublishedText, SignalHandlerOnTheWritersThreadReadsWholeTexts) {
    // An empty mask blocks no other signals during the handler; old keeps the previous action so
    // it can be restored.
    struct sigaction action {}, old {};
    action.sa_handler = readInHandler;
    sigemptyset(&action.sa_mask);
    ASSERT_EQ(::sigaction(SIGUSR1, &action, &old), 0);
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        const std::string a(200, 'a'), b(200, 'b');
        // The writer keeps writing until stop is set and for at least 1000 writes, so signals keep
        // arriving during set.
        for (long i = 0; !stop.load() || i < 1000; ++i) gInterrupted.set(i % 2 ? a.c_str() : b.c_str());
    });
    // Each signal is sent to the writer thread itself, so the handler interrupts that thread.
    for (int i = 0; i < 2000; ++i) ::pthread_kill(writer.native_handle(), SIGUSR1);
    stop = true;
    writer.join();
    ::sigaction(SIGUSR1, &old, nullptr);
    EXPECT_EQ(gHandlerBad.load(), 0);
    EXPECT_GT(gHandlerReads.load(), 0);
}

TEST(PublishedText, SmallReaderBufferCutsAndTerminates) {
    // A capacity of 16 keeps 15 characters of the 20 given.
    zt::PublishedText<16> text{"0123456789abcdefghij"};
    char out[8];
    ASSERT_TRUE(text.read(out, sizeof out));
    // An 8-byte buffer receives 7 characters and a terminator.
    EXPECT_STREQ(out, "0123456");
    char whole[16];
    text.read(whole, sizeof whole);
    EXPECT_STREQ(whole, "0123456789abcde");
    // equals compares the argument as cut to 15 characters, so extra characters past the cut do
    // not matter, while a shorter text does not match.
    EXPECT_TRUE(text.equals("0123456789abcdefXYZ"));  // equal as cut to 15
    EXPECT_FALSE(text.equals("0123456789abcd"));
}

}  // namespace
