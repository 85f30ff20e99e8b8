// The register window: status, response, data and interrupt registers, the command and
// parameter ports, the request register, and the DMA word read.
#include <algorithm>

#include "console/cdrom/cdrom.h"

namespace psx {

// The low two bits of the address pick the port. Only the interrupt port's reads also depend on
// index. Port 0 builds the status byte: index in bits 0-1, 0x08 for no parameters, 0x10 for room
// for another parameter, 0x20 for a response byte waiting and 0x40 for unread data. For example,
// index 1 with no parameters, one response byte and an empty data FIFO reads 1 | 0x08 | 0x10 |
// 0x20 = 0x39.
u8 CdRom::readRegister(u32 address) {
    switch (address & 3) {
    case 0: {
        u8 status = static_cast<u8>(index);
        if (parameters.empty()) status |= 0x08;
        if (parameters.size() < kParameterFifoSize) status |= 0x10;
        if (!responses.empty()) status |= 0x20;
        if (dataPos < dataFifo.size()) status |= 0x40;
        return status;
    }
    case 1: {
        // An empty response FIFO reads as 0 and changes nothing.
        if (responses.empty()) return 0;
        const u8 value = responses.front();
        responses.pop_front();
        return value;
    }
    case 2:
        // Each read consumes one byte. Past the end it reads 0 and dataPos stays where it is.
        return dataPos < dataFifo.size() ? dataFifo[dataPos++] : 0;
    default:
        // An odd index reads the flags and an even one the enable mask. The top three bits always
        // read as set.
        return static_cast<u8>(((index & 1) ? irqFlags : irqEnable) | 0xE0);
    }
}

void CdRom::writeRegister(u32 address, u8 value) {
    const u32 reg = address & 3;
    if (reg == 0) {
        index = value & 3u;
        return;
    }
    if (index == 0) {
        if (reg == 1) {
            executeCommand(value);
        } else if (reg == 2) {
            // The hardware FIFO holds 16 bytes; further bytes are lost.
            if (parameters.size() < kParameterFifoSize) parameters.push_back(value);
        } else {
            // Bit 7 copies the last loaded sector into the data FIFO and clearing it empties the
            // FIFO; either way reading restarts at byte 0.
            request = value;
            if (value & 0x80) {
                // While bytes of the previous sector are still unread, the FIFO and its position
                // are kept as they are.
                if (dataPos < dataFifo.size()) return;
                dataFifo = sectorBuffer;
            } else {
                dataFifo.clear();
            }
            dataPos = 0;
        }
    } else if (index == 1) {
        if (reg == 2) {
            irqEnable = value & 0x1F;
            updateIrqLine();
        } else if (reg == 3) {
            // Each 1 bit in the low five bits acknowledges that flag. deliverEvents only delivers
            // while the low three flag bits are zero, so calling it here lets the next queued
            // interrupt arrive now rather than at the next tick.
            irqFlags &= static_cast<u8>(~(value & 0x1F));
            if (value & 0x40) parameters.clear();
            updateIrqLine();
            deliverEvents();
        }
    }
}

u32 CdRom::readDataWord() {
    u32 word = 0;
    const u64 available = dataPos < dataFifo.size() ? dataFifo.size() - dataPos : 0;
    const u64 count = std::min<u64>(4, available);
    // Bytes are packed little-endian. With 2048 bytes and dataPos 2046, count is 2, the top two
    // bytes of the word stay 0, and dataPos becomes 2048.
    for (u64 i = 0; i < count; ++i) word |= static_cast<u32>(dataFifo[dataPos + i]) << (8 * i);
    dataPos += count;
    return word;
}

void CdRom::updateIrqLine() { irqLine = (irqEnable & irqFlags & 0x1F) != 0; }

}  // namespace psx
