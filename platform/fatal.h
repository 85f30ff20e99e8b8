// Fatal signals, stack walks, module lookups and raw file writes for the zarer reporter.
// Everything here may run inside a signal handler: no heap, no locks, no stdio; static
// buffers and async-signal-safe system calls only.
#pragma once
#include <cstddef>
#include <cstdint>

namespace zt {

constexpr int kMaxFrames = 40;
constexpr int kRegisterCount = 18;
// rip rsp rbp rax rbx rcx rdx rsi rdi r8 r9 r10 r11 r12 r13 r14 r15 eflags
enum Register { kRip, kRsp, kRbp, kRax, kRbx, kRcx, kRdx, kRsi, kRdi };

// What a fatal event or a hang capture saw.
struct FaultInfo {
    int signal = 0;  // 0: no signal (terminate, pure call, a message)
    int code = 0;    // si_code
    std::uint64_t address = 0;  // si_addr
    int access = -1;             // 0 reading, 1 writing, 2 executing, -1 unknown
    bool stackOverflow = false;
    bool hasRegisters = false;
    std::uint64_t registers[kRegisterCount] = {};
    std::uint64_t frames[kMaxFrames] = {};
    int frameCount = 0;
    long threadId = 0;
    const unsigned char* stackCopy = nullptr;  // a copy taken by the thread itself (hang capture)
    std::size_t stackCopySize = 0;
};

struct FatalHandlers {
    void (*onFault)(FaultInfo& info) = nullptr;  // SIGSEGV, SIGBUS, SIGILL, SIGFPE
    void (*onAbort)(FaultInfo& info) = nullptr;  // SIGABRT
};

// Installs the handlers (SA_SIGINFO | SA_ONSTACK), an alternate signal stack for the calling
// thread, caches the UTC offset, the program's build id and symbol table and warms up the
// unwinder, so that nothing on the fatal path needs the heap or the loader later.
void installFatalHandlers(const FatalHandlers& handlers);
// An alternate signal stack of 128 KiB for the calling thread (once per thread), whatever
// the size of its own stack. Every thread started through platform/thread.h gets it.
void prepareThreadForFaults();
// After a fault handler returned: the default action, the signal raised again when it was
// sent rather than caused by an instruction. The process ends by the signal.
void endByDefaultAction(const FaultInfo& info);

// Registers and stack of the calling thread, for events without a signal.
void captureCurrentThread(FaultInfo& info);

// "name+0xoffset" (module file name without folder, offset from the module's base) or
// "0x..." into out; NUL-terminated.
void describeCodeAddress(std::uint64_t address, char* out, std::size_t size);
// The readable name of the program's function holding `address`, from the program's symbol
// table read at install; empty for addresses outside the program or without a symbol. No
// lock, no heap: safe inside the fatal handlers and while another thread is stopped.
void symbolName(std::uint64_t address, char* out, std::size_t size);
// "MainLoop::testZarer" from "_ZN8MainLoop9testZarerEv": the qualified name without
// parameters or template arguments; a name it cannot read is copied as it is.
void readableSymbolName(const char* mangled, char* out, std::size_t size);
// Calls `each` with every file name (without folder) of the executable mappings, once per
// file, in address order; false when the module list cannot be read.
bool forEachModule(void (*each)(const char* name, void* user), void* user);
std::size_t moduleCountOfProcess();

// /proc/self/status values in whole MiB; false when unknown.
bool memoryCounters(unsigned long long& resident, unsigned long long& peak, unsigned long long& data);
unsigned long threadCount();
long threadIdNow();
// Local calendar time from the UTC offset cached at install.
void localDateTime(int& year, int& month, int& day, int& hour, int& minute, int& second);
std::int64_t unixSeconds();

// Raw files: create or replace (0 on failure -1), write all, close.
int createFileRaw(const char* path);
// The same, readable by the owner only (reports and dumps: stack bytes may hold a password).
int createPrivateFileRaw(const char* path);
// Both descriptors are open on the same file.
bool sameOpenFile(int a, int b);
void writeRaw(int descriptor, const void* bytes, std::size_t count);
void closeRaw(int descriptor);

// The last size - 1 bytes of a file (all of it when shorter) into buffer, NUL-terminated;
// `cut` tells whether bytes before them were left out. 0 when the file cannot be read.
std::size_t readFileEnd(const char* path, char* buffer, std::size_t size, bool& cut);

// Writes a "ZT2DUMP1" dump of `info` (kind 1 zarer, 2 hang) to `path`: header, registers,
// up to 64 KiB of stack from rsp and the process's memory map. False when not written.
bool writeDumpFile(const char* path, std::uint32_t kind, const FaultInfo& info);

// Ends the process at once with `code`: no destructors, no exit handlers.
[[noreturn]] void endProcessNow(int code);
// Ends the process by SIGKILL: no handler of ours runs.
[[noreturn]] void killOwnProcess();
// Writes through a null pointer (a test failure); the sanitizers leave it to the handlers.
void writeToAddressZero();
// Sleeps for ever (a second fatal event waits for the first to end the process).
[[noreturn]] void waitForever();

// Hang capture: the watchdog asks `threadHandle` (a pthread_t) to record its stack and
// registers; false when it did not answer within `waitMs`.
void installHangCapture();
bool captureOtherThread(std::uint64_t threadHandle, long threadId, FaultInfo& out, int waitMs);
std::uint64_t currentThreadHandle();

// The description of a fault by signal and code ("access violation", "stack overflow", ...).
const char* describeFault(const FaultInfo& info);
// True for an invalid memory access (the access line applies).
bool isAccessFault(const FaultInfo& info);
void sleepMilliseconds(std::uint64_t ms);

}  // namespace zt
