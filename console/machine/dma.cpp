// The DMA controller: registers, the start rule and whole transfers.
#include <algorithm>
#include <cstring>

#include "console/machine/platform.h"

namespace psx {

namespace {
// The node limit ends a display list whose links never reach the end bit.
constexpr u32 kDmaBase = 0x1F801080;
constexpr u32 kMaxListNodes = 0x100000;
}  // namespace

// Bit 31 of DICR is computed on each read: it is set when bit 15 is set, or when bit 23 is set and
// some enable in bits 16..22 meets its flag in bits 24..30. For the channel registers, channel =
// (p - 0x1F801080) >> 4. Example: 0x1F8010A8 is channel 2 at offset 8, which reads chcr.
u32 Platform::dmaRead(u32 address) const {
    const u32 p = address & r3000::kPhysMask;
    if (p == 0x1F8010F0) return dma.dpcr;
    if (p == 0x1F8010F4) {
        u32 value = dma.dicr & 0x7FFFFFFF;
        const bool forced = value & (1u << 15);
        const bool flagged = (value & (1u << 23)) && ((value >> 16) & (value >> 24) & 0x7F);
        if (forced || flagged) value |= 0x80000000u;
        return value;
    }
    if (p >= 0x1F8010F0) return 0;
    const u32 channel = (p - kDmaBase) >> 4;
    switch (p & 0xC) {
    case 0x0: return dma.madr[channel];
    case 0x4: return dma.bcr[channel];
    default: return dma.chcr[channel];
    }
}

void Platform::dmaWrite(u32 address, u32 value) {
    const u32 p = address & r3000::kPhysMask;
    if (p == 0x1F8010F0) {
        dma.dpcr = value;
        return;
    }
    if (p == 0x1F8010F4) {
        // Writing 1 to a flag in bits 24..30 clears it, the low 24 bits are stored as written, and
        // bit 31 is never stored. Example: flags 0x05000000 written with 0x01000000 leave
        // 0x04000000.
        dma.dicr = ((dma.dicr & ~value & 0x7F000000u) | (value & 0xFFFFFFu)) & 0x7FFFFFFFu;
        return;
    }
    if (p >= 0x1F8010F0) return;
    const int channel = static_cast<int>((p - kDmaBase) >> 4);
    switch (p & 0xC) {
    case 0x0: dma.madr[channel] = value & (cpu.ramMask | 0xFFFFFF); break;
    case 0x4: dma.bcr[channel] = value; break;
    default: {
        dma.chcr[channel] = value;
        const u32 sync = (value >> 9) & 3;
        // A transfer needs bit 24 set, plus a non-zero sync mode, bit 28, or channel 3, 4 or 6. It
        // then runs to completion inside this write.
        const bool start = (value & (1u << 24)) &&
                           (sync != 0 || (value & (1u << 28)) || channel == 3 || channel == 4 || channel == 6);
        if (start) runDma(channel);
        break;
    }
    }
}

// Sync mode 0 moves one block, where a size of 0 means 0x10000. Other modes move size times count
// words. Example: bcr 0x00040010 gives 16 * 4 = 64 words. The total is capped at the number of
// words in RAM.
void Platform::runDma(int channel) {
    const u32 mask = cpu.ramMask & ~3u;
    const u32 chcr = dma.chcr[channel];
    const u32 bcr = dma.bcr[channel];
    const u32 sync = (chcr >> 9) & 3;
    u32 addr = dma.madr[channel] & mask;
    const u64 blockWords = (bcr & 0xFFFF) == 0 ? 0x10000 : (bcr & 0xFFFF);
    u64 words = sync == 0 ? blockWords : static_cast<u64>(bcr & 0xFFFF) * (bcr >> 16);
    // Addresses wrap inside RAM: more words than RAM holds only repeat it.
    words = std::min<u64>(words, ram.size() / 4);
    // Every address is masked to a word inside RAM, and each store is reported to watchStore.
    auto load = [&](u32 a) {
        u32 v;
        std::memcpy(&v, ram.data() + (a & mask), 4);
        return v;
    };
    auto store = [&](u32 a, u32 v) {
        cpu.watchStore(a & mask, 4);
        std::memcpy(ram.data() + (a & mask), &v, 4);
    };

    switch (channel) {
    case 2:
        if (sync == 2) {
            // Each header's top byte gives the number of words that follow it. Header bit 23 ends
            // the list, and otherwise the low bits give the next node's address.
            for (u32 node = 0; node < kMaxListNodes; ++node) {
                const u32 header = load(addr);
                const u32 count = header >> 24;
                for (u32 i = 1; i <= count; ++i) gpu.writeGp0(load(addr + 4 * i));
                if (header & 0x800000) break;
                addr = header & mask;
            }
            if (onDisplayList) onDisplayList();
        } else if (chcr & 1) {
            for (u64 i = 0; i < words; ++i) gpu.writeGp0(load(addr + 4 * static_cast<u32>(i)));
        } else {
            for (u64 i = 0; i < words; ++i) store(addr + 4 * static_cast<u32>(i), gpu.readData());
        }
        break;
    case 3:
        for (u64 i = 0; i < words; ++i) store(addr + 4 * static_cast<u32>(i), cdrom.readDataWord());
        break;
    case 4: {
        // Channel 4 moves one contiguous span from madr, cut off at the end of RAM rather than
        // wrapping. noteRamWrite is told about the span before the SPU fills it.
        const u32 start = dma.madr[channel] & cpu.ramMask;
        const u32 bytes = static_cast<u32>(std::min<u64>(words * 4, ram.size() - start));
        if (chcr & 1) {
            spu.writeTransfer(ram.data() + start, bytes);
        } else {
            noteRamWrite(start, bytes);
            spu.readTransfer(ram.data() + start, bytes);
        }
        break;
    }
    case 6: {
        // Channel 6 writes a chain backwards, with each word pointing to the word below it and the
        // last word holding 0xFFFFFF. Example: count 3 from A stores A-4 at A, A-8 at A-4, and
        // 0xFFFFFF at A-8.
        const u32 count = (bcr & 0xFFFF) == 0 ? 0x10000 : (bcr & 0xFFFF);
        for (u32 i = 0; i < count; ++i) {
            store(addr, i + 1 == count ? 0xFFFFFF : ((addr - 4) & 0xFFFFFF));
            addr = (addr - 4) & mask;
        }
        break;
    }
    default: break;
    }

    // Clearing bits 24 and 28 marks the channel done, and this also happens for channels that
    // moved no data. The channel's flag is set only when its enable bit is set, and the interrupt
    // is raised only if bit 23 is also set.
    dma.chcr[channel] &= ~((1u << 24) | (1u << 28));
    if (dma.dicr & (1u << (16 + channel))) {
        dma.dicr |= 1u << (24 + channel);
        if (dma.dicr & (1u << 23)) raiseIrq(IrqLine::kDma);
    }
}

}  // namespace psx
