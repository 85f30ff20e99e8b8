// The guest program cdrom_read.exe reads a folder mounted by psxrun through the CD-ROM
// controller's registers, interrupts and DMA channel 3: the volume descriptor at sector
// 16, the root directory, then one file sector by sector, twice: the second time it
// acknowledges every interrupt only after the next one is due, so the acknowledge itself
// lets that one in, and it still waits for I_STAT bit 2 (acknowledged first, as the
// hardware wants): that interrupt must raise it, and the sectors arrive in order.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/disc/disc_test_support.h"
#include "tests/support/run_program.h"

namespace {

const std::string kRunner = std::string(ZT_BUILD_DIR) + "/psxrun";
const std::string kGuest = std::string(ZT_GUEST_DIR);

u32 fnv1a(const std::vector<u8>& bytes) {
    u32 h = 0x811C9DC5u;
    for (u8 b : bytes) h = (h ^ b) * 0x01000193u;
    return h;
}

// What the guest prints for a disc whose root directory (at sector 20) has `rootSize`
// bytes and whose DATA.BIN at `extent` holds `data`.
std::string expectedOutput(u32 rootSize, u32 extent, const std::vector<u8>& data) {
    const size_t sectors = (data.size() + 2047) / 2048;
    const u32 sum = fnv1a(data);
    char text[400];
    std::snprintf(text, sizeof text,
                  "descriptor type 1 id CD001 version 1\n"
                  "volume [ZORBO2]\n"
                  "root extent 20 size %u\n"
                  "DATA.BIN;1 extent %u size %zu\n"
                  "read %zu sectors fnv1a %08x\n"
                  "paused, stat 02\n"
                  "late acknowledges: read %zu sectors fnv1a %08x\n"
                  "paused, stat 02\n",
                  rootSize, extent, data.size(), sectors, sum, sectors, sum);
    return text;
}

testsupport::ProgramResult runGuest(const disctest::TempFolder& game, const disctest::TempFolder& scratch) {
    // The guest needs about 4 million instructions.
    return testsupport::runProgram(
        kRunner + " --disc " + game.str() + " --max-instructions 30000000 " + kGuest + "/cdrom_read.exe",
        scratch.str("run"));
}

// ABC.TXT sorts first and takes sectors 21-22 after the root directory (sector 20), so
// DATA.BIN starts at 23; ZZZ.BIN follows it. Each file has its own pattern, so a read from
// a wrong extent or a sector out of order changes the checksum.
std::vector<u8> writeThreeFiles(const disctest::TempFolder& game) {
    const std::vector<u8> data = disctest::patterned(7, 5 * 2048 + 123);
    disctest::writeFile(game.path("ABC.TXT"), disctest::patterned(1, 3000));
    disctest::writeFile(game.path("DATA.BIN"), data);
    disctest::writeFile(game.path("ZZZ.BIN"), disctest::patterned(9, 4096));
    return data;
}

TEST(CdromGuest, ReadsVolumeDescriptorAndAFileThroughTheController) {
    disctest::TempFolder game, scratch;
    const std::vector<u8> data = writeThreeFiles(game);
    const auto r = runGuest(game, scratch);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err.rfind("break 00000000 at ", 0), 0u) << r.err;
    EXPECT_EQ(r.out, expectedOutput(2048, 23, data));
}

TEST(CdromGuest, FileEndingOnASectorBoundaryInALongRootDirectory) {
    disctest::TempFolder game, scratch;
    // 70 empty files with 46-byte records ("A00000.BIN;1") need a second directory sector;
    // DATA.BIN sorts after them all, into that second sector, and its extent follows it.
    for (int i = 0; i < 70; ++i) disctest::writeFile(game.path(disctest::numbered("A", i, 5, ".BIN")), {});
    const std::vector<u8> data = disctest::patterned(3, 4 * 2048);
    disctest::writeFile(game.path("DATA.BIN"), data);
    const auto r = runGuest(game, scratch);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, expectedOutput(4096, 22, data));
}

}  // namespace
