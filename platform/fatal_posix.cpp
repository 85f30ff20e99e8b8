// Linux implementation: sigaction with an alternate stack, libgcc's unwinder (warmed up at
// install), /proc/self reads and raw system calls into static buffers.
#include "platform/fatal.h"
#include "platform/raw_read.h"

#include <fcntl.h>
#include <link.h>
#include <pthread.h>
#include <semaphore.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>
#include <unwind.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace zt {

namespace {

// The stack the handlers run on, so a fault from a thread whose own stack is full still has room.
constexpr std::size_t kAltStackSize = 128 * 1024;
// Capacity of the static copy of /proc/self/maps.
constexpr std::size_t kMapsSize = 256 * 1024;
// Most stack bytes saved into a dump, counted upward from rsp.
constexpr std::size_t kDumpStack = 64 * 1024;

FatalHandlers handlers;
// Seconds east of UTC, taken once at install so localDateTime needs no time-zone lookup on the
// fatal path.
long utcOffset = 0;
// Up to 32 id bytes as 64 hex digits plus NUL; stays empty when the program has no build-id note.
char buildId[65] = {};
// Shared by describeCodeAddress, forEachModule and writeDumpFile; MapLine paths point into it, so
// a reload changes the text they point at.
char mapsText[kMapsSize];
std::size_t mapsLength = 0;
// The main thread's alternate stack, static because it must last as long as the process; other
// threads map their own.
alignas(16) unsigned char mainAltStack[kAltStackSize];
// Set once this thread's alternate stack is in place, so the setup runs once per thread.
thread_local bool altStackReady = false;

// The program's own symbol table, mapped from its file at install.
struct ProgramSymbols {
    const ElfW(Sym)* symbols = nullptr;
    std::size_t count = 0;
    const char* names = nullptr;
    std::size_t namesSize = 0;
    std::uint64_t bias = 0;  // load address of the program
    std::uint64_t start = 0, end = 0;  // its mapped range
};
// Bias and range come from findBuildId, the tables from loadProgramSymbols; the tables stay empty
// when the file cannot be used.
ProgramSymbols program;

// 0 until installHangCapture picks the signal; captureOtherThread refuses to run before that.
int hangSignal = 0;
// Posted by the target thread's handler once hangInfo and hangStack are complete.
sem_t hangAnswer;
// Written by the handler in the target thread and read by the watchdog after the semaphore, so
// only one capture can be in flight at a time.
FaultInfo hangInfo;
unsigned char hangStack[kDumpStack];
std::size_t hangStackSize = 0;

// Length up to the NUL, with no library call.
std::size_t textLength(const char* s) {
    std::size_t n = 0;
    while (s[n]) ++n;
    return n;
}

// Copies at most size - 1 bytes and always terminates; size 0 writes nothing.
void copyCut(char* out, std::size_t size, const char* text, std::size_t length) {
    if (size == 0) return;
    if (length >= size) length = size - 1;
    for (std::size_t i = 0; i < length; ++i) out[i] = text[i];
    out[length] = 0;
}

// mapsLength is 0 when the file cannot be read.
void loadMaps() { mapsLength = readSmallFile("/proc/self/maps", mapsText, sizeof mapsText); }

// Lowercase hex only, as the maps file writes it; stops at the first other character and leaves p
// there, and no digits gives 0.
std::uint64_t parseHex(const char*& p) {
    std::uint64_t v = 0;
    for (;; ++p) {
        const char c = *p;
        if (c >= '0' && c <= '9') v = v * 16 + unsigned(c - '0');
        else if (c >= 'a' && c <= 'f') v = v * 16 + unsigned(c - 'a' + 10);
        else break;
    }
    return v;
}

// One line of /proc/self/maps: "start-end perms offset dev inode path".
struct MapLine {
    std::uint64_t start = 0, end = 0, offset = 0;
    bool executable = false;
    const char* path = nullptr;  // points into mapsText; ends at a line feed
    std::size_t pathLength = 0;
};

// Parses the line at `p`; returns the start of the next line (null at the end).
const char* parseMapLine(const char* p, MapLine& line) {
    const char* end = mapsText + mapsLength;
    // At the end of the text, null ends the caller's loop.
    if (p >= end) return nullptr;
    line = MapLine{};
    line.start = parseHex(p);
    if (*p == '-') ++p;
    line.end = parseHex(p);
    while (*p == ' ') ++p;
    // perms is four characters such as "r-xp"; the third tells whether the mapping is executable.
    line.executable = p + 2 < end && p[2] == 'x';
    while (p < end && *p != ' ') ++p;
    while (*p == ' ') ++p;
    line.offset = parseHex(p);
    // Skips the device and inode fields, stopping early at the line end when there is no path.
    for (int field = 0; field < 2 && p < end; ++field) {  // device, inode
        while (*p == ' ') ++p;
        while (p < end && *p != ' ' && *p != '\n') ++p;
    }
    while (*p == ' ') ++p;
    const char* pathStart = p;
    while (p < end && *p != '\n') ++p;
    // Only paths starting with '/' count; anonymous mappings and entries such as [heap] or [stack]
    // get none.
    if (p > pathStart && *pathStart == '/') {
        line.path = pathStart;
        line.pathLength = std::size_t(p - pathStart);
    }
    // A last line without a line feed still ends the walk: the next call sees p at the end and
    // returns null.
    return p < end ? p + 1 : end;
}

// The part after the last '/', or the whole text when there is none.
const char* baseName(const char* path, std::size_t length, std::size_t& nameLength) {
    std::size_t from = 0;
    for (std::size_t i = 0; i < length; ++i)
        if (path[i] == '/') from = i + 1;
    nameLength = length - from;
    return path + from;
}

// Lines without a path never match, not even each other.
bool samePath(const MapLine& a, const MapLine& b) {
    return a.path && b.path && a.pathLength == b.pathLength && std::memcmp(a.path, b.path, a.pathLength) == 0;
}

// Appends the decimal or hex number; returns the new length.
std::size_t putHex(char* out, std::size_t at, std::size_t size, std::uint64_t v) {
    // Builds the digits lowest first, then copies them back in order while room for the NUL
    // remains: 0 gives "0" and 0x1a2b gives "1a2b"; digits that do not fit are dropped from the
    // end.
    char digits[16];
    int n = 0;
    do {
        digits[n++] = "0123456789abcdef"[v & 15];
        v >>= 4;
    } while (v);
    while (n > 0 && at + 1 < size) out[at++] = digits[--n];
    return at;
}

// Stops one byte short of size so the caller can always place the NUL.
std::size_t putText(char* out, std::size_t at, std::size_t size, const char* text, std::size_t length) {
    for (std::size_t i = 0; i < length && at + 1 < size; ++i) out[at++] = text[i];
    return at;
}

// Passed to collectFrame through the unwinder's user pointer: the buffer, frames stored, its
// capacity and frames still to drop.
struct WalkState {
    std::uint64_t* frames;
    int count;
    int limit;
    int skip;
};

_Unwind_Reason_Code collectFrame(_Unwind_Context* context, void* user) {
    auto* walk = static_cast<WalkState*>(user);
    int beforeInstruction = 0;
    // beforeInstruction is set for a signal frame, whose ip is the interrupted instruction itself
    // and is kept as it is.
    std::uint64_t ip = _Unwind_GetIPInfo(context, &beforeInstruction);
    if (ip == 0) return _URC_END_OF_STACK;
    // A return address points after the call; one less lands inside the call, so the lookup finds
    // the calling function even when the call is its last instruction.
    if (!beforeInstruction && ip > 0) --ip;  // a return address: the call itself
    if (walk->skip > 0) {
        --walk->skip;
        return _URC_NO_REASON;
    }
    // A full buffer ends the walk instead of going on through frames that cannot be kept.
    if (walk->count >= walk->limit) return _URC_END_OF_STACK;
    walk->frames[walk->count++] = ip;
    return _URC_NO_REASON;
}

// Walks the calling thread's stack; with a signal's saved rip, the frames before the
// interrupted one (the handler's own) are dropped.
void walkStack(FaultInfo& info, int skip, bool fromSignal) {
    // 24 slots more than are kept, for the handler and unwinder frames above the interrupted one,
    // which are dropped afterwards; static per thread, so the array takes no room on the alternate
    // stack.
    static thread_local std::uint64_t raw[kMaxFrames + 24];
    WalkState walk{raw, 0, kMaxFrames + 24, skip};
    _Unwind_Backtrace(collectFrame, &walk);
    int from = 0;
    // The interrupted frame's ip comes from a signal frame and is not decremented, so it equals
    // the saved rip exactly; every frame before it belongs to the handler.
    if (fromSignal && info.hasRegisters) {
        from = -1;
        for (int i = 0; i < walk.count; ++i)
            if (raw[i] == info.registers[kRip]) {
                from = i;
                break;
            }
        if (from < 0) {  // no unwind data through the signal frame: the rip alone
            info.frames[0] = info.registers[kRip];
            info.frameCount = 1;
            return;
        }
    }
    info.frameCount = 0;
    // Without a signal, from stays 0 and the frames left after skip are kept, up to kMaxFrames.
    for (int i = from; i < walk.count && info.frameCount < kMaxFrames; ++i) info.frames[info.frameCount++] = raw[i];
}

void fillRegisters(FaultInfo& info, const ucontext_t* uc) {
    const greg_t* g = uc->uc_mcontext.gregs;
    // Same order as FaultInfo's registers: rip first, eflags last.
    const int order[kRegisterCount] = {REG_RIP, REG_RSP, REG_RBP, REG_RAX, REG_RBX, REG_RCX,
                                       REG_RDX, REG_RSI, REG_RDI, REG_R8,  REG_R9,  REG_R10,
                                       REG_R11, REG_R12, REG_R13, REG_R14, REG_R15, REG_EFL};
    for (int i = 0; i < kRegisterCount; ++i) info.registers[i] = std::uint64_t(g[order[i]]);
    info.hasRegisters = true;
}

void onSignal(int signal, siginfo_t* si, void* context) {
    // Static: the record takes no room on the alternate stack and stays valid while the handlers
    // use it.
    static FaultInfo info;
    info = FaultInfo{};
    info.signal = signal;
    info.code = si ? si->si_code : 0;
    info.address = si ? std::uint64_t(reinterpret_cast<std::uintptr_t>(si->si_addr)) : 0;
    info.threadId = threadIdNow();
    if (context) {
        const auto* uc = static_cast<const ucontext_t*>(context);
        fillRegisters(info, uc);
        if (signal == SIGSEGV) {
            // The x86 page-fault error code: bit 4 (16) marks an instruction fetch, bit 1 (2) a
            // write, and otherwise it was a read.
            const std::uint64_t error = std::uint64_t(uc->uc_mcontext.gregs[REG_ERR]);
            info.access = (error & 16) ? 2 : (error & 2) ? 1 : 0;
            const std::uint64_t rsp = info.registers[kRsp];
            // An address from 64 KiB below rsp up to one page above it counts as a stack overflow:
            // with rsp 0x70000000, addresses 0x6fff0000 through 0x70000fff match.
            info.stackOverflow = info.address + 65536 >= rsp && info.address < rsp + 4096;
        }
    }
    walkStack(info, 0, true);
    // An abort never goes back to the aborting code: after its handler the process ends with code
    // 3 at once.
    if (signal == SIGABRT) {
        if (handlers.onAbort) handlers.onAbort(info);
        endProcessNow(3);
    }
    if (handlers.onFault) handlers.onFault(info);
    // Other faults end through the default action, so the process ends by the signal itself.
    endByDefaultAction(info);
}

void onHangSignal(int, siginfo_t*, void* context) {
    // The interrupted thread's errno is kept, since the calls below may change it.
    const int saved = errno;
    hangInfo = FaultInfo{};
    hangInfo.threadId = threadIdNow();
    if (context) fillRegisters(hangInfo, static_cast<const ucontext_t*>(context));
    walkStack(hangInfo, 0, true);
    hangStackSize = 0;
    if (hangInfo.hasRegisters) {
        // process_vm_readv on the own process reads the stack without faulting on a bad address; a
        // failure leaves the size 0.
        iovec local{hangStack, sizeof hangStack};
        iovec remote{reinterpret_cast<void*>(hangInfo.registers[kRsp]), sizeof hangStack};
        const ssize_t n = ::process_vm_readv(::getpid(), &local, 1, &remote, 1, 0);
        hangStackSize = n > 0 ? std::size_t(n) : 0;
    }
    // sem_post may be called from a signal handler; it releases the watchdog waiting in
    // captureOtherThread.
    sem_post(&hangAnswer);
    errno = saved;
}

int findBuildId(dl_phdr_info* info, std::size_t, void*) {
    // The first object reported is the program itself; its load address turns run-time addresses
    // into symbol values.
    program.bias = info->dlpi_addr;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& ph = info->dlpi_phdr[i];
        if (ph.p_type != PT_LOAD) continue;
        // The program's range spans all its loaded segments, from the lowest start to the highest
        // end.
        const std::uint64_t from = info->dlpi_addr + ph.p_vaddr, to = from + ph.p_memsz;
        if (program.start == 0 || from < program.start) program.start = from;
        if (to > program.end) program.end = to;
    }
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& ph = info->dlpi_phdr[i];
        if (ph.p_type != PT_NOTE) continue;
        const auto* p = reinterpret_cast<const unsigned char*>(info->dlpi_addr + ph.p_vaddr);
        const unsigned char* end = p + ph.p_memsz;
        // Each note is a 12-byte header (name size, descriptor size, type) followed by the name
        // and the descriptor, each padded to 4 bytes.
        while (p + 12 <= end) {
            std::uint32_t nameSize, descSize, type;
            std::memcpy(&nameSize, p, 4);
            std::memcpy(&descSize, p + 4, 4);
            std::memcpy(&type, p + 8, 4);
            const unsigned char* name = p + 12;
            const unsigned char* desc = name + ((nameSize + 3) & ~3u);
            // The GNU build id, named "GNU" with its NUL: each byte becomes two lowercase hex
            // digits, cut to fit the 64 digits buildId holds.
            if (type == NT_GNU_BUILD_ID && nameSize == 4 && std::memcmp(name, "GNU", 4) == 0) {
                std::size_t at = 0;
                for (std::uint32_t k = 0; k < descSize && at + 2 < sizeof buildId; ++k) {
                    buildId[at++] = "0123456789abcdef"[desc[k] >> 4];
                    buildId[at++] = "0123456789abcdef"[desc[k] & 15];
                }
                buildId[at] = 0;
                return 1;
            }
            p = desc + ((descSize + 3) & ~3u);
        }
    }
    // Returning nonzero ends the iteration, whether an id was found or not.
    return 1;  // the first object is the program itself
}

// [offset, offset + size) lies within `total` bytes (without overflow).
bool within(std::uint64_t offset, std::uint64_t size, std::uint64_t total) {
    // Written as a subtraction so offset + size cannot wrap: offset 10, size 5 and total 12 fail
    // because 5 > 2.
    return offset <= total && size <= total - offset;
}

// Maps the program's file and finds its symbol table (the full one, else the dynamic one).
// The mapping stays for the life of the process; pages are read only when a name is wanted.
// Every offset and size is checked against the file, and the string table must end with a
// NUL, so that every name ends inside it: a damaged file gives no names, never a fault.
void loadProgramSymbols() {
    // The running program's own file, whatever path started it.
    const int fd = ::open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    struct stat status {};
    void* file = MAP_FAILED;
    // A file no larger than an ELF header cannot hold section headers and is not mapped.
    if (::fstat(fd, &status) == 0 && status.st_size > off_t(sizeof(ElfW(Ehdr))))
        file = ::mmap(nullptr, std::size_t(status.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    if (file == MAP_FAILED) return;
    const auto* bytes = static_cast<const unsigned char*>(file);
    const std::size_t size = std::size_t(status.st_size);
    const auto* header = static_cast<const ElfW(Ehdr)*>(file);
    const ElfW(Shdr)* sections = nullptr;
    // The section headers are used only with the ELF magic, the expected entry size, proper
    // alignment and every entry inside the file.
    if (std::memcmp(header->e_ident, ELFMAG, SELFMAG) == 0 && header->e_shentsize == sizeof(ElfW(Shdr)) &&
        header->e_shoff % alignof(ElfW(Shdr)) == 0 &&
        within(header->e_shoff, std::uint64_t(header->e_shnum) * sizeof(ElfW(Shdr)), size))
        sections = reinterpret_cast<const ElfW(Shdr)*>(bytes + header->e_shoff);
    const ElfW(Shdr)* table = nullptr;
    // The full symbol table is searched first and the dynamic one only when there is none; sh_link
    // must name an existing section, the string table.
    for (int want : {SHT_SYMTAB, SHT_DYNSYM}) {
        for (int i = 0; sections && i < header->e_shnum && !table; ++i)
            if (sections[i].sh_type == Elf64_Word(want) && sections[i].sh_link < header->e_shnum) table = &sections[i];
        if (table) break;
    }
    const ElfW(Shdr)* strings = table ? &sections[table->sh_link] : nullptr;
    // Both tables must lie inside the file, and the string table must end in NUL, so any name
    // starting inside it also ends inside it.
    const bool usable = table && table->sh_offset % alignof(ElfW(Sym)) == 0 &&
                        within(table->sh_offset, table->sh_size, size) && strings->sh_type == SHT_STRTAB &&
                        strings->sh_size > 0 && within(strings->sh_offset, strings->sh_size, size) &&
                        bytes[strings->sh_offset + strings->sh_size - 1] == 0;
    if (!usable) {
        ::munmap(file, size);
        return;
    }
    program.symbols = reinterpret_cast<const ElfW(Sym)*>(bytes + table->sh_offset);
    // A partial last entry is left out by the division.
    program.count = table->sh_size / sizeof(ElfW(Sym));
    program.names = reinterpret_cast<const char*>(bytes + strings->sh_offset);
    program.namesSize = strings->sh_size;
}

}  // namespace

// A thread's own alternate stack: at the thread's end the one it had before (the
// sanitizer's, say) is put back and ours unmapped.
struct ThreadAltStack {
    // Our mapping; null on the main thread and when none was installed.
    void* memory = nullptr;
    // The alternate stack the thread had before ours, put back when the thread ends.
    stack_t previous{};
    ~ThreadAltStack() {
        if (!memory) return;
        // The thread had none before: the alternate stack is switched off rather than left
        // pointing at memory about to be unmapped.
        if (previous.ss_flags & SS_DISABLE) {
            stack_t off{};
            off.ss_flags = SS_DISABLE;
            ::sigaltstack(&off, nullptr);
        } else {
            ::sigaltstack(&previous, nullptr);
        }
        ::munmap(memory, kAltStackSize);
    }
};
// Its destructor runs when the thread ends.
thread_local ThreadAltStack threadAltStack;

void prepareThreadForFaults() {
    // The flag is set only on success, so after a failed mmap or sigaltstack a later call tries
    // again.
    if (altStackReady) return;
    stack_t stack{};
    // The main thread's id equals the process id.
    if (threadIdNow() == ::getpid()) {
        stack.ss_sp = mainAltStack;  // the main thread ends with the process
    } else {
        // The previous stack is recorded before ours replaces it.
        void* memory = ::mmap(nullptr, kAltStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED) return;
        ::sigaltstack(nullptr, &threadAltStack.previous);
        threadAltStack.memory = memory;
        stack.ss_sp = memory;
    }
    stack.ss_size = kAltStackSize;
    if (::sigaltstack(&stack, nullptr) == 0) altStackReady = true;
}

void installFatalHandlers(const FatalHandlers& given) {
    // The handlers are installed last, after every cache they read has been filled.
    handlers = given;
    const time_t now = ::time(nullptr);
    struct tm local {};
    // tm_gmtoff is the offset at this moment, daylight saving included; a later change is not
    // followed.
    if (::localtime_r(&now, &local)) utcOffset = local.tm_gmtoff;
    dl_iterate_phdr(findBuildId, nullptr);
    // findBuildId has already set the bias and range that symbolName needs together with the
    // tables.
    if (!program.symbols) loadProgramSymbols();
    FaultInfo warm;
    walkStack(warm, 0, false);  // the unwinder sets itself up now, not on the fatal path
    prepareThreadForFaults();
    struct sigaction action {};
    action.sa_sigaction = onSignal;
    // SA_ONSTACK runs the handler on the alternate stack, the only one left after a stack
    // overflow; with the empty mask only the signal itself is blocked during the handler.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT}) ::sigaction(signal, &action, nullptr);
}

void endByDefaultAction(const FaultInfo& info) {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(info.signal, &action, nullptr);
    // The signal is blocked inside its own handler; without unblocking it, the raised signal would
    // stay pending.
    sigset_t unblock;
    sigemptyset(&unblock);
    sigaddset(&unblock, info.signal);
    ::pthread_sigmask(SIG_UNBLOCK, &unblock, nullptr);
    // The kernel gives si_code above 0 for a faulting instruction; 0 or below (kill, tkill,
    // sigqueue) means the signal was sent.
    if (info.code <= 0) ::raise(info.signal);  // sent, not caused: raise it again
    // Caused by an instruction: returning runs it again under the default action.
}

void captureCurrentThread(FaultInfo& info) {
    // Static, so the large ucontext_t does not sit in the calling frame.
    static ucontext_t context;
    info.threadId = threadIdNow();
    if (::getcontext(&context) == 0) fillRegisters(info, &context);
    // Unlike the signal path, the walk is not matched against rip; one leading frame is skipped
    // instead.
    walkStack(info, 1, false);
}

void describeCodeAddress(std::uint64_t address, char* out, std::size_t size) {
    // The map is read on first use only; later calls reuse whatever text a function here loaded
    // last, so a module mapped after that load prints as a bare address.
    if (mapsLength == 0) loadMaps();
    MapLine line, first;
    for (const char* p = mapsText; (p = parseMapLine(p, line));) {
        // first keeps the first line of each file, so the offset counts from the module's lowest
        // mapping: with libz.so starting at 0x7f000000 and the address 0x7f001234 in a later line,
        // the result is "libz.so+0x1234".
        if (line.path && (!first.path || !samePath(first, line))) first = line;
        if (address >= line.start && address < line.end && line.path) {
            std::size_t nameLength;
            const char* name = baseName(line.path, line.pathLength, nameLength);
            std::size_t at = putText(out, 0, size, name, nameLength);
            at = putText(out, at, size, "+0x", 3);
            at = putHex(out, at, size, address - first.start);
            out[at] = 0;
            return;
        }
    }
    // Outside every file mapping: "0x" and the address in hex.
    std::size_t at = putText(out, 0, size, "0x", 2);
    at = putHex(out, at, size, address);
    out[at] = 0;
}

void symbolName(std::uint64_t address, char* out, std::size_t size) {
    if (size) out[0] = 0;
    // The range check keeps library and heap addresses from matching the program's symbols.
    if (!program.symbols || address < program.start || address >= program.end) return;
    // For a position-independent program symbol values are relative to the load address; otherwise
    // the bias is 0.
    const std::uint64_t at = address - program.bias;
    // A linear scan in which the first matching function wins.
    for (std::size_t i = 0; i < program.count; ++i) {
        const ElfW(Sym)& s = program.symbols[i];
        // Only defined functions whose name offset lies inside the string table.
        if (ELF64_ST_TYPE(s.st_info) != STT_FUNC || s.st_shndx == SHN_UNDEF || s.st_name >= program.namesSize) continue;
        // A symbol of size 0 covers its one address.
        if (at < s.st_value || at >= s.st_value + (s.st_size ? s.st_size : 1)) continue;
        readableSymbolName(program.names + s.st_name, out, size);
        return;
    }
}

bool forEachModule(void (*each)(const char* name, void* user), void* user) {
    // Read fresh on every call, which also refreshes the map describeCodeAddress uses.
    loadMaps();
    if (mapsLength == 0) return false;
    MapLine line, last;
    for (const char* p = mapsText; (p = parseMapLine(p, line));) {
        // A line of the same file as the last one reported is skipped.
        if (!line.executable || !line.path || samePath(line, last)) continue;
        last = line;
        // Names longer than 255 bytes are cut.
        char name[256];
        std::size_t nameLength;
        const char* base = baseName(line.path, line.pathLength, nameLength);
        copyCut(name, sizeof name, base, nameLength);
        each(name, user);
    }
    return true;
}

std::size_t moduleCountOfProcess() {
    std::size_t count = 0;
    // A lambda without captures converts to the plain function pointer forEachModule takes; a map
    // that cannot be read counts 0.
    forEachModule([](const char*, void* user) { ++*static_cast<std::size_t*>(user); }, &count);
    return count;
}

bool memoryCounters(unsigned long long& resident, unsigned long long& peak, unsigned long long& data) {
    char text[4096];
    // Keys begin with a line feed so only whole field names at the start of a line match.
    if (readSmallFile("/proc/self/status", text, sizeof text) == 0) return false;
    auto value = [&text](const char* key, unsigned long long& out) {
        const char* p = std::strstr(text, key);
        if (!p) return false;
        p += textLength(key);
        while (*p == ' ' || *p == '\t') ++p;
        out = 0;
        while (*p >= '0' && *p <= '9') out = out * 10 + unsigned(*p++ - '0');
        // The file gives kB; the shift makes MiB, so "VmRSS: 204800 kB" gives 200.
        out >>= 10;
        return true;
    };
    // False when any of the three is missing; values found before that stay set.
    return value("\nVmRSS:", resident) && value("\nVmHWM:", peak) && value("\nVmData:", data);
}

unsigned long threadCount() {
    char text[4096];
    if (readSmallFile("/proc/self/status", text, sizeof text) == 0) return 0;
    const char* p = std::strstr(text, "\nThreads:");
    if (!p) return 0;
    // Past the 9 characters of the line feed and "Threads:".
    p += 9;
    while (*p == ' ' || *p == '\t') ++p;
    unsigned long n = 0;
    while (*p >= '0' && *p <= '9') n = n * 10 + unsigned(*p++ - '0');
    return n;
}

// The kernel's thread id, the one tgkill takes.
long threadIdNow() { return long(::syscall(SYS_gettid)); }

std::int64_t unixSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return now.tv_sec;
}

void localDateTime(int& year, int& month, int& day, int& hour, int& minute, int& second) {
    const std::int64_t t = unixSeconds() + utcOffset;
    // Floor division for times before 1970: t = -1 gives day -1 at 23:59:59.
    std::int64_t days = t / 86400, rest = t % 86400;
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    hour = int(rest / 3600);
    minute = int(rest / 60 % 60);
    second = int(rest % 60);
    // Civil date from days since 1970-01-01.
    days += 719468;
    // Days are shifted so each year starts in March and counted in 400-year eras of 146097 days: t
    // = 0 gives days 719468, era 4, dayOfEra 135080, yearOfEra 369, dayOfYear 306 and mp 10, hence
    // day 1, month 1 and year 1970.
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t dayOfEra = days - era * 146097;
    const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // mp counts months from March: 0 is March, 10 January and 11 February, which close the shifted
    // year.
    const std::int64_t mp = (5 * dayOfYear + 2) / 153;
    day = int(dayOfYear - (153 * mp + 2) / 5 + 1);
    month = int(mp < 10 ? mp + 3 : mp - 9);
    // January and February belong to the following calendar year.
    year = int(yearOfEra + era * 400 + (month <= 2));
}

int createFileRaw(const char* path) {
    // Mode 0644 before the umask; an existing file is emptied.
    return ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
}

int createPrivateFileRaw(const char* path) {
    // A link at the path is refused: the report never lands in a file it points to.
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) ::fchmod(fd, 0600);  // a file that existed keeps its mode otherwise
    return fd;
}

// Equal device and inode mean both descriptors are on one file.
bool sameOpenFile(int a, int b) {
    struct stat first {}, second {};
    return a >= 0 && b >= 0 && ::fstat(a, &first) == 0 && ::fstat(b, &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

void writeRaw(int descriptor, const void* bytes, std::size_t count) {
    const auto* p = static_cast<const char*>(bytes);
    while (count > 0) {
        const ssize_t n = ::write(descriptor, p, count);
        // An interrupted write is retried; any other error or a write of 0 bytes gives up and
        // leaves the rest unwritten.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        p += n;
        count -= std::size_t(n);
    }
}

void closeRaw(int descriptor) {
    if (descriptor >= 0) ::close(descriptor);
}

bool writeDumpFile(const char* path, std::uint32_t kind, const FaultInfo& info) {
    const int fd = createPrivateFileRaw(path);
    if (fd < 0) return false;
    // A fixed 280-byte header in native byte order: magic, version 1 at 8, kind, signal, code,
    // address at 24, pid, thread id, time at 40, build id text at 48 (zero-padded), register count
    // at 112, registers from 120, stack start at 264 and size at 272.
    unsigned char header[280] = {};
    auto put32 = [&header](std::size_t at, std::uint32_t v) { std::memcpy(header + at, &v, 4); };
    auto put64 = [&header](std::size_t at, std::uint64_t v) { std::memcpy(header + at, &v, 8); };
    std::memcpy(header, "ZT2DUMP1", 8);
    put32(8, 1);
    put32(12, kind);
    put32(16, std::uint32_t(info.signal));
    put32(20, std::uint32_t(info.code));
    put64(24, info.address);
    put32(32, std::uint32_t(::getpid()));
    put32(36, std::uint32_t(info.threadId));
    put64(40, std::uint64_t(unixSeconds()));
    // Copied without its NUL; the zeroed header ends the text.
    std::memcpy(header + 48, buildId, textLength(buildId));
    put32(112, kRegisterCount);
    for (int i = 0; i < kRegisterCount; ++i) put64(120 + 8 * std::size_t(i), info.registers[i]);
    // The stack: the hang capture's copy, else read now (an unmapped page shortens it).
    static unsigned char stack[kDumpStack];
    const unsigned char* stackBytes = stack;
    std::size_t stackSize = 0;
    // Without registers there is no rsp, and no stack is saved.
    const std::uint64_t rsp = info.hasRegisters ? info.registers[kRsp] : 0;
    std::uint64_t stackFrom = rsp;
    if (info.stackCopy) {
        stackBytes = info.stackCopy;
        stackSize = info.stackCopySize;
    } else if (rsp != 0) {
        // After a stack overflow rsp lies in the guard page: the stack saved starts at the
        // first readable page above it.
        for (int page = 0; page < 16 && stackSize == 0; ++page) {
            // On to the next page boundary: 0x7ffc1234 becomes 0x7ffc2000; up to 15 pages above
            // rsp are tried.
            if (page > 0) stackFrom = (stackFrom | 4095) + 1;
            iovec local{stack, sizeof stack};
            iovec remote{reinterpret_cast<void*>(stackFrom), sizeof stack};
            const ssize_t n = ::process_vm_readv(::getpid(), &local, 1, &remote, 1, 0);
            stackSize = n > 0 ? std::size_t(n) : 0;
        }
        // Nothing readable: the header still names rsp, with size 0.
        if (stackSize == 0) stackFrom = rsp;
    }
    put64(264, stackFrom);
    put64(272, stackSize);
    writeRaw(fd, header, sizeof header);
    writeRaw(fd, stackBytes, stackSize);
    // Read fresh, so the dump shows the mappings at the time of writing.
    loadMaps();
    const std::uint64_t mapsSize = mapsLength;
    // The map follows the stack as a 64-bit length and then its text.
    writeRaw(fd, &mapsSize, 8);
    writeRaw(fd, mapsText, mapsLength);
    closeRaw(fd);
    // True once the file was created, even when a later write failed.
    return true;
}

std::size_t readFileEnd(const char* path, char* buffer, std::size_t size, bool& cut) {
    cut = false;
    if (size == 0) return 0;
    buffer[0] = 0;
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    const off_t length = ::lseek(fd, 0, SEEK_END);
    // One byte stays for the NUL: with size 4096 and a file of 10000 bytes, reading starts at 5905
    // and 4095 bytes are read, with cut true.
    std::size_t want = size - 1;
    off_t from = 0;
    if (length > off_t(want)) {
        from = length - off_t(want);
        cut = true;
    } else if (length > 0) {
        want = std::size_t(length);
    } else {
        // An empty file or a failed lseek (-1) reads nothing.
        want = 0;
    }
    const std::size_t done = ::lseek(fd, from, SEEK_SET) == from ? readFully(fd, buffer, want) : 0;
    ::close(fd);
    // done is at most want, so the NUL always fits.
    buffer[done] = 0;
    return done;
}

// _exit skips destructors, atexit handlers and stdio flushing.
void endProcessNow(int code) { ::_exit(code); }

void killOwnProcess() {
    ::kill(::getpid(), SIGKILL);
    // Keeps the function from returning before the signal takes effect.
    waitForever();
}

// Excluded from the sanitizers so the null write reaches the fatal handlers; volatile keeps the
// store from being dropped.
__attribute__((no_sanitize("undefined", "address"))) void writeToAddressZero() {
    volatile int* nowhere = nullptr;
    *nowhere = 1;
}

void waitForever() {
    // pause returns after each handled signal, and the loop waits again.
    for (;;) ::pause();
}

void installHangCapture() {
    // Installed once; later calls do nothing.
    if (hangSignal != 0) return;
    ::sem_init(&hangAnswer, 0, 0);
    hangSignal = SIGRTMIN + 2;
    struct sigaction action {};
    action.sa_sigaction = onHangSignal;
    // SA_RESTART lets system calls that the capture interrupted in the target thread continue.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESTART;
    sigemptyset(&action.sa_mask);
    ::sigaction(hangSignal, &action, nullptr);
}

bool captureOtherThread(std::uint64_t threadHandle, long threadId, FaultInfo& out, int waitMs) {
    if (hangSignal == 0 || threadId == 0) return false;
    // Drains answers left by an earlier capture that timed out, so the wait below sees only this
    // one.
    while (::sem_trywait(&hangAnswer) == 0) {
    }
    (void)threadHandle;
    // tgkill targets the thread by its kernel id within this process.
    if (::syscall(SYS_tgkill, ::getpid(), threadId, hangSignal) != 0) return false;
    timespec until{};
    ::clock_gettime(CLOCK_REALTIME, &until);
    // An absolute CLOCK_REALTIME deadline, the clock sem_timedwait measures: waitMs 2500 adds 2 s
    // and 500000000 ns, carrying into the seconds once the nanoseconds reach one second.
    until.tv_sec += waitMs / 1000;
    until.tv_nsec += long(waitMs % 1000) * 1000000L;
    if (until.tv_nsec >= 1000000000L) {
        until.tv_nsec -= 1000000000L;
        ++until.tv_sec;
    }
    // Interrupted waits resume toward the same deadline; a timeout gives false.
    while (::sem_timedwait(&hangAnswer, &until) != 0) {
        if (errno != EINTR) return false;
    }
    // Copied after the answer; stackCopy points into the static hangStack, which the next capture
    // overwrites.
    out = hangInfo;
    out.stackCopy = hangStack;
    out.stackCopySize = hangStackSize;
    return true;
}

std::uint64_t currentThreadHandle() { return std::uint64_t(::pthread_self()); }

// For SIGSEGV the overflow flag is checked before the code, so an overflow never reads as an
// access violation.
const char* describeFault(const FaultInfo& info) {
    switch (info.signal) {
    case SIGSEGV:
        if (info.stackOverflow) return "stack overflow";
        if (info.code == SEGV_BNDERR) return "array bounds exceeded";
        return "access violation";
    case SIGBUS:
        return info.code == BUS_ADRALN ? "misaligned access" : "page error (a file or mapping became unreadable)";
    case SIGILL:
        return info.code == ILL_PRVOPC || info.code == ILL_PRVREG ? "privileged instruction" : "illegal instruction";
    case SIGFPE:
        if (info.code == FPE_INTDIV) return "integer divide by zero";
        if (info.code == FPE_FLTDIV) return "floating point divide by zero";
        return "exception";
    default:
        return "exception";
    }
}

// access is only set for SIGSEGV delivered with a context, and is -1 otherwise.
bool isAccessFault(const FaultInfo& info) { return info.signal == SIGSEGV && info.access >= 0; }

void sleepMilliseconds(std::uint64_t ms) {
    // Whole seconds and the rest as nanoseconds: 1500 ms is 1 s and 500000000 ns.
    timespec wait{time_t(ms / 1000), long(ms % 1000) * 1000000L};
    // After an interruption, the remaining time written back into wait is slept.
    while (::nanosleep(&wait, &wait) != 0 && errno == EINTR) {
    }
}

}  // namespace zt
