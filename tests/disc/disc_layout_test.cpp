// Building the disc: file collection from folders and mods, ISO 9660 layout and the
// exact bytes of descriptors, path tables and directory records.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "console/disc/virtual_disc.h"
#include "tests/disc/disc_test_support.h"

namespace {

using disctest::listDirectory;
using disctest::patterned;
using disctest::readDiscFile;
using disctest::Record;
using disctest::TempFolder;
using disctest::userData;
using disctest::writeFile;
using psx::VirtualDisc;

// Narrows each int to a byte, so characters and small numbers can mix in one list.
std::vector<u8> bytesOf(std::initializer_list<int> values) {
    std::vector<u8> out;
    for (int v : values) out.push_back(static_cast<u8>(v));
    return out;
}

std::vector<u8> text(const std::string& s) {
    return std::vector<u8>(s.begin(), s.end());
}

// A sector made of zeros with the given bytes at the given offsets.
std::vector<u8> sectorWith(const std::vector<std::pair<size_t, std::vector<u8>>>& parts) {
    std::vector<u8> sector(2048, 0);
    for (const auto& [at, bytes] : parts) std::copy(bytes.begin(), bytes.end(), sector.begin() + at);
    return sector;
}

// "." record of the root of an empty disc: extent 20, 2048 bytes, 1996-01-01, directory.
std::vector<u8> rootRecord(u8 identifier) {
    // ISO 9660 directory record of 34 bytes: the length, the extended attribute length, extent 20
    // little- then big-endian, data length 2048 both ways, seven date bytes starting with 96 years
    // after 1900, flag 2 for a folder, unit size and gap 0, volume sequence 1 both ways, then a
    // one-byte identifier, where 0 is "." and 1 is "..".
    return bytesOf({34, 0, 20, 0, 0, 0, 0, 0, 0, 20, 0, 8, 0, 0, 0, 0, 8, 0, 96, 1, 1, 0, 0, 0, 0, 2, 0, 0,
                    1, 0, 0, 1, 1, identifier});
}

std::vector<std::string> names(const std::vector<Record>& records) {
    std::vector<std::string> out;
    for (const Record& r : records) out.push_back(r.name);
    return out;
}

// The first record with exactly this name, or nothing.
std::optional<Record> findRecord(const std::vector<Record>& records, const std::string& name) {
    for (const Record& r : records) {
        if (r.name == name) return r;
    }
    return std::nullopt;
}

// An empty folder gives only the root: the descriptor at sector 16, the terminator at 17, the two
// path tables at 18 and 19 and the root directory at 20. 150 more sectors follow, and the volume
// size of 171 counts them too.
TEST(DiscLayout, EmptyFolderGivesTheFixedSystemArea) {
    TempFolder tmp;
    VirtualDisc disc;
    ASSERT_TRUE(disc.buildFromFolder(tmp.str(), {}, "ZORBO2"));
    // One entry, the root itself.
    EXPECT_EQ(disc.entries.size(), 1u);
    EXPECT_EQ(disc.sectorCount, 21u + 150u);

    // ISO 9660 primary volume descriptor offsets: 8 system identifier, 40 volume identifier, 80
    // volume size, 120 set size, 124 sequence number, 128 block size 2048, 132 path table size,
    // 140 little-endian table at 18, 148 big-endian table at 19, 156 root record, 881 structure
    // version.
    const std::vector<u8> descriptor = sectorWith({
        {0, bytesOf({1, 'C', 'D', '0', '0', '1', 1})},
        {8, text("PLAYSTATION                     ")},
        {40, text("ZORBO2                          ")},
        {80, bytesOf({171, 0, 0, 0, 0, 0, 0, 171})},
        {120, bytesOf({1, 0, 0, 1})},
        {124, bytesOf({1, 0, 0, 1})},
        {128, bytesOf({0, 8, 8, 0})},
        {132, bytesOf({10, 0, 0, 0, 0, 0, 0, 10})},
        {140, bytesOf({18, 0, 0, 0})},
        {148, bytesOf({0, 0, 0, 19})},
        {156, rootRecord(0)},
        {881, bytesOf({1})},
    });
    EXPECT_EQ(userData(disc, 16), descriptor);
    EXPECT_EQ(userData(disc, 17), sectorWith({{0, bytesOf({255, 'C', 'D', '0', '0', '1', 1})}}));
    // Root path table record: name length 1, extent 20, parent 1, identifier 0; sector 19 holds
    // the same numbers big-endian.
    EXPECT_EQ(userData(disc, 18), sectorWith({{0, bytesOf({1, 0, 20, 0, 0, 0, 1, 0, 0, 0})}}));
    EXPECT_EQ(userData(disc, 19), sectorWith({{0, bytesOf({1, 0, 0, 0, 0, 20, 0, 1, 0, 0})}}));
    // Both "." and ".." of the root point at the root itself.
    EXPECT_EQ(userData(disc, 20), sectorWith({{0, rootRecord(0)}, {34, rootRecord(1)}}));
    // The system area before sector 16 and every sector after the root directory are all zeros.
    for (u32 lba : {0u, 15u, 21u, 170u}) EXPECT_EQ(userData(disc, lba), std::vector<u8>(2048, 0)) << lba;
}

// The 32-byte field is padded with spaces for a short name, filled with spaces for an empty one,
// and cut to 32 bytes for 40 characters.
TEST(DiscLayout, VolumeIdentifierIsCutOrPadded) {
    struct Case {
        std::string given, stored;
    } cases[] = {
        {"ZORBO2", "ZORBO2" + std::string(26, ' ')},
        {"", std::string(32, ' ')},
        {std::string(40, 'V'), std::string(32, 'V')},
    };
    TempFolder tmp;
    for (const Case& c : cases) {
        VirtualDisc disc;
        ASSERT_TRUE(disc.buildFromFolder(tmp.str(), {}, c.given));
        const std::vector<u8> descriptor = userData(disc, 16);
        EXPECT_EQ(std::string(descriptor.begin() + 40, descriptor.begin() + 72), c.stored);
    }
}

// After "." and ".." (stored as 0 and 1), records sort by identifier bytes: "AB.C;1" comes before
// "AB;1" because '.' is below ';', and the folder "X" has no ";1", so it comes before "X.BIN;1".
TEST(DiscLayout, RecordsAreInIdentifierOrderAndZeroFilesShareTheNextExtent) {
    TempFolder tmp;
    writeFile(tmp.path("AB"), patterned(1, 10));
    writeFile(tmp.path("AB.C"), patterned(2, 10));
    writeFile(tmp.path("X.BIN"), patterned(3, 10));
    writeFile(tmp.path("X/IN.BIN"), patterned(4, 10));
    writeFile(tmp.path("Z/A0"), {});
    writeFile(tmp.path("Z/A1"), patterned(5, 5000));
    VirtualDisc disc;
    ASSERT_TRUE(disc.buildFromFolder(tmp.str(), {}, "ZORBO2"));

    const std::vector<Record> root = listDirectory(disc, "");
    EXPECT_EQ(names(root), (std::vector<std::string>{std::string(1, '\0'), std::string(1, '\1'), "AB.C;1", "AB;1",
                                                      "X", "X.BIN;1", "Z"}));
    EXPECT_TRUE(findRecord(root, "X")->directory);
    EXPECT_FALSE(findRecord(root, "X.BIN;1")->directory);

    const std::vector<Record> z = listDirectory(disc, "Z");
    const std::optional<Record> empty = findRecord(z, "A0;1");
    const std::optional<Record> full = findRecord(z, "A1;1");
    ASSERT_TRUE(empty && full);
    EXPECT_EQ(empty->size, 0u);
    // An empty file takes no sector, so it reports the extent of the file laid out after it.
    EXPECT_EQ(empty->extent, full->extent);
    // 5000 bytes take 3 sectors; A1 is the last file, so the disc ends 150 sectors after it.
    EXPECT_EQ(disc.sectorCount, full->extent + 3 + 150);
    EXPECT_EQ(readDiscFile(disc, "Z\\A0"), std::vector<u8>{});
    EXPECT_EQ(readDiscFile(disc, "Z\\A1"), patterned(5, 5000));
}

TEST(DiscLayout, PathTableRecordsArePaddedToEvenLengths) {
    TempFolder tmp;
    writeFile(tmp.path("AB/F"), patterned(1, 1));
    writeFile(tmp.path("ABC/F"), patterned(2, 1));
    VirtualDisc disc;
    ASSERT_TRUE(disc.buildFromFolder(tmp.str(), {}, "ZORBO2"));
    const std::vector<Record> root = listDirectory(disc, "");
    const u32 ab = findRecord(root, "AB")->extent;
    const u32 abc = findRecord(root, "ABC")->extent;

    const std::vector<u8> descriptor = userData(disc, 16);
    // Each path table record is 8 bytes plus the name, padded to even: root 8 + 1 + 1, "AB" 8 + 2,
    // "ABC" 8 + 3 + 1, which makes 32.
    EXPECT_EQ(disctest::le32(&descriptor[132]), 10u + 10u + 12u);
    // Breadth-first in order of creation: key "ABC\\F" comes before "AB\\F" ('C' < '\\').
    const std::vector<u8> tableL = userData(disc, 18);
    // bytesOf keeps only the low byte of each extent, so this expectation relies on these folders
    // lying below sector 256; parent 1 is the root.
    const std::vector<u8> expectedL = sectorWith({
        {0, bytesOf({1, 0, 20, 0, 0, 0, 1, 0, 0, 0})},
        {10, bytesOf({3, 0, static_cast<int>(abc), 0, 0, 0, 1, 0, 'A', 'B', 'C', 0})},
        {22, bytesOf({2, 0, static_cast<int>(ab), 0, 0, 0, 1, 0, 'A', 'B'})},
    });
    EXPECT_EQ(tableL, expectedL);
    const std::vector<u8> tableM = userData(disc, 19);
    // In the big-endian copy the AB record at byte 22 stores its extent and parent with the most
    // significant byte first.
    EXPECT_EQ(std::vector<u8>(tableM.begin() + 22, tableM.begin() + 32),
              bytesOf({2, 0, 0, 0, 0, static_cast<int>(ab), 0, 1, 'A', 'B'}));
}

TEST(DiscLayout, RecordsFillOneSectorExactlyOrStartTheNext) {
    TempFolder tmp;
    // 68 bytes of "." and ".." plus 45 records of 44 bytes (11-byte identifiers) = 2048.
    for (int i = 0; i < 45; ++i) writeFile(tmp.path(disctest::numbered("FULL/F", i, 4, ".BIN")), {});
    // 44 such records and one of 46 bytes: 2050.
    for (int i = 0; i < 44; ++i) writeFile(tmp.path(disctest::numbered("OVER/F", i, 4, ".BIN")), {});
    // G00000.BIN;1 has 12 characters, so its record is 45 bytes padded to 46, and it sorts after
    // every F name, making it the record that does not fit.
    writeFile(tmp.path("OVER/G00000.BIN"), patterned(9, 3));
    VirtualDisc disc;
    ASSERT_TRUE(disc.buildFromFolder(tmp.str(), {}, "ZORBO2"));

    const std::vector<Record> root = listDirectory(disc, "");
    EXPECT_EQ(findRecord(root, "FULL")->size, 2048u);
    // A directory's size counts whole sectors: 2050 bytes of records round up to 4096.
    EXPECT_EQ(findRecord(root, "OVER")->size, 4096u);
    const std::vector<Record> full = listDirectory(disc, "FULL");
    ASSERT_EQ(full.size(), 47u);
    // 68 + 45 * 44 = 2048, so the last FULL record ends exactly at the end of the sector.
    EXPECT_EQ(full.back().offset + 44, 2048u);
    const std::vector<Record> over = listDirectory(disc, "OVER");
    ASSERT_EQ(over.size(), 47u);
    EXPECT_EQ(over.back().name, "G00000.BIN;1");
    // No record crosses a sector boundary: the one that would end at 2050 starts the second
    // sector.
    EXPECT_EQ(over.back().offset, 2048u);
    EXPECT_EQ(over[over.size() - 2].offset + 44, 2004u);
    const std::vector<u8> first = userData(disc, findRecord(root, "OVER")->extent);
    // The 44 bytes left at the end of the first sector stay zero.
    EXPECT_EQ(std::vector<u8>(first.begin() + 2004, first.end()), std::vector<u8>(44, 0));
}

// Folders deeper than seven levels are left off. A zt2-viewer folder at the top is skipped while a
// deeper one of that name is kept, dot folders are skipped but dot files are kept, names are
// upper-cased, and "A;B" keeps its whole name in its record.
TEST(DiscLayout, FolderScanRulesDecideWhatReachesTheDisc) {
    TempFolder tmp;
    struct Case {
        std::string host, disc;
        bool present;
    } cases[] = {
        {"1/2/3/4/5/6/7/SEVEN.BIN", "1\\2\\3\\4\\5\\6\\7\\SEVEN.BIN", true},
        {"1/2/3/4/5/6/7/8/EIGHT.BIN", "1\\2\\3\\4\\5\\6\\7\\8\\EIGHT.BIN", false},
        {"zt2-viewer/V.BIN", "ZT2-VIEWER\\V.BIN", false},
        {"SUB/ZT2-Viewer/V.BIN", "SUB\\ZT2-VIEWER\\V.BIN", true},
        {".cache/C.BIN", ".CACHE\\C.BIN", false},
        {".marker", ".MARKER", true},
        {"lower/case.bin", "LOWER\\CASE.BIN", true},
        {"A;B", "A", true},
    };
    // Each case gets its own pattern and size, so a file found under the wrong name shows up as a
    // mismatch.
    for (size_t i = 0; i < std::size(cases); ++i) writeFile(tmp.path(cases[i].host), patterned(i, 100 + i));
    VirtualDisc disc;
    ASSERT_TRUE(disc.buildFromFolder(tmp.str(), {}, "ZORBO2"));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto bytes = readDiscFile(disc, cases[i].disc);
        EXPECT_EQ(bytes.has_value(), cases[i].present) << cases[i].host;
        if (bytes) {
            EXPECT_EQ(*bytes, patterned(i, 100 + i)) << cases[i].host;
        }
    }
    EXPECT_TRUE(findRecord(listDirectory(disc, ""), "A;B;1"));
    EXPECT_TRUE(findRecord(listDirectory(disc, ""), ".MARKER;1"));
    // The record reads "A;B;1", yet looking up "A" finds the file and "A;B" does not.
    EXPECT_FALSE(readDiscFile(disc, "A;B"));
}

// Mods apply in order over the game. A lower-case path in a mod replaces the upper-case entry, and
// a missing path or a plain file among the mods is passed over.
TEST(DiscLayout, LaterModFoldersWin) {
    TempFolder tmp;
    writeFile(tmp.path("game/S1/S000001E.KPX"), patterned(1, 70000));
    writeFile(tmp.path("game/SYSTEM.CNF"), patterned(2, 10));
    writeFile(tmp.path("mod1/s1/s000001e.kpx"), patterned(3, 5000));
    writeFile(tmp.path("mod1/S1/NEW.KPX"), patterned(4, 10));
    writeFile(tmp.path("mod2/S1/S000001E.KPX"), patterned(5, 3000));
    writeFile(tmp.path("not-a-folder"), patterned(6, 1));
    VirtualDisc disc;
    ASSERT_TRUE(disc.buildFromFolder(
        tmp.str("game"), {tmp.str("mod1"), tmp.str("missing"), tmp.str("not-a-folder"), tmp.str("mod2")}, "ZORBO2"));
    EXPECT_EQ(readDiscFile(disc, "S1\\S000001E.KPX"), patterned(5, 3000));
    EXPECT_EQ(readDiscFile(disc, "S1\\NEW.KPX"), patterned(4, 10));
    EXPECT_EQ(readDiscFile(disc, "SYSTEM.CNF"), patterned(2, 10));
    const i32 level = disc.pathIndex.at("\\S1\\S000001E.KPX");
    // The sector names its source as the host path of the mod file that won.
    EXPECT_EQ(disc.sourceNameAt(disc.entries[level].extent), tmp.str("mod2/S1/S000001E.KPX"));
    EXPECT_EQ(findRecord(listDirectory(disc, "S1"), "S000001E.KPX;1")->size, 3000u);

    VirtualDisc reversed;
    // In reverse order mod1 is applied last, so its 5000-byte file wins.
    ASSERT_TRUE(reversed.buildFromFolder(tmp.str("game"), {tmp.str("mod2"), tmp.str("mod1")}, "ZORBO2"));
    EXPECT_EQ(readDiscFile(reversed, "S1\\S000001E.KPX"), patterned(3, 5000));
}

// Host names that differ only in case land on one disc name; the one that sorts last
// by bytes wins, whatever order the folder was written in.
TEST(DiscLayout, CaseClashesResolveTheSameOnEveryRun) {
    TempFolder tmp;
    for (const std::string& order : {std::string("upper-first"), std::string("lower-first")}) {
        const bool upperFirst = order == "upper-first";
        for (int step = 0; step < 2; ++step) {
            // In upper-first, step 0 writes the upper-case names; in lower-first, step 0 writes
            // the lower-case ones. The two folders thus hold the same names, created in opposite
            // order.
            const bool upper = (step == 0) == upperFirst;
            writeFile(tmp.path(order + (upper ? "/S1/A.BIN" : "/s1/a.bin")), patterned(upper ? 1 : 2, 64));
            writeFile(tmp.path(order + (upper ? "/S1/ONLY-UPPER" : "/s1/only-lower")), patterned(3, 8));
        }
        VirtualDisc disc;
        ASSERT_TRUE(disc.buildFromFolder(tmp.str(order), {}, "ZORBO2")) << order;
        // s1/a.bin sorts after S1/A.BIN by bytes, so its pattern 2 is kept in both folders.
        EXPECT_EQ(readDiscFile(disc, "S1\\A.BIN"), patterned(2, 64)) << order;
        EXPECT_TRUE(readDiscFile(disc, "S1\\ONLY-UPPER")) << order;
        EXPECT_TRUE(readDiscFile(disc, "S1\\ONLY-LOWER")) << order;
        // ".", ".." and a single S1: both host spellings merge into one disc folder.
        EXPECT_EQ(names(listDirectory(disc, "")).size(), 3u) << order;
        // Only the two A.BIN files clash, so one note is written; the differently named files
        // cause none.
        ASSERT_EQ(disc.buildNotes.size(), 1u) << order;
        EXPECT_NE(disc.buildNotes[0].find("S1\\A.BIN"), std::string::npos);
    }
}

// A record is 33 bytes plus its identifier, padded to even, and its length must fit in one byte.
// 219 characters + ";1" gives 254, while 220 + ";1" gives 255, padded to 256. Folders have no
// ";1", so 221 characters fit and 222 do not.
TEST(DiscLayout, NamesTooLongForARecordAreLeftOff) {
    TempFolder tmp;
    const std::string fits(219, 'F');   // 221 bytes with ";1"
    const std::string tooLong(220, 'L');
    writeFile(tmp.path(fits), patterned(1, 10));
    writeFile(tmp.path(tooLong), patterned(2, 10));
    writeFile(tmp.path(std::string(221, 'D') + "/IN"), patterned(3, 10));
    writeFile(tmp.path(std::string(222, 'E') + "/IN"), patterned(4, 10));
    VirtualDisc disc;
    ASSERT_TRUE(disc.buildFromFolder(tmp.str(), {}, "ZORBO2"));
    EXPECT_TRUE(readDiscFile(disc, fits));
    EXPECT_FALSE(readDiscFile(disc, tooLong));
    EXPECT_TRUE(readDiscFile(disc, std::string(221, 'D') + "\\IN"));
    EXPECT_FALSE(readDiscFile(disc, std::string(222, 'E') + "\\IN"));
    // One note for each name left off.
    EXPECT_EQ(disc.buildNotes.size(), 2u);
    const std::optional<Record> record = findRecord(listDirectory(disc, ""), fits + ";1");
    ASSERT_TRUE(record);
    // A record's first byte is its length.
    EXPECT_EQ(userData(disc, 20)[record->offset], 254);
}

TEST(DiscLayout, PathTableLargerThanItsSectorIsRefused) {
    // Root record of 10 bytes plus 16 bytes per folder with an 8-byte name: 127 fit, 128 do not.
    TempFolder tmp;
    // Names D1000000 to D1000126 have eight characters, so each path table record takes 16 bytes:
    // 10 + 127 * 16 = 2042. One more folder makes 2058, past 2048.
    for (int i = 0; i < 127; ++i) writeFile(tmp.path(disctest::numbered("D", 1000000 + i, 7, "/F")), {});
    VirtualDisc disc;
    ASSERT_TRUE(disc.buildFromFolder(tmp.str(), {}, "ZORBO2"));
    EXPECT_EQ(disctest::le32(&userData(disc, 16)[132]), 10u + 127u * 16u);
    const u32 before = disc.sectorCount;
    writeFile(tmp.path("D2000000/F"), patterned(1, 1));
    // Rebuilding with a 128th folder fails and keeps the earlier layout.
    EXPECT_FALSE(disc.buildFromFolder(tmp.str(), {}, "ZORBO2"));
    EXPECT_NE(disc.buildError.find("path table"), std::string::npos);
    EXPECT_EQ(disc.sectorCount, before);
}

TEST(DiscLayout, FailedBuildsLeaveTheDiscAsItWas) {
    TempFolder tmp;
    writeFile(tmp.path("game/F.BIN"), patterned(1, 10));
    writeFile(tmp.path("plain-file"), patterned(2, 10));
    std::filesystem::create_directories(tmp.path("looped"));
    // A relative link named LOOP that points at "LOOP" resolves to itself, and the build must fail
    // on it.
    std::filesystem::create_symlink("LOOP", tmp.path("looped/LOOP"));
    VirtualDisc disc;
    ASSERT_TRUE(disc.buildFromFolder(tmp.str("game"), {}, "ZORBO2"));
    const u32 sectors = disc.sectorCount;
    // A missing path, a plain file and a folder holding the self-link each fail with an error
    // text, and the previous disc stays readable.
    for (const std::string& folder : {tmp.str("missing"), tmp.str("plain-file"), tmp.str("looped")}) {
        EXPECT_FALSE(disc.buildFromFolder(folder, {}, "ZORBO2")) << folder;
        EXPECT_FALSE(disc.buildError.empty()) << folder;
        EXPECT_EQ(disc.sectorCount, sectors);
        EXPECT_EQ(readDiscFile(disc, "F.BIN"), patterned(1, 10));
    }
}

TEST(DiscLayout, FilesTooLargeForA32BitLengthAreRefused) {
    // Sparse files: no disk space is used, the sizes come from the file system.
    constexpr u64 kLimit = 0xFFFFFFFFull;
    TempFolder tmp;
    writeFile(tmp.path("small/F.BIN"), patterned(1, 10));
    VirtualDisc disc;
    ASSERT_TRUE(disc.buildFromFolder(tmp.str("small"), {}, "ZORBO2"));
    const u32 sectors = disc.sectorCount;
    struct Case {
        const char* name;
        std::string game;
        std::vector<std::string> mods;
        std::string bigFile;  // empty: the build succeeds
        u64 size;
    } cases[] = {
        {"game file just over 4 GiB", "g1", {}, "g1/S1/BIG.BIN", kLimit + 2},
        {"game file of exactly 4 GiB", "g2", {}, "g2/BIG.BIN", kLimit + 1},
        {"mod file over 4 GiB", "g3", {tmp.str("m3")}, "m3/S1/BIG.BIN", kLimit + 2},
    };
    for (const Case& c : cases) {
        // Every game folder also holds a normal file, so only the oversized file can cause the
        // failure.
        writeFile(tmp.path(c.game + "/KEEP.BIN"), patterned(2, 10));
        disctest::sparseFile(tmp.path(c.bigFile), c.size);
        // The 4 GiB case shows that exactly 2^32 bytes is already one too many.
        EXPECT_FALSE(disc.buildFromFolder(tmp.str(c.game), c.mods, "ZORBO2")) << c.name;
        EXPECT_EQ(disc.buildError, tmp.str(c.bigFile) + " is " + std::to_string(c.size) +
                                       " bytes; a file on the disc holds at most 4294967295")
            << c.name;
        EXPECT_EQ(disc.sectorCount, sectors) << c.name << ": the disc changed";
        EXPECT_EQ(readDiscFile(disc, "F.BIN"), patterned(1, 10)) << c.name;
    }

    // The largest file a record holds is taken whole; a mod's small file replaces a large one.
    disctest::sparseFile(tmp.path("g4/MAX.BIN"), kLimit);
    disctest::sparseFile(tmp.path("g4/S1/BIG.BIN"), kLimit + 2);
    writeFile(tmp.path("m4/s1/big.bin"), patterned(3, 10));
    // The mod's small file replaces the oversized g4 file, so no size error is raised and the
    // build succeeds.
    ASSERT_TRUE(disc.buildFromFolder(tmp.str("g4"), {tmp.str("m4")}, "ZORBO2")) << disc.buildError;
    const std::optional<Record> max = findRecord(listDirectory(disc, ""), "MAX.BIN;1");
    ASSERT_TRUE(max);
    EXPECT_EQ(max->size, kLimit);
    EXPECT_EQ(readDiscFile(disc, "S1\\BIG.BIN"), patterned(3, 10));
}

}  // namespace
