// Installing a translation: the tie to the guest words in RAM and the table of slots.
#include <cstring>

#include "console/machine/platform.h"
#include "protocol/sha256.h"

namespace psx {

bool Platform::installNativeCode() { return installNativeCode(gameNativeTable()); }

// Each refusal leaves its reason in nativeRefusal, and success clears it. Only the release with id
// 0 and a non-empty table are accepted.
bool Platform::installNativeCode(const NativeTable& table) {
    if (release == nullptr || release->id != 0) {
        nativeRefusal = "translated code runs only the American release";
        return false;
    }
    if (table.count == 0) {
        nativeRefusal = "no translated code linked in";
        return false;
    }
    // The routines were made from certain guest words: RAM must hold exactly those.
    const u32 low = table.codeLow & cpu.ramMask, high = low + (table.codeHigh - table.codeLow);
    if (table.codeHigh <= table.codeLow || high > ramSize() ||
        Sha256::hash(ram.data() + low, high - low) != *reinterpret_cast<const Sha256::Digest*>(table.digest)) {
        nativeRefusal = "the loaded executable is not the one that was translated";
        return false;
    }
    // Each install starts from empty slots, one per word from kNativeLow. The loop stops at the
    // terminating record with a null function. Addresses below kNativeLow wrap to a huge index and
    // are dropped, like misaligned ones.
    nativeSlots.assign(kNativeSlotCount, nullptr);
    for (const NativeEntry* e = table.entries; e->function != nullptr; ++e) {
        const u32 index = (e->address - kNativeLow) >> 2;
        if ((e->address & 3) == 0 && index < kNativeSlotCount) nativeSlots[index] = e->function;
    }
    // The release's stubbed routines stay with the interpreter's answer; its wait for
    // vertical blank is done natively.
    for (const auto& [address, value] : stubbedFunctions) {
        const u32 index = (address - kNativeLow) >> 2;
        if (index < kNativeSlotCount) nativeSlots[index] = nullptr;
    }
    const u32 waitIndex = (release->vsyncWait - kNativeLow) >> 2;
    if (waitIndex < kNativeSlotCount) nativeSlots[waitIndex] = nativeVsyncWait;
    nativeTable = &table;
    cpu.codeWatchLow = low;
    cpu.codeWatchBytes = high - low;
    // Writes into [low, high) are reported to noteRamWrite, which takes translated entries out of
    // use.
    cpu.codeWritten = [this](u32 offset, u32 size) { noteRamWrite(offset, size); };
    nativeRefusal.clear();
    nativeMode = true;
    return true;
}

void Platform::noteRamWrite(u32 offset, u32 size) {
    // Writes that end before the watched range, or start at or past its end, cost nothing more.
    if (nativeTable == nullptr || offset + size <= cpu.codeWatchLow || offset - cpu.codeWatchLow >= cpu.codeWatchBytes) {
        return;
    }
    for (u32 i = 0; i < nativeTable->count; ++i) {
        const NativeEntry& e = nativeTable->entries[i];
        // An entry's slot is emptied when its routine's extent overlaps the written bytes, so the
        // interpreter runs the changed code. Without extents the extent is the entry's own word.
        // Example: a 4-byte write at offset 0x1000 clears an entry whose extent is [0xFF0,
        // 0x1010).
        const NativeExtent extent = nativeTable->extents ? nativeTable->extents[i] : NativeExtent{e.address, e.address + 4};
        const u32 low = extent.low & cpu.ramMask, high = low + (extent.high - extent.low);
        const u32 index = (e.address - kNativeLow) >> 2;
        if (offset < high && offset + size > low && index < kNativeSlotCount) nativeSlots[index] = nullptr;
    }
}

}  // namespace psx
