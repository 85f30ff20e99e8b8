// Memory accessors of the CPU: RAM, scratchpad, the I/O window and bus errors.
#include "console/cpu/cpu.h"

namespace r3000 {

u8* Cpu::hostPointer(u32 address, u32 size) {
    // Size 0 would make fastPointer compute offset + size - 1, which wraps at offset 0, and would
    // let its scratchpad test accept one byte past the end. It is therefore treated as 1.
    if (size == 0) size = 1;
    return fastPointer(address, size);
}

// Only the I/O window with an ioRead hook attached is served. Any other address records a bus
// error and reads 0.
u32 Cpu::slowRead(u32 address, int size) {
    const u32 p = address & kPhysMask;
    if (p >= kIoBase && p < kIoEnd && ioRead) return ioRead(*this, address, size);
    noteBusError(address);
    return 0;
}

void Cpu::slowWrite(u32 address, u32 value, int size) {
    const u32 p = address & kPhysMask;
    // Unserved writes are dropped after the bus error is noted.
    if (p >= kIoBase && p < kIoEnd && ioWrite) {
        ioWrite(*this, address, value, size);
        return;
    }
    noteBusError(address);
}

u32 Cpu::lwl(u32 address, u32 current) {
    const u32 word = read32(address & ~3u);
    const u32 s = (address & 3) * 8;
    // At address offset 1, s is 8. The word's low two bytes move to the top and current keeps its
    // low 16 bits, because 0x00FFFFFF >> 8 = 0xFFFF.
    return (word << (24 - s)) | (current & (0x00FFFFFFu >> s));
}

u32 Cpu::lwr(u32 address, u32 current) {
    const u32 word = read32(address & ~3u);
    const u32 s = (address & 3) * 8;
    // At offset 1, the word's upper three bytes fill the low three and current keeps its top byte,
    // because 0xFFFFFF00 << 16 = 0xFF000000.
    return (word >> s) | (current & (0xFFFFFF00u << (24 - s)));
}

void Cpu::swl(u32 address, u32 value) {
    const u32 aligned = address & ~3u;
    const u32 word = read32(aligned);
    const u32 s = (address & 3) * 8;
    // This is a read-modify-write through read32 and write32, so the cache isolation and the code
    // watch apply. At offset 1, value's top two bytes replace the word's low two bytes.
    write32(aligned, (value >> (24 - s)) | (word & (0xFFFFFF00u << s)));
}

void Cpu::swr(u32 address, u32 value) {
    const u32 aligned = address & ~3u;
    const u32 word = read32(aligned);
    const u32 s = (address & 3) * 8;
    // At offset 1, value shifted up 8 replaces the upper three bytes and the word keeps its low
    // byte, because 0x00FFFFFF >> 16 = 0xFF.
    write32(aligned, (value << s) | (word & (0x00FFFFFFu >> (24 - s))));
}

}  // namespace r3000
