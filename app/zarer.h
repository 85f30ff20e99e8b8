// The zarer reporter: fatal handlers, "zarer.log", "zarer.dmp", the "ZARER" line, and the
// hang watchdog with "hang.dmp". Nothing here takes memory from the heap once installed.
#pragma once
#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "platform/fatal.h"

namespace zt {

constexpr std::size_t kStackText = 4096;
constexpr std::size_t kSessionTail = 8192;
constexpr std::size_t kTerminateText = 320;
constexpr std::size_t kZarerLine = 200;
constexpr std::size_t kModuleListStop = 48344;

// printf-like formatting without the C library's printf: %% %c %s %d %i %u %x %X %p and
// %f with the flags "0" and "-", width, precision and the sizes l, ll and z. Writes at most
// size - 1 bytes and a NUL; returns the bytes written.
std::size_t formatTextV(char* out, std::size_t size, const char* format, va_list arguments);
std::size_t formatText(char* out, std::size_t size, const char* format, ...);

// Installs the fatal handlers and the alternate signal stack; startSessionLog calls it.
void installZarerHandlers();

[[noreturn]] void zarerWithMessage(const char* text);
// Builds the report and writes "zarer.log", then the "ZARER" line, and says where the report
// went on standard error and in the session log; the first call only.
void writeZarerReport(const char* what, const FaultInfo* info);
void reportPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void reportModuleList();
// Up to 40 frames of `info`, "  module+0xoffset[ function]" per line, appended to out; the
// function is named for the program's own frames.
void formatStackTrace(const FaultInfo& info, char* out, std::size_t size);
// "zarer.dmp" or "hang.dmp" in the report folder.
bool writeMiniDump(const char* name, const FaultInfo& info, std::uint32_t kind);
// The last bytes of a text file, whole lines only; returns the length.
std::size_t readFileTail(const char* path, char* buffer, std::size_t size);

// The what text of the terminate handler for the exception in flight.
void terminateText(const char* message, char* out, std::size_t size);
// The "ZARER: %s" line, CR LF, cut to 199 bytes; returns its length.
std::size_t zarerLine(const char* what, char* out);

// The hang watchdog's decisions, on any clock, for tests.
struct HangWatch {
    std::uint64_t stallMs = 20000;
    std::uint64_t lastBeat = 0;
    std::uint64_t lastChange = 0;
    bool reported = false;
    enum Action { kNothing, kReport, kRunningAgain };
    // One wake: the current heartbeat and time; kRunningAgain sets `stalledFor` (ms).
    Action wake(std::uint64_t beat, std::uint64_t now, std::uint64_t& stalledFor);
};

// Starts the watchdog thread once (attended runs, just before the main loop).
void startHangWatchdog(std::uint64_t wakeMs = 2000, std::uint64_t stallMs = 20000);

}  // namespace zt
