// Helpers of the CD-ROM tests: a driver that talks to the controller through its
// registers as guest code does, and a small disc built from a temporary folder.
#pragma once
#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "console/cdrom/cdrom.h"
#include "console/disc/virtual_disc.h"
#include "tests/disc/disc_test_support.h"

namespace cdtest {

constexpr u32 kStatus = 0x1F801800;
constexpr u32 kCommand = 0x1F801801;  // bank 0 write; response FIFO on read
constexpr u32 kParameter = 0x1F801802;  // bank 0 write; data FIFO on read
constexpr u32 kInterrupt = 0x1F801803;  // bank 0: request / enable; bank 1: flags / acknowledge

struct Irq {
    u8 number = 0;
    std::vector<u8> response;
    bool operator==(const Irq&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Irq& irq) {
    out << "INT" << int(irq.number) << " [";
    for (u8 b : irq.response) out << ' ' << std::hex << int(b) << std::dec;
    return out << " ]";
}

// BCD minute, second and frame of a sector.
inline std::vector<u8> msf(u32 lba) {
    const u32 a = lba + 150;
    auto bcd = [](u32 v) { return static_cast<u8>((v / 10) << 4 | (v % 10)); };
    return {bcd(a / 4500), bcd(a / 75 % 60), bcd(a % 75)};
}

class Guest {
public:
    explicit Guest(psx::CdRom& cd) : cd(cd) {}

    void bank(u8 index) { cd.writeRegister(kStatus, index); }

    void send(u8 command, const std::vector<u8>& params = {}) {
        bank(0);
        for (u8 p : params) cd.writeRegister(kParameter, p);
        cd.writeRegister(kCommand, command);
    }

    u8 flags() {
        bank(1);
        return cd.readRegister(kInterrupt) & 7;
    }

    void ack(u8 value = 0x07) {
        bank(1);
        cd.writeRegister(kInterrupt, value);
    }

    std::vector<u8> response() {
        std::vector<u8> bytes;
        while (cd.readRegister(kStatus) & 0x20) bytes.push_back(cd.readRegister(kCommand));
        return bytes;
    }

    // The interrupt now flagged with its response, acknowledged; number 0 when none.
    Irq take() {
        Irq irq{flags(), {}};
        if (irq.number == 0) return irq;
        irq.response = response();
        ack();
        return irq;
    }

    // Ticks 64 cycles at a time (as the machine does) until an interrupt is flagged.
    Irq wait(u64 limit = 10'000'000) {
        for (u64 spent = 0; flags() == 0 && spent < limit; spent += 64) cd.tick(64);
        return take();
    }

    // Requests the loaded sector and moves it out by DMA words.
    std::vector<u8> sectorByDma() {
        bank(0);
        cd.writeRegister(kInterrupt, 0x80);
        std::vector<u8> bytes;
        while (cd.readRegister(kStatus) & 0x40) {
            const u32 word = cd.readDataWord();
            for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<u8>(word >> (8 * i)));
        }
        return bytes;
    }

    psx::CdRom& cd;
};

// A disc with a few files; DATA\FILE.BIN holds position-dependent bytes.
struct TestDisc {
    static constexpr u32 kFileSize = 5 * 2048 + 1000;
    disctest::TempFolder folder;
    psx::VirtualDisc disc;
    std::vector<u8> file = disctest::patterned(7, kFileSize);

    TestDisc() {
        disc.launchWarmer = [](const std::string&) {};
        disctest::writeFile(folder.path("DATA/FILE.BIN"), file);
        disctest::sparseFile(folder.path("PAD.BIN"), 200u * 2048u);
        EXPECT_TRUE(disc.buildFromFolder(folder.str(), {}, "ZORBO2")) << disc.buildError;
    }
    u32 extent(const std::string& path) { return disc.entries[disc.pathIndex.at(path)].extent; }
};

// Test suites sharing one built disc.
class DiscSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite() { disc = new TestDisc; }
    static void TearDownTestSuite() {
        delete disc;
        disc = nullptr;
    }
    static inline TestDisc* disc = nullptr;
};

}  // namespace cdtest
