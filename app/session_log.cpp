// The session log: start-up with rotation and the opening lines, capped line writes.
#include "app/session_log.h"
#include "app/zarer.h"

#include <cstdio>

#include "platform/log_file.h"
#include "platform/process.h"
#include "platform/system_info.h"

namespace zt {

namespace {

// Written with sizeof minus one, so the terminating NUL never reaches the file.
constexpr char kFullNotice[] = "(the log is full: the rest of this session is not recorded)\r\n";

// "<folder>/<name>" into out; an empty path (the file stays off) when it does not fit.
void buildPath(char* out, const char* folder, const char* name) {
    // snprintf returns the length the full text would need. A result of kPathBuffer or more means
    // the path was cut; it is then emptied rather than left pointing at the wrong file.
    const int n = std::snprintf(out, kPathBuffer, "%s/%s", folder, name);
    if (n < 0 || std::size_t(n) >= kPathBuffer) out[0] = 0;
}

// False, with an empty text, when `text` does not fit.
bool copyText(char* out, std::size_t size, const char* text) {
    // The same length test as buildPath. For example, a 40-byte version in the 32-byte field
    // returns false and leaves the field empty.
    const int n = std::snprintf(out, size, "%s", text);
    if (n >= 0 && std::size_t(n) < size) return true;
    out[0] = 0;
    return false;
}

}  // namespace

// A second call sees logReady and returns at once, so the old log is not rotated again and the
// handlers are not installed twice.
void startSessionLog(const char* folder, const char* version) {
    ZarerContext& z = zarerContext;
    if (z.logReady.load()) return;
    prepareLocalTime();
    // An empty folder means the current directory. If the folder does not fit, the three paths
    // keep their empty defaults, so no file is renamed or opened.
    const bool folderFits = copyText(z.folder, sizeof z.folder, folder[0] ? folder : ".");
    copyText(z.version, sizeof z.version, version);
    z.startTick = zarerNow();
    if (folderFits) {
        buildPath(z.zarerLogPath, z.folder, "zarer.log");
        buildPath(z.sessionLogPath, z.folder, "zt2-session.log");
        buildPath(z.previousLogPath, z.folder, "zt2-session-previous.log");
    }
    // The rename happens before the open. Otherwise the open would reuse the previous run's file
    // and its lines would be lost.
    if (z.sessionLogPath[0] && z.previousLogPath[0]) renameFile(z.sessionLogPath, z.previousLogPath);
    z.logReady.store(true);
    // A negative descriptor leaves logging off: sessionLogV and appendToSessionLog both return
    // immediately.
    z.sessionLogFile = z.sessionLogPath[0] ? openLogFile(z.sessionLogPath) : -1;

    int outCode = 0, errCode = 0;
    rememberStandardDescriptors();  // a restarted copy gets them as this program did
    if (z.sessionLogFile >= 0) {
        outCode = redirectClosedStream(1, z.sessionLogFile);
        errCode = redirectClosedStream(2, z.sessionLogFile);
    }
    sessionLog("streams: stdout fd %d, stderr fd %d (redirect errors %d %d)", streamDescriptor(1), streamDescriptor(2),
               outCode, errCode);
    sessionLog("ZT2-Online %s started", z.version);
    char system[160];
    describeSystem(system, sizeof system);
    sessionLog("system: %s", system);
    char commandLine[600];
    processCommandLine(commandLine, sizeof commandLine);
    sessionLog("command line: %s", commandLine);
    sessionLog("game folder: %s", z.folder);

    installZarerHandlers();
}

void sessionLogV(const char* format, va_list arguments) {
    ZarerContext& z = zarerContext;
    if (z.sessionLogFile < 0 || !z.logReady.load(std::memory_order_acquire)) return;
    char message[900];
    if (std::vsnprintf(message, sizeof message, format, arguments) < 0) message[0] = 0;
    int hour, minute, second;
    localTimeOfDay(hour, minute, second);
    // For example, 12345 ms since startTick prints as "+   12.3s", since %7.1f pads to seven
    // characters.
    const double seconds = double(zarerNow() - z.startTick) / 1000.0;
    char line[1000];
    int length = std::snprintf(line, sizeof line, "[%02d:%02d:%02d +%7.1fs] %s\r\n", hour, minute, second, seconds,
                               message);
    if (length < 1) return;
    // snprintf reports the untruncated length. A line longer than the 1000-byte buffer is cut to
    // the 999 bytes it holds, and loses its CR LF.
    if (length > 999) length = 999;
    // The lock keeps whole lines from interleaving between threads; the byte cap itself is kept
    // inside appendToSessionLog.
    std::lock_guard<std::mutex> hold(z.logLock);
    appendToSessionLog(line, std::size_t(length));
}

void sessionLog(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    sessionLogV(format, arguments);
    va_end(arguments);
}

void appendToSessionLog(const char* bytes, std::size_t count) {
    ZarerContext& z = zarerContext;
    const int file = z.sessionLogFile;
    if (file < 0 || count == 0) return;
    // The room is reserved before the write, so two writers never pass the cap together.
    std::uint32_t used = z.logBytes.load();
    // compare_exchange_weak reloads used when it fails, so each retry re-checks the cap against
    // the current total.
    for (;;) {
        if (std::uint64_t(used) + count <= kSessionLogCap) {
            if (!z.logBytes.compare_exchange_weak(used, used + std::uint32_t(count))) continue;
            const std::size_t written = writeToFile(file, bytes, count);
            // Room reserved but not written is given back, so a short write does not use up the
            // cap.
            if (written < count) z.logBytes.fetch_sub(std::uint32_t(count - written));
            return;
        }
        // Example: with used at 1048500 and count 100, the line would pass the cap. The first
        // writer to get here swaps in kSessionLogFullMark and writes the notice once. Every later
        // call sees used at or above the mark and returns.
        if (used >= kSessionLogFullMark) return;
        if (!z.logBytes.compare_exchange_weak(used, kSessionLogFullMark)) continue;
        writeToFile(file, kFullNotice, sizeof kFullNotice - 1);
        return;
    }
}

void setPhase(const char* text) {
    ZarerContext& z = zarerContext;
    // A repeated phase is not logged. The log line is written before the new text is published.
    if (z.phase.equals(text)) return;
    sessionLog("phase: %s", text);
    z.phase.set(text);
}

void logAlive() {
    ZarerContext& z = zarerContext;
    const std::uint64_t now = zarerNow();
    if (z.lastAliveLog != 0 && now - z.lastAliveLog < 30000) return;
    // Zero means no line yet, so a clock reading of 0 is stored as 1. Otherwise the next call
    // would log again immediately.
    z.lastAliveLog = now ? now : 1;
    unsigned long long resident = 0, peak = 0;
    processMemoryMiB(resident, peak);
    // Sized to the phase's own capacity, so read never cuts the text.
    char phase[decltype(z.phase)::Capacity];
    z.phase.read(phase, sizeof phase);
    // Only the low byte of level is printed, as two hex digits; FF means no level.
    sessionLog("alive: frame %llu, level %02X, %s, memory %llu MB (peak %llu), %lu open files",
               static_cast<unsigned long long>(z.frame.load()), unsigned(z.level.load() & 0xFF), phase, resident, peak,
               openFileCount());
}

}  // namespace zt
