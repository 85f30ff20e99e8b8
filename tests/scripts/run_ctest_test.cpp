// scripts/run-ctest.sh on folders of stand-in tests: a test whose only fault is a crash of the
// leak checker's tracer runs once more; every other failure fails the run at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/run_program.h"
#include "tests/support/temp_folder.h"

namespace {

using testsupport::countOf;
using testsupport::slurp;

const std::string kPassed = "[  PASSED  ] 1 test.\n";
const std::string kTracerCrash =
    "Tracer caught signal 11: addr=0xf08 pc=0x7f3a12 sp=0x7f3a13\n"
    "==4242==LeakSanitizer has encountered a fatal error.\n"
    "==4242==HINT: For debugging, try setting environment variable LSAN_OPTIONS=verbosity=1:log_threads=1\n";

struct StandIn {
    std::string name;
    std::string firstRun;  // shell lines of the first run
    std::string laterRuns;  // and of every later one
};

// Every run appends a line to "runs-<n>", where n is the stand-in's place in the list.
void writeFolder(const testsupport::TempFolder& folder, const std::vector<StandIn>& tests) {
    std::ofstream list(folder.path("CTestTestfile.cmake"));
    for (std::size_t i = 0; i < tests.size(); ++i) {
        const std::string n = std::to_string(i);
        // Each script counts its run in runs-n. If the marker ran-n exists it runs laterRuns, and
        // every laterRuns used here ends in exit, so a later run stops there. A first run finds no
        // marker, creates it and runs firstRun.
        std::ofstream(folder.path("test-" + n + ".sh"))
            << "echo run >> runs-" << n << "\n"
            << "if [ -e ran-" << n << " ]; then\n"
            << tests[i].laterRuns << "\nfi\n: > ran-" << n << "\n"
            << tests[i].firstRun << "\n";
        // CMake bracket arguments keep names such as Keys/A.B/0 and the script path as they are,
        // without quoting.
        list << "add_test([=[" << tests[i].name << "]=] /bin/sh [=[" << folder.str("test-" + n + ".sh") << "]=])\n";
    }
}

// Single quotes and the %s format print the text verbatim, and none of the texts used contains a
// single quote.
std::string say(const std::string& text) { return "printf '%s' '" + text + "'"; }

const std::string kCrashes = say(kPassed + kTracerCrash) + "; exit 1";
const std::string kPasses = say(kPassed) + "; exit 0";

TEST(RunCtest, ATracerCrashAloneRunsOnceMoreAndEveryOtherFailureFailsTheRun) {
    struct Case {
        const char* what;
        std::vector<StandIn> tests;
        bool passes;
        std::vector<int> runs;  // of each stand-in
    };
    const Case cases[] = {
        {"all pass", {{"A.B", kPasses, kPasses}, {"A.C", kPasses, kPasses}}, true, {1, 1}},
        {"a tracer crash, then a pass",
         {{"Keys/A.B/0", kCrashes, kPasses}, {"Keys/A.B/01", kPasses, kPasses}, {"A.C", kPasses, kPasses}},
         true,
         {2, 1, 1}},
        {"two tracer crashes, then passes", {{"A.B", kCrashes, kPasses}, {"A.C", kCrashes, kPasses}}, true, {2, 2}},
        {"a tracer crash twice", {{"A.B", kCrashes, kCrashes}}, false, {2}},
        {"a tracer crash after a failed check",
         {{"A.B", say("[  FAILED  ] A.B (3 ms)\n[  PASSED  ] 0 tests.\n[  FAILED  ] 1 test, listed below:\n" +
                      kTracerCrash) + "; exit 1",
           kPasses}},
         false,
         {1}},
        {"a tracer crash after a sanitizer report",
         {{"A.B", say("==7==ERROR: AddressSanitizer: heap-use-after-free\n" + kPassed + kTracerCrash) + "; exit 1",
           kPasses}},
         false,
         {1}},
        {"a tracer crash after undefined behaviour",
         {{"A.B", say("a.cpp:3:9: runtime error: signed integer overflow\n" + kPassed + kTracerCrash) + "; exit 1",
           kPasses}},
         false,
         {1}},
        {"a leak report",
         {{"A.B", say(kPassed + "==7==ERROR: LeakSanitizer: detected memory leaks\n") + "; exit 1", kPasses}},
         false,
         {1}},
        {"a tracer crash without the passed line", {{"A.B", say(kTracerCrash) + "; exit 1", kPasses}}, false, {1}},
        {"a tracer crash, then a hang", {{"A.B", say(kPassed + kTracerCrash) + "; sleep 30", kPasses}}, false, {1}},
        {"a tracer crash, then a signal", {{"A.B", say(kPassed + kTracerCrash) + "; kill -SEGV $$", kPasses}}, false,
         {1}},
        {"a tracer crash beside a failed check",
         {{"A.B", kCrashes, kPasses}, {"A.C", say("[  FAILED  ] A.C (1 ms)\n") + "; exit 1", kPasses}},
         false,
         {1, 1}},
    };
    for (const Case& c : cases) {
        testsupport::TempFolder folder("zt-run-ctest");
        writeFolder(folder, c.tests);
        const auto r = testsupport::runProgram(
            "bash " + std::string(ZT_SOURCE_DIR) + "/scripts/run-ctest.sh " + folder.str() + " -j2 --timeout 3",
            folder.str("result"));
        EXPECT_EQ(r.exitCode == 0, c.passes) << c.what << "\n" << r.out << r.err;
        // The script is expected to announce a rerun once however many tests it retries, as in the
        // case with two tracer crashes.
        const bool rerun = c.runs.end() != std::find(c.runs.begin(), c.runs.end(), 2);
        EXPECT_EQ(countOf(r.out, "running them once more"), rerun ? 1u : 0u) << c.what << "\n" << r.out;
        for (std::size_t i = 0; i < c.tests.size(); ++i) {
            EXPECT_EQ(countOf(slurp(folder.str("runs-" + std::to_string(i))), "run"), std::size_t(c.runs[i]))
                << c.what << ": " << c.tests[i].name;
            // Each retried test must be named on its own line after the script's prefix, which
            // also tells Keys/A.B/0 apart from Keys/A.B/01.
            if (c.runs[i] == 2) {
                EXPECT_NE(r.out.find("run-ctest:   " + c.tests[i].name + "\n"), std::string::npos) << c.what;
            }
        }
    }
}

}  // namespace
