// psx::Platform: the emulated PlayStation (RAM, CPU, devices, memory map, run loop, hooks).
#pragma once
#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "console/cpu/cpu.h"
#include "console/gpu/gpu.h"
#include "console/machine/release.h"
#include "console/types.h"

namespace psx {

class Platform;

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

    // I/O window.
    u32 ioRead(u32 address, int size);
    void ioWrite(u32 address, u32 value, int size);

    // BIOS done natively.
    bool biosCall(u32 vector, u32 function);
    bool interceptExecution(u32 pc);
    std::string readGuestString(u32 address);

    // Call after changing stubbedFunctions: the CPU asks the execution hook only inside their span.
    void refreshExecHookSpan();

    // Time base.
    void raiseIrq(u32 bits);
    void updateDevices();

    // Guest text output (BIOS TTY); standard output unless redirected.
    std::function<void(const std::string&)> ttyOutput;

    // ---- fields, in the machine's order ----
    std::vector<u8> ram;
    r3000::Cpu cpu;
    Gpu gpu;
    std::map<u32, u32> stubbedFunctions;
    const GameRelease* release = nullptr;
    u32 irqStatus = 0;
    u32 irqMask = 0;
    u64 irqCounts[11] = {};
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
    bool inHook = false;

    // Device clock.
    u64 lastDeviceUpdate = 0;
    u64 nextDeviceUpdate = 0;
    u64 nextVblank = 564480;
    u64 vblankPeriod = 564480;
    bool vblankYield = false;

    // Registers of devices not yet emulated in full: kept as plain stores.
    u32 dmaRegs[32] = {};
    u32 timerRegs[12] = {};
    u8 cdromRegs[4] = {};
    u16 spuRegs[512] = {};

private:
    void bindCpu();
    void writeBiosTables();
    void tty(const std::string& text);
    void runHookAt(u32 pc);
    bool interruptDue() const;
};

// printf of the BIOS: format at formatAddress, arguments from a0+1 on.
std::string formatGuestPrintf(Platform& machine, u32 formatAddress, u32 firstArgument);

// The running release's record (American until a boot executable selects one).
const GameRelease* currentRelease();
void setCurrentRelease(const GameRelease* release);

// Release the configuration chose; set once by the main function.
extern u8 activeReleaseId;

}  // namespace psx
