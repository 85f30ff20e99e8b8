// The report's pieces in process: formatter, caps, terminate text, file tail, watchdog logic.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/session_log.h"
#include "app/zarer.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_folder.h"

namespace {

// Formats through zt::formatTextV into a 256-byte buffer so that each check below can compare it
// with theirs on the same format and arguments; output longer than 255 characters would be cut by
// both.
std::string ours(const char* format, ...) {
    char out[256];
    va_list arguments;
    va_start(arguments, format);
    zt::formatTextV(out, sizeof out, format, arguments);
    va_end(arguments);
    return out;
}

// Reference side of the comparison: the same arguments go through std::vsnprintf into a buffer of
// the same size.
std::string theirs(const char* format, ...) {
    char out[256];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(out, sizeof out, format, arguments);
    va_end(arguments);
    return out;
}

// The forms checked are zero-padded widths, 64-bit unsigned, upper- and lower-case hex, size_t, a
// negative int, float precision with rounding (20.6 becomes 21), left and right justified strings
// and a string precision that cuts "abcdef" to "abc".
TEST(ZarerFormat, MatchesTheCLibraryForTheFormsTheReportUses) {
    EXPECT_EQ(ours("%04d-%02d-%02d %02d:%02d:%02d", 2026, 3, 4, 5, 6, 7),
              theirs("%04d-%02d-%02d %02d:%02d:%02d", 2026, 3, 4, 5, 6, 7));
    EXPECT_EQ(ours("frame %llu, level %02X, guest pc %08X", 1234567890123ull, 0xFu, 0x8004B2A4u),
              theirs("frame %llu, level %02X, guest pc %08X", 1234567890123ull, 0xFu, 0x8004B2A4u));
    EXPECT_EQ(ours("rip %016llx %lu %zu %d", 0xdeadbeefull, 42ul, std::size_t(7), -12),
              theirs("rip %016llx %lu %zu %d", 0xdeadbeefull, 42ul, std::size_t(7), -12));
    EXPECT_EQ(ours("%.1f s|%.0f|%-5s|%5s|%.3s", 12.34, 20.6, "ab", "cd", "abcdef"),
              theirs("%.1f s|%.0f|%-5s|%5s|%.3s", 12.34, 20.6, "ab", "cd", "abcdef"));
    // With 8 bytes and a 10-character string, formatText keeps 7 characters plus the terminator
    // and returns 7, the count actually written, where vsnprintf would return 10.
    char small[8];
    EXPECT_EQ(zt::formatText(small, sizeof small, "%s", "0123456789"), 7u);
    EXPECT_STREQ(small, "0123456");
}

// A 500-character message is cut so the whole text is 319 characters: the 25-character
// "std::terminate: uncaught " prefix plus 294 of the message.
TEST(ZarerReport, TerminateTextOfALongMessageIs319Characters) {
    const std::string message(500, 'm');
    char text[zt::kTerminateText];
    zt::terminateText(message.c_str(), text, sizeof text);
    EXPECT_EQ(std::string(text), "std::terminate: uncaught " + std::string(294, 'm'));
    // zarerLine puts "ZARER: " in front and cuts at 199 characters, so the long case ends with no
    // line ending; a short message gets "\r\n" instead: 7 + 19 + 2 = 28.
    char line[zt::kZarerLine];
    EXPECT_EQ(zt::zarerLine(text, line), 199u);
    EXPECT_EQ(std::string(line), ("ZARER: " + std::string(text)).substr(0, 199));
    EXPECT_EQ(zt::zarerLine("unhandled exception", line), 28u);
    EXPECT_STREQ(line, "ZARER: unhandled exception\r\n");
}

// reportPrintf appends to the shared zarerContext buffer, so the length is reset before and after
// the test; 60 appends of 1000 characters would reach 60000, but appending stops at 57343 and the
// byte there stays 0.
TEST(ZarerReport, AppendsStopAt57343AndModuleNamesAt48344) {
    zt::ZarerContext& z = zt::zarerContext;
    z.reportLength = 0;
    const std::string chunk(1000, 'x');
    for (int i = 0; i < 60; ++i) zt::reportPrintf("%s", chunk.c_str());
    EXPECT_EQ(z.reportLength, 57343u);
    // Once the buffer is full, further appends change neither the length nor the terminator.
    zt::reportPrintf("more");
    EXPECT_EQ(z.reportLength, 57343u);
    EXPECT_EQ(z.reportBuffer[57343], 0);

    // The listing starts 44 bytes below the 48344 limit, so not every module name can fit.
    z.reportLength = 48300;
    z.reportBuffer[48300] = 0;
    zt::reportModuleList();
    const std::string listing(z.reportBuffer + 48300, z.reportLength - 48300);
    ASSERT_EQ(listing.rfind("modules (", 0), 0u) << listing;
    // The listing reads "modules (N..." followed by names; the one space inside "modules (" is
    // taken off, leaving one space per name printed.
    const std::size_t names = std::count(listing.begin(), listing.end(), ' ') - 1;
    const std::size_t count = std::stoul(listing.substr(9));
    EXPECT_GT(count, 1u);
    // Fewer names than the stated count shows the list was cut at the limit, yet the length still
    // passes 48344 by the closing line feed.
    EXPECT_LT(names, count) << listing;
    EXPECT_GE(z.reportLength - 1, 48344u);
    EXPECT_EQ(listing.back(), '\n');
    z.reportLength = 0;
}

// readFileTail keeps only whole lines from the end of the file that fit in the buffer: for the
// 24-byte second case and a 16-byte buffer, the cut "first line" is dropped and the result starts
// after its line feed. Text with no line feed gives nothing, and the result is always terminated
// at n.
TEST(ZarerReport, FileTailKeepsWholeLines) {
    testsupport::TempFolder folder("zt-tail");
    struct Case {
        std::string contents;
        std::size_t size;
        std::string tail;
    } cases[] = {
        {"one\ntwo\n", 64, "one\ntwo\n"},
        {"first line\nsecond\nthird\n", 16, "second\nthird\n"},
        {"no line feed at all", 8, ""},
        {"", 8, ""},
    };
    for (const Case& c : cases) {
        const std::string path = folder.str("log.txt");
        std::ofstream(path, std::ios::binary) << c.contents;
        char buffer[64];
        const std::size_t n = zt::readFileTail(path.c_str(), buffer, c.size);
        EXPECT_EQ(std::string(buffer, n), c.tail) << c.contents;
        EXPECT_EQ(buffer[n], 0);
    }
    char buffer[8];
    // A file that cannot be opened gives 0 and an empty string.
    EXPECT_EQ(zt::readFileTail(folder.str("missing").c_str(), buffer, sizeof buffer), 0u);
    EXPECT_EQ(buffer[0], 0);
}

// A report or dump file is replaced and made private; a link at its path is refused, whether
// it points to a file (left as it was) or nowhere (nothing made there).
TEST(ZarerReport, PrivateFilesAreReplacedButNeverThroughALink) {
    // An existing 0644 file is truncated and reused, and its mode becomes 0600.
    testsupport::TempFolder folder("zt-private");
    const std::string plain = folder.str("zarer.log");
    std::ofstream(plain) << "an old report";
    ASSERT_EQ(::chmod(plain.c_str(), 0644), 0);
    const int fd = zt::createPrivateFileRaw(plain.c_str());
    ASSERT_GE(fd, 0);
    zt::writeRaw(fd, "new", 3);
    zt::closeRaw(fd);
    EXPECT_EQ(testsupport::slurp(plain), "new");
    struct stat status {};
    ASSERT_EQ(::stat(plain.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);

    // A link to a real file is refused with a negative descriptor, and the linked-to file keeps
    // its contents.
    const std::string target = folder.str("precious"), linked = folder.str("zarer.dmp");
    std::ofstream(target) << "keep";
    ASSERT_EQ(::symlink(target.c_str(), linked.c_str()), 0);
    EXPECT_LT(zt::createPrivateFileRaw(linked.c_str()), 0);
    EXPECT_EQ(testsupport::slurp(target), "keep");
    // A link pointing nowhere is refused too, and no file appears where it points.
    const std::string dangling = folder.str("hang.dmp"), nowhere = folder.str("made-through-the-link");
    ASSERT_EQ(::symlink(nowhere.c_str(), dangling.c_str()), 0);
    EXPECT_LT(zt::createPrivateFileRaw(dangling.c_str()), 0);
    EXPECT_FALSE(std::filesystem::exists(nowhere));
}

// wake is called every 2000 ms with the loop's beat counter; the watch starts with lastBeat 5.
// With a 19000 ms pause the beat moves at 20000 before the deadline, so nothing is reported. With
// 21000 ms the beat is still 5 at 20000, giving one report; at 22000 it moves, and wake returns
// kRunningAgain, setting stalled to 22000, the time the loop had stood still.
TEST(HangWatch, ReportsOnceAfterTwentySecondsAndSaysWhenTheLoopRunsAgain) {
    struct Case {
        std::uint64_t pauseMs;
        int reports;
    } cases[] = {{19000, 0}, {21000, 1}};
    for (const Case& c : cases) {
        zt::HangWatch watch;
        watch.lastBeat = 5;
        std::uint64_t beat = 5, now = 0, stalled = 0;
        int reports = 0, again = 0;
        std::uint64_t reportAt = 0, againAfter = 0;
        for (now = 2000; now <= 40000; now += 2000) {
            if (now > c.pauseMs) beat = 6 + now;  // the loop moves again after the pause
            const auto action = watch.wake(beat, now, stalled);
            if (action == zt::HangWatch::kReport) {
                ++reports;
                reportAt = now;
            }
            if (action == zt::HangWatch::kRunningAgain) {
                ++again;
                againAfter = stalled;
            }
        }
        EXPECT_EQ(reports, c.reports) << c.pauseMs;
        EXPECT_EQ(again, c.reports) << c.pauseMs;
        if (c.reports) {
            EXPECT_EQ(reportAt, 20000u);
            EXPECT_EQ(againAfter, 22000u);
        }
    }
}

// Parameter lists and template arguments are dropped, nested names joined with "::", constructors
// and destructors named after their class, lambdas shown as {local}, and suffixes such as ".cold"
// kept. Plain or malformed names are copied unchanged.
TEST(ZarerNames, MangledNamesBecomeQualifiedFunctionNames) {
    const struct {
        const char* mangled;
        const char* readable;
    } cases[] = {
        {"_ZN8MainLoop9testZarerEv", "MainLoop::testZarer"},
        {"_ZN2zt18writeToAddressZeroEv", "zt::writeToAddressZero"},
        {"_ZN8MainLoop7iterateEv.cold", "MainLoop::iterate.cold"},
        {"_ZN12_GLOBAL__N_114deepenTheStackEPVci", "(anonymous namespace)::deepenTheStack"},
        {"_ZN2zt12_GLOBAL__N_111onTerminateEv", "zt::(anonymous namespace)::onTerminate"},
        {"_ZNK3psx8Platform4stepEv", "psx::Platform::step"},
        {"_ZN3psx8PlatformC2Ev", "psx::Platform::Platform"},
        {"_ZN3psx8PlatformD1Ev", "psx::Platform::~Platform"},
        {"_ZNSt6vectorIiSaIiEE9push_backEOi", "std::vector::push_back"},
        {"_ZN2zt11StackThread5startEmSt8functionIFvvEE", "zt::StackThread::start"},
        {"_ZN7testing8internal35HandleExceptionsInMethodIfSupportedINS0_12UnitTestImplEbEET0_PT_MS4_FS3_vEPKc",
         "testing::internal::HandleExceptionsInMethodIfSupported"},
        {"_ZN2zt4pickILi5EEEvv", "zt::pick"},
        {"_ZZN8MainLoop7iterateEvENKUlvE_clEv", "MainLoop::iterate::{local}"},
        {"_ZN2zt6detailplERKNS_4TextES3_", "zt::detail::operator+"},
        {"_Z6deepenPVci", "deepen"},
        {"_ZL10staticFuncv", "staticFunc"},
        {"main", "main"},
        {"_ZN3Bad", "_ZN3Bad"},  // cut short: given as it is
        {"_ZN999xE", "_ZN999xE"},
    };
    for (const auto& c : cases) {
        char out[160];
        zt::readableSymbolName(c.mangled, out, sizeof out);
        EXPECT_STREQ(out, c.readable) << c.mangled;
    }
    // An 8-byte buffer keeps the first 7 characters of the readable name.
    char small[8];
    zt::readableSymbolName("_ZN8MainLoop9testZarerEv", small, sizeof small);
    EXPECT_STREQ(small, "MainLoo");
}

// The program's own functions are named from its symbol table (read at install), library
// functions and addresses outside any function are not.
TEST(ZarerNames, TheProgramsOwnFunctionsAreNamed) {
    // The symbol table is read during install, so names are only available after this call.
    zt::installZarerHandlers();
    char name[160];
    // An address one byte past a function's start still resolves to that function.
    zt::symbolName(reinterpret_cast<std::uintptr_t>(&zt::readFileTail) + 1, name, sizeof name);
    EXPECT_STREQ(name, "zt::readFileTail");
    // An address outside any function leaves the name empty.
    zt::symbolName(0x10, name, sizeof name);
    EXPECT_STREQ(name, "");
    zt::FaultInfo info;
    // The trace of the current thread lists one function name per line, so the test body's own
    // name is found ending in a line feed.
    zt::captureCurrentThread(info);
    char text[zt::kStackText] = {};
    zt::formatStackTrace(info, text, sizeof text);
    EXPECT_NE(std::string(text).find("::ZarerNames_TheProgramsOwnFunctionsAreNamed_Test::TestBody\n"), std::string::npos)
        << text;
}

}  // namespace
