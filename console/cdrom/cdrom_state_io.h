// Save-state fields of the CD-ROM controller, both directions. The speed, the counters
// and the sector observer are not saved.
#pragma once
#include <deque>
#include <vector>

#include "console/cdrom/cdrom.h"
#include "console/state/state_io.h"

namespace psx {

namespace cdrom_state {

// The deque is flattened because io.vector takes a vector. When writing, flat is only the outgoing
// copy. When reading, the loaded bytes replace the deque's contents.
template <class Io>
void transferBytes(Io& io, std::deque<u8>& bytes, u64 limit) {
    std::vector<u8> flat(bytes.begin(), bytes.end());
    io.vector(flat, limit);
    if constexpr (Io::kReading) bytes.assign(flat.begin(), flat.end());
}

}  // namespace cdrom_state

// The same sequence of calls both saves and loads, so the order of the calls is the format. Each
// io.require states a bound on the values just transferred, and appears only after every field it
// uses.
template <class Io>
void transferState(Io& io, CdRom& c) {
    io.flag(c.irqLine);
    io.value(c.index);
    io.value(c.irqEnable);
    io.value(c.irqFlags);
    io.value(c.mode);
    io.value(c.stat);
    io.value(c.request);
    // index selects a register bank in readRegister and writeRegister.
    io.require(c.index <= 3);

    cdrom_state::transferBytes(io, c.parameters, kStateVectorLimit);
    cdrom_state::transferBytes(io, c.responses, kStateVectorLimit);
    io.vector(c.dataFifo, kStateVectorLimit);
    // 2352 is the largest sector size; the whole-sector mode fills fewer bytes than that.
    io.require(c.parameters.size() <= CdRom::kParameterFifoSize && c.responses.size() <= CdRom::kResponseFifoSize &&
               c.dataFifo.size() <= 2352);

    io.value(c.dataPos);
    io.value(c.readLba);
    io.value(c.setlocLba);
    io.flag(c.reading);
    io.value(c.filterFile);
    io.value(c.filterChannel);
    io.require(c.dataPos <= c.dataFifo.size());

    // Events go through a vector for io.records. A sector of -1 marks a response-only event, since
    // deliverEvents tests sector >= 0. Other values must fit the u32 that loadSector takes.
    std::vector<CdEvent> queue(c.events.begin(), c.events.end());
    io.records(queue, 4096, [](auto& r, CdEvent& e) {
        r.value(e.due);
        r.value(e.interrupt);
        r.vector(e.response, kStateVectorLimit);
        r.value(e.sector);
        r.require(e.interrupt <= 7 && e.response.size() <= CdRom::kResponseFifoSize && e.sector >= -1 &&
                  e.sector <= i64{0xFFFFFFFF});
    });
    if constexpr (Io::kReading) {
        c.events.assign(queue.begin(), queue.end());
        // After loading, the queue may hold no more sector and response events than the controller
        // itself lets pile up.
        io.require(c.pendingSectors() <= CdRom::kMaxPendingSectors &&
                   c.pendingResponses() <= CdRom::kMaxPendingResponses);
    }

    io.vector(c.sectorBuffer, kStateVectorLimit);
    io.require(c.sectorBuffer.size() <= 2352);
    io.value(c.clock);
    io.value(c.nextSectorTime);
    // Nothing is ever due further ahead than the longest delay the controller schedules.
    io.require(c.clock <= kStateClockLimit && c.nextSectorTime <= c.clock + CdRom::kLongestDelay);
    // This check must follow the transfer of clock, because each event's due time is measured
    // against the restored clock.
    for (const CdEvent& e : queue) io.require(e.due <= c.clock + CdRom::kLongestDelay);
}

}  // namespace psx
