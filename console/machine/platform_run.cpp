// The interpreter's run loop, guest calls from hooks, and the device clock.
#include <cstdio>
#include <stdexcept>

#include "console/cpu/cpu_plain.h"
#include "console/cpu/cpu_step_inline.h"
#include "console/machine/platform.h"

namespace psx {

namespace {
constexpr u32 kGuestCallReturn = 0x7FFFFFF0;
}

void Platform::runHookAt(u32 pc) {
    auto it = hooks.find(pc);
    if (it == hooks.end()) return;
    inHook = true;
    try {
        it->second(*this);
    } catch (...) {
        inHook = false;
        throw;
    }
    inHook = false;
}

// One byte per word of RAM's first copy: the words the plain run leaves to the pass
// below. Low memory and the execution hook's span (the step's own special cases, marked
// through every segment), hooked words and the delay loop. Rebuilt when one changes.
const u8* Platform::plainStopTable() {
    const PlainStopsKey key{hookGeneration, cpu.execHookLow, cpu.execHookBytes,
                            idleSkip ? release->delayLoop : 0xFFFFFFFF, cpu.ramMask};
    if (key == plainStopsKey && !plainStops.empty()) return plainStops.data();
    plainStopsKey = key;
    const u32 words = cpu.ramMask / 4 + 1;
    plainStops.assign(words, 0);
    auto mark = [&](u32 address) {
        const u32 p = address & r3000::kPhysMask;
        if (p / 4 < words) plainStops[p / 4] = 1;
    };
    for (u32 a = 0; a < 0x10000; a += 4) mark(a);
    for (u32 i = 0; i < hookFlags.size() && i < words; ++i) plainStops[i] |= hookFlags[i];
    if (cpu.execHookBytes / 4 >= words) {
        plainStops.assign(words, 1);
    } else {
        for (u32 a = 0; a < cpu.execHookBytes; a += 4) mark(cpu.execHookLow + a);
    }
    mark(key.delayLoop);
    return plainStops.data();
}

std::string Platform::run(u64 budget) {
    if (nativeMode) return runNative(budget);
    if (cycles + 64 < nextDeviceUpdate) nextDeviceUpdate = 0;
    // Set up between slices, not during one.
    std::unordered_map<u32, u64>* const histogram = pcHistogram;
    // The loop counts the CPU's own instruction counter, which also counts BIOS calls
    // and skipped delay loops; a guest call from a hook puts it back.
    const u64 end = cpu.instructions + budget;
    try {
        while (cpu.instructions < end) {
            if (cycles >= nextDeviceUpdate) {
                const u64 due = nextDeviceUpdate;
                updateDevices();
                nextDeviceUpdate = due + 64 + ((cycles - due) & ~u64{63});
            }
            // Instructions until the next device update: no device work in between.
            const u64 deviceDue = (nextDeviceUpdate + 1) / 2;
            const u64 stop = deviceDue < end ? deviceDue : end;
            const u8* const flags = hookFlags.empty() ? nullptr : hookFlags.data();
            const u32 flaggedBytes = static_cast<u32>(hookFlags.size() * 4);
            const u32 delayLoop = idleSkip ? release->delayLoop : 0xFFFFFFFF;
            do {
                // Passes that would only step: no interrupt due (nothing in them can raise one),
                // no hook, no delay loop, no execution hook; they run in one go.
                // (The pc histogram counts in every pass.)
                if (!histogram && !cpu.busError && !interruptDue()) {
                    r3000::runPlain(cpu, r3000::PlainLimits{stop, plainStopTable()});
                    if (cpu.instructions >= stop) break;
                }
                if (irqStatus & irqMask) {
                    if (interruptDue() && cpu.nextPc == cpu.pc + 4) {
                        cycles = 2 * cpu.instructions;
                        enterInterrupt();
                    }
                }
                const u32 pc = cpu.pc;
                if (flags) {
                    const u32 p = pc & r3000::kPhysMask;
                    if (p < flaggedBytes && flags[p >> 2] && cpu.nextPc == pc + 4 && !inHook) {
                        cycles = 2 * cpu.instructions;
                        runHookAt(pc);
                    }
                }
                if (cpu.pc == delayLoop && (irqStatus & irqMask) == 0 && cpu.nextPc == cpu.pc + 4 && !inHook) {
                    cycles = 2 * cpu.instructions;
                    skipDelayLoop(end - cpu.instructions - 1);
                }
                cpu.stepInline();
                if (histogram && (cpu.instructions & 255) == 0) ++(*histogram)[cpu.pc];
            } while (cpu.instructions < stop);
            cycles = 2 * cpu.instructions;
        }
    } catch (const std::exception& e) {
        cycles = 2 * cpu.instructions;
        char suffix[96];
        std::snprintf(suffix, sizeof suffix, " (pc=%08x ra=%08x a0=%08x a2=%08x v0=%08x)", cpu.pc, cpu.gpr[31],
                      cpu.gpr[4], cpu.gpr[6], cpu.gpr[2]);
        guestError = std::string(e.what()) + suffix;
        return guestError;
    }
    return {};
}

u32 Platform::callGuest(u32 function, std::initializer_list<u32> registerArguments,
                        std::initializer_list<u32> stackArguments) {
    return callGuest(function, std::vector<u32>(registerArguments), std::vector<u32>(stackArguments));
}

u32 Platform::callGuest(u32 function, const std::vector<u32>& registerArguments,
                        const std::vector<u32>& stackArguments) {
    CpuStateGuard saved;
    saved.save(cpu);
    try {
        cpu.pendingLoad = {};
        cpu.cop0[12] &= ~1u;
        for (size_t i = 0; i < registerArguments.size() && i < 4; ++i) cpu.gpr[4 + i] = registerArguments[i];
        const u32 sp = (cpu.gpr[29] - 256) & ~7u;
        for (size_t i = 0; i < stackArguments.size(); ++i) {
            cpu.write32(sp + 16 + 4 * static_cast<u32>(i), stackArguments[i]);
        }
        cpu.gpr[29] = sp;
        cpu.gpr[31] = kGuestCallReturn;
        cpu.pc = function;
        cpu.nextPc = function + 4;
        for (u64 steps = 0; cpu.pc != kGuestCallReturn; ++steps) {
            if (steps > guestCallBudget) throw std::runtime_error("guest function called from a hook did not return");
            cpu.step();
        }
        const u32 result = cpu.gpr[2];
        lastGuestCallCost = cpu.instructions - saved.instructions;
        saved.restore(cpu);
        cycles = 2 * saved.instructions;
        return result;
    } catch (...) {
        saved.restore(cpu);
        cpu.busError = false;
        cycles = 2 * saved.instructions;
        throw;
    }
}

}  // namespace psx
