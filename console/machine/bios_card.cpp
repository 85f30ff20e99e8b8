// BIOS memory-card functions: files on "bu00:", raw sectors, and the card event pair.
#include <vector>

#include "console/machine/platform.h"

namespace psx {

// 0 for "bu00:...", 1 for "bu10:...", -1 otherwise (also for names of 4 characters or fewer).
i32 parseCardDevice(const std::string& name) {
    // A name of exactly five characters, such as "bu00:", matches and leaves an empty rest.
    if (name.size() <= 4) return -1;
    if (name.compare(0, 5, "bu00:") == 0) return 0;
    if (name.compare(0, 5, "bu10:") == 0) return 1;
    return -1;
}

namespace {

// These are the two spec values passed to deliverCardEvents. kNoCard answers any port number of 16
// or more.
constexpr u32 kNoCard = 0x100, kDone = 4, kNewCard = 0x2000, kUnformatted = 0x8000;

// The 40-byte directory entry of the find functions.
void writeEntry(Platform& m, u32 at, const CardFileInfo& info) {
    // The whole 40 bytes are zeroed first, so fields not written below read as 0. The name is
    // copied as kCardNameLength raw bytes, the size goes at offset 24, and index - 1 goes at
    // offset 32.
    for (u32 i = 0; i < 40; i += 4) m.write32(at + i, 0);
    for (u32 i = 0; i < kCardNameLength; ++i) m.cpu.write8(at + i, static_cast<u8>(info.name[i]));
    m.write32(at + 24, info.size);
    m.write32(at + 32, static_cast<u32>(info.index - 1));
}

}  // namespace

// nullopt means the key is not a card function, and callBios then tries its own switch.
std::optional<BiosOutcome> Platform::cardFunction(u32 key) {
    const u32 a0 = cpu.gpr[4], a1 = cpu.gpr[5], a2 = cpu.gpr[6];
    // rest is only filled in for device 0. Every caller treats any result other than 0 as failure,
    // so a "bu10:" name is refused just like an unknown one.
    auto deviceName = [&](u32 address, std::string& rest) {
        const std::string name = readGuestString(address);
        const i32 device = parseCardDevice(name);
        if (device == 0) rest = name.substr(5);
        return device;
    };
    // Guest-chosen byte counts never exceed what a card file can hold.
    auto clampCount = [](u32 n) { return n > kCardImageSize ? kCardImageSize : n; };

    switch (key) {
    // A port of 16 or more sends kNoCard to both events. Otherwise the second event reports
    // kNewCard until newCard is cleared by a sector write or by 0x50. Both the status and load
    // queries return 1 either way.
    case biosKey(0xA0, 0xAB):  // card status query
        if (a0 >= 16) {
            deliverCardEvents(kNoCard, kNoCard);
        } else {
            deliverCardEvents(kDone, memoryCard.newCard ? kNewCard : kDone);
        }
        return BiosOutcome{1};
    case biosKey(0xA0, 0xAC):  // card load query
        if (a0 >= 16) {
            deliverCardEvents(kNoCard, kNoCard);
        } else {
            deliverCardEvents(kDone, memoryCard.isFormatted() ? kDone : kUnformatted);
        }
        return BiosOutcome{1};
    case biosKey(0xB0, 0x32): {  // open
        std::string name;
        // A name that is not on device 0 returns 0xFFFFFFFF. Otherwise memoryCard.open receives
        // the text after "bu00:" and the a1 argument.
        if (deviceName(a0, name) != 0) return BiosOutcome{0xFFFFFFFF};
        return BiosOutcome{static_cast<u32>(memoryCard.open(name, a1))};
    }
    case biosKey(0xB0, 0x34): {  // read
        // Only the n bytes actually read are copied to a1. A negative n copies nothing and comes
        // back to the guest as a wrapped u32.
        std::vector<u8> buffer(clampCount(a2));
        const i32 n = memoryCard.read(static_cast<i32>(a0), buffer.data(), static_cast<u32>(buffer.size()));
        for (i32 i = 0; i < n; ++i) cpu.write8(a1 + static_cast<u32>(i), buffer[static_cast<size_t>(i)]);
        return BiosOutcome{static_cast<u32>(n)};
    }
    case biosKey(0xB0, 0x35): {  // write
        // Every guest byte is read before memoryCard.write runs, so the card sees the whole
        // clamped count at once.
        std::vector<u8> buffer(clampCount(a2));
        for (u32 i = 0; i < buffer.size(); ++i) buffer[i] = static_cast<u8>(cpu.read8(a1 + i));
        return BiosOutcome{static_cast<u32>(
            memoryCard.write(static_cast<i32>(a0), buffer.data(), static_cast<u32>(buffer.size())))};
    }
    case biosKey(0xB0, 0x36): return BiosOutcome{static_cast<u32>(memoryCard.close(static_cast<i32>(a0)))};
    case biosKey(0xB0, 0x41): {  // format
        std::string rest;
        if (deviceName(a0, rest) != 0) return BiosOutcome{0};
        // The card is saved right after formatting, so the new empty layout is persisted.
        memoryCard.format();
        memoryCard.save();
        return BiosOutcome{1};
    }
    case biosKey(0xB0, 0x42): {  // first file
        std::string pattern;
        if (deviceName(a0, pattern) != 0) return BiosOutcome{0};
        CardFileInfo info;
        // A zero from firstFile means no match, and 0 is returned with no entry written. On a
        // match the entry lands at a1 and a1 is returned. nextFile continues from the state that
        // firstFile left.
        if (memoryCard.firstFile(pattern, info) == 0) return BiosOutcome{0};
        writeEntry(*this, a1, info);
        return BiosOutcome{a1};
    }
    case biosKey(0xB0, 0x43): {  // next file
        CardFileInfo info;
        if (memoryCard.nextFile(info) == 0) return BiosOutcome{0};
        writeEntry(*this, a0, info);
        return BiosOutcome{a0};
    }
    case biosKey(0xB0, 0x45): {  // erase
        std::string name;
        if (deviceName(a0, name) != 0) return BiosOutcome{0};
        return BiosOutcome{memoryCard.erase(name) ? 1u : 0u};
    }
    case biosKey(0xB0, 0x4E):
    case biosKey(0xB0, 0x4F): {  // write / read one 128-byte sector
        // a0 must be below 16 and the frame index a1 must be below kCardFrameCount. Either failure
        // sends kNoCard to both events and returns 0.
        if (a0 >= 16 || a1 > kCardFrameCount - 1) {
            deliverCardEvents(kNoCard, kNoCard);
            return BiosOutcome{0};
        }
        u8* frame = memoryCard.frame(a1);
        if (key == biosKey(0xB0, 0x4E)) {
            // With a2 equal to 0 the frame stays unchanged, but newCard is still cleared and the
            // card still saved.
            if (a2 != 0) {
                for (u32 i = 0; i < kCardFrameSize; ++i) frame[i] = static_cast<u8>(cpu.read8(a2 + i));
            }
            memoryCard.newCard = false;
            memoryCard.save();
        } else {
            for (u32 i = 0; i < kCardFrameSize; ++i) cpu.write8(a2 + i, frame[i]);
        }
        deliverCardEvents(kDone, kDone);
        return BiosOutcome{1};
    }
    // Clearing newCard makes later status queries report kDone instead of kNewCard.
    case biosKey(0xB0, 0x50): memoryCard.newCard = false; return BiosOutcome{1};
    default: return std::nullopt;
    }
}

}  // namespace psx
