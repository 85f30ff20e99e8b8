// psx::Platform: the emulated PlayStation (RAM, CPU, devices, memory map, run loop, hooks).
#pragma once
#include <condition_variable>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "console/card/memory_card.h"
#include "console/cdrom/cdrom.h"
#include "console/cpu/cpu.h"
#include "console/disc/virtual_disc.h"
#include "console/gpu/gpu.h"
#include "console/machine/bios.h"
#include "console/machine/release.h"
#include "console/machine/time_base.h"
#include "console/native/native.h"
#include "console/spu/spu.h"
#include "console/types.h"
#include "platform/stack_context.h"

namespace psx {

// CPU state that a guest call saves and puts back.
struct CpuStateGuard {
    u32 gpr[32] = {};
    u32 hi = 0, lo = 0;
    u32 pc = 0, nextPc = 0;
    r3000::PendingLoad pendingLoad;
    u32 sr = 0;
    u64 instructions = 0;

    void save(const r3000::Cpu& cpu);
    void restore(r3000::Cpu& cpu) const;
};

// Where the guest thread of translated code stands.
enum class GuestThreadState : i32 {
    kNotStarted = 0,
    kRunning = 1,  // a slice
    kPaused = 2,   // between slices
    kStopped = 3,  // ended (guestError says why, empty after a quit)
};

// State of an interrupt taken natively.
struct ExceptionContext {
    u32 gpr[32] = {};
    u32 hi = 0, lo = 0;
    u32 returnPc = 0;
    u32 sr = 0;
    u32 inException = 0;
};

class Platform {
public:
    using Hook = std::function<void(Platform&)>;

    // Thrown to leave nested guest code (not derived from std::exception on purpose).
    struct ExceptionReturn {};
    struct GameQuit {};

    Platform();
    ~Platform();  // ends and joins the guest thread
    Platform(const Platform&) = delete;
    Platform& operator=(const Platform&) = delete;

    void setRamSize(unsigned megabytes);
    u32 ramSize() const { return static_cast<u32>(ram.size()); }
    void addHook(u32 address, Hook hook);

    // Runs the guest for `budget` instructions; empty while it runs, else the stop text.
    std::string run(u64 budget);

    u32 read32(u32 address);
    void write32(u32 address, u32 value);

    // Calls a guest function from a hook or between slices; returns v0.
    u32 callGuest(u32 function, std::initializer_list<u32> registerArguments = {},
                  std::initializer_list<u32> stackArguments = {});
    u32 callGuest(u32 function, const std::vector<u32>& registerArguments,
                  const std::vector<u32>& stackArguments);

    // Boot executable (PS-X EXE).
    bool loadExecutableFile(const std::string& path);
    bool loadExecutable(const std::vector<u8>& image);

    // The emulated disc, from the game folder or the appended game data, plus mod folders.
    bool mountFolder(const std::string& gameFolder, const std::vector<std::string>& modFolders);
    bool mountBundle(const Bundle& bundle, const std::vector<BundleEntry>& entries,
                     const std::vector<std::string>& modFolders);

    // Save states: the whole machine as one image, with the caller's extra blob.
    bool captureState(const std::vector<u8>& blob, std::vector<u8>& image, std::string& error);
    bool restoreState(const std::vector<u8>& image, std::vector<u8>& blob, std::string& error);
    bool saveStateFile(const std::string& path, const std::vector<u8>& blob, std::string& error);
    bool loadStateFile(const std::string& path, std::vector<u8>& blob, std::string& error);

    // Translated guest code (console/native). installNativeCode takes the game's translation;
    // false (reason in nativeRefusal) leaves the interpreter in charge.
    bool installNativeCode();
    bool installNativeCode(const NativeTable& table);
    void tick();
    void dispatch(u32 target);
    [[noreturn]] void raiseBreak(u32 code, u32 pc);
    void syscall(u32 code, u32 pc);
    void step();
    void interpretUntilReturn(u32 target, u32 returnAddress);
    void guestThreadMain();
    // Guest words at RAM offset [offset, offset + size) change: translated routines made
    // from them are interpreted from their next entry on.
    void noteRamWrite(u32 offset, u32 size);

    // I/O window.
    u32 ioRead(u32 address, int size);
    void ioWrite(u32 address, u32 value, int size);

    // BIOS done natively.
    bool biosCall(u32 vector, u32 function);
    bool interceptExecution(u32 pc);
    std::string readGuestString(u32 address);

    // Call after changing stubbedFunctions: the CPU asks the execution hook only inside their span.
    void refreshExecHookSpan();

    // Time base: interrupts, root counters, DMA, device clock.
    void raiseIrq(IrqLine line);
    void updateDevices();
    void advanceTimers(u64 elapsedCycles);
    void runDma(int channel);
    DeviceEvents nextDeviceEvents() const;
    u64 skipDelayLoop(u64 budget);
    void enterInterrupt();

    // BIOS events and the pad buffers.
    void deliverEvent(u32 eventClass, u32 spec, u32 stackTop);
    void deliverCardEvents(u32 spec1, u32 spec2);
    void writePadBuffers();

    // Guest text output (BIOS TTY); standard output unless redirected.
    std::function<void(const std::string&)> ttyOutput;

    // ---- fields, in the machine's order ----
    std::vector<u8> ram;
    r3000::Cpu cpu;
    Gpu gpu;
    CdRom cdrom{&disc};  // reads the disc declared next
    VirtualDisc disc;
    Spu spu;
    MemoryCard memoryCard;
    std::map<u32, u32> stubbedFunctions;
    const GameRelease* release = nullptr;
    u32 irqStatus = 0;
    u32 irqMask = 0;
    u64 irqCounts[kIrqLineCount] = {};  // raises of each line
    u64 cycles = 0;
    u64 frameCount = 0;
    u16 padButtons = 0xFFFF;
    bool biosTty = true;
    std::function<void()> onVblank;
    std::function<void()> onDisplayList;
    u64 guestCallBudget = 20000000;
    u64 lastGuestCallCost = 0;
    u32 bigRamStackTop = 0;
    bool yieldAtVblank = false;
    std::unordered_map<u32, u64>* pcHistogram = nullptr;
    bool idleSkip = true;
    u64 nextCheck = 0;
    std::unordered_map<u32, u64> ioWriteCounts;
    std::string guestError;
    ExceptionContext exceptionContext;
    u32 exitHandler = 0;
    bool nativeMode = false;
    i32 exceptionDepth = 0;
    std::unordered_map<u32, Hook> hooks;
    std::vector<u8> hookFlags;
    u64 hookGeneration = 0;  // counts addHook calls
    bool inHook = false;
    // Words the interpreter's plain run leaves to its full pass, and what they were made from.
    struct PlainStopsKey {
        u64 hookGeneration;
        u32 execHookLow, execHookBytes, delayLoop, ramMask;
        bool operator==(const PlainStopsKey&) const = default;
    };
    std::vector<u8> plainStops;
    PlainStopsKey plainStopsKey{};
    const u8* plainStopTable();

    // Translated guest code and the guest thread.
    std::vector<NativeEntryFunction> nativeSlots;
    const NativeTable* nativeTable = nullptr;
    u64 sliceEnd = 0;
    GuestThreadState threadState = GuestThreadState::kNotStarted;
    bool quitRequested = false;
    int nativeDepth = 0;
    std::string nativeRefusal;
    // Native ticks before this clock value find the devices with nothing to raise, reach or
    // deliver, and leave their update for later (devicesBehind): one update over such a span
    // does what one per tick does. Whatever looks at the devices settles them first.
    u64 quietUntil = 0;
    bool devicesBehind = false;
    bool deferDeviceUpdates = true;  // off: every native tick updates the devices
    // The guest's own stack, run as a context of the thread that runs the machine: one of
    // the two runs at a time, and a hand-over is a switch of stacks in user space.
    zt::StackContext guestThread;

    // Time base.
    RootCounter timers[3];
    DmaRegisters dma;
    u64 lastDeviceUpdate = 0;
    u64 nextDeviceUpdate = 0;
    u64 nextVblank = 564480;
    u64 vblankPeriod = 564480;
    u64 spuCycleRest = 0;
    bool lastSpuIrq = false;
    bool lastCdIrq = false;
    bool vblankYield = false;

    // BIOS state.
    BiosEvent events[kEventSlots];
    PadBuffers padBuffers;
    BiosHeap heap;
    u32 randState = 1;


private:
    void bindCpu();
    void writeBiosTables();
    void tty(const std::string& text);
    void runHookAt(u32 pc);
    void restoreCallerRegisters(const CpuStateGuard& saved);
    std::string runNative(u64 budget);
    // The end of a slice, from tick: back to run() until the next slice (or a quit).
    void pauseGuest();
    void runInterrupt();
    // Brings a deferred device update in and ends the quiet span (the devices may be changed).
    void settleDevices() {
        if (devicesBehind) {
            devicesBehind = false;
            updateDevices();
        }
        quietUntil = 0;
    }
    bool interruptDue() const {
        return (irqStatus & irqMask) != 0 && exitHandler != 0 && exceptionContext.inException == 0 &&
               (cpu.cop0[12] & 1) != 0;
    }
    u32 dmaRead(u32 address) const;
    void dmaWrite(u32 address, u32 value);
    u32 timerRead(u32 address);
    void timerWrite(u32 address, u32 value);
    BiosOutcome callBios(u32 key);
    std::optional<BiosOutcome> cLibraryFunction(u32 key);
    std::optional<BiosOutcome> eventFunction(u32 key);
    std::optional<BiosOutcome> cardFunction(u32 key);
    u32 heapAllocate(u64 size, bool zero);
};

// Card device of a BIOS file name: 0 for "bu00:", 1 for "bu10:", -1 otherwise.
i32 parseCardDevice(const std::string& name);

// printf of the BIOS: format at formatAddress, arguments from a0+1 on.
std::string formatGuestPrintf(Platform& machine, u32 formatAddress, u32 firstArgument);

// The running release's record (American until a boot executable selects one).
const GameRelease* currentRelease();
void setCurrentRelease(const GameRelease* release);

// Release the configuration chose; set once by the main function.
extern u8 activeReleaseId;

}  // namespace psx
