// DMA between guest RAM and sound RAM at the transfer address; addresses wrap.
#include <algorithm>
#include <cstring>

#include "console/spu/spu.h"

namespace psx {
namespace {

// Calls copy(sound RAM offset, byte offset, length) for the runs of a transfer that wraps
// at the end of sound RAM; returns the address after it.
template <typename Copy>
u32 forEachRun(u32 address, u32 byteCount, Copy copy) {
    address %= kSoundRamSize;
    for (u32 done = 0; done < byteCount;) {
        const u32 run = std::min(byteCount - done, kSoundRamSize - address);
        copy(address, done, run);
        done += run;
        address = (address + run) % kSoundRamSize;
    }
    return address;
}

}  // namespace

void Spu::writeTransfer(const u8* source, u32 byteCount) {
    transferAddress = forEachRun(transferAddress, byteCount, [&](u32 address, u32 done, u32 run) {
        std::memcpy(&soundRam[address], source + done, run);
    });
}

void Spu::readTransfer(u8* destination, u32 byteCount) {
    transferAddress = forEachRun(transferAddress, byteCount, [&](u32 address, u32 done, u32 run) {
        std::memcpy(destination + done, &soundRam[address], run);
    });
}

}  // namespace psx
