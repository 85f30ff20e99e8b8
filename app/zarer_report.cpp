// The fatal handlers and the report they write: "zarer.log", "zarer.dmp" and the "ZARER" line.
#include <atomic>
#include <exception>
#include <new>

#include "app/session_log.h"
#include "app/zarer.h"
#include "platform/log_file.h"
#include "platform/system_info.h"

namespace zt {

namespace {

// Fixed buffers are set aside before any fault, so the fatal path does not have to allocate.
char stackText[kStackText];
char sessionTail[kSessionTail];
char terminateBuffer[kTerminateText];
char dumpPath[kPathBuffer];
FaultInfo capturedInfo;
// Holds the id of the thread that owns the fatal path; 0 means no thread has claimed it yet.
std::atomic<long> handlingThread{0};

// Only the first fatal event reports; a second one on another thread waits for the first
// to end the process, and a fault inside the handler ends the process at once.
void enterFatalPath() {
    const long self = threadIdNow();
    long expected = 0;
    // On failure the compare-exchange loads the owner's id into `expected`, which the next two
    // lines test.
    if (handlingThread.compare_exchange_strong(expected, self)) return;
    // The owner entering again means a fault inside the handler itself, so the process ends with
    // code 3 at once.
    if (expected == self) endProcessNow(3);
    waitForever();
}

// The dump first: it needs nothing but system calls, so it is on disk whatever the report
// meets later.
void onUnhandledException(FaultInfo& info) {
    enterFatalPath();
    writeMiniDump("zarer.dmp", info, 1);
    writeZarerReport("unhandled exception", &info);
}

void onAbortSignal(FaultInfo& info) {
    enterFatalPath();
    writeMiniDump("zarer.dmp", info, 1);
    info.signal = 0;  // no fault record: the context only
    writeZarerReport("abort() was called", &info);
    // Unlike onUnhandledException, this handler ends the process itself once the report is
    // written.
    endProcessNow(3);
}

void onTerminate() {
    const char* message = nullptr;
    // A current exception exists only if terminate was reached while one was in flight. Rethrowing
    // recovers what() for std::exception types; any other type leaves message null.
    if (std::exception_ptr current = std::current_exception()) {
        try {
            std::rethrow_exception(current);
        } catch (const std::exception& e) {
            message = e.what();
        } catch (...) {
        }
    }
    if (message) {
        terminateText(message, terminateBuffer, sizeof terminateBuffer);
        // zarerWithMessage does not return, so the generic text below is used only when no message
        // was found.
        zarerWithMessage(terminateBuffer);
    }
    zarerWithMessage("std::terminate (an exception nobody caught)");
}

// Stops one byte short of size, so the caller can always write a NUL at out[at].
void appendFrame(char* out, std::size_t size, std::size_t& at, const char* text) {
    for (std::size_t i = 0; text[i]; ++i) {
        if (at + 1 >= size) return;
        out[at++] = text[i];
    }
}

}  // namespace

void installZarerHandlers() {
    FatalHandlers handlers;
    handlers.onFault = onUnhandledException;
    handlers.onAbort = onAbortSignal;
    installFatalHandlers(handlers);
    std::set_terminate(onTerminate);
}

void terminateText(const char* message, char* out, std::size_t size) {
    // The length is capped at kTerminateText (320) even when the caller's buffer is larger.
    formatText(out, size < kTerminateText ? size : kTerminateText, "std::terminate: uncaught %s", message);
}

// At most 199 bytes plus the NUL. A long `what` is cut, and the CR LF goes with it.
std::size_t zarerLine(const char* what, char* out) { return formatText(out, kZarerLine, "ZARER: %s\r\n", what); }

void zarerWithMessage(const char* text) {
    enterFatalPath();
    // No fault record exists here, so the calling thread's own context stands in for the dump and
    // the report.
    captureCurrentThread(capturedInfo);
    writeMiniDump("zarer.dmp", capturedInfo, 1);
    writeZarerReport(text, &capturedInfo);
    endProcessNow(3);
}

void reportPrintf(const char* format, ...) {
    ZarerContext& z = zarerContext;
    // Once the buffer is full, nothing more is appended. formatTextV returns only the bytes it
    // stored, and the clamp below holds reportLength at kReportBuffer - 1.
    if (z.reportLength >= kReportBuffer - 1) return;
    va_list arguments;
    va_start(arguments, format);
    const std::size_t n = formatTextV(z.reportBuffer + z.reportLength, kReportBuffer - z.reportLength, format, arguments);
    va_end(arguments);
    z.reportLength += n;
    if (z.reportLength > kReportBuffer - 1) z.reportLength = kReportBuffer - 1;
}

void reportModuleList() {
    const std::size_t count = moduleCountOfProcess();
    // With no modules counted, not even the "modules" line is written.
    if (count == 0) return;
    reportPrintf("modules (%zu):", count);
    forEachModule(
        [](const char* name, void*) {
            // The count line is always written. Names stop once the report reaches kModuleListStop
            // bytes, leaving buffer space for the sections that follow.
            if (zarerContext.reportLength < kModuleListStop) reportPrintf(" %s", name);
        },
        nullptr);
    reportPrintf("\n");
}

void formatStackTrace(const FaultInfo& info, char* out, std::size_t size) {
    if (size == 0) return;
    // The trace is appended after whatever text out already holds. If out has no NUL within size,
    // nothing is written.
    std::size_t at = 0;
    while (at < size && out[at]) ++at;
    if (at >= size) return;
    // Frames stop at frameCount or at the first zero address, whichever comes first.
    for (int i = 0; i < info.frameCount && info.frames[i] != 0; ++i) {
        char where[200], name[160], line[400];
        describeCodeAddress(info.frames[i], where, sizeof where);
        symbolName(info.frames[i], name, sizeof name);
        const std::size_t length =
            name[0] ? formatText(line, sizeof line, "  %s %s\n", where, name) : formatText(line, sizeof line, "  %s\n", where);
        const std::size_t before = at;
        appendFrame(out, size, at, line);
        // A NUL after each frame keeps out a string even when the loop breaks.
        out[at] = 0;
        if (at - before < length) break;  // cut: the part that fits stays
    }
}

bool writeMiniDump(const char* name, const FaultInfo& info, std::uint32_t kind) {
    const ZarerContext& z = zarerContext;
    if (!z.folder[0]) return false;
    // A result that fills the buffer may be a cut path, so it is refused rather than written under
    // a wrong name.
    if (formatText(dumpPath, sizeof dumpPath, "%s/%s", z.folder, name) >= sizeof dumpPath - 1) return false;
    return writeDumpFile(dumpPath, kind, info);
}

std::size_t readFileTail(const char* path, char* buffer, std::size_t size) {
    bool cut = false;
    // `cut` tells whether the file held more than the buffer. Only then can the first line be
    // partial and need dropping.
    std::size_t length = readFileEnd(path, buffer, size, cut);
    if (!cut) return length;
    std::size_t from = 0;
    while (from < length && buffer[from] != '\n') ++from;
    // If there is no newline, from becomes length and the result is empty.
    from = from < length ? from + 1 : length;
    // The kept lines move to the start of the buffer, together with the byte just past them.
    for (std::size_t i = from; i <= length; ++i) buffer[i - from] = buffer[i];
    return length - from;
}

namespace {

// The report text into reportBuffer.
void buildReport(const char* what, const FaultInfo* info) {
    ZarerContext& z = zarerContext;
    // The length is reset, so the report is built from the start of the buffer.
    z.reportLength = 0;
    int year, month, day, hour, minute, second;
    localDateTime(year, month, day, hour, minute, second);
    char text[256];
    reportPrintf("ZT2-Online zarer report\n========================\n");
    reportPrintf("what:      %s\n", what);
    reportPrintf("version:   %s\n", z.version);
    reportPrintf("time:      %04d-%02d-%02d %02d:%02d:%02d\n", year, month, day, hour, minute, second);
    reportPrintf("thread:    %lu\n", static_cast<unsigned long>(threadIdNow()));
    z.phase.read(text, sizeof text);
    reportPrintf("phase:     %s\n", text);
    reportPrintf("game:      frame %llu, level %02X, guest pc %08X\n", static_cast<unsigned long long>(z.frame.load()),
                 unsigned(z.level.load() & 0xFF), unsigned(z.guestPc.load()));
    z.onlineLine.read(text, sizeof text);
    if (text[0]) reportPrintf("online:    %s\n", text);
    z.graphicsLine.read(text, sizeof text);
    reportPrintf("graphics:  %s\n", text);
    z.settingsLine.read(text, sizeof text);
    reportPrintf("settings:  %s\n", text);
    unsigned long long resident, peak, data;
    if (memoryCounters(resident, peak, data))
        reportPrintf("memory:    working set %llu MB (peak %llu MB), committed %llu MB\n", resident, peak, data);
    reportPrintf("objects:   %lu open files, %lu threads\n", openFileCount(), threadCount());
    reportPrintf("uptime:    %.1f s\n", double(zarerNow() - z.startTick) / 1000.0);
    // A signal of 0 means no fault record (the abort and message paths), so the code and access
    // lines are skipped.
    if (info && info->signal != 0) {
        char where[200];
        describeCodeAddress(info->hasRegisters ? info->registers[kRip] : 0, where, sizeof where);
        reportPrintf("code:      signal %d (%s) at %s\n", info->signal, describeFault(*info), where);
        if (isAccessFault(*info)) {
            static const char* const kinds[] = {"reading", "writing", "executing"};
            reportPrintf("access:    %s address 0x%llx\n", kinds[info->access],
                         static_cast<unsigned long long>(info->address));
        }
    }
    if (info && info->hasRegisters) {
        // Cleared first because formatStackTrace appends after existing text.
        stackText[0] = 0;
        formatStackTrace(*info, stackText, sizeof stackText);
        reportPrintf("stack:\n%s", stackText);
        const std::uint64_t* r = info->registers;
        reportPrintf("registers: rip %016llx rsp %016llx rax %016llx rcx %016llx rdx %016llx rbx %016llx rsi %016llx "
                     "rdi %016llx\n",
                     (unsigned long long)r[kRip], (unsigned long long)r[kRsp], (unsigned long long)r[kRax],
                     (unsigned long long)r[kRcx], (unsigned long long)r[kRdx], (unsigned long long)r[kRbx],
                     (unsigned long long)r[kRsi], (unsigned long long)r[kRdi]);
    }
    reportModuleList();
    // The session tail is added only when a log path is known and the tail read back is not empty.
    if (z.sessionLogPath[0] && readFileTail(z.sessionLogPath, sessionTail, sizeof sessionTail) > 0)
        reportPrintf("recent events (zt2-session.log):\n%s", sessionTail);
    reportPrintf("\nFiles next to the game that help: zarer.log (this), zt2-session.log, zarer.dmp. At the next start "
                 "they are kept as zarer-last.log, zarer-last-session.log and zarer-last.dmp. See docs/ZARERS.md.\n");
}

bool writeReportFile(const char* path) {
    const int fd = createPrivateFileRaw(path);
    // A failed create returns false, so the stop message says the report could not be written.
    if (fd < 0) return false;
    writeRaw(fd, zarerContext.reportBuffer, zarerContext.reportLength);
    closeRaw(fd);
    return true;
}

// Static buffers sized for a path plus the fixed wording around it.
char stoppedMessage[kPathBuffer + 64];
char stoppedLine[kPathBuffer + 128];

// "the game stopped: report written to PATH" in the session log (before the "ZARER" line,
// which stays the last) and on standard error, unless that is the session log itself.
void sayWhereTheReportIs(bool reportWritten) {
    ZarerContext& z = zarerContext;
    const std::size_t length =
        reportWritten
            ? formatText(stoppedMessage, sizeof stoppedMessage, "the game stopped: report written to %s", z.zarerLogPath)
            : formatText(stoppedMessage, sizeof stoppedMessage, "the game stopped: the report could not be written");
    if (z.sessionLogFile >= 0) {
        int year, month, day, hour, minute, second;
        localDateTime(year, month, day, hour, minute, second);
        appendToSessionLog(stoppedLine, formatText(stoppedLine, sizeof stoppedLine, "[%02d:%02d:%02d +%7.1fs] %s\r\n",
                                                   hour, minute, second, double(zarerNow() - z.startTick) / 1000.0,
                                                   stoppedMessage));
    }
    // When standard error is the session log, the message is already there, so it is not written
    // twice.
    if (sameOpenFile(2, z.sessionLogFile)) return;
    // formatText's length is at most the buffer size minus 1, so index `length` is in range; the
    // newline replaces the NUL.
    stoppedMessage[length] = '\n';
    writeRaw(2, stoppedMessage, length + 1);
}

}  // namespace

void writeZarerReport(const char* what, const FaultInfo* info) {
    ZarerContext& z = zarerContext;
    // exchange lets only the first call build the report; every later call returns at once.
    if (z.zarerWritten.exchange(true)) return;
    buildReport(what, info);
    // An empty zarerLogPath counts as not written.
    const bool written = z.zarerLogPath[0] && writeReportFile(z.zarerLogPath);
    sayWhereTheReportIs(written);
    // The "ZARER" line goes after the stop message, so it stays the last line of the session log.
    if (z.sessionLogFile >= 0) {
        char line[kZarerLine];
        appendToSessionLog(line, zarerLine(what, line));
    }
}

}  // namespace zt

// A pure virtual function was called: report it as the runtime would end the program.
extern "C" void __cxa_pure_virtual() { zt::zarerWithMessage("pure virtual function call"); }
