// The sector stream: while reading, one sector interrupt per sector period, and the
// sector's bytes (2048 data bytes, or 2340 with whole sectors) loaded on delivery.
#include <algorithm>
#include <array>

#include "console/cdrom/cdrom.h"
#include "console/disc/virtual_disc.h"

namespace psx {

void CdRom::tick(u64 cycles) {
    clock += cycles;
    if (reading && clock >= nextSectorTime) {
        nextSectorTime = clock + sectorPeriod();
        // While this many sectors wait for the guest, the drive holds the next one back
        // instead of queueing without limit; no sector is lost.
        if (pendingSectors() < kMaxPendingSectors) {
            scheduleEvent(0, 1, {stat}, readLba);
            readLba += 1;
        }
    }
    deliverEvents();
}

u64 CdRom::sectorPeriod() const {
    const u64 base = (mode & 0x80) ? kSingleSpeedSectorPeriod / 2 : kSingleSpeedSectorPeriod;
    return std::max(base / (speed < 2 ? 1 : speed), kMinSectorPeriod);
}

bool CdRom::sectorOnDisc(u32 lba) const { return disc != nullptr && lba < disc->sectorCount; }

bool CdRom::loadSector(u32 lba) {
    sectorsRead += 1;
    if (sectorObserver) sectorObserver(lba);
    std::array<u8, VirtualDisc::kRawSectorSize> raw;
    if (disc == nullptr || !disc->readSector(lba, raw.data())) {
        sectorBuffer.clear();
        return false;
    }
    const u32 start = (mode & 0x20) ? 12 : VirtualDisc::kRawUserDataOffset;
    const u32 size = (mode & 0x20) ? kWholeSectorSize : kDataSize;
    sectorBuffer.assign(raw.begin() + start, raw.begin() + start + size);
    return true;
}

}  // namespace psx
