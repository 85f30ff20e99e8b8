// The guest program cdrom_read.exe reads a folder mounted by psxrun through the CD-ROM
// controller's registers, interrupts and DMA channel 3: the volume descriptor at sector
// 16, the root directory, then one file sector by sector.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/disc/disc_test_support.h"
#include "tests/support/run_program.h"

namespace {

const std::string kRunner = std::string(ZT_BUILD_DIR) + "/psxrun";
const std::string kProgram = std::string(ZT_GUEST_DIR) + "/cdrom_read.exe";

u32 fnv1a(const std::vector<u8>& bytes) {
    u32 h = 0x811C9DC5u;
    for (u8 b : bytes) h = (h ^ b) * 0x01000193u;
    return h;
}

std::string hex8(u32 value) {
    char text[16];
    std::snprintf(text, sizeof text, "%08x", value);
    return text;
}

testsupport::ProgramResult runGuest(const disctest::TempFolder& game, const disctest::TempFolder& scratch) {
    // Double speed at the controller's single-speed factor: about 3 million instructions.
    return testsupport::runProgram(kRunner + " --disc " + game.str() + " --max-instructions 20000000 " + kProgram,
                                   scratch.str("run"));
}

TEST(CdromGuest, ReadsVolumeDescriptorAndAFileThroughTheController) {
    disctest::TempFolder game, scratch;
    // ABC.TXT sorts first and takes sectors 21-22 after the root directory (sector 20), so
    // DATA.BIN starts at 23; ZZZ.BIN follows it. Each file has its own pattern, so a read
    // from a wrong extent or a sector out of order changes the checksum.
    const std::vector<u8> data = disctest::patterned(7, 5 * 2048 + 123);
    disctest::writeFile(game.path("ABC.TXT"), disctest::patterned(1, 3000));
    disctest::writeFile(game.path("DATA.BIN"), data);
    disctest::writeFile(game.path("ZZZ.BIN"), disctest::patterned(9, 4096));

    const auto r = runGuest(game, scratch);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err.rfind("break 00000000 at ", 0), 0u) << r.err;
    EXPECT_EQ(r.out,
              "descriptor type 1 id CD001 version 1\n"
              "volume [ZORBO2]\n"
              "root extent 20 size 2048\n"
              "DATA.BIN;1 extent 23 size 10363\n"
              "read 6 sectors fnv1a " + hex8(fnv1a(data)) + "\n"
              "stat 02 stray sectors 0\n");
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
    EXPECT_EQ(r.out,
              "descriptor type 1 id CD001 version 1\n"
              "volume [ZORBO2]\n"
              "root extent 20 size 4096\n"
              "DATA.BIN;1 extent 22 size 8192\n"
              "read 4 sectors fnv1a " + hex8(fnv1a(data)) + "\n"
              "stat 02 stray sectors 0\n");
}

}  // namespace
