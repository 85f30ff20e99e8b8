// The session log "zt2-session.log" beside the program and the process-wide ZarerContext:
// what the game is doing right now, readable at any moment by the hang watchdog, the lock
// file and the zarer handlers. Nothing on the log path takes memory from the heap.
#pragma once
#include <atomic>
#include <climits>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace zt {

// A text of at most N - 1 bytes, written by one thread and read by any thread or by a signal
// handler on the writer's own thread. Two slots: the writer fills the one not shown and then
// switches `shown`; `sequence` is odd while a slot is being filled. A reader never waits and
// gets a whole old or a whole new text.
template <std::size_t N>
class PublishedText {
public:
    static constexpr std::size_t Capacity = N;
    static constexpr int ReadAttempts = 64;

    constexpr PublishedText() = default;
    constexpr explicit PublishedText(const char* initial) {
        for (std::size_t i = 0; i + 1 < N && initial[i]; ++i) slots_[0][i] = initial[i];
    }

    // Writer only. Texts longer than N - 1 bytes are cut.
    void set(const char* text) {
        const unsigned next = 1u - shown_.load(std::memory_order_relaxed);
        const std::uint32_t s = sequence_.load(std::memory_order_relaxed);
        sequence_.store(s + 1, std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_release);
        std::size_t i = 0;
        for (; i + 1 < N && text[i]; ++i) std::atomic_ref<char>(slots_[next][i]).store(text[i], std::memory_order_relaxed);
        std::atomic_ref<char>(slots_[next][i]).store(0, std::memory_order_relaxed);
        shown_.store(next, std::memory_order_release);
        sequence_.store(s + 2, std::memory_order_release);
    }

    // Writer only: the shown text equals `text` (as cut by set).
    bool equals(const char* text) const {
        const char* current = slots_[shown_.load(std::memory_order_relaxed)];
        std::size_t i = 0;
        for (; i + 1 < N && text[i]; ++i)
            if (current[i] != text[i]) return false;
        return current[i] == 0;
    }

    // Any thread: copies the text into `out` (size bytes, NUL-terminated, cut to fit).
    // False, with an empty text, only when the writer replaced the text ReadAttempts times
    // in a row during the copy.
    bool read(char* out, std::size_t size) const {
        if (size == 0) return false;
        for (int attempt = 0; attempt < ReadAttempts; ++attempt) {
            const std::uint32_t before = sequence_.load(std::memory_order_acquire);
            const unsigned slot = shown_.load(std::memory_order_acquire);
            std::size_t i = 0;
            for (; i + 1 < size && i + 1 < N; ++i) {
                const char c = std::atomic_ref<char>(const_cast<char&>(slots_[slot][i])).load(std::memory_order_relaxed);
                if (c == 0) break;
                out[i] = c;
            }
            out[i] = 0;
            std::atomic_thread_fence(std::memory_order_acquire);
            if (sequence_.load(std::memory_order_relaxed) == before) return true;
        }
        out[0] = 0;
        return false;
    }

private:
    alignas(8) char slots_[2][N] = {};
    std::atomic<unsigned> shown_{0};
    std::atomic<std::uint32_t> sequence_{0};
};

// Milliseconds of a steady clock; swapped by tests.
using MillisecondClock = std::uint64_t (*)();

constexpr std::size_t kPathBuffer = PATH_MAX;
constexpr std::size_t kReportBuffer = 57344;
constexpr std::uint32_t kSessionLogCap = 1048576;       // bytes of log lines per run
constexpr std::uint32_t kSessionLogFullMark = 1048640;  // logBytes once the notice is written

struct ZarerContext {
    std::atomic<std::uint64_t> frame{0};
    std::atomic<std::uint32_t> level{0};  // the level byte; 0xFF = none
    std::atomic<std::uint32_t> guestPc{0};
    PublishedText<48> phase{"starting"};
    PublishedText<256> settingsLine;
    PublishedText<160> graphicsLine;
    PublishedText<64> onlineLine;
    char folder[kPathBuffer] = {};
    char version[32] = {};
    int sessionLogFile = -1;
    std::atomic<bool> logReady{false};
    std::atomic<bool> zarerWritten{false};
    std::atomic<bool> watchdogRunning{false};
    char lockPath[kPathBuffer] = {};
    char zarerLogPath[kPathBuffer] = {};  // empty: no zarer.log (the path did not fit)
    char sessionLogPath[kPathBuffer] = {};
    char previousLogPath[kPathBuffer] = {};
    char reportBuffer[kReportBuffer] = {};
    std::size_t reportLength = 0;
    std::uint64_t startTick = 0;
    std::mutex logLock;
    std::atomic<std::uint32_t> logBytes{0};
    std::atomic<std::uint64_t> heartbeat{0};
    long mainThreadId = 0;               // kernel thread id (gettid)
    std::uint64_t mainThreadHandle = 0;  // the host's handle of that thread (pthread_t)
    std::uint64_t lastLockWrite = 0;
    std::uint64_t lastAliveLog = 0;  // 0: no "alive" line yet
    MillisecondClock clock = nullptr;  // null: the steady clock of the host
};

// The one process-wide context; exists before main runs.
extern ZarerContext zarerContext;

// Milliseconds of the context's clock.
std::uint64_t zarerNow();

// Sets up the log in `folder` (the previous run's log kept as "zt2-session-previous.log",
// standard output and error pointed at the log when their descriptors are closed), writes
// the opening lines and installs the zarer handlers. Called once, before anything logs.
void startSessionLog(const char* folder, const char* version);

// One printf-style line "[hh:mm:ss +   s.ss] message" with CR LF. Any thread; nothing when
// no log is open.
void sessionLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
void sessionLogV(const char* format, va_list arguments);

// Raw, capped write of formatted bytes. Lines hold logLock; the zarer line, which may run
// while its thread holds the lock, calls it without: the cap is kept either way.
void appendToSessionLog(const char* bytes, std::size_t count);

// Main thread: sets the phase, logging "phase: %s" when it changes.
void setPhase(const char* text);
// Main thread: one more main-loop iteration.
void heartbeat();
// An "alive" line at most every 30 s of the context's clock.
void logAlive();
// "Linux <release>, <n> logical processors, <m> MB RAM" into out (at most size - 1 bytes).
void describeSystem(char* out, std::size_t size);

// Makes a failed allocation log "out of memory (a memory allocation failed)" before the
// allocation failure is thrown.
void installNewHandler();

}  // namespace zt
