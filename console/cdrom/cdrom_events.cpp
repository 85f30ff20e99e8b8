// The event queue: pending interrupts delivered strictly in the order queued, one at a
// time, each only after the guest acknowledged the one before.
#include <algorithm>

#include "console/cdrom/cdrom.h"

namespace psx {

void CdRom::scheduleEvent(u64 delay, u8 interrupt, std::vector<u8> response, i64 sector) {
    events.push_back(CdEvent{clock + delay, interrupt, std::move(response), sector});
}

void CdRom::deliverEvents() {
    while (!events.empty() && events.front().due <= clock && (irqFlags & 7) == 0) {
        CdEvent event = std::move(events.front());
        events.pop_front();
        if (event.sector >= 0 && !loadSector(static_cast<u32>(event.sector))) {
            // No such sector on the disc: the read ends with a seek error, and the sectors
            // queued behind it are dropped.
            reading = false;
            stat = kStatMotorOn;
            std::erase_if(events, [](const CdEvent& e) { return e.sector >= 0; });
            event.interrupt = 5;
            event.response = {static_cast<u8>(stat | kStatSeekError), kErrorSeekFailed};
        }
        const size_t count = std::min(event.response.size(), kResponseFifoSize);
        responses.assign(event.response.begin(), event.response.begin() + static_cast<std::ptrdiff_t>(count));
        irqFlags = static_cast<u8>((irqFlags & 0xF8) | (event.interrupt & 7));
        updateIrqLine();
    }
}

std::optional<u64> CdRom::cyclesToNextEvent() const {
    std::optional<u64> result;
    if (!events.empty()) {
        const u64 due = events.front().due;
        result = due > clock ? due - clock : 0;
    }
    if (reading) {
        const u64 toSector = nextSectorTime > clock ? nextSectorTime - clock : 0;
        result = result ? std::min(*result, toSector) : toSector;
    }
    return result;
}

size_t CdRom::pendingSectors() const {
    return static_cast<size_t>(std::count_if(events.begin(), events.end(), [](const CdEvent& e) { return e.sector >= 0; }));
}

size_t CdRom::pendingResponses() const { return events.size() - pendingSectors(); }

}  // namespace psx
