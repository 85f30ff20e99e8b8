// Reading the built disc: raw sectors, the block cache, open host files, warmers and
// whole-file reads.
#include <gtest/gtest.h>

#include <system_error>

#include "console/disc/virtual_disc.h"
#include "tests/disc/disc_test_support.h"

namespace {

using disctest::patterned;
using disctest::readDiscFile;
using disctest::sparseFile;
using disctest::TempFolder;
using disctest::userData;
using disctest::writeFile;
using psx::VirtualDisc;

// A disc whose warmers are only recorded.
struct RecordingDisc {
    VirtualDisc disc;
    std::vector<std::string> warmed;
    RecordingDisc() {
        // The lambda captures this, so a RecordingDisc must stay where it was built: a copy or
        // move would keep a warmer that appends to the old object's list.
        disc.launchWarmer = [this](const std::string& path) { warmed.push_back(path); };
    }
    // pathIndex.at throws for a path the build did not record, which fails the test instead of
    // indexing past entries.
    const psx::DiscEntry& file(const std::string& path) { return disc.entries[disc.pathIndex.at(path)]; }
};

TEST(DiscRead, RawSectorHeadersAreBcdWithFixedSubheaders) {
    TempFolder tmp;
    sparseFile(tmp.path("BIG.BIN"), 4400u * 2048u);
    VirtualDisc disc;
    ASSERT_TRUE(disc.buildFromFolder(tmp.str(), {}, "ZORBO2"));
    // Each case pairs an LBA with its BCD minute, second and frame, counted from 150 lead-in
    // frames at 75 per second: LBA 0 is 150 frames, or 00:02:00, LBA 4350 is 4500 frames, or
    // 01:00:00, and LBA 4349 is 00:59:74. The 4400-sector file makes the disc long enough to reach
    // them.
    struct Case {
        u32 lba;
        u8 minute, second, frame;
    } cases[] = {{0, 0x00, 0x02, 0x00}, {16, 0x00, 0x02, 0x16}, {74, 0x00, 0x02, 0x74}, {4350, 0x01, 0x00, 0x00},
                 {4349, 0x00, 0x59, 0x74}};
    const std::vector<u8> sync = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
    const std::vector<u8> subheader = {0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x08, 0x00};
    for (const Case& c : cases) {
        // The 0xCC fill makes any byte that readSector leaves unwritten show up.
        std::vector<u8> raw(2352, 0xCC);
        ASSERT_TRUE(disc.readSector(c.lba, raw.data())) << c.lba;
        EXPECT_EQ(std::vector<u8>(raw.begin(), raw.begin() + 12), sync);
        EXPECT_EQ(raw[12], c.minute) << c.lba;
        EXPECT_EQ(raw[13], c.second) << c.lba;
        EXPECT_EQ(raw[14], c.frame) << c.lba;
        EXPECT_EQ(raw[15], 2);
        EXPECT_EQ(std::vector<u8>(raw.begin() + 16, raw.begin() + 24), subheader);
        // The 280 bytes after the 2048 user-data bytes that start at offset 24 must all be zero.
        EXPECT_EQ(std::vector<u8>(raw.begin() + 2072, raw.end()), std::vector<u8>(280, 0));
    }
}

TEST(DiscRead, FileSectorsHoldTheirBytesAndZeroFillAndTheEndIsFalse) {
    TempFolder tmp;
    const std::vector<u8> small = patterned(1, 5000);
    const std::vector<u8> large = patterned(2, 3 * 65536 + 777);
    writeFile(tmp.path("A.BIN"), small);
    writeFile(tmp.path("B/LARGE.BIN"), large);
    RecordingDisc d;
    ASSERT_TRUE(d.disc.buildFromFolder(tmp.str(), {}, "ZORBO2"));

    const u32 a = d.file("\\A.BIN").extent;
    // Sector a + 2 holds bytes 4096 to 4999 of the 5000-byte file, which is 904 bytes, followed by
    // 1144 zero bytes of padding.
    std::vector<u8> expected(small.begin() + 4096, small.end());
    expected.resize(2048, 0);
    EXPECT_EQ(userData(d.disc, a + 2), expected);

    // Every sector of the large file, read backwards and then by stride, lands where it belongs.
    const u32 b = d.file("\\B\\LARGE.BIN").extent;
    // Rounded up to whole sectors: 3 * 65536 + 777 = 197385 bytes gives 97 sectors, the last one
    // holding 777 file bytes.
    const u32 sectors = (large.size() + 2047) / 2048;
    std::vector<u8> padded = large;
    padded.resize(sectors * 2048, 0);
    for (u32 pass = 0; pass < 2; ++pass) {
        for (u32 n = 0; n < sectors; ++n) {
            // Pass 0 reads backwards. Pass 1 steps by 37, which shares no factor with 97, so it
            // visits every sector exactly once, in a scattered order.
            const u32 s = pass == 0 ? sectors - 1 - n : (n * 37) % sectors;
            EXPECT_EQ(userData(d.disc, b + s), std::vector<u8>(padded.begin() + s * 2048, padded.begin() + (s + 1) * 2048))
                << s;
        }
    }

    const u32 last = d.disc.sectorCount - 1;
    EXPECT_EQ(userData(d.disc, last), std::vector<u8>(2048, 0));
    std::vector<u8> untouched(2352, 0xCC);
    // A read at sectorCount, one past the end, fails and leaves the caller's buffer as it was.
    EXPECT_FALSE(d.disc.readSector(d.disc.sectorCount, untouched.data()));
    EXPECT_EQ(untouched, std::vector<u8>(2352, 0xCC));

    // A disc that was never built has no sectors, so even LBA 0 fails.
    VirtualDisc unbuilt;
    EXPECT_FALSE(unbuilt.readSector(0, untouched.data()));
}

TEST(DiscRead, BlockCacheIsBoundedAndReplacesTheLeastRecentlyUsed) {
    TempFolder tmp;
    sparseFile(tmp.path("HUGE.BIN"), 130u * 65536u);
    RecordingDisc d;
    ASSERT_TRUE(d.disc.buildFromFolder(tmp.str(), {}, "ZORBO2"));
    const u32 extent = d.file("\\HUGE.BIN").extent;
    // A block is 32 sectors (65536 bytes). Reading sector 5 of a block loads the whole block into
    // one cache slot.
    auto readBlock = [&](u32 block) { userData(d.disc, extent + block * 32 + 5); };
    // A slot counts as holding the block only if it also carries a file index of 0 or more.
    auto cached = [&](u32 block) {
        for (const psx::DiscCacheBlock& slot : d.disc.blockCache) {
            if (slot.blockNumber == block && slot.fileIndex >= 0) return true;
        }
        return false;
    };
    for (u32 block = 0; block < 128; ++block) readBlock(block);
    EXPECT_EQ(d.disc.blockCache.size(), 128u);
    readBlock(0);  // block 0 becomes the most recently used; block 1 the least
    // The cache already holds 128 slots, so block 128 replaces block 1, the least recently used
    // now that block 0 was read again.
    readBlock(128);
    EXPECT_EQ(d.disc.blockCache.size(), 128u);
    EXPECT_TRUE(cached(0));
    EXPECT_FALSE(cached(1));
    EXPECT_TRUE(cached(128));
    // Block 129 then replaces block 2, the next oldest, while block 3 survives.
    readBlock(129);
    EXPECT_FALSE(cached(2));
    EXPECT_TRUE(cached(3));
    // 32 sectors of one block share one slot.
    const u64 uses = d.disc.useCounter;
    for (u32 s = 0; s < 32; ++s) userData(d.disc, extent + 3 * 32 + s);
    // Each of the 32 hits on block 3 advances useCounter by one and adds no slot.
    EXPECT_EQ(d.disc.useCounter, uses + 32);
    EXPECT_EQ(d.disc.blockCache.size(), 128u);
}

TEST(DiscRead, ThirteenthOpenFileClosesTheOthers) {
    TempFolder tmp;
    // Thirteen host files F10 to F22, each 3000 bytes and fitting in one sector.
    for (int i = 0; i < 13; ++i) writeFile(tmp.path(disctest::numbered("F", 10 + i, 2)), patterned(i, 3000));
    RecordingDisc d;
    ASSERT_TRUE(d.disc.buildFromFolder(tmp.str(), {}, "ZORBO2"));
    auto firstSector = [](int seed) {
        std::vector<u8> bytes = patterned(seed, 3000);
        bytes.resize(2048);
        return bytes;
    };
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(userData(d.disc, d.file(disctest::numbered("\\F", 10 + i, 2)).extent), firstSector(i));
    }
    // Twelve files can stay open at once.
    EXPECT_EQ(d.disc.openFiles.size(), 12u);
    const i32 last = d.disc.pathIndex.at("\\F22");
    EXPECT_EQ(userData(d.disc, d.disc.entries[last].extent), firstSector(12));
    // Opening the thirteenth closes all twelve others, leaving only itself open.
    ASSERT_EQ(d.disc.openFiles.size(), 1u);
    EXPECT_EQ(d.disc.openFiles.begin()->first, last);
}

// Warming applies to files from 262144 bytes (256 KiB) up to 100663296 bytes (96 MiB), both bounds
// included. The cases sit one byte either side of each bound.
TEST(DiscRead, WarmersStartOnceForHostFilesWithinTheSizeBounds) {
    TempFolder tmp;
    struct Case {
        std::string name;
        u64 size;
        bool warmed;
    } cases[] = {
        {"A", 262143, false}, {"B", 262144, true}, {"C", 100663296, true}, {"D", 100663297, false},
    };
    for (const Case& c : cases) sparseFile(tmp.path(c.name), c.size);
    RecordingDisc d;
    ASSERT_TRUE(d.disc.buildFromFolder(tmp.str(), {}, "ZORBO2"));
    for (const Case& c : cases) {
        const u32 extent = d.file("\\" + c.name).extent;
        userData(d.disc, extent);
        // A second cache miss on another block of the same file must not start a second warmer.
        userData(d.disc, extent + 32);  // a second miss on the same file
    }
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        // The warmer receives the host path, not the disc path.
        if (c.warmed) expected.push_back(tmp.str(c.name));
    }
    EXPECT_EQ(d.warmed, expected);
}

TEST(DiscRead, AWarmerThatCannotStartDoesNotStopTheRead) {
    TempFolder tmp;
    const std::vector<u8> bytes = patterned(7, 300000);
    writeFile(tmp.path("W.BIN"), bytes);
    VirtualDisc disc;
    // A launcher that throws std::system_error stands in for a thread that cannot be created. The
    // read below must still return the sector's bytes.
    disc.launchWarmer = [](const std::string&) {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    };
    ASSERT_TRUE(disc.buildFromFolder(tmp.str(), {}, "ZORBO2"));
    const u32 extent = disc.entries[disc.pathIndex.at("\\W.BIN")].extent;
    EXPECT_EQ(userData(disc, extent + 40), std::vector<u8>(bytes.begin() + 40 * 2048, bytes.begin() + 41 * 2048));

    // The real warmer on the same file, and on a file that is gone.
    VirtualDisc warmed;
    ASSERT_TRUE(warmed.buildFromFolder(tmp.str(), {}, "ZORBO2"));
    EXPECT_EQ(userData(warmed, extent + 40), std::vector<u8>(bytes.begin() + 40 * 2048, bytes.begin() + 41 * 2048));
    // Calling the prefetch routine directly, on a present file and on an absent one, must return
    // without throwing.
    psx::prefetchFileThread(tmp.str("W.BIN"));
    psx::prefetchFileThread(tmp.str("missing"));
}

TEST(DiscRead, FilesThatShrinkOrVanishReadAsZerosWithoutStopping) {
    TempFolder tmp;
    const std::vector<u8> bytes = patterned(3, 3 * 65536);
    writeFile(tmp.path("SHRINK.BIN"), bytes);
    writeFile(tmp.path("GONE.BIN"), patterned(4, 4096));
    RecordingDisc d;
    ASSERT_TRUE(d.disc.buildFromFolder(tmp.str(), {}, "ZORBO2"));
    const u32 shrink = d.file("\\SHRINK.BIN").extent;
    const u32 gone = d.file("\\GONE.BIN").extent;

    EXPECT_EQ(userData(d.disc, shrink), std::vector<u8>(bytes.begin(), bytes.begin() + 2048));  // opens the file
    // The new size of 69632 bytes keeps all of block 0 and the first two sectors of block 1.
    std::filesystem::resize_file(tmp.path("SHRINK.BIN"), 65536 + 4096);
    std::filesystem::remove(tmp.path("GONE.BIN"));

    // Sector 64 is the start of block 2, which lies wholly past the new end, so it reads as zeros.
    EXPECT_EQ(userData(d.disc, shrink + 64), std::vector<u8>(2048, 0));  // past the new end
    // Block 1 after that short read: the part still there, then zeros.
    EXPECT_EQ(userData(d.disc, shrink + 33), std::vector<u8>(bytes.begin() + 65536 + 2048, bytes.begin() + 65536 + 4096));
    EXPECT_EQ(userData(d.disc, shrink + 34), std::vector<u8>(2048, 0));
    EXPECT_EQ(userData(d.disc, gone), std::vector<u8>(2048, 0));
    // Whole-file reads fail for both the shrunk file and the removed one, while sector reads above
    // still succeed.
    EXPECT_FALSE(readDiscFile(d.disc, "SHRINK.BIN"));
    EXPECT_FALSE(readDiscFile(d.disc, "GONE.BIN"));
}

// Lookup ignores letter case and accepts an optional leading backslash. Forward slashes, a ";1"
// suffix, a directory name and an empty path all find nothing. A zero-length file yields an empty
// vector, not nullopt.
TEST(DiscRead, ReadFileFindsDiscPathsInAnyCase) {
    TempFolder tmp;
    writeFile(tmp.path("S1/S000001E.KPX"), patterned(1, 70000));
    writeFile(tmp.path("S1/A0.BIN"), {});
    writeFile(tmp.path("S1/A1.BIN"), patterned(2, 100));
    VirtualDisc disc;
    ASSERT_TRUE(disc.buildFromFolder(tmp.str(), {}, "ZORBO2"));
    struct Case {
        std::string path;
        std::optional<std::vector<u8>> contents;
    } cases[] = {
        {"s1\\s000001e.kpx", patterned(1, 70000)},
        {"\\S1\\S000001E.KPX", patterned(1, 70000)},
        {"S1/S000001E.KPX", std::nullopt},
        {"S1\\S000001E.KPX;1", std::nullopt},
        {"S1", std::nullopt},
        {"", std::nullopt},
        {"S1\\A0.BIN", std::vector<u8>{}},
        {"S1\\A1.BIN", patterned(2, 100)},
    };
    for (const Case& c : cases) EXPECT_EQ(readDiscFile(disc, c.path), c.contents) << c.path;
}

TEST(DiscRead, SourceNameAndEntryOfASector) {
    TempFolder tmp;
    writeFile(tmp.path("DIR/F.BIN"), patterned(1, 10));
    writeFile(tmp.path("DIR/E.BIN"), {});
    VirtualDisc disc;
    ASSERT_TRUE(disc.buildFromFolder(tmp.str(), {}, "ZORBO2"));
    const psx::DiscEntry& file = disc.entries[disc.pathIndex.at("\\DIR\\F.BIN")];
    EXPECT_EQ(disc.sourceNameAt(file.extent), tmp.str("DIR/F.BIN"));
    EXPECT_EQ(disc.entryAt(file.extent), disc.pathIndex.at("\\DIR\\F.BIN"));
    // LBAs 0, 16, 20 and 21 belong to no file, and extent + 1 lies past the single sector of the
    // 10-byte file.
    for (u32 lba : {0u, 16u, 20u, 21u, file.extent + 1}) {
        EXPECT_EQ(disc.sourceNameAt(lba), "") << lba;
        EXPECT_EQ(disc.entryAt(lba), -1) << lba;
    }
}

}  // namespace
