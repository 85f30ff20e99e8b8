// Disc-image import: every layout, the release rules, every refusal, and that a failure never
// changes or half-fills a game folder.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>

#include "tests/support/disc_fixtures.h"
#include "tests/support/iso_writer.h"
#include "tests/support/temp_folder.h"
#include "ui/disc_import.h"

namespace {

namespace fs = std::filesystem;
using testsupport::IsoRecord;
using testsupport::IsoWriter;
using testsupport::readBytes;
using testsupport::writeText;

// Every regular file under `root` by relative path, with its bytes.
std::map<std::string, std::vector<unsigned char>> treeOf(const fs::path& root) {
    // Keys are paths relative to `root`, and the map keeps them sorted, so two trees compare equal
    // whatever order the directory walk uses. Only regular files are listed, so an empty folder
    // leaves no trace in the result. On this platform the keys use '/' as separator, as in
    // "S0/F0.BIN".
    std::map<std::string, std::vector<unsigned char>> tree;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_regular_file()) tree[fs::relative(entry.path(), root).string()] = readBytes(entry.path());
    }
    return tree;
}

// Looks at every entry under `root`, including the images folder and entries that are not regular
// files, so a leftover ".part" anywhere below fails the check.
bool anyPartFile(const fs::path& root) {
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.path().extension() == ".part") return true;
    }
    return false;
}

// Made once: the source folders, their ISO images and raw wrappings.
class DiscImport : public ::testing::Test {
protected:
    // Runs once for the whole suite, so every test reads the same source folders and images and
    // none may change them. The two images made from src-ntsc differ only in makeIso's last
    // argument, and both must import to the same files.
    static void SetUpTestSuite() {
        fixtures_ = new testsupport::TempFolder("zt-import");
        const fs::path root = fixtures_->path();
        testsupport::makeGameFolder(root / "src-ntsc", "data");
        testsupport::makeGameFolder(root / "src-pal", "data-pal");
        // The third argument, 7, is used by the "seven level files" case, which expects the import
        // to refuse this source's image.
        testsupport::makeGameFolder(root / "src-seven", "data", 7);
        ASSERT_TRUE(testsupport::makeIso(root / "src-ntsc", root / "ntsc.iso", false));
        ASSERT_TRUE(testsupport::makeIso(root / "src-ntsc", root / "ntsc-rr.iso", true));
        ASSERT_TRUE(testsupport::makeIso(root / "src-pal", root / "pal.iso", false));
        ASSERT_TRUE(testsupport::makeIso(root / "src-seven", root / "seven.iso", false));
        // Raw-sector copies of the ISOs, one for each RawKind. EveryLayoutGivesTheSourceFiles
        // expects each of them to give the same files as the ISO it wraps.
        testsupport::wrapSectors(root / "ntsc.iso", root / "mode1.bin", testsupport::RawKind::Mode1);
        testsupport::wrapSectors(root / "ntsc-rr.iso", root / "game [disc] (1).bin", testsupport::RawKind::Mode2Form1);
        testsupport::wrapSectors(root / "ntsc.iso", root / "mode2.img", testsupport::RawKind::Mode2);
        // The sheet uses CRLF line ends, a tab before a lower-case "file" keyword, and a quoted
        // name with spaces and brackets. It points at the Mode2Form1 image written just above.
        writeText(root / "game.cue",
                  "REM made by a test\r\n\tfile \"game [disc] (1).bin\" BINARY\r\n  TRACK 01 MODE2/2352\r\n");
    }
    // The pointer is reset so that a later SetUpTestSuite starts with no folder left over.
    static void TearDownTestSuite() {
        delete fixtures_;
        fixtures_ = nullptr;
    }
    static fs::path fixture(const std::string& name) { return fixtures_->path(name); }

    // Imports into this test's own out_ folder: "data" is the American game folder and "data-pal"
    // the European one. A null `required` asks for no particular release, and the default progress
    // is an empty callback.
    ImportResult run(const std::string& image, const psx::GameRelease* required = nullptr,
                     const ImportProgress& progress = {}) {
        return importDiscImage(image, out_.str("data"), progress, out_.str("data-pal"), required);
    }

    static testsupport::TempFolder* fixtures_;
    // Each test gets a new fixture object, so every test writes into an empty output folder of its
    // own.
    testsupport::TempFolder out_{"zt-import-out"};
};

testsupport::TempFolder* DiscImport::fixtures_ = nullptr;

TEST_F(DiscImport, EveryLayoutGivesTheSourceFiles) {
    const auto source = treeOf(fixture("src-ntsc"));
    // Each layout imports into its own TempFolder, so what one layout leaves behind cannot hide a
    // fault in the next.
    for (const char* image : {"ntsc.iso", "ntsc-rr.iso", "mode1.bin", "game [disc] (1).bin", "mode2.img", "game.cue"}) {
        SCOPED_TRACE(image);
        testsupport::TempFolder out("zt-import-layout");
        const ImportResult r = importDiscImage(fixture(image).string(), out.str("data"), {}, out.str("data-pal"), nullptr);
        ASSERT_TRUE(r.ok) << r.message;
        EXPECT_EQ(r.message, "");
        EXPECT_EQ(r.release, &psx::kReleaseNtscU);
        EXPECT_EQ(r.folder, out.str("data"));
        EXPECT_EQ(r.files, static_cast<int>(source.size()));
        // The expected byte total is the sum of the source files' sizes. The disc's directory
        // records and sector padding are not counted.
        u64 total = 0;
        for (const auto& [path, bytes] : source) total += bytes.size();
        EXPECT_EQ(r.totalBytes, total);
        EXPECT_EQ(treeOf(out.path("data")), source);
        // No ".importing" staging folder may be left after success. No European folder may be made
        // for an American disc.
        EXPECT_FALSE(fs::exists(out.path("data.importing")));
        EXPECT_FALSE(fs::exists(out.path("data-pal")));
    }
}

TEST_F(DiscImport, ReleaseFollowsTheBootFile) {
    // No release is required here, so the boot file alone picks the European folder as the target.
    ImportResult r = run(fixture("pal.iso").string());
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.release, &psx::kReleasePal);
    EXPECT_EQ(r.folder, out_.str("data-pal"));
    EXPECT_EQ(treeOf(out_.path("data-pal")), treeOf(fixture("src-pal")));

    // An empty European folder text sends the European disc to the American folder.
    testsupport::TempFolder other("zt-import-pal");
    // An empty European folder string and a required PAL release still succeed, with the files
    // written to the American folder.
    r = importDiscImage(fixture("pal.iso").string(), other.str("data"), {}, "", &psx::kReleasePal);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.folder, other.str("data"));
    EXPECT_TRUE(fs::exists(other.path("data/KBNE_735.08")));
}

// Builds the expected calls without the importer. Each file is read in 2048-byte sectors, and a
// call is due at sector k of a file whenever k % 256 == 0, with `done` counting that sector. A 600
// KiB file is 614400 bytes, or 300 sectors, so it gives calls at k = 0 and at k = 256, its 257th
// sector. A final (total, total) call is always added, even when the last sector already gave one.
TEST_F(DiscImport, ProgressAtTheFirstSectorOfEachFileEvery256SectorsAndAtTheEnd) {
    // The files in disc order: names sorted within each folder, the folders among the root files.
    std::vector<std::pair<std::string, u64>> files;
    std::vector<std::string> rootNames;
    for (const auto& e : fs::directory_iterator(fixture("src-ntsc"))) rootNames.push_back(e.path().filename().string());
    std::sort(rootNames.begin(), rootNames.end());
    for (const std::string& name : rootNames) {
        const fs::path p = fixture("src-ntsc") / name;
        // Only one level of folders is walked: the root files and the files directly inside each
        // root folder.
        if (!fs::is_directory(p)) {
            files.emplace_back(name, fs::file_size(p));
            continue;
        }
        std::vector<std::string> inner;
        for (const auto& e : fs::directory_iterator(p)) inner.push_back(e.path().filename().string());
        std::sort(inner.begin(), inner.end());
        for (const std::string& f : inner) files.emplace_back(name + "/" + f, fs::file_size(p / f));
    }
    u64 total = 0;
    for (const auto& f : files) total += f.second;
    std::vector<std::pair<u64, u64>> expected;
    u64 done = 0;
    for (const auto& f : files) {
        u64 left = f.second;
        // k restarts at 0 for each file, so every file gives a call at its first sector. The last
        // sector of a file may hold fewer than 2048 bytes.
        for (u64 k = 0; left > 0; ++k) {
            const u64 part = std::min<u64>(left, 2048);
            left -= part;
            done += part;
            if (k % 256 == 0) expected.emplace_back(done, total);
        }
    }
    expected.emplace_back(total, total);

    std::vector<std::pair<u64, u64>> calls;
    const ImportResult r = run(fixture("ntsc.iso").string(), &psx::kReleaseNtscU,
                               [&calls](u64 d, u64 t) { calls.emplace_back(d, t); });
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(calls, expected);
    // The 600 KiB file gives a second call at its 257th sector.
    EXPECT_GT(calls.size(), files.size());
}

// The game folder already holds a file unknown to the disc (marker.txt) and an old S0/BIG.BIN. A
// stale staging folder holds junk. The import must replace BIG.BIN with the disc's bytes, keep
// marker.txt, and neither copy the staging junk into data nor leave the staging folder behind.
TEST_F(DiscImport, AGoodReimportKeepsOtherFilesAndClearsAStaleStagingFolder) {
    fs::create_directories(out_.path("data/S0"));
    writeText(out_.path("data/marker.txt"), "mine");
    writeText(out_.path("data/S0/BIG.BIN"), "old");
    fs::create_directories(out_.path("data.importing/S9"));
    writeText(out_.path("data.importing/S9/junk"), "junk");
    const ImportResult r = run(fixture("mode1.bin").string());
    ASSERT_TRUE(r.ok) << r.message;
    auto expected = treeOf(fixture("src-ntsc"));
    expected["marker.txt"] = {'m', 'i', 'n', 'e'};
    EXPECT_EQ(treeOf(out_.path("data")), expected);
    EXPECT_FALSE(fs::exists(out_.path("data.importing")));
}

// A disc laid out record by record: boot file, SYSTEM.CNF and S0 with eight files, plus what
// a case adds.
struct HandMadeDisc {
    std::vector<IsoRecord> extraLevel;       // more records in S0
    std::vector<IsoRecord> extraRoot;        // more records in the root
    std::uint32_t levelDirSectors = 1;       // sectors kept for S0's records
    std::uint32_t levelDirSize = 0;          // 0: the records' size
    std::uint32_t rootSize = 0xFFFFFFFFu;    // all ones: the records' size
    std::string bootName = "KBNA_468.21;1";
    std::size_t truncateTo = 0;              // 0: the whole image

    // Root directory at sector 18 and S0's directory at sector 20. The next levelDirSectors
    // sectors are kept for S0's records, and file data takes the sectors after them, one sector
    // per file. F0..F7 are 1000 to 1007 bytes long.
    void save(const fs::path& path) const {
        IsoWriter iso(20);
        const std::uint32_t levelDir = 20;
        std::uint32_t next = levelDir + levelDirSectors;
        std::vector<IsoRecord> level;
        for (int i = 0; i < 8; ++i) {
            const auto bytes = testsupport::patternBytes(1000 + static_cast<std::size_t>(i), static_cast<unsigned>(i));
            iso.file(next, bytes);
            level.push_back({"F" + std::to_string(i) + ".BIN;1", next++, static_cast<std::uint32_t>(bytes.size()), false});
        }
        level.insert(level.end(), extraLevel.begin(), extraLevel.end());
        for (IsoRecord& r : level) {
            // An extra record with sector 0 gets data of its own size in the next free sector. A
            // nonzero sector is kept as given, so a case can point a record past the end of the
            // image or at a shared sector.
            if (r.sector == 0) iso.file(r.sector = next++, testsupport::patternBytes(r.size, 99));
        }
        const std::uint32_t levelUsed = iso.directory(levelDir, level);
        iso.file(next, {'b', 'o', 'o', 't'});
        std::vector<IsoRecord> root{{bootName, next++, 4, false}};
        iso.file(next, {'c', 'n', 'f'});
        root.push_back({"SYSTEM.CNF;1", next++, 3, false});
        // S0's record points at sector 20. Its size is the value returned by iso.directory unless
        // levelDirSize sets one.
        root.push_back({"S0", levelDir, levelDirSize ? levelDirSize : levelUsed, true});
        root.insert(root.end(), extraRoot.begin(), extraRoot.end());
        const std::uint32_t rootUsed = iso.directory(18, root);
        // rootSize 0 writes a root directory of size 0 into the volume descriptor. The default
        // all-ones value means the size used by the root's records.
        iso.volume(18, rootSize != 0xFFFFFFFFu ? rootSize : rootUsed);
        // Pads the image to whole sectors up to the last one used, so the last file's sector is
        // complete. truncateTo then cuts the padded image.
        if (iso.bytes().size() < static_cast<std::size_t>(next) * 2048) iso.resize(static_cast<std::size_t>(next) * 2048);
        if (truncateTo) iso.resize(truncateTo);
        iso.save(path.string());
    }
};

TEST_F(DiscImport, HostileNamesAreLeftOutAndBigDirectoriesRead) {
    struct Case {
        const char* name;
        HandMadeDisc disc;
        std::vector<std::string> extraFiles;  // beyond F0..F7, boot and SYSTEM.CNF
    };
    HandMadeDisc names;
    // Only "X;1" is a usable file name, stored as S0/X once ";1" is dropped. "..", the slash, the
    // control byte and the colon are left out. The directory record DIR gives no file.
    names.extraLevel = {{"..", 0, 10, false},       {"A/B;1", 0, 10, false}, {"X;1", 0, 10, false},
                        {"Q\x01.BIN", 0, 10, false}, {"C:D", 0, 10, false},  {"DIR", 0, 10, true}};
    // The root's OTHER.TXT and S9 give no files in the expected list. S9 points back at sector 18,
    // the root directory itself.
    names.extraRoot = {{"OTHER.TXT;1", 16, 10, false}, {"S9", 18, 2048, true}};
    HandMadeDisc fourMiB;
    // 2048 sectors of 2048 bytes is 4194304 bytes. That is exactly 4 MiB and must still be read,
    // while bigDir below, one byte larger, is refused.
    fourMiB.levelDirSectors = 2048;
    fourMiB.levelDirSize = 4194304;  // the rest of it zero records: a whole sector on each time
    const Case cases[] = {{"names", names, {"S0/X"}}, {"4 MiB directory", fourMiB, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempFolder out("zt-import-hostile");
        c.disc.save(out.path("disc.iso"));
        const ImportResult r = importDiscImage(out.str("disc.iso"), out.str("data"), {}, out.str("data-pal"), nullptr);
        ASSERT_TRUE(r.ok) << r.message;
        std::vector<std::string> expected{"KBNA_468.21", "SYSTEM.CNF"};
        for (int i = 0; i < 8; ++i) expected.push_back("S0/F" + std::to_string(i) + ".BIN");
        expected.insert(expected.end(), c.extraFiles.begin(), c.extraFiles.end());
        std::sort(expected.begin(), expected.end());
        std::vector<std::string> got;
        for (const auto& [path, bytes] : treeOf(out.path("data"))) got.push_back(path);
        EXPECT_EQ(got, expected);
    }
}

TEST_F(DiscImport, EveryRefusalLeavesTheGameFolderAsItWas) {
    struct Case {
        const char* name;
        std::function<std::string(const fs::path& dir)> make;  // returns the image path
        const psx::GameRelease* required;
        std::function<std::string(const fs::path& dir)> message;
    };
    // Three ways to make a case's image path: `fixed` returns a path as given, `handMade` saves a
    // HandMadeDisc as disc.bin, and `cue` writes a sheet.
    const auto fixed = [](std::string text) { return [text](const fs::path&) { return text; }; };
    const auto handMade = [](HandMadeDisc disc) {
        return [disc](const fs::path& dir) {
            disc.save(dir / "disc.bin");
            return (dir / "disc.bin").string();
        };
    };
    const auto cue = [](std::string text) {
        return [text](const fs::path& dir) {
            writeText(dir / "sheet.cue", text);
            return (dir / "sheet.cue").string();
        };
    };
    HandMadeDisc pastEnd;
    // Sector 100000 lies far past the end of the hand-made image.
    pastEnd.extraLevel = {{"FAR.BIN;1", 100000, 10, false}};
    HandMadeDisc hugeSize;
    // A 0xFFFFFFFF-byte size at sector 30 cannot fit in the image. It must be refused as
    // incomplete rather than read.
    hugeSize.extraLevel = {{"HUGE.BIN;1", 30, 0xFFFFFFFFu, false}};
    HandMadeDisc oneExtent;
    // Eight sectors hold the 300 records. Each record claims 40000 bytes at sector 16, so together
    // they claim 12,000,000 bytes from one extent, and the import refuses the disc as damaged.
    oneExtent.levelDirSectors = 8;
    for (int i = 0; i < 300; ++i) oneExtent.extraLevel.push_back({"M" + std::to_string(i), 16, 40000, false});
    HandMadeDisc bigDir;
    bigDir.levelDirSectors = 2049;
    // 2049 sectors and 4194305 bytes: one byte over the 4 MiB read in
    // HostileNamesAreLeftOutAndBigDirectoriesRead.
    bigDir.levelDirSize = 4194305;
    HandMadeDisc noRoot;
    noRoot.rootSize = 0;
    HandMadeDisc noBoot;
    // With the boot file renamed, neither release's boot name is on the disc.
    noBoot.bootName = "GAME.EXE;1";
    HandMadeDisc cut;
    // 16 * 2048 + 6 = 32774 bytes is long enough to count as a disc image, but the volume
    // descriptor is cut, so the import reports damage. One byte fewer, in tooShort, is refused as
    // not a disc image at all.
    cut.truncateTo = 16 * 2048 + 6;
    HandMadeDisc tooShort;
    tooShort.truncateTo = 16 * 2048 + 5;

    const Case cases[] = {
        {"no sheet", fixed("/nonexistent/x.cue"), nullptr, fixed("the .cue file cannot be opened")},
        {"sheet without FILE", cue("TRACK 01 MODE1/2352\n"), nullptr, fixed("the .cue file does not name a disc file")},
        {"sheet leaves its folder", cue("FILE \"../game.bin\" BINARY\n"), nullptr,
         fixed("the .cue file names a disc file outside its folder")},
        {"sheet names an absolute path", cue("FILE /etc/passwd BINARY\n"), nullptr,
         fixed("the .cue file names a disc file outside its folder")},
        {"sheet names a missing file", cue("FILE \"gone.bin\" BINARY\n"), nullptr,
         [](const fs::path& dir) { return "the disc file was not found: " + (fs::absolute(dir) / "gone.bin").string(); }},
        {"missing image", fixed("/nonexistent/x.iso"), nullptr, fixed("the disc file was not found: /nonexistent/x.iso")},
        {"compressed",
         [](const fs::path& dir) {
             writeText(dir / "game.chd", "x");
             return (dir / "game.chd").string();
         },
         nullptr, fixed("compressed images are not supported: use a .cue/.bin or .iso image")},
        {"text file",
         [](const fs::path& dir) {
             writeText(dir / "notes.iso", std::string(100000, 'x'));
             return (dir / "notes.iso").string();
         },
         nullptr, fixed("this does not look like a PlayStation disc image (.cue/.bin or .iso)")},
        {"named pipe",
         [](const fs::path& dir) {
             ::mkfifo((dir / "pipe.bin").c_str(), 0600);
             return (dir / "pipe.bin").string();
         },
         nullptr, fixed("this does not look like a PlayStation disc image (.cue/.bin or .iso)")},
        {"directory", [](const fs::path& dir) { fs::create_directories(dir / "d.bin"); return (dir / "d.bin").string(); },
         nullptr, fixed("this does not look like a PlayStation disc image (.cue/.bin or .iso)")},
        {"shorter than sector 16 and 6 bytes", handMade(tooShort), nullptr,
         fixed("this does not look like a PlayStation disc image (.cue/.bin or .iso)")},
        {"volume descriptor cut", handMade(cut), nullptr, fixed("the disc image is damaged")},
        {"root directory of size 0", handMade(noRoot), nullptr,
         fixed("the disc image is damaged (cannot read its file list)")},
        {"level directory of 4 MiB and 1 byte", handMade(bigDir), nullptr,
         fixed("the disc image is damaged (folder S0)")},
        {"no boot file", handMade(noBoot), nullptr,
         fixed("this is not Zorbo Tumbleroo 2 (NTSC-U KBNA-46821 or PAL KBNE-73508): neither KBNA_468.21 nor "
               "KBNE_735.08 is on the disc")},
        {"other release", fixed(fixture("pal.iso").string()), &psx::kReleaseNtscU,
         fixed("this disc is the EUROPEAN (PAL) release, but you chose the AMERICAN (NTSC-U) one. Go back and choose "
               "the other release, or pick the other disc image.")},
        {"other release the other way", fixed(fixture("ntsc.iso").string()), &psx::kReleasePal,
         fixed("this disc is the AMERICAN (NTSC-U) release, but you chose the EUROPEAN (PAL) one. Go back and choose "
               "the other release, or pick the other disc image.")},
        {"seven level files", fixed(fixture("seven.iso").string()), nullptr,
         fixed("this disc does not contain the level files (S0..S3); is it the right game?")},
        {"extent past the end", handMade(pastEnd), nullptr,
         fixed("the disc image ends early (S0\\FAR.BIN): the file is incomplete")},
        {"size 0xFFFFFFFF", handMade(hugeSize), nullptr,
         fixed("the disc image ends early (S0\\HUGE.BIN): the file is incomplete")},
        {"many files on one extent", handMade(oneExtent), nullptr, fixed("the disc image is damaged")},
        {"truncated raw image",
         [](const fs::path& dir) {
             auto bytes = readBytes(fixture("mode1.bin"));
             // Keeps half of the image's whole 2352-byte sectors, rounded down. Which file ends
             // early depends on the fixture, so this case gives an empty message and only the
             // message's start is checked.
             bytes.resize(bytes.size() / 2352 / 2 * 2352);
             testsupport::writeBytes(dir / "cut.bin", bytes);
             return (dir / "cut.bin").string();
         },
         nullptr, [](const fs::path&) { return std::string(); }},
    };
    for (const Case& c : cases) {
        // Each refusal runs twice: once with no game folder, and once with a folder holding a
        // foreign file and an old S0 file. Both runs must leave everything as it was.
        for (const bool existing : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (existing ? ", game folder present" : ""));
            testsupport::TempFolder out("zt-import-fail");
            fs::create_directories(out.path("images"));
            const std::string image = c.make(out.path("images"));
            if (existing) {
                fs::create_directories(out.path("data/S0"));
                writeText(out.path("data/marker.txt"), "mine");
                writeText(out.path("data/S0/COLOUR.BIN"), "old");
            }
            // When no folder exists, `before` is an empty map of the same type that treeOf
            // returns.
            const auto before = existing ? treeOf(out.path("data")) : decltype(treeOf(out.path()))();
            const ImportResult r = importDiscImage(image, out.str("data"), {}, out.str("data-pal"), c.required);
            EXPECT_FALSE(r.ok);
            const std::string message = c.message(out.path("images"));
            if (message.empty()) {
                // rfind(prefix, 0) == 0 checks that the message starts with this prefix.
                EXPECT_EQ(r.message.rfind("the disc image ends early (", 0), 0u) << r.message;
            } else {
                EXPECT_EQ(r.message, message);
            }
            // A refusal must not create the game folder when it was absent, and must not remove it
            // when it was present.
            EXPECT_EQ(fs::exists(out.path("data")), existing);
            if (existing) {
                EXPECT_EQ(treeOf(out.path("data")), before);
            }
            EXPECT_FALSE(fs::exists(out.path("data-pal")));
            EXPECT_FALSE(fs::exists(out.path("data.importing")));
            EXPECT_FALSE(fs::exists(out.path("data-pal.importing")));
            EXPECT_FALSE(anyPartFile(out.path()));
        }
    }
}

TEST_F(DiscImport, AGameFolderThatIsAFileIsNotWrittenTo) {
    // The path meant for the game folder is a regular file. The import must fail with the write
    // message and leave the file's bytes as they were.
    writeText(out_.path("data"), "a file");
    const ImportResult r = run(fixture("ntsc.iso").string());
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, "cannot write to " + out_.str("data") + " (is the folder writable?)");
    EXPECT_EQ(readBytes(out_.path("data")), (std::vector<unsigned char>{'a', ' ', 'f', 'i', 'l', 'e'}));
    EXPECT_FALSE(fs::exists(out_.path("data.importing")));
}

TEST_F(DiscImport, AFullDiskFailsWithoutAHalfFilledFolder) {
    fs::create_directories(out_.path("data"));
    writeText(out_.path("data/marker.txt"), "mine");
    // Files may grow to 300 KiB only: the 600 KiB level file cannot be written.
    struct rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // With SIGXFSZ ignored, a write past the size limit fails with an error instead of ending the
    // test process.
    const auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = old;
    // 300 KiB = 307200 bytes, half of the 600 KiB BIG.BIN, so copying that file hits the limit.
    limit.rlim_cur = 300 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    const ImportResult r = run(fixture("ntsc.iso").string());
    // The limit and the handler are restored right after the import, so the test's own later
    // writes and the framework's are not capped.
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, "no room to write S0\\BIG.BIN");
    // Only marker.txt may remain: no disc file written before BIG.BIN may appear in the game
    // folder.
    EXPECT_EQ(treeOf(out_.path("data")).size(), 1u);
    EXPECT_FALSE(fs::exists(out_.path("data.importing")));
}

// Replacing the files of an existing game folder: a move that fails at any point leaves the
// folder as it was.
TEST(ReplaceGameFiles, AFailedMoveLeavesTheFolderAsItWas) {
    // The paths use '\\' as folder separator, and the results are checked at the matching '/'
    // paths under data.
    const std::vector<std::string> paths{"KBNA_468.21", "S0\\A.BIN", "S0\\B.BIN", "S1\\C.BIN"};
    // Two moves for each file with an old copy (boot and S0\A.BIN), one for each new file.
    constexpr int kMoves = 6;
    struct Case {
        int failAt;          // the move that fails, 0: none
        bool restoreFails;   // the first move back fails too
        const char* failed;  // the file named
    };
    // failAt 1 and 2 are the boot file's two moves, 3 and 4 are S0\A.BIN's two moves, 5 is B's
    // only move, and 6 is C's only move. The file named in `failed` is the one whose move failed.
    const Case cases[] = {{0, false, ""},           {1, false, "KBNA_468.21"}, {2, false, "KBNA_468.21"},
                          {3, false, "S0\\A.BIN"}, {4, false, "S0\\A.BIN"},  {5, false, "S0\\B.BIN"},
                          {6, false, "S1\\C.BIN"}, {6, true, "S1\\C.BIN"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.failAt) + (c.restoreFails ? ", a move back fails" : ""));
        testsupport::TempFolder dir("zt-replace");
        fs::create_directories(dir.path("data/S0"));
        writeText(dir.path("data/KBNA_468.21"), "old boot");
        writeText(dir.path("data/S0/A.BIN"), "old a");
        writeText(dir.path("data/marker.txt"), "mine");
        fs::create_directories(dir.path("staging/S0"));
        fs::create_directories(dir.path("staging/S1"));
        writeText(dir.path("staging/KBNA_468.21"), "new boot");
        writeText(dir.path("staging/S0/A.BIN"), "new a");
        writeText(dir.path("staging/S0/B.BIN"), "new b");
        writeText(dir.path("staging/S1/C.BIN"), "new c");
        // A stale data.previous with content must not block the replacement. It must be gone after
        // a success or a full rollback.
        fs::create_directories(dir.path("data.previous/stale"));
        const auto before = treeOf(dir.path("data"));
        int moves = 0;
        int movesBack = 0;
        // Counts every call. After the failing call, each later call is counted as a move back,
        // and with restoreFails the first move back also returns false.
        const RenameFile rename = [&](const std::string& from, const std::string& to) {
            if (++moves == c.failAt) return false;
            if (moves > c.failAt && c.failAt != 0 && ++movesBack == 1 && c.restoreFails) return false;
            std::error_code error;
            fs::rename(from, to, error);
            return !error;
        };
        std::string failed = "unchanged";
        const bool ok = replaceGameFiles(dir.str("staging"), dir.str("data"), paths, rename, failed);
        EXPECT_EQ(ok, c.failAt == 0);
        // On success the function sets `failed` to the empty string, replacing the "unchanged" it
        // was given.
        EXPECT_EQ(failed, c.failed);
        if (ok) {
            EXPECT_EQ(moves, kMoves);
            auto expected = before;
            expected["KBNA_468.21"] = {'n', 'e', 'w', ' ', 'b', 'o', 'o', 't'};
            expected["S0/A.BIN"] = {'n', 'e', 'w', ' ', 'a'};
            expected["S0/B.BIN"] = {'n', 'e', 'w', ' ', 'b'};
            expected["S1/C.BIN"] = {'n', 'e', 'w', ' ', 'c'};
            EXPECT_EQ(treeOf(dir.path("data")), expected);
            EXPECT_FALSE(fs::exists(dir.path("data.previous")));
        } else if (!c.restoreFails) {
            EXPECT_EQ(treeOf(dir.path("data")), before);
            // S1 is created only for the new C.BIN, so a full rollback must remove that folder as
            // well.
            EXPECT_FALSE(fs::exists(dir.path("data/S1")));
            EXPECT_FALSE(fs::exists(dir.path("data.previous")));
        } else {
            // The old copy that could not go back is kept, not lost.
            EXPECT_EQ(readBytes(dir.path("data.previous/S0/A.BIN")),
                      (std::vector<unsigned char>{'o', 'l', 'd', ' ', 'a'}));
            EXPECT_EQ(readBytes(dir.path("data/KBNA_468.21")),
                      (std::vector<unsigned char>{'o', 'l', 'd', ' ', 'b', 'o', 'o', 't'}));
        }
    }
}

TEST(CueSheet, FindsTheDataFile) {
    testsupport::TempFolder dir("zt-cue");
    fs::create_directories(dir.path("sub"));
    writeText(dir.path("game [disc] (1).bin"), "x");
    writeText(dir.path("lower.bin"), "x");
    writeText(dir.path("sub/track.bin"), "x");
    // Results are absolute paths under the sheet's folder. The sheet's "\\" separators come out as
    // "/".
    const std::string base = fs::absolute(dir.path()).string();
    struct Case {
        const char* name;
        std::string sheet;
        bool ok;
        std::string result;  // data file, or message
    };
    const Case cases[] = {
        {"quoted with spaces and brackets", "FILE \"game [disc] (1).bin\" BINARY\n", true, base + "/game [disc] (1).bin"},
        {"unquoted first word", "FILE plain.bin BINARY\n", true, base + "/plain.bin"},
        {"lower case, tabs and CR", "REM x\r\n\t file lower.bin BINARY\r\n", true, base + "/lower.bin"},
        {"unclosed quote skipped", "FILE \"broken.bin BINARY\nFILE \"lower.bin\" BINARY\n", true, base + "/lower.bin"},
        {"backslash separates folders", "FILE \"sub\\track.bin\" BINARY\n", true, base + "/sub/track.bin"},
        {"letter case differs", "FILE \"LOWER.BIN\" BINARY\n", true, base + "/lower.bin"},
        {"long line first", std::string(100000, 'R') + "\nFILE lower.bin BINARY\n", true, base + "/lower.bin"},
        {"empty name skipped", "FILE \"\" BINARY\nFILE lower.bin\n", true, base + "/lower.bin"},
        {"not FILE first", "REM FILE lower.bin\n", false, "the .cue file does not name a disc file"},
        {"absolute", "FILE \"/etc/passwd\" BINARY\n", false, "the .cue file names a disc file outside its folder"},
        {"drive letter", "FILE \"C:\\game.bin\" BINARY\n", false, "the .cue file names a disc file outside its folder"},
        {"parent", "FILE \"sub\\..\\..\\game.bin\" BINARY\n", false,
         "the .cue file names a disc file outside its folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeText(dir.path("sheet.cue"), c.sheet);
        // `data` is checked only when the call succeeds. On failure only `message` is compared.
        std::string data = "unchanged", message;
        EXPECT_EQ(findCueDataFile(dir.str("sheet.cue"), data, message), c.ok);
        EXPECT_EQ(c.ok ? data : message, c.result);
    }
    std::string data, message;
    EXPECT_FALSE(findCueDataFile(dir.str("none.cue"), data, message));
    EXPECT_EQ(message, "the .cue file cannot be opened");
}

TEST(DiscNames, ValidNamesAndExtensions) {
    // Empty names, "." and "..", separators, a drive colon, wildcard and redirection characters, a
    // quote, and a control byte are all refused.
    for (const char* bad : {"", ".", "..", "A/B", "A\\B", "A:B", "A*", "A?", "A<", "A>", "A|", "A\"", "A\x1f"}) {
        EXPECT_FALSE(DiscDirEntry{bad}.hasValidName()) << bad;
    }
    // "..." is accepted, as are spaces and bytes above 0x7F.
    for (const char* good : {"A", "...", "S0", "KBNA_468.21", "A B", "\xc3\xa9"}) EXPECT_TRUE(DiscDirEntry{good}.hasValidName());
    // The extension is taken from the file name after the last '/', and is upper-cased with its
    // dot. A name that only starts with a dot, like ".iso", has no extension.
    EXPECT_EQ(upperExtension("dir.x/game.cue"), ".CUE");
    EXPECT_EQ(upperExtension("a.b.Bin"), ".BIN");
    EXPECT_EQ(upperExtension("noext"), "");
    EXPECT_EQ(upperExtension(".iso"), "");
}

}  // namespace
