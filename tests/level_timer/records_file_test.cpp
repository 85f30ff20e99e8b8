// The records table: runs, the file's exact bytes, the loader's cases and damaged files.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "contracts/records_table.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_folder.h"

namespace {

// Binary mode keeps "\r\n" exactly as written; the temporary stream closes at the end of the
// statement, so the bytes are on disk before the next load.
void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

TEST(RecordsTable, AddRun) {
    // One addRun call, its expected newBest result and the whole record expected after it, with
    // fields in the order best, finished, attempts, last, date.
    struct Step {
        int level;
        u32 ms;
        bool finished;
        const char* date;
        bool newBest;
        LevelRecord after;
    };
    // Traced: a failed run only counts an attempt; 90000 finished is the first best and takes its
    // date; 95000 is slower and only updates last; an equal 90000 is not a new best and keeps the
    // old date; 83420 beats it; a failed 1000 adds an attempt but leaves last at 83420.
    const Step steps[] = {
        {0x1E, 5000, false, "2024-01-01", false, {0, 0, 1, 0, ""}},
        {0x1E, 90000, true, "2024-01-02", true, {90000, 1, 2, 90000, "2024-01-02"}},
        {0x1E, 95000, true, "2024-01-03", false, {90000, 2, 3, 95000, "2024-01-02"}},
        {0x1E, 90000, true, "2024-01-04", false, {90000, 3, 4, 90000, "2024-01-02"}},
        {0x1E, 83420, true, "2024-05-01", true, {83420, 4, 5, 83420, "2024-05-01"}},
        {0x1E, 1000, false, "2024-05-02", false, {83420, 4, 6, 83420, "2024-05-01"}},
    };
    RecordsTable table;
    for (const Step& s : steps) {
        EXPECT_EQ(table.addRun(s.level, s.ms, s.finished, s.date), s.newBest) << s.ms;
        const LevelRecord* r = table.find(s.level);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->best, s.after.best);
        EXPECT_EQ(r->finished, s.after.finished);
        EXPECT_EQ(r->attempts, s.after.attempts);
        EXPECT_EQ(r->last, s.after.last);
        EXPECT_EQ(r->date, s.after.date);
    }
    // Only levels that have had a run get a record.
    EXPECT_EQ(table.find(0x02), nullptr);
}

TEST(RecordsTable, SavesExactBytes) {
    testsupport::TempFolder folder;
    RecordsTable table;
    table.path = folder.str("records.txt");
    // The two levels are stored out of order, yet the file lists 02 before 1E.
    table.levels[0x1E] = {83420, 3, 5, 85000, "2024-05-01"};
    table.levels[0x02] = {0, 0, 2, 0, ""};
    std::string error;
    ASSERT_TRUE(table.save(error)) << error;
    // Each record is "R", the level as two upper-case hex digits, then best, finished, attempts,
    // last and date, joined by tabs and ended by CR LF; an empty date still leaves its tab.
    EXPECT_EQ(testsupport::slurp(table.path),
              "# ZT2-Online records. level (hex), best ms, finished runs, attempts, last ms, date of the best. "
              "Edit at your own risk.\r\n"
              "R\t02\t0\t0\t2\t0\t\r\n"
              "R\t1E\t83420\t3\t5\t85000\t2024-05-01\r\n");
    // The save goes through a ".part" file beside the target, which must be gone after a good
    // save.
    EXPECT_FALSE(std::filesystem::exists(table.path + ".part"));

    RecordsTable again;
    again.path = table.path;
    ASSERT_TRUE(again.load());
    EXPECT_FALSE(again.damaged);
    ASSERT_EQ(again.levels.size(), 2u);
    EXPECT_EQ(again.levels[0x1E].date, "2024-05-01");
    EXPECT_EQ(again.levels[0x1E].best, 83420u);
    EXPECT_EQ(again.levels[0x02].date, "");
}

TEST(RecordsTable, LoadsGoodFiles) {
    testsupport::TempFolder folder;
    RecordsTable table;
    table.path = folder.str("records.txt");
    // A missing file is not damage: load returns false with no problems noted.
    EXPECT_FALSE(table.load());
    EXPECT_FALSE(table.damaged);
    EXPECT_TRUE(table.problems.empty());

    // LF or CR LF ends, comments, empty lines, a 6-field line, a long date, a later line winning.
    writeBytes(table.path,
               "# header\r\n\r\nR\t0E\t100\t1\t1\t100\r\nR\t1E\t5\t1\t2\t5\t2024-05-01T10\n"
               "R\t1e\t4\t2\t3\t4\t2024-06-01\r\n#R\tzz\r\nR\tFE\t4294967295\t0\t0\t0\t");
    // Traced: the 0E line has only six fields, so its date is empty; "1e" is the same level as
    // "1E" and the later line wins with best 4; the date "2024-05-01T10" is read without
    // complaint; "#R\tzz" is a comment; the last line has no line end and holds the largest u32.
    ASSERT_TRUE(table.load());
    EXPECT_FALSE(table.damaged);
    ASSERT_EQ(table.levels.size(), 3u);
    EXPECT_EQ(table.levels[0x0E].date, "");
    EXPECT_EQ(table.levels[0x1E].best, 4u);
    EXPECT_EQ(table.levels[0x1E].date, "2024-06-01");
    EXPECT_EQ(table.levels[0xFE].best, 4294967295u);
    // A table with no path loads nothing.
    RecordsTable none;
    EXPECT_FALSE(none.load());
}

TEST(RecordsTable, DamagedFilesKeepTheirBytes) {
    struct Case {
        const char* what;
        const char* badLine;
    };
    const Case cases[] = {
        {"level FF", "R\tFF\t1\t1\t1\t1\t2024-01-01"},
        {"five fields", "R\t02\t1\t1\t1"},
        {"lower-case r", "r\t02\t1\t1\t1\t1\t2024-01-01"},
        {"not a number", "R\t02\tfast\t1\t1\t1\t2024-01-01"},
        {"beyond 32 bits", "R\t02\t4294967296\t1\t1\t1\t2024-01-01"},
        {"negative", "R\t02\t-1\t1\t1\t1\t2024-01-01"},
        {"negative level", "R\t-2\t1\t1\t1\t1\t2024-01-01"},
        {"garbage", "\x01\x02 not a record"},
    };
    for (const Case& c : cases) {
        testsupport::TempFolder folder;
        RecordsTable table;
        table.path = folder.str("records.txt");
        const std::string bytes = std::string("# mine\r\nR\t1E\t100\t1\t1\t100\t2024-01-01\r\n") + c.badLine + "\r\n";
        writeBytes(table.path, bytes);
        // Load still returns true for a damaged file and keeps the good record, but marks the
        // table damaged.
        EXPECT_TRUE(table.load()) << c.what;
        EXPECT_TRUE(table.damaged) << c.what;
        ASSERT_FALSE(table.problems.empty()) << c.what;
        EXPECT_NE(table.problems[0].find("records.txt line 3"), std::string::npos) << table.problems[0];
        EXPECT_EQ(table.levels.size(), 1u) << c.what;
        // Once damaged, the table refuses to save: the error names the file, the old bytes stay
        // exactly as they were and no ".part" file is left behind.
        table.addRun(0x1E, 50, true, "2024-02-02");
        std::string error;
        EXPECT_FALSE(table.save(error)) << c.what;
        EXPECT_NE(error.find("records.txt"), std::string::npos);
        EXPECT_EQ(testsupport::slurp(table.path), bytes) << c.what;
        EXPECT_FALSE(std::filesystem::exists(table.path + ".part"));
    }
}

TEST(RecordsTable, UnreadableFileKeepsItsBytes) {
    // Permission bits do not stop root, so the test cannot make the file unreadable there.
    if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
    testsupport::TempFolder folder;
    RecordsTable table;
    table.path = folder.str("records.txt");
    writeBytes(table.path, "R\t1E\t100\t1\t1\t100\t2024-01-01\r\n");
    // With mode 0 the open fails; load returns false, marks the table damaged and notes one
    // "cannot be read" problem.
    ASSERT_EQ(::chmod(table.path.c_str(), 0), 0);
    EXPECT_FALSE(table.load());
    EXPECT_TRUE(table.damaged);
    ASSERT_EQ(table.problems.size(), 1u);
    EXPECT_NE(table.problems[0].find("cannot be read"), std::string::npos);
    table.addRun(0x1E, 50, true, "2024-02-02");
    std::string error;
    EXPECT_FALSE(table.save(error));
    ::chmod(table.path.c_str(), 0600);
    // The mode was set back to 0600 first, so the file can be read for this check.
    EXPECT_EQ(testsupport::slurp(table.path), "R\t1E\t100\t1\t1\t100\t2024-01-01\r\n");
}

TEST(RecordsTable, UnwritableFolderKeepsTheOldFile) {
    if (geteuid() == 0) GTEST_SKIP() << "root writes everywhere";
    testsupport::TempFolder folder;
    std::filesystem::create_directory(folder.path("ro"));
    RecordsTable table;
    table.path = folder.str("ro/records.txt");
    const std::string bytes = "R\t1E\t100\t1\t1\t100\t2024-01-01\r\n";
    writeBytes(table.path, bytes);
    ASSERT_TRUE(table.load());
    // Mode 0500 lets the folder be read but not written, so the ".part" file cannot be created and
    // the save reports "not saved".
    ASSERT_EQ(::chmod(folder.str("ro").c_str(), 0500), 0);
    table.addRun(0x1E, 50, true, "2024-02-02");
    std::string error;
    EXPECT_FALSE(table.save(error));
    EXPECT_NE(error.find("not saved"), std::string::npos) << error;
    ::chmod(folder.str("ro").c_str(), 0700);
    // The folder regains write permission before this, and the old file must be unchanged.
    EXPECT_EQ(testsupport::slurp(table.path), bytes);
}

}  // namespace

namespace {

// Without permission bits, so also as root: a folder in the way.
TEST(RecordsTable, FolderInTheWay) {
    testsupport::TempFolder folder;
    RecordsTable table;
    table.path = folder.str("records.txt");
    // A directory at the records path cannot be read as a file for anyone, root included.
    std::filesystem::create_directory(table.path);
    EXPECT_FALSE(table.load());
    EXPECT_TRUE(table.damaged);
    ASSERT_EQ(table.problems.size(), 1u);
    EXPECT_NE(table.problems[0].find("cannot be read"), std::string::npos) << table.problems[0];
    std::string error;
    // The damaged table refuses to save, and the directory stays where it was.
    EXPECT_FALSE(table.save(error));
    EXPECT_TRUE(std::filesystem::is_directory(table.path));

    RecordsTable blocked;
    blocked.path = folder.str("blocked.txt");
    const std::string bytes = "R\t1E\t100\t1\t1\t100\t2024-01-01\r\n";
    writeBytes(blocked.path, bytes);
    // A directory at the ".part" path blocks the temporary write, so a loaded, undamaged table
    // still fails to save while the real file keeps its bytes.
    std::filesystem::create_directory(blocked.path + ".part");
    ASSERT_TRUE(blocked.load());
    blocked.addRun(0x1E, 50, true, "2024-02-02");
    EXPECT_FALSE(blocked.save(error));
    EXPECT_NE(error.find("not saved"), std::string::npos) << error;
    EXPECT_EQ(testsupport::slurp(blocked.path), bytes);
}

}  // namespace
