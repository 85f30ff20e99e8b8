// Restart: the new argument list, and the new program started for real with its arguments
// byte for byte, our environment and current directory, clean signals and only 0-2 open.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/command_line.h"
#include "app/restart.h"
#include "platform/files.h"
#include "platform/process.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_folder.h"

using Args = std::vector<std::string>;

namespace {

// The probe program is built into the tests folder of the build directory.
const std::string kProbe = std::string(ZT_BUILD_DIR) + "/tests/restart_probe";

// This reverses the probe's escaping, where a backslash is followed by two hex digits: "a\5cb"
// becomes "a\b" and "\0a" becomes a newline.
std::string unescape(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 2 < text.size()) {
            out += char(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The environment is a multiset, so order is ignored but a repeated entry still counts.
struct ProbeReport {
    Args args;
    std::string cwd;
    std::multiset<std::string> env;
    std::string fds;
    std::vector<std::string> signals;
};

// Waits for the probe's report (it is written whole by a rename); a missing report after a
// minute is a failure, not a measurement.
bool readReport(const std::string& path, ProbeReport& report) {
    // The loop waits up to 12000 × 5 ms, which is 60 seconds. Since the probe renames its report
    // into place, existing means complete.
    for (int i = 0; i < 12000 && !std::filesystem::exists(path); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::ifstream in(path);
    if (!in) return false;
    std::string line;
    while (std::getline(in, line)) {
        const size_t blank = line.find(' ');
        // The label is the text before the first blank, and the rest is the escaped value.
        const std::string label = line.substr(0, blank), value = unescape(line.substr(blank + 1));
        if (label == "arg") report.args.push_back(value);
        if (label == "cwd") report.cwd = value;
        if (label == "env") report.env.insert(value);
        if (label == "fds") report.fds = value;
        if (label == "sig") report.signals.push_back(value);
    }
    return true;
}

std::multiset<std::string> ourEnvironment() {
    std::multiset<std::string> env;
    for (char** e = environ; *e; ++e) env.insert(*e);
    return env;
}

// waitpid(-1) with WNOHANG fails with ECHILD only when this process has no children at all,
// running or unreaped.
bool hasNoChildren() { return ::waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD; }

class Restart : public ::testing::Test {
protected:
    // The probe refuses to run without ZT_PROBE_OUT. Each test points it at a report in its own
    // temporary folder.
    void SetUp() override { ::setenv("ZT_PROBE_OUT", tmp.str("report").c_str(), 1); }
    void TearDown() override { ::unsetenv("ZT_PROBE_OUT"); }

    ProbeReport spawnProbe(const Args& arguments) {
        // argv[0] is the probe's own path, so the report's first "arg" line is always kProbe.
        Args argv{kProbe};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        // An old report is removed first, so readReport cannot pick up the one from a previous
        // case.
        std::filesystem::remove(tmp.path("report"));
        EXPECT_TRUE(zt::spawnDetached(kProbe, argv));
        ProbeReport report;
        EXPECT_TRUE(readReport(tmp.str("report"), report));
        // The probe must not remain a child of the test process.
        EXPECT_TRUE(hasNoChildren());
        return report;
    }

    testsupport::TempFolder tmp{"zt-restart"};
};

// `extra` is passed to restartArguments together with the original arguments. In every expected
// list it follows "--lobby", which each list ends with.
struct Case {
    const char* what;
    Args arguments;
    std::string extra;
    Args expected;
};

const std::vector<Case>& cases() {
    // A value-taking option is dropped together with its value, and a lone "--fake-player" may
    // also swallow one following value. In the "looks like a dropped option" case, "--hidden" is
    // the value of the kept --name, while "--name" is the value of the dropped --room.
    static const std::vector<Case> list = {
        {"hidden and capture dropped, name kept", {"--hidden", "--capture", "100:x.png", "--name", "Bob"}, "",
         {"--name", "Bob", "--lobby"}},
        {"folder with a blank", {"C:\\My Games\\data"}, "", {"C:\\My Games\\data", "--lobby"}},
        {"blank and final backslash", {"C:\\my dir\\"}, "", {"C:\\my dir\\", "--lobby"}},
        {"inner double quote", {"gamedir", "a\"b"}, "", {"gamedir", "a\"b", "--lobby"}},
        {"empty argument", {"gamedir", ""}, "", {"gamedir", "", "--lobby"}},
        {"fake player with count and room", {"--fake-player", "2", "--room", "R"}, "", {"--lobby"}},
        {"fake player then scale", {"--fake-player", "--scale", "3"}, "", {"--scale", "3", "--lobby"}},
        {"fake player then a word", {"--fake-player", "x"}, "", {"x", "--lobby"}},
        {"fake player last", {"--native", "--fake-player"}, "", {"--native", "--lobby"}},
        {"capture last", {"--capture"}, "", {"--lobby"}},
        {"release switch to setup", {"--game", "data-pal"}, "--setup", {"--game", "data-pal", "--lobby", "--setup"}},
        {"lobby given twice", {"--lobby", "--no-lobby", "--lobby"}, "", {"--lobby"}},
        {"every option with a value dropped",
         {"--room", "r", "--directory", "d", "--rendezvous", "h:1", "--menu-at", "5", "--menu-script", "a,b",
          "--lobby-script", "s", "--lobby-shot", "p", "--capture", "1:x", "--import", "x.iso", "--setup-script", "s",
          "--setup-shot", "p", "--press", "1-2:start", "--pace-from", "9", "--capture-after-puppet", "3"},
         "",
         {"--lobby"}},
        {"every option alone dropped",
         {"--online", "--no-lobby", "--lobby", "--autostart", "--hidden", "--window-capture", "--setup", "--setup-only"},
         "",
         {"--lobby"}},
        {"kept options in order",
         {"folder", "--game", "g", "--load-state", "s.sav", "--poke", "1:80010000:5", "--fake-request", "3:2", "--rel",
          "--save-state-at", "9:o.sav", "--native", "--interp", "--mod", "m", "--card", "c.mcr", "--ram-mb", "8",
          "--scale", "4", "--record", "r:2", "--window", "640x480", "--smooth", "--textures", "smooth", "--smooth-t",
          "0.25", "--capture-mid", "--name", "N", "--unknown-thing"},
         "",
         {"folder", "--game", "g", "--load-state", "s.sav", "--poke", "1:80010000:5", "--fake-request", "3:2", "--rel",
          "--save-state-at", "9:o.sav", "--native", "--interp", "--mod", "m", "--card", "c.mcr", "--ram-mb", "8",
          "--scale", "4", "--record", "r:2", "--window", "640x480", "--smooth", "--textures", "smooth", "--smooth-t",
          "0.25", "--capture-mid", "--name", "N", "--unknown-thing", "--lobby"}},
        {"a kept option's value that looks like a dropped option", {"--name", "--hidden", "--room", "--name"}, "",
         {"--name", "--hidden", "--lobby"}},
        {"bytes a shell would read", {"gamedir", "$HOME", "*", "a;b", "'q'", "tab\there", "new\nline", "caf\xC3\xA9"},
         "",
         {"gamedir", "$HOME", "*", "a;b", "'q'", "tab\there", "new\nline", "caf\xC3\xA9", "--lobby"}},
    };
    // The same list drives both the pure argument test and the byte-for-byte spawn test.
    return list;
}

TEST(RestartArguments, Cases) {
    for (const Case& c : cases()) EXPECT_EQ(zt::restartArguments(c.arguments, c.extra), c.expected) << c.what;
}

TEST(RestartArguments, PositionalDiscImageIsLeftOutLikeTheImport) {
    testsupport::TempFolder tmp("zt-restart");
    std::ofstream(tmp.str("game.CUE")) << "FILE";
    const std::string image = tmp.str("game.CUE"), missing = tmp.str("gone.iso");
    // An existing disc image in the first positional place is dropped, the same way an --import
    // value is.
    EXPECT_EQ(zt::restartArguments({image, "--scale", "3"}, ""), (Args{"--scale", "3", "--lobby"}));
    // A missing image is a game folder name as far as the command line goes: kept.
    EXPECT_EQ(zt::restartArguments({missing}, ""), (Args{missing, "--lobby"}));
    // Only the positional place counts.
    EXPECT_EQ(zt::restartArguments({"folder", image}, ""), (Args{"folder", image, "--lobby"}));
    // The caller's own test decides when given.
    const auto never = [](const std::string&) { return false; };
    // When the caller passes its own test, that decides instead: this one never sees an image, so
    // the image is kept.
    EXPECT_EQ(zt::restartArguments({image}, "", never), (Args{image, "--lobby"}));
}

TEST_F(Restart, ArgumentsArriveByteForByte) {
    for (const Case& c : cases()) {
        // Each restart list is passed to the probe through spawnDetached and must come back
        // unchanged after the probe's path.
        const Args list = zt::restartArguments(c.arguments, c.extra);
        const ProbeReport report = spawnProbe(list);
        Args expected{kProbe};
        expected.insert(expected.end(), list.begin(), list.end());
        EXPECT_EQ(report.args, expected) << c.what;
    }
}

TEST_F(Restart, EnvironmentDirectorySignalsAndDescriptors) {
    ::setenv("ZT_RESTART_ODD", "a b\"c\\d", 1);
    // The descriptor has no close-on-exec, so only the spawn itself can keep it from the probe.
    const int leaked = ::open("/dev/null", O_RDONLY);  // no close-on-exec on purpose
    ASSERT_GE(leaked, 3);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction oldUsr1 {};
    ::sigaction(SIGUSR1, &ignore, &oldUsr1);
    sigset_t block, oldMask;
    sigemptyset(&block);
    sigaddset(&block, SIGUSR2);
    ::pthread_sigmask(SIG_BLOCK, &block, &oldMask);
    const std::filesystem::path oldCwd = std::filesystem::current_path();
    std::filesystem::current_path(tmp.path());

    const ProbeReport report = spawnProbe({"x"});

    // Everything is restored before the checks, so a failed check cannot leave the process changed
    // for later tests.
    std::filesystem::current_path(oldCwd);
    ::pthread_sigmask(SIG_SETMASK, &oldMask, nullptr);
    ::sigaction(SIGUSR1, &oldUsr1, nullptr);
    ::close(leaked);

    // The environment check runs before ZT_RESTART_ODD is removed, so the expected set still
    // contains it.
    EXPECT_EQ(report.env, ourEnvironment());
    ::unsetenv("ZT_RESTART_ODD");
    // getcwd in the probe gives the resolved path, so the temporary folder is compared in
    // canonical form.
    EXPECT_EQ(report.cwd, std::filesystem::canonical(tmp.path()).string());
    std::string standard;
    // The expected descriptors are those of 0 to 2 open in this process, since the runner may have
    // closed some.
    for (int fd = 0; fd < 3; ++fd)
        if (::fcntl(fd, F_GETFD) != -1) standard += std::to_string(fd) + " ";
    EXPECT_EQ(report.fds, standard);
    // Signals 32 and 33 belong to the C library, which sets them itself in a spawned program.
    ASSERT_EQ(report.signals.size(), 2u);
    const auto mask = [](const std::string& line) {
        // The mask is the hex number after the tab, with the bits for signals 32 and 33 cleared.
        return std::stoull(line.substr(line.find('\t') + 1), nullptr, 16) & ~0x180000000ull;
    };
    EXPECT_EQ(report.signals[0].rfind("SigBlk:", 0), 0u);
    EXPECT_EQ(mask(report.signals[0]), 0u) << report.signals[0];
    EXPECT_EQ(report.signals[1].rfind("SigIgn:", 0), 0u);
    EXPECT_EQ(mask(report.signals[1]), 0u) << report.signals[1];
}

// Run on its own by the next test with standard error closed.
TEST_F(Restart, StandardDescriptorsAsReceived) {
    // The open standard descriptors are recorded before anything can reopen them.
    std::string received;
    for (int fd = 0; fd < 3; ++fd)
        if (::fcntl(fd, F_GETFD) != -1) received += std::to_string(fd) + " ";
    // This remembers which of 0 to 2 are open. The open() calls below then fill the closed ones,
    // yet the probe must see only those received.
    zt::rememberStandardDescriptors();
    // What the session log does with a closed descriptor: it points it at the log.
    for (int fd = 0; fd < 3; ++fd)
        if (::fcntl(fd, F_GETFD) == -1) {
            // open() returns the lowest free descriptor, so each gap is filled in order.
            ASSERT_EQ(::open("/dev/null", O_WRONLY), fd);
        }
    const ProbeReport report = spawnProbe({"x"});
    EXPECT_EQ(report.fds, received);
    // The outer test reads the report from this copy, since this run's temporary folder is its
    // own.
    if (const char* outer = std::getenv("ZT_OUTER_REPORT")) std::filesystem::copy_file(tmp.path("report"), outer);
}

TEST_F(Restart, StandardDescriptorsClosedAtStartStayClosed) {
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    // The same test binary runs only the test above, with 2>&- closing standard error, so the
    // probe must report "0 1 ".
    const std::string command = "ZT_OUTER_REPORT='" + tmp.str("outer") + "' '" + self +
                                "' --gtest_filter=Restart.StandardDescriptorsAsReceived 2>&-";
    const auto r = testsupport::runProgram(command + " #", tmp.str("run"));
    EXPECT_EQ(r.exitCode, 0) << r.out;
    ProbeReport report;
    ASSERT_TRUE(readReport(tmp.str("outer"), report));
    EXPECT_EQ(report.fds, "0 1 ");
}

TEST_F(Restart, MissingProgramGivesFalse) {
    // A program that does not exist and an empty path both give false and leave no child behind.
    EXPECT_FALSE(zt::spawnDetached(tmp.str("no-such-program"), {"x"}));
    EXPECT_FALSE(zt::spawnDetached("", {"x"}));
    EXPECT_TRUE(hasNoChildren());
}

TEST_F(Restart, RestartProgramStartsThisProgramFile) {
    // This test program answers like the probe when ZT_RESTART_SELF is set (see below).
    ::setenv("ZT_RESTART_SELF", "1", 1);
    // argc 7 covers the whole array. --hidden and --capture with its value are dropped, the
    // trailing "--setup" is dropped, and the extra "--setup" goes after "--lobby".
    const char* argv[] = {"ignored", "--hidden", "--capture", "1:x.png", "--name", "Bob", "--setup"};
    const bool started = zt::restartProgram(7, const_cast<char**>(argv), "--setup");
    ::unsetenv("ZT_RESTART_SELF");
    ASSERT_TRUE(started);
    ProbeReport report;
    ASSERT_TRUE(readReport(tmp.str("report"), report));
    EXPECT_EQ(report.args, (Args{zt::programPath(), "--name", "Bob", "--lobby", "--setup"}));
    EXPECT_TRUE(hasNoChildren());
}

}  // namespace

// Started by RestartProgramStartsThisProgramFile: report like the probe, before any test runs.
extern "C" __attribute__((constructor)) void restartSelfProbe(int argc, char** argv, char**) {
    // This constructor runs in every start of this test binary. It acts only when both variables
    // are set, which is only the case in the program started by
    // RestartProgramStartsThisProgramFile.
    if (!std::getenv("ZT_RESTART_SELF") || !std::getenv("ZT_PROBE_OUT")) return;
    Args args(argv, argv + argc);
    const std::string out = std::getenv("ZT_PROBE_OUT");
    {
        // The report is written to ".part" and renamed, as the probe does, so readReport never
        // sees half of it. _exit then ends before any test runs.
        std::ofstream f(out + ".part");
        for (const std::string& a : args) f << "arg " << a << "\n";
    }
    std::rename((out + ".part").c_str(), out.c_str());
    ::_exit(0);
}

namespace {

// Every option the restart rules name is one the command line knows, takes a value exactly
// when its rule says so, and no option of the table is left without a rule.
TEST(RestartOptions, RulesAgreeWithTheCommandLineTable) {
    // These are the names that some restart rule covers.
    std::set<std::string> ruled;
    for (const char* name : zt::restartDropWithValueOptions()) {
        const OptionInfo* option = findOption(name);
        ASSERT_NE(option, nullptr) << name;
        EXPECT_EQ(option->value, OptionValue::Next) << name;
        ruled.insert(name);
    }
    for (const char* name : zt::restartKeepWithValueOptions()) {
        const OptionInfo* option = findOption(name);
        ASSERT_NE(option, nullptr) << name;
        EXPECT_EQ(option->value, OptionValue::Next) << name;
        ruled.insert(name);
    }
    for (const char* name : zt::restartDropAloneOptions()) {
        const OptionInfo* option = findOption(name);
        ASSERT_NE(option, nullptr) << name;
        EXPECT_EQ(option->value, OptionValue::None) << name;
        ruled.insert(name);
    }
    // --fake-player is the one option with a counted value, and its rule is handled separately.
    EXPECT_EQ(findOption("--fake-player")->value, OptionValue::Count);
    ruled.insert("--fake-player");
    // Switches passed on unchanged need no rule of their own.
    for (const OptionInfo& option : commandLineOptions()) {
        // Options that take no value and have no drop rule are passed on unchanged, so only
        // value-taking options must have a rule.
        if (option.value == OptionValue::None) continue;
        EXPECT_TRUE(ruled.count(std::string(option.name))) << option.name << " has no restart rule";
    }
}

}  // namespace
