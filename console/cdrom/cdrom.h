// psx::CdRom: the emulated CD-ROM controller. Four byte-wide banked registers, the
// parameter, response and data FIFOs, interrupt enable and flags, the commands with their
// timed responses, and a timed stream of data sectors from the virtual disc while reading.
// Time is counted in CPU cycles on the controller's own clock, advanced by tick().
#pragma once
#include <array>
#include <cstddef>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "console/types.h"

namespace psx {

class VirtualDisc;

// A pending interrupt.
struct CdEvent {
    u64 due = 0;        // controller clock value from which it may be delivered
    u8 interrupt = 0;   // 1 sector ready, 2 second response, 3 first response, 5 error
    std::vector<u8> response;  // replaces the response FIFO on delivery
    i64 sector = -1;    // sector to load on delivery, -1 for none
};

class CdRom {
public:
    // Called with the number of every sector the controller loads.
    using SectorObserver = std::function<void(u32 lba)>;

    static constexpr size_t kParameterFifoSize = 16;
    static constexpr size_t kResponseFifoSize = 16;
    // Sector interrupts waiting for the guest; the stream holds back while this many wait.
    static constexpr size_t kMaxPendingSectors = 64;
    // Command responses waiting; a command that finds no room for its responses gets none.
    static constexpr size_t kMaxPendingResponses = 16;
    static constexpr u64 kFirstResponseDelay = 20000;
    static constexpr u64 kMinSectorPeriod = 1000;
    static constexpr u64 kSingleSpeedSectorPeriod = 451584;
    static constexpr u64 kSecondResponseDelay = 400000;  // at single speed
    // Nothing is scheduled further ahead than this.
    static constexpr u64 kLongestDelay = kSingleSpeedSectorPeriod;
    static_assert(kFirstResponseDelay <= kLongestDelay && kSecondResponseDelay <= kLongestDelay);
    static constexpr u32 kDataSize = 2048;
    static constexpr u32 kWholeSectorSize = 2340;

    // Status bits.
    static constexpr u8 kStatStopped = 0x00;
    static constexpr u8 kStatError = 0x01;
    static constexpr u8 kStatMotorOn = 0x02;
    static constexpr u8 kStatSeekError = 0x04;
    static constexpr u8 kStatReading = 0x42;
    // Error codes following the status byte of an INT5 response.
    static constexpr u8 kErrorSeekFailed = 0x04;
    static constexpr u8 kErrorBadParameter = 0x10;
    static constexpr u8 kErrorBadCommand = 0x40;

    explicit CdRom(VirtualDisc* disc = nullptr) : disc(disc) {}

    // Register window 0x1F801800-0x1F801803; only the low two bits of the address count.
    u8 readRegister(u32 address);
    void writeRegister(u32 address, u8 value);
    // One word of the data FIFO for DMA channel 3, first byte lowest.
    u32 readDataWord();
    // Advances the clock by `cycles`, runs the sector stream and delivers a due event.
    void tick(u64 cycles);

    // Cycles on this clock until the first queued event or the next sector while reading
    // (0 when already due); empty when neither.
    std::optional<u64> cyclesToNextEvent() const;
    bool hasEvents() const { return !events.empty(); }
    u64 firstEventDue() const { return events.empty() ? 0 : events.front().due; }

    void executeCommand(u8 command);
    void scheduleEvent(u64 delay, u8 interrupt, std::vector<u8> response, i64 sector);
    void deliverEvents();
    // False when the disc cannot give the sector; `sectorBuffer` is then empty.
    bool loadSector(u32 lba);

    // Cycles between two sectors at the current mode and speed.
    u64 sectorPeriod() const;
    // Delay of a command's second response.
    u64 secondResponseDelay() const;
    size_t pendingSectors() const;
    size_t pendingResponses() const;
    bool sectorOnDisc(u32 lba) const;

    // ---- fields ----
    VirtualDisc* disc = nullptr;  // may be null: every sector read then fails
    bool irqLine = false;         // (irqEnable & irqFlags & 0x1F) != 0
    u64 sectorsRead = 0;
    SectorObserver sectorObserver;
    std::array<u64, 32> commandCounts{};  // by command byte & 0x1F
    u32 speed = 1;                         // speed factor; 0 and 1 mean single speed
    u32 modeBitsSeen = 0;                  // OR of every Setmode byte
    u32 index = 0;                         // register bank 0-3
    u8 irqEnable = 0x1F;
    u8 irqFlags = 0;  // bits 0-2: number of the delivered interrupt
    u8 mode = 0;      // bit 5: whole sectors (2340 bytes); bit 7: double speed
    u8 stat = kStatMotorOn;
    u8 request = 0;
    std::deque<u8> parameters;
    std::deque<u8> responses;
    std::vector<u8> dataFifo;
    u64 dataPos = 0;
    u32 readLba = 0;
    u32 setlocLba = 0;
    bool reading = false;
    u8 filterFile = 0;
    u8 filterChannel = 0;
    std::deque<CdEvent> events;  // in the order queued
    std::vector<u8> sectorBuffer;  // the last sector loaded
    u64 clock = 0;
    u64 nextSectorTime = 0;

private:
    void updateIrqLine();
};

}  // namespace psx
