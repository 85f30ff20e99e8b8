// Translated guest code: routines produced by tools/recomp from a guest executable, the
// table of their entry addresses, and the services they call on the machine.
#pragma once
#include "console/types.h"

namespace psx {

class Platform;

// A translated routine; `entry` is the guest address it is entered at.
using NativeRoutine = void (*)(Platform& machine, u32 entry);
// The host entry function of one guest entry address.
using NativeEntryFunction = void (*)(Platform& machine);

struct NativeEntry {
    u32 address;
    NativeEntryFunction function;
};

// The guest words a routine was made from, [low, high).
struct NativeExtent {
    u32 low;
    u32 high;
};

// One translation: its sorted entry table (ending with an all-zero record), the SHA-256 of
// the guest words it was made from, [codeLow, codeHigh), and per entry its routine's extent
// (null: the entry's own word).
struct NativeTable {
    const NativeEntry* entries;
    u32 count;
    u32 codeLow;
    u32 codeHigh;
    const u8* digest;  // 32 bytes
    const NativeExtent* extents = nullptr;
};

// The game's translation (count 0 when the build has none).
extern const NativeEntry kNativeEntries[];
extern const u32 kNativeEntryCount;
const NativeTable& gameNativeTable();

// The translations of the programs this build knows (the game's excepted), by name.
struct TranslatedProgram {
    const char* name;
    const NativeTable& (*table)();
};
const TranslatedProgram* translatedPrograms();  // ends with a record whose name is null

// Guest words that can hold translated entries: 0x80010000 to 0x8005F7FC.
constexpr u32 kNativeLow = 0x80010000;
constexpr u32 kNativeSlotCount = 81408;
// Nesting of host calls into translated code beyond which calls are interpreted.
constexpr int kNativeDepthLimit = 1500;
// Stack of the guest thread.
constexpr unsigned long kGuestThreadStack = 256ul << 20;

// Thrown when translated code finds the guest going somewhere else than its host caller
// expects (a callee returning elsewhere); the guest thread's loop interprets from cpu.pc.
struct NativeUnwind {};

// The wait for vertical blank done natively, in the slot of the release's vsyncWait.
void nativeVsyncWait(Platform& machine);
void guestThreadProc(Platform* machine);

// Support of the generated code.
// A direct call of the translated entry at `target` (in the slot range) through its slot;
// interpreted past the nesting limit or when the slot is empty.
void nativeCall(Platform& machine, u32 target);
// A guest fault at `pc`: `rest` instructions of the current block did not run.
[[noreturn]] void nativeFault(Platform& machine, u64 rest, const char* format, u32 a, u32 b = 0);
// Bus error of an access at `pc`.
void nativeCheckBus(Platform& machine, u64 rest, u32 pc);
// Control leaves a routine for `target` other than its entry's return address.
[[noreturn]] void nativeLeave(Platform& machine, u32 target);

}  // namespace psx
