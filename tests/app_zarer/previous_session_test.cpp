// Lock files, the previous-session check on real folders, and the bug-report body and address.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/previous_session.h"
#include "app/session_log.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using testsupport::slurp;

// Binary mode writes the text byte for byte. The stream closes at the end of the statement, so the
// file is complete before any later line reads it.
void write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// A child that runs until the test ends it, and the id of one that has ended and was reaped.
struct Children {
    // Paused until the destructor kills it, so a lock named by its id belongs to a running
    // process.
    pid_t live = 0;
    // Exited and reaped in the constructor, so its id names no live child of this process.
    pid_t dead = 0;
    Children() {
        live = ::fork();
        // The child only waits for a signal and leaves through _exit, so it never runs the test
        // framework's exit handlers.
        if (live == 0) {
            ::pause();
            ::_exit(0);
        }
        dead = ::fork();
        if (dead == 0) ::_exit(0);
        ::waitpid(dead, nullptr, 0);
    }
    // Kills and reaps the paused child so that it does not outlive the test.
    ~Children() {
        ::kill(live, SIGKILL);
        ::waitpid(live, nullptr, 0);
    }
};

// zarerContext is shared state. Each test points its folder at a temporary folder of its own and
// clears the lock path and last lock-write time that earlier tests left.
class PreviousSession : public ::testing::Test {
protected:
    void SetUp() override {
        std::snprintf(zt::zarerContext.folder, sizeof zt::zarerContext.folder, "%s", folder.str().c_str());
        zt::zarerContext.lockPath[0] = 0;
        zt::zarerContext.lastLockWrite = 0;
    }
    fs::path at(const std::string& name) const { return folder.path(name); }
    // Lock file name for a process id, in the form the lock tests check createLockFile against.
    std::string lockOf(unsigned long id) const { return at("running-" + std::to_string(id) + ".lock").string(); }
    testsupport::TempFolder folder{"zt-previous"};
};

// The lock file is named after this process. It holds the version, the phase, the frame with hex
// level and guest pc, the graphics line and the settings line. An empty online line writes no
// line. A refresh within 2 s of the last write is skipped; with the write time zeroed it writes
// and adds the online line. A clean end deletes the file and clears the path.
TEST_F(PreviousSession, LockFileHoldsTheStateAndGoesAtTheCleanEnd) {
    zt::ZarerContext& z = zt::zarerContext;
    std::snprintf(z.version, sizeof z.version, "0.8.6");
    z.phase.set("playing");
    z.frame = 1200;
    z.level = 0x0F;
    z.guestPc = 0x80012345;
    z.graphicsLine.set("test renderer");
    z.settingsLine.set("scale 2");
    z.onlineLine.set("");
    zt::createLockFile();
    const std::string path = lockOf(::getpid());
    EXPECT_EQ(z.lockPath, path);
    EXPECT_EQ(slurp(path),
              "version 0.8.6\nphase playing\nframe 1200, level 0F, guest pc 80012345\ngraphics test renderer\nsettings "
              "scale 2\n");
    EXPECT_TRUE(zt::anyLockFileExists());
    z.onlineLine.set("room7");
    z.lastLockWrite = zt::zarerNow();
    zt::refreshLockFile();  // held back: less than 2 s since the last write
    EXPECT_EQ(slurp(path).find("online"), std::string::npos);
    z.lastLockWrite = 0;
    zt::refreshLockFile();
    EXPECT_NE(slurp(path).find("scale 2\nonline room7"), std::string::npos);
    zt::endSessionCleanly();
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(z.lockPath[0], 0);
    EXPECT_FALSE(zt::anyLockFileExists());
    // Resets the shared context so later tests see no online line.
    z.onlineLine.set("");
}

// Traced: with no lock, a live process's lock, or this process's own lock, there is no previous
// crash and those locks stay. A dead process's lock counts as a crash: the lock is removed and the
// details start with the killed-run text. With a zarer.log beside a dead lock, its text leads the
// details. Whenever a lock is found, the session log and the dumps get their "-last" names. A
// zarer.log is moved to zarer-last.log.
TEST_F(PreviousSession, EdgeCasesOfTheCheck) {
    Children children;
    const std::string killedStart = "The game ended without a clean exit and without an error report";
    struct Case {
        const char* name;
        bool zarerLog;
        std::vector<pid_t> locks;
        bool result;
        std::string detailsStart;
        bool copiesEvidence;
        std::vector<pid_t> locksLeft;
    } cases[] = {
        {"first start", false, {}, false, "", false, {}},
        {"second instance beside a live one", false, {children.live}, false, "", true, {children.live}},
        {"own lock", false, {::getpid()}, false, "", true, {::getpid()}},
        {"killed run", false, {children.dead}, true, killedStart, true, {}},
        {"zarer and a dead lock", true, {children.dead, children.live}, true, "report text", true, {children.live}},
    };
    for (const Case& c : cases) {
        // Empties the folder so files renamed in one case do not carry into the next.
        for (const auto& entry : fs::directory_iterator(folder.path())) fs::remove_all(entry.path());
        write(at("zt2-session-previous.log"), "line one\nline two\n");
        write(at("zarer.dmp"), "dump");
        write(at("hang.dmp"), "hang");
        if (c.zarerLog) write(at("zarer.log"), "report text");
        for (pid_t id : c.locks) write(lockOf(id), "phase playing\n");
        std::string details;
        EXPECT_EQ(zt::checkPreviousSession(details), c.result) << c.name;
        EXPECT_EQ(details.rfind(c.detailsStart, 0), 0u) << c.name << ": " << details;
        EXPECT_EQ(fs::exists(at("zarer-last-session.log")), c.copiesEvidence) << c.name;
        EXPECT_EQ(fs::exists(at("zarer-last.dmp")), c.copiesEvidence) << c.name;
        EXPECT_EQ(fs::exists(at("hang-last.dmp")), c.copiesEvidence) << c.name;
        EXPECT_EQ(fs::exists(at("zarer.dmp")), !c.copiesEvidence) << c.name;
        EXPECT_EQ(fs::exists(at("zarer-last.log")), c.zarerLog) << c.name;
        EXPECT_FALSE(fs::exists(at("zarer.log"))) << c.name;
        for (pid_t id : c.locks) {
            const bool left = std::find(c.locksLeft.begin(), c.locksLeft.end(), id) != c.locksLeft.end();
            EXPECT_EQ(fs::exists(lockOf(id)), left) << c.name << " " << id;
        }
        // The killed-run details are a fixed explanation, the dead lock's text as the last known
        // state, then the previous session log.
        if (c.detailsStart == killedStart) {
            EXPECT_EQ(details, killedStart +
                                   " (the process was killed, or the graphics driver or the system stopped it).\nLast "
                                   "known state:\nphase playing\n\nLast events of that session:\nline one\nline two\n");
        }
    }
}

// Traced: space becomes %20, newline %0A and "/" %2F, and each byte of a two-byte UTF-8 character
// is encoded separately. Letters, "~", "-", "." and "_" stay as they are. The address is the base,
// then owner/name, then "/issues/new?title=" and "&body=".
TEST(BugReport, PercentEncodingAndAddress) {
    EXPECT_EQ(zt::percentEncode("a b\nc~d-e.f_g/\xC3\xA9"), "a%20b%0Ac~d-e.f_g%2F%C3%A9");
    EXPECT_EQ(zt::bugReportAddress("https://web.test/", "owner/name", "Bug report", "x y"),
              "https://web.test/owner/name/issues/new?title=Bug%20report&body=x%20y");
}

// The expected body follows a model of the rule: while the whole address is over 7000 characters
// and the body has at least 400, keep the first 80 % of the body and append the note. Traced:
// 20000 bytes become 16000 plus the 66-byte note. Next comes 80 % of 16066, which is 12852, plus
// the note again, and so on.
TEST(BugReport, LongBodiesAreShortenedInStepsAtCharacterBoundaries) {
    const std::string note = "\n...(shortened: zarer-last.log next to the game has the full text)";
    const std::string base = "https://web.test/";
    const std::string prefix = base + "o/r/issues/new?title=T&body=";
    // 20000 plain bytes: 80 % steps until the address is at most 7000 characters.
    std::string body(20000, 'a');
    std::string expected = body;
    while ((prefix + zt::percentEncode(expected)).size() > 7000 && expected.size() >= 400)
        expected = expected.substr(0, expected.size() * 8 / 10) + note;
    const std::string address = zt::bugReportAddress(base, "o/r", "T", body);
    EXPECT_EQ(address, prefix + zt::percentEncode(expected));
    EXPECT_LE(address.size(), 7000u);
    // A body of two-byte characters is never cut inside one.
    std::string wide;
    // 6000 bytes that encode to 18000 characters, so the body must be shortened. Each character
    // encodes to six, so a cut inside one would break the multiple of six.
    for (int i = 0; i < 3000; ++i) wide += "\xC3\xA9";
    const std::string shortened = zt::bugReportAddress(base, "o/r", "T", wide);
    const std::string encodedNote = zt::percentEncode(note);
    const std::size_t noteAt = shortened.find(encodedNote);
    ASSERT_NE(noteAt, std::string::npos);
    const std::string before = shortened.substr(prefix.size(), noteAt - prefix.size());
    EXPECT_EQ(before.size() % 6, 0u) << "each character is %C3%A9";
    // A body below 400 characters stays whole whatever the address length.
    const std::string longTitle(3000, ' ');
    const std::string body399(399, 'b');
    EXPECT_EQ(zt::bugReportAddress(base, "o/r", longTitle, body399).find(body399) != std::string::npos, true);
}

// The body opens with the "What happened" prompt and the version, then the graphics, settings and
// state lines. The level is in hex without a leading zero (F, where the lock file has 0F). The
// details follow in a code block, then the list of files. When zarer-last.log exists, its text is
// added as a separate section.
TEST_F(PreviousSession, BodyHasTheStateLineAndTheFirstSectionThatApplies) {
    zt::ZarerContext& z = zt::zarerContext;
    std::snprintf(z.version, sizeof z.version, "0.8.6");
    z.phase.set("playing");
    z.level = 0x0F;
    z.frame = 1200;
    z.onlineLine.set("");
    z.graphicsLine.set("gfx");
    z.settingsLine.set("set");
    const std::string body = zt::buildBugReportBody("the details");
    EXPECT_EQ(body.rfind("**What happened**\n(please describe what you were doing)\n\n**Version:** 0.8.6\n**System:** ", 0),
              0u);
    EXPECT_NE(body.find("\n**Graphics:** gfx\n**Settings:** set\n**State:** playing, level F, frame 1200\n\n**Zarer "
                        "details**\n```\nthe details\n```\n\n_Files next to the game that help (zip them and drag the "
                        "zip into this issue): `zarer-last.log`, `zarer-last-session.log`, `zt2-session.log`, "
                        "`zarer-last.dmp` / `hang-last.dmp`._\n"),
              std::string::npos)
        << body;
    write(at("zarer-last.log"), "old report");
    EXPECT_NE(zt::buildBugReportBody("").find("**Last zarer on this machine (may be unrelated)**\n```\nold report\n```\n"),
              std::string::npos);
    // readTextFile keeps the first 3 bytes and marks the cut with "\n...". A missing file reads as
    // empty.
    EXPECT_EQ(zt::readTextFile(at("zarer-last.log").string(), 3), "old\n...");
    EXPECT_EQ(zt::readTextFile(at("missing").string(), 3), "");
}

}  // namespace
