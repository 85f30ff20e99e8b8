// Links from the machine's clock and DMA to the CD-ROM controller and the sound processor.
#include "console/machine/platform.h"

namespace psx {

void Platform::tickCdrom(u64 elapsedCycles) { cdrom.tick(elapsedCycles); }
bool Platform::cdromIrqLine() const { return cdrom.irqLine; }
u32 Platform::cdromDataWord() { return cdrom.readDataWord(); }
void Platform::generateSound(u32 samplePairs) { spu.generate(samplePairs); }
bool Platform::spuIrqFlag() const { return spu.irqFlag(); }

// Channel 4: the caller keeps the byte count inside RAM.
void Platform::spuTransfer(u32 ramAddress, u32 bytes, bool toSoundRam) {
    if (toSoundRam) {
        spu.writeTransfer(ram.data() + ramAddress, bytes);
    } else {
        spu.readTransfer(ram.data() + ramAddress, bytes);
    }
}

}  // namespace psx
