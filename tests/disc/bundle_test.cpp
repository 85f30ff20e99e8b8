// Game data appended to the program file: the reader's checks, entry reads, and the disc
// built from the entries with mod folders over them.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>

#include "console/disc/bundle.h"
#include "console/disc/virtual_disc.h"
#include "platform/files.h"
#include "tests/disc/disc_test_support.h"

namespace {

using disctest::listDirectory;
using disctest::patterned;
using disctest::readDiscFile;
using disctest::TempFolder;
using disctest::userData;
using disctest::writeFile;
using psx::Bundle;
using psx::VirtualDisc;

// Largest u64, so an offset or size near it wraps when the reader adds a second value to it.
constexpr u64 kMax = std::numeric_limits<u64>::max();

// One directory entry to pack: the name exactly as stored, with its case and backslashes, and its
// bytes.
struct Item {
    std::string name;
    std::vector<u8> contents;
};

// A program image followed by the entries' contents, the directory and the trailer.
struct PackedFile {
    // The whole file as it is written to disk.
    std::vector<u8> bytes;
    // Start of the directory, which in an unchanged file is also where the last entry's contents
    // end.
    u64 directoryOffset = 0;
    std::vector<size_t> entryFields;  // where each entry's offset field lies

    // All numbers are little-endian: 1000 leading bytes, the contents back to back, a 4-byte
    // count, then per entry a 2-byte name length, the name, an 8-byte offset and an 8-byte size,
    // then a 24-byte trailer. With items of 30 bytes named SYSTEM.CNF and 70 bytes named S1\A.KPX,
    // the contents start at 1000 and 1030, the directory starts at 1100 with 4 + 28 + 26 = 58
    // bytes, and the trailer starts at 1158.
    explicit PackedFile(const std::vector<Item>& items) {
        bytes = patterned(0xEE, 1000);
        std::vector<u64> offsets;
        for (const Item& item : items) {
            // Recorded before the insert, so it is the first byte of this item's contents.
            offsets.push_back(bytes.size());
            bytes.insert(bytes.end(), item.contents.begin(), item.contents.end());
        }
        directoryOffset = bytes.size();
        append(items.size(), 4);
        for (size_t i = 0; i < items.size(); ++i) {
            append(items[i].name.size(), 2);
            bytes.insert(bytes.end(), items[i].name.begin(), items[i].name.end());
            // The offset field comes first and the size field is 8 bytes after it, which the cases
            // reach as entryFields[i] + 8.
            entryFields.push_back(bytes.size());
            append(offsets[i], 8);
            append(items[i].contents.size(), 8);
        }
        // Counts the count, the names and the fields, but not the trailer.
        const u64 directorySize = bytes.size() - directoryOffset;
        // Trailer: directory offset, directory size, then the 8-byte magic at the very end of the
        // file.
        append(directoryOffset, 8);
        append(directorySize, 8);
        bytes.insert(bytes.end(), {'Z', 'T', '2', 'B', 'U', 'N', 'D', 'L'});
    }
    // Writes the low count bytes of value, lowest first, so a count of 4 or 2 drops the higher
    // bytes.
    void append(u64 value, int count) {
        for (int i = 0; i < count; ++i) bytes.push_back(static_cast<u8>(value >> (8 * i)));
    }
    // Reads an 8-byte little-endian field by shifting in the highest byte first.
    u64 get(size_t at) const {
        u64 value = 0;
        for (int i = 7; i >= 0; --i) value = value << 8 | bytes[at + i];
        return value;
    }
    // Overwrites a field in place and keeps the file length, so only the stored numbers change.
    void put(size_t at, u64 value, int count = 8) {
        for (int i = 0; i < count; ++i) bytes[at + i] = static_cast<u8>(value >> (8 * i));
    }
    // The trailer's 24 bytes: directory offset at +0, directory size at +8, magic at +16.
    size_t trailer() const { return bytes.size() - 24; }
};

// A file without the magic, or shorter than a trailer, carries no game data and is not damaged; a
// file with the magic whose numbers disagree with it is damaged. An entry ending one byte before
// the directory is accepted, and only running past it is refused.
TEST(Bundle, OpenChecksEverySizeAgainstTheFile) {
    const std::vector<Item> items = {{"SYSTEM.CNF", patterned(1, 30)}, {"S1\\A.KPX", patterned(2, 70)}};
    struct Case {
        const char* what;
        std::function<void(PackedFile&)> change;
        bool valid;
        bool damaged;
    } cases[] = {
        {"valid, last entry ending at the directory", [](PackedFile&) {}, true, false},
        {"no magic", [](PackedFile& f) { f.bytes.back() = 'X'; }, false, false},
        {"shorter than a trailer", [](PackedFile& f) { f.bytes.resize(23); }, false, false},
        {"directory size one more", [](PackedFile& f) { f.put(f.trailer() + 8, f.get(f.trailer() + 8) + 1); }, false, true},
        {"directory size one less", [](PackedFile& f) { f.put(f.trailer() + 8, f.get(f.trailer() + 8) - 1); }, false, true},
        {"directory offset one more", [](PackedFile& f) { f.put(f.trailer(), f.directoryOffset + 1); }, false, true},
        {"directory offset one less", [](PackedFile& f) { f.put(f.trailer(), f.directoryOffset - 1); }, false, true},
        {"directory size that wraps the sum",
         [](PackedFile& f) {
             // With the sizes above, the offset becomes 1100 + 58 + 1 = 1159 and the size kMax,
             // whose u64 sum wraps to 1158, exactly the trailer's start, so only an overflow check
             // can catch it.
             f.put(f.trailer(), f.directoryOffset + f.get(f.trailer() + 8) + 1);
             f.put(f.trailer() + 8, kMax);
         },
         false, true},
        {"entry one byte past the directory", [](PackedFile& f) { f.put(f.entryFields[1] + 8, 71); }, false, true},
        {"entry one byte short of the directory", [](PackedFile& f) { f.put(f.entryFields[1] + 8, 69); }, true, false},
        {"entry offset that wraps", [](PackedFile& f) { f.put(f.entryFields[0], kMax - 5); }, false, true},
        {"entry size that wraps", [](PackedFile& f) { f.put(f.entryFields[0] + 8, kMax - 5); }, false, true},
        {"count past the directory", [](PackedFile& f) { f.put(f.directoryOffset, 0xFFFFFFFF, 4); }, false, true},
        {"name past the directory", [](PackedFile& f) { f.put(f.directoryOffset + 4, 0xFFFF, 2); }, false, true},
    };
    TempFolder tmp;
    for (const Case& c : cases) {
        // Rebuilt for each case, since each change edits the bytes in place.
        PackedFile packed(items);
        c.change(packed);
        writeFile(tmp.path("program"), packed.bytes);
        Bundle bundle;
        EXPECT_EQ(bundle.open(tmp.str("program")), c.valid) << c.what;
        EXPECT_EQ(bundle.damaged, c.damaged) << c.what;
        // An error text is set exactly when open fails, whether the file is damaged or just has no
        // game data.
        EXPECT_EQ(bundle.error.empty(), c.valid) << c.what;
        if (c.valid) {
            EXPECT_EQ(bundle.entries.size(), 2u) << c.what;
        }
    }
}

// With no items the directory is only its 4-byte count, and both a count of 0 and a count of 1
// with no entry bytes after it are damaged. A missing file fails without being called damaged.
TEST(Bundle, DirectoryOfFourBytesIsRefused) {
    TempFolder tmp;
    for (u64 count : {0, 1}) {
        PackedFile packed({});
        packed.put(packed.directoryOffset, count, 4);
        writeFile(tmp.path("program"), packed.bytes);
        Bundle bundle;
        EXPECT_FALSE(bundle.open(tmp.str("program"))) << count;
        EXPECT_TRUE(bundle.damaged) << count;
    }
    Bundle missing;
    EXPECT_FALSE(missing.open(tmp.str("missing")));
    EXPECT_FALSE(missing.damaged);
}

// The test executable has no trailer, so opening its own file finds no game data, and that is not
// damage.
TEST(Bundle, ThisTestProgramCarriesNoGameData) {
    Bundle bundle;
    EXPECT_FALSE(bundle.openOwnProgram());
    EXPECT_FALSE(bundle.damaged);
    EXPECT_FALSE(zt::programPath().empty());
}

// Lookup matches exact bytes and the first match wins: the second S1\A.KPX is never returned, the
// lower-case name is found as its own entry, and a mixed-case name matches neither.
TEST(Bundle, ReadEntryTakesTheFirstExactName) {
    TempFolder tmp;
    PackedFile packed({{"S1\\A.KPX", patterned(1, 40)},
                       {"S1\\A.KPX", patterned(2, 50)},
                       {"s1\\a.kpx", patterned(3, 60)},
                       {"EMPTY", {}}});
    writeFile(tmp.path("program"), packed.bytes);
    Bundle bundle;
    ASSERT_TRUE(bundle.open(tmp.str("program")));
    struct Case {
        std::string name;
        std::optional<std::vector<u8>> contents;
    } cases[] = {
        {"S1\\A.KPX", patterned(1, 40)}, {"s1\\a.kpx", patterned(3, 60)}, {"S1\\a.kpx", std::nullopt},
        {"EMPTY", std::vector<u8>{}},    {"NONE", std::nullopt},
    };
    for (const Case& c : cases) {
        // Starts as three 0xAA bytes, so the EMPTY case shows the output is replaced rather than
        // appended to.
        std::vector<u8> out(3, 0xAA);
        const bool found = bundle.readEntry(c.name, out);
        EXPECT_EQ(found, c.contents.has_value()) << c.name;
        if (found) {
            EXPECT_EQ(out, *c.contents) << c.name;
        }
    }
}

// Unlike readEntry, the disc keeps the later of two entries that share a name.
TEST(Bundle, DiscFromTheEntriesWithModsOverThem) {
    TempFolder tmp;
    const std::vector<u8> level = patterned(2, 300000);
    PackedFile packed({{"SYSTEM.CNF", patterned(1, 30)},
                       {"S1\\S000001E.KPX", level},
                       {"S1\\A.KPX", patterned(3, 10)},
                       {"S1\\A.KPX", patterned(4, 20)},
                       {"s1\\lower.kpx", patterned(5, 30)},
                       {"X.BIN", patterned(6, 40)},
                       {"x.bin", patterned(7, 50)},
                       {"EMPTY", {}}});
    writeFile(tmp.path("program"), packed.bytes);
    Bundle bundle;
    ASSERT_TRUE(bundle.open(tmp.str("program")));
    VirtualDisc disc;
    std::vector<std::string> warmed;
    // Records every path the disc hands to the warmer; this build hands it none.
    disc.launchWarmer = [&warmed](const std::string& path) { warmed.push_back(path); };
    ASSERT_TRUE(disc.buildFromBundle(bundle, bundle.entries, {}, "ZORBO2"));

    EXPECT_EQ(readDiscFile(disc, "S1\\A.KPX"), patterned(4, 20));  // a later entry replaces an earlier one
    // The bundle's lower-case folder s1 stays apart from S1 and keeps its stored name.
    EXPECT_EQ(readDiscFile(disc, "s1\\LOWER.KPX"), patterned(5, 30));
    EXPECT_EQ(readDiscFile(disc, "X.BIN"), patterned(7, 50));  // case twins: the later in byte order
    EXPECT_EQ(readDiscFile(disc, "EMPTY"), std::vector<u8>{});
    EXPECT_TRUE(disctest::listDirectory(disc, "s1").size() == 3);  // ".", ".." and the stored name
    EXPECT_EQ(listDirectory(disc, "s1")[2].name, "lower.kpx;1");

    const psx::DiscEntry& entry = disc.entries[disc.pathIndex.at("\\S1\\S000001E.KPX")];
    std::vector<u8> padded = level;
    // Rounds up to whole 2048-byte sectors: 300000 bytes take 147 sectors, 301056 bytes, and the
    // last 1056 of those are zero.
    padded.resize((level.size() + 2047) / 2048 * 2048, 0);
    // Each sector of the extent must hold the next 2048 bytes, so the contents lie in consecutive
    // sectors.
    for (u32 s = 0; s * 2048 < padded.size(); ++s) {
        ASSERT_EQ(userData(disc, entry.extent + s),
                  std::vector<u8>(padded.begin() + s * 2048, padded.begin() + (s + 1) * 2048))
            << s;
    }
    // Sectors read from the bundle name their source as "bundle:" followed by the stored entry
    // name.
    EXPECT_EQ(disc.sourceNameAt(entry.extent), "bundle:S1\\S000001E.KPX");
    EXPECT_TRUE(warmed.empty());

    // Mods: any depth, dot folders entered, upper-case keys replacing entries of any stored case.
    const std::string deep = "1/2/3/4/5/6/7/8/DEEP.BIN";
    // Eight folders deep, a depth at which a folder scan of the game leaves files off.
    writeFile(tmp.path("mod/" + deep), patterned(8, 10));
    writeFile(tmp.path("mod/.hidden/H.BIN"), patterned(9, 10));
    // Lower-case in the mod, yet it replaces the bundle's s1\lower.kpx under the upper-case key,
    // after which no s1 folder remains.
    writeFile(tmp.path("mod/S1/lower.kpx"), patterned(10, 10));
    writeFile(tmp.path("mod/system.cnf"), patterned(11, 10));
    // A missing mod folder is skipped and the build still succeeds.
    ASSERT_TRUE(disc.buildFromBundle(bundle, bundle.entries, {tmp.str("mod"), tmp.str("missing")}, "ZORBO2"));
    EXPECT_EQ(readDiscFile(disc, "1\\2\\3\\4\\5\\6\\7\\8\\DEEP.BIN"), patterned(8, 10));
    EXPECT_EQ(readDiscFile(disc, ".HIDDEN\\H.BIN"), patterned(9, 10));
    EXPECT_EQ(readDiscFile(disc, "S1\\LOWER.KPX"), patterned(10, 10));
    EXPECT_EQ(readDiscFile(disc, "SYSTEM.CNF"), patterned(11, 10));
    EXPECT_TRUE(listDirectory(disc, "s1").empty());
    // The disc keeps the path of the program file the bundle came from.
    EXPECT_EQ(disc.programPath, tmp.str("program"));

    // A program file that cannot be opened leaves the disc as it was.
    Bundle gone = bundle;
    gone.path = tmp.str("missing-program");
    const u32 sectors = disc.sectorCount;
    EXPECT_FALSE(disc.buildFromBundle(gone, gone.entries, {}, "ZORBO2"));
    // A failed build keeps the previous sector count and contents, including the mod's SYSTEM.CNF.
    EXPECT_EQ(disc.sectorCount, sectors);
    EXPECT_EQ(readDiscFile(disc, "SYSTEM.CNF"), patterned(11, 10));
}

}  // namespace
