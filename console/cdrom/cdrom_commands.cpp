// Commands: each changes the controller's state at once and queues its first response
// after 20000 cycles and, where it has one, its second response after the seek delay.
#include <optional>

#include "console/cdrom/cdrom.h"

namespace psx {

namespace {

struct Answer {
    u8 interrupt = 3;
    std::vector<u8> bytes;
};

// A BCD byte below `limit` (decimal); false for a digit above 9 or a value out of range.
bool decodeBcd(u8 byte, u32 limit, u32& value) {
    const u32 high = byte >> 4;
    const u32 low = byte & 0x0F;
    if (high > 9 || low > 9) return false;
    value = high * 10 + low;
    return value < limit;
}

}  // namespace

void CdRom::executeCommand(u8 command) {
    commandCounts[command & 0x1F] += 1;
    const std::vector<u8> params(parameters.begin(), parameters.end());
    parameters.clear();

    Answer first;
    std::optional<Answer> second;
    switch (command) {
    case 0x01:  // Getstat
    case 0x0B:  // Mute
    case 0x0C:  // Demute
        first.bytes = {stat};
        break;
    case 0x02:  // Setloc
        if (params.size() >= 3) {
            u32 minute = 0, seconds = 0, frame = 0;
            if (decodeBcd(params[0], 100, minute) && decodeBcd(params[1], 60, seconds) &&
                decodeBcd(params[2], 75, frame)) {
                setlocLba = minute * 4500 + seconds * 75 + frame - 150;
            } else {
                first = Answer{5, {static_cast<u8>(stat | kStatError), kErrorBadParameter}};
                break;
            }
        }
        first.bytes = {stat};
        break;
    case 0x06:  // ReadN
    case 0x1B:  // ReadS
        readLba = setlocLba;
        reading = true;
        stat = kStatReading;
        nextSectorTime = clock + secondResponseDelay();
        first.bytes = {kStatReading};
        break;
    case 0x07:  // MotorOn
        stat = kStatMotorOn;
        first.bytes = {kStatMotorOn};
        second = Answer{2, {kStatMotorOn}};
        break;
    case 0x08:  // Stop
        stat = kStatStopped;
        reading = false;
        first.bytes = {kStatMotorOn};
        second = Answer{2, {kStatStopped}};
        break;
    case 0x09:  // Pause
        stat = kStatMotorOn;
        reading = false;
        first.bytes = {kStatReading};
        second = Answer{2, {kStatMotorOn}};
        break;
    case 0x0A:  // Init
        mode = 0;
        stat = kStatMotorOn;
        reading = false;
        first.bytes = {kStatMotorOn};
        second = Answer{2, {kStatMotorOn}};
        break;
    case 0x0D:  // Setfilter
        if (params.size() >= 2) {
            filterFile = params[0];
            filterChannel = params[1];
        }
        first.bytes = {stat};
        break;
    case 0x0E:  // Setmode
        if (!params.empty()) {
            mode = params[0];
            modeBitsSeen |= params[0];
        }
        first.bytes = {stat};
        break;
    case 0x10:  // GetlocL
    case 0x11:  // GetlocP
        first.bytes.assign(8, 0);
        break;
    case 0x13:  // GetTN
        first.bytes = {stat, 0x01, 0x01};
        break;
    case 0x14:  // GetTD
        first.bytes = {stat, 0x00, 0x02};
        break;
    case 0x15:  // SeekL
    case 0x16:  // SeekP
        readLba = setlocLba;
        reading = false;
        first.bytes = {stat};
        if (sectorOnDisc(setlocLba)) {
            second = Answer{2, {stat}};
        } else {
            second = Answer{5, {static_cast<u8>(stat | kStatSeekError), kErrorSeekFailed}};
        }
        break;
    case 0x19:  // Test
        if (!params.empty() && params[0] == 0x20) {
            first.bytes = {0x94, 0x09, 0x19, 0xC0};
        } else {
            first.bytes = {stat};
        }
        break;
    case 0x1A:  // GetID
        first.bytes = {stat};
        second = Answer{2, {0x02, 0x00, 0x20, 0x00, 'Z', 'T', '2', 'U'}};
        break;
    default:
        first = Answer{5, {static_cast<u8>(stat | kStatError), kErrorBadCommand}};
        break;
    }

    // A guest that keeps sending commands without acknowledging gets no further answers.
    if (pendingResponses() + (second ? 2 : 1) > kMaxPendingResponses) return;
    scheduleEvent(kFirstResponseDelay, first.interrupt, std::move(first.bytes), -1);
    if (second) scheduleEvent(secondResponseDelay(), second->interrupt, std::move(second->bytes), -1);
}

u64 CdRom::secondResponseDelay() const { return kSecondResponseDelay / (speed < 2 ? 1 : speed); }

}  // namespace psx
