// Links from the machine's clock and DMA to the CD-ROM controller and the sound processor.
#include "console/machine/platform.h"

namespace psx {

void Platform::tickCdrom(u64 elapsedCycles) { (void)elapsedCycles; }
bool Platform::cdromIrqLine() const { return false; }
u32 Platform::cdromDataWord() { return 0; }
void Platform::generateSound(u32 samplePairs) { (void)samplePairs; }
bool Platform::spuIrqFlag() const { return false; }
void Platform::spuTransfer(u32 ramAddress, u32 bytes, bool toSoundRam) {
    (void)ramAddress;
    (void)bytes;
    (void)toSoundRam;
}

}  // namespace psx
