// Dispatch of the I/O register window (0x1F801000-0x1F802FFF) to the devices.
#include "console/machine/platform.h"

namespace psx {

u32 Platform::ioRead(u32 address, int size) {
    settleDevices();
    const u32 p = address & r3000::kPhysMask;
    if (p == 0x1F801070) return irqStatus;
    if (p == 0x1F801074) return irqMask;
    if (p >= 0x1F801080 && p < 0x1F801100) return dmaRead(address);
    if (p >= 0x1F801100 && p < 0x1F801130) return timerRead(address);
    if (p >= 0x1F801800 && p <= 0x1F801803) return cdrom.readRegister(p);
    if (p == 0x1F801810) return gpu.readData();
    if (p == 0x1F801814) return gpu.readStatus();
    if (p >= 0x1F801C00 && p <= 0x1F801FFF) {
        u32 value = spu.readRegister(p & 0x3FE);
        if (size == 4) value |= static_cast<u32>(spu.readRegister((p + 2) & 0x3FE)) << 16;
        return value;
    }
    return 0;
}

void Platform::ioWrite(u32 address, u32 value, int size) {
    settleDevices();
    const u32 p = address & r3000::kPhysMask;
    ++ioWriteCounts[p];
    if (p == 0x1F801070) {
        irqStatus &= value;
    } else if (p == 0x1F801074) {
        irqMask = value & kIrqLineBits;
    } else if (p >= 0x1F801080 && p < 0x1F801100) {
        dmaWrite(address, value);
    } else if (p >= 0x1F801100 && p < 0x1F801130) {
        timerWrite(address, value);
    } else if (p >= 0x1F801800 && p <= 0x1F801803) {
        const size_t queued = cdrom.events.size();
        cdrom.writeRegister(p, static_cast<u8>(value));
        // An acknowledge drops the line; when it lets the next due event in at once, the
        // line rises again within this write. Both count for the edge the next device
        // update looks for, so that interrupt still reaches I_STAT.
        if (!cdrom.irqLine || cdrom.events.size() < queued) lastCdIrq = false;
    } else if (p == 0x1F801810) {
        gpu.writeGp0(value);
    } else if (p == 0x1F801814) {
        gpu.writeGp1(value);
    } else if (p >= 0x1F801C00 && p <= 0x1F801FFF) {
        if (size == 1) return;
        spu.writeRegister(p & 0x3FE, static_cast<u16>(value));
        if (size == 4) spu.writeRegister((p + 2) & 0x3FE, static_cast<u16>(value >> 16));
    }
}

}  // namespace psx
