// Built without sanitizers: malloc and its kin are replaced here and counted, to show that
// the session log's write path takes nothing from the heap.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>

#include "app/session_log.h"
#include "app/zarer.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_folder.h"

extern "C" {
// glibc's internal allocator entry points: the replacements below forward to them instead of to
// themselves, so a call cannot recurse.
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void __libc_free(void*);
}

namespace {
// Thread-local, so allocations made on other threads are never counted, and counting happens only
// while the flag is set.
thread_local bool counting = false;
thread_local long allocations = 0;
}  // namespace

extern "C" {
// Replaces the C allocator for the whole test program; each call is counted while counting is on
// and then passed to glibc.
void* malloc(std::size_t n) {
    if (counting) ++allocations;
    return __libc_malloc(n);
}
void* calloc(std::size_t count, std::size_t n) {
    if (counting) ++allocations;
    return __libc_calloc(count, n);
}
void* realloc(void* p, std::size_t n) {
    if (counting) ++allocations;
    return __libc_realloc(p, n);
}
// A null pointer is not counted, because free(nullptr) releases nothing.
void free(void* p) {
    if (counting && p) ++allocations;
    __libc_free(p);
}
}

namespace {

// Returns the number of allocation and release calls made while work runs; allocations that work's
// callees make on other threads are not seen.
long countAllocations(void (*work)()) {
    allocations = 0;
    counting = true;
    work();
    counting = false;
    return allocations;
}

TEST(SessionLogAllocations, CounterSeesAllocations) {
    // A heap string of 100 characters needs at least the object and its buffer, so a count of 2 or
    // more shows the replaced functions are in use.
    EXPECT_GE(countAllocations([] { delete new std::string(100, 'x'); }), 2);
}

TEST(SessionLogAllocations, LogPathAllocatesNothing) {
    // Static so the folder lives until the process ends, since the log stays open after this test.
    static testsupport::TempFolder folder("zt-noalloc");
    zt::startSessionLog(folder.str().c_str(), "0.8.6");
    ASSERT_GE(zt::zarerContext.sessionLogFile, 0);
    // This first line is written outside the counter, so any one-time setup it needs is not
    // counted against the lines below.
    zt::sessionLog("warm up");  // first use of the time and formatting code

    EXPECT_EQ(countAllocations([] { zt::sessionLog("plain line"); }), 0);
    EXPECT_EQ(countAllocations([] { zt::sessionLog("frame %llu level %02X %s %7.1f", 12ull, 0xFFu, "text", 3.25); }), 0);
    EXPECT_EQ(countAllocations([] {
                  // The static array is zero-filled, so memset leaves its last byte as the
                  // terminator: a 1999-character message, well past the 899-character cut.
                  static char big[2000];
                  std::memset(big, 'y', sizeof big - 1);
                  zt::sessionLog("%s", big);
              }),
              0);
    EXPECT_EQ(countAllocations([] { zt::appendToSessionLog("raw bytes\r\n", 11); }), 0);
    EXPECT_EQ(countAllocations([] {
                  zt::setPhase("playing");
                  zt::setPhase("menu");
                  zt::setPhase("menu");
              }),
              0);
    EXPECT_EQ(countAllocations([] {
                  zt::zarerContext.settingsLine.set("scale 4, smooth 1, widescreen 0");
                  zt::zarerContext.graphicsLine.set("renderer / version");
                  zt::zarerContext.onlineLine.set("room");
                  char out[256];
                  zt::zarerContext.settingsLine.read(out, sizeof out);
                  zt::zarerContext.phase.read(out, sizeof out);
              }),
              0);
    EXPECT_EQ(countAllocations([] {
                  zt::heartbeat();
                  // The last alive time is cleared before logAlive is called, so the alive step
                  // runs under the counter.
                  zt::zarerContext.lastAliveLog = 0;
                  zt::logAlive();
              }),
              0);
    EXPECT_EQ(countAllocations([] {
                  const std::uint32_t saved = zt::zarerContext.logBytes.load();
                  // logBytes is set to the cap so the over-the-cap path runs under the counter; it
                  // is restored afterwards so later tests can log again.
                  zt::zarerContext.logBytes = zt::kSessionLogCap;
                  zt::sessionLog("over the cap");
                  zt::zarerContext.logBytes = saved;
              }),
              0);
}

TEST(SessionLogAllocations, ZarerReportAllocatesNothing) {
    static testsupport::TempFolder folder("zt-noalloc-zarer");
    // snprintf writes into the context's fixed buffers and cuts a path that is too long instead of
    // overrunning it.
    std::snprintf(zt::zarerContext.folder, sizeof zt::zarerContext.folder, "%s", folder.str().c_str());
    std::snprintf(zt::zarerContext.zarerLogPath, sizeof zt::zarerContext.zarerLogPath, "%s/zarer.log",
                  folder.str().c_str());
    // zarerWritten is cleared before the report is written inside the counter below.
    zt::zarerContext.zarerWritten = false;
    EXPECT_EQ(countAllocations([] {
                  static zt::FaultInfo info;
                  zt::captureCurrentThread(info);
                  zt::writeZarerReport("test report", &info);
                  zt::writeMiniDump("zarer.dmp", info, 1);
              }),
              0);
    const std::string report = testsupport::slurp(folder.str("zarer.log"));
    // rfind with start position 0 can only match at the beginning, so this is a starts-with check.
    EXPECT_EQ(report.rfind("ZT2-Online zarer report\n", 0), 0u) << report;
    EXPECT_NE(report.find("\nstack:\n  "), std::string::npos) << report;
    // The dump file must begin with these 8 bytes.
    EXPECT_EQ(testsupport::slurp(folder.str("zarer.dmp")).substr(0, 8), "ZT2DUMP1");
}

}  // namespace
