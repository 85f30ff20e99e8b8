// The register window: voice registers, key on/off, addresses, FIFO and control.
#include "console/spu/spu.h"

namespace psx {

Spu::Spu() : soundRam(kSoundRamSize, 0) {}

u16 Spu::readRegister(u32 offset) const {
    // Offsets repeat every 0x400 bytes. Below 0x180 each voice takes 16 bytes, which gives voices
    // 0–23.
    const u32 reg = offset & 0x3FF;
    if (reg < 0x180) {
        const SpuVoice& voice = voices[reg >> 4];
        switch (reg & 0xF) {
        case 0x0: return voice.volumeLeft;
        case 0x2: return voice.volumeRight;
        case 0x4: return voice.pitch;
        case 0x6: return voice.startAddress;
        case 0x8: return voice.adsr1;
        case 0xA: return voice.adsr2;
        // Reads return the live envelope level, not a written value.
        case 0xC: return static_cast<u16>(voice.envelopeLevel);
        case 0xE: return voice.repeatAddress;
        // Odd offsets within a voice fall back to the last written value.
        default: return shadow[reg >> 1];
        }
    }
    if (reg >= 0x200 && reg < 0x260) {
        // The 0x200–0x25F range has 4 bytes per voice, left then right. It returns the written
        // volume registers.
        const SpuVoice& voice = voices[(reg - 0x200) >> 2];
        return (reg & 2) ? voice.volumeRight : voice.volumeLeft;
    }
    switch (reg) {
    case 0x19C: return static_cast<u16>(endx);
    case 0x19E: return static_cast<u16>(endx >> 16);
    case 0x1A6: return static_cast<u16>(transferAddress >> 3);
    // Status: bit 6 is the pending interrupt and the low six bits mirror control.
    case 0x1AE: return static_cast<u16>((irqPending ? 0x40 : 0) | (shadow[kControl] & 0x3F));
    case 0x1B8:
    case 0x1BA: return 0;
    default: return shadow[reg >> 1];
    }
}

void Spu::writeRegister(u32 offset, u16 value) {
    const u32 reg = offset & 0x3FF;
    // Every write lands in shadow first, so any register without a special case reads back its
    // last written value; the side effects follow.
    shadow[reg >> 1] = value;
    if (reg < 0x180) {
        SpuVoice& voice = voices[reg >> 4];
        switch (reg & 0xF) {
        case 0x0: voice.volumeLeft = value; break;
        case 0x2: voice.volumeRight = value; break;
        case 0x4: voice.pitch = value; break;
        case 0x6: voice.startAddress = value; break;
        case 0x8: voice.adsr1 = value; break;
        case 0xA: voice.adsr2 = value; break;
        case 0xE:
            voice.repeatAddress = value;
            voice.repeatMark = 1;
            break;
        default: break;
        }
        return;
    }
    switch (reg) {
    // Each key register pair covers voices 0–15 in the low half and 16–23 in the high half,
    // shifted into place.
    case 0x188: keyOn(value); break;
    case 0x18A: keyOn(static_cast<u32>(value) << 16); break;
    case 0x18C: keyOff(value); break;
    case 0x18E: keyOff(static_cast<u32>(value) << 16); break;
    case 0x1A2:
        // The written value is in 8-byte units and is stored as a byte address split over two
        // slots: 0x2001 becomes 0x10008, low 0x0008 and high 1.
        shadow[kReverbCurrentLow] = static_cast<u16>(value << 3);
        shadow[kReverbCurrentHigh] = static_cast<u16>(value >> 13);
        break;
    case 0x1A4: irqAddress = static_cast<u32>(value) << 3; break;
    case 0x1A6: transferAddress = static_cast<u32>(value) << 3; break;
    case 0x1A8:
        // Each FIFO write stores two bytes little-endian. The guard skips a write that would pass
        // the end, yet the address still advances and wraps modulo sound RAM.
        if (transferAddress <= kSoundRamSize - 2) {
            soundRam[transferAddress] = static_cast<u8>(value);
            soundRam[transferAddress + 1] = static_cast<u8>(value >> 8);
        }
        transferAddress = (transferAddress + 2) % kSoundRamSize;
        break;
    case 0x1AA:
        // Writing control with bit 6 clear acknowledges a pending interrupt.
        if (!(value & 0x40)) irqPending = 0;
        break;
    default: break;
    }
}

}  // namespace psx
