// Writing single keys back: which line changes, where the file goes, and failures that
// must leave the old file whole.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "app/config.h"
#include "config_test_util.h"
#include "tests/support/temp_folder.h"

using cfgtest::InFolder;
using cfgtest::readFile;
using cfgtest::writeFile;
namespace fs = std::filesystem;

namespace {

// Each row gives matchesKeyLine a key, a line of the file, and whether a commented setting is
// sought, along with the expected answer.
struct KeyLineCase {
    const char* key;
    const char* line;
    bool commented;
    bool matches;
};

// An active line matches when the key follows optional blanks and is followed by optional blanks
// and '='. A trailing \r is allowed, but a longer name, a missing '=' or different case is not.
// With commented set, only a line whose single '#' comes before the key matches; "##" and
// uncommented lines fail, and without the flag any '#' line fails.
const KeyLineCase kKeyLineCases[] = {
    {"volume", "volume = 5", false, true},
    {"volume", "volume=5", false, true},
    {"volume", "  \tvolume\t=  ", false, true},
    {"volume", "volume = 5\r", false, true},
    {"volume", "volumes = 5", false, false},
    {"volume", "volume", false, false},
    {"volume", "volume 5", false, false},
    {"volume", "Volume = 5", false, false},
    {"volume", "# volume = 5", false, false},
    {"volume", "# volume = 5", true, true},
    {"volume", "  #\tvolume=5", true, true},
    {"volume", "#volume", true, false},
    {"volume", "## volume = 5", true, false},
    {"volume", "volume = 5", true, false},
    {"key_jump", "key_jump = X", false, true},
    {"key_jump", "key_jumps = X", false, false},
};

TEST(ConfigWrite, MatchesKeyLine) {
    for (const KeyLineCase& c : kKeyLineCases) {
        SCOPED_TRACE(std::string(c.key) + " | " + c.line + (c.commented ? " | commented" : ""));
        EXPECT_EQ(matchesKeyLine(c.key, c.line, c.commented), c.matches);
    }
}

// Each row gives the file before, the key and value passed to setKey, and the exact bytes expected
// after.
struct WriteCase {
    const char* label;
    const char* before;
    const char* key;
    const char* value;
    const char* after;
};

// An uncommented line for the key is preferred over a commented one wherever each sits, and only
// the first such line changes. With neither present, "key = value" is appended, after a line end
// is added if the file lacks a final one. The chosen line is rewritten whole, so its trailing
// comment and its \r are lost.
const WriteCase kWriteCases[] = {
    {"commented line uncommented in place", "a = 1\n# volume = 50\nb = 2\n", "volume", "80",
     "a = 1\nvolume = 80\nb = 2\n"},
    {"active line wins over a later commented one", "volume = 50\n#volume=20\n", "volume", "80",
     "volume = 80\n#volume=20\n"},
    {"active line wins over an earlier commented one", "#volume = 20\nvolume = 50\n", "volume", "80",
     "#volume = 20\nvolume = 80\n"},
    {"only the first of duplicates changes", "volume=1\nvolume=2\n", "volume", "3", "volume = 3\nvolume=2\n"},
    {"appended when missing", "a = 1\n\n# note\n", "volume", "80", "a = 1\n\n# note\nvolume = 80\n"},
    {"appended after a last line without line end", "a = 1", "volume", "80", "a = 1\nvolume = 80\n"},
    {"double comment is not a setting", "## volume = 1\n", "volume", "2", "## volume = 1\nvolume = 2\n"},
    {"longer key is not the key", "volumes = 1\n", "volume", "2", "volumes = 1\nvolume = 2\n"},
    {"trailing comment of the replaced line is lost", "name = Al # me\n", "name", "Bob", "name = Bob\n"},
    {"crlf lines stay as they were", "a = 1\r\nvolume = 5\r\nb = 2\r\n", "volume", "9",
     "a = 1\r\nvolume = 9\nb = 2\r\n"},
    {"empty value", "name = Al\n", "name", "", "name = \n"},
};

// The Config is never loaded and temp holds no zt2.cfg, so setKey writes the file in the program
// folder. No zt2.cfg.part may remain afterwards.
TEST(ConfigWrite, OneLineChanges) {
    testsupport::TempFolder temp("cfgwrite");
    InFolder here(temp.path());
    for (const WriteCase& c : kWriteCases) {
        SCOPED_TRACE(c.label);
        writeFile(temp.path("program/zt2.cfg"), c.before);
        Config config;
        ASSERT_TRUE(config.setKey(temp.str("program"), c.key, c.value));
        EXPECT_EQ(readFile(temp.path("program/zt2.cfg")), c.after);
        EXPECT_FALSE(fs::exists(temp.path("program/zt2.cfg.part")));
    }
}

// With no file present, setKey creates one in the program folder, not in the current directory. It
// changes neither the fields nor the loadedPath of the Config.
TEST(ConfigWrite, NewFileInTheProgramFolder) {
    testsupport::TempFolder temp("cfgnew");
    fs::create_directories(temp.path("program"));
    fs::create_directories(temp.path("work"));
    InFolder here(temp.path("work"));
    Config config;
    ASSERT_FALSE(config.load(temp.str("program")));
    ASSERT_TRUE(config.setKey(temp.str("program"), "name", "Zed"));
    EXPECT_EQ(readFile(temp.path("program/zt2.cfg")), "name = Zed\n");
    EXPECT_FALSE(fs::exists(temp.path("work/zt2.cfg")));
    EXPECT_EQ(config.name, "");
    EXPECT_EQ(config.loadedPath, "");
}

// After a load, writes go to loadedPath, here the copy in work, and a second key is appended
// there. The program folder gets no file, and the loaded volume field stays 10.
TEST(ConfigWrite, WritesGoToTheFileThatWasRead) {
    testsupport::TempFolder temp("cfgkept");
    writeFile(temp.path("work/zt2.cfg"), "volume = 10\n");
    fs::create_directories(temp.path("program"));
    InFolder here(temp.path("work"));
    Config config;
    ASSERT_TRUE(config.load(temp.str("program")));
    ASSERT_TRUE(config.setKey(temp.str("program"), "volume", "20"));
    ASSERT_TRUE(config.setKey(temp.str("program"), "name", "A"));
    EXPECT_EQ(config.loadedPath, "zt2.cfg");
    EXPECT_EQ(readFile(temp.path("work/zt2.cfg")), "volume = 20\nname = A\n");
    EXPECT_FALSE(fs::exists(temp.path("program/zt2.cfg")));
    EXPECT_EQ(config.volume, 10);
}

// Each mode set on the file before the write must still be on it after the contents are replaced.
TEST(ConfigWrite, KeepsPermissionBits) {
    testsupport::TempFolder temp("cfgmode");
    const fs::path file = temp.path("zt2.cfg");
    for (const fs::perms mode : {fs::perms(0600), fs::perms(0640), fs::perms(0664)}) {
        writeFile(file, "volume = 1\n");
        fs::permissions(file, mode);
        Config config;
        ASSERT_TRUE(config.setKey(temp.str(), "volume", "2"));
        EXPECT_EQ(fs::status(file).permissions() & fs::perms::mask, mode);
        EXPECT_EQ(readFile(file), "volume = 2\n");
    }
}

// Writing through a symbolic link replaces the file it points to and leaves the link in place. No
// .part file is left beside either one.
TEST(ConfigWrite, ThroughALinkItsTargetIsWritten) {
    testsupport::TempFolder temp("cfglink");
    writeFile(temp.path("settings/real.cfg"), "volume = 1\n");
    fs::create_directories(temp.path("program"));
    fs::create_symlink("../settings/real.cfg", temp.path("program/zt2.cfg"));
    Config config;
    ASSERT_TRUE(config.setKey(temp.str("program"), "volume", "2"));
    EXPECT_TRUE(fs::is_symlink(temp.path("program/zt2.cfg")));
    EXPECT_EQ(readFile(temp.path("settings/real.cfg")), "volume = 2\n");
    EXPECT_FALSE(fs::exists(temp.path("program/zt2.cfg.part")));
    EXPECT_FALSE(fs::exists(temp.path("settings/real.cfg.part")));
}

TEST(ConfigWrite, FailuresLeaveTheOldBytes) {
    testsupport::TempFolder temp("cfgfail");
    const std::string old = "volume = 1\r\nname = Old\n";
    const fs::path file = temp.path("zt2.cfg");

    // A line break in the value would add keys.
    writeFile(file, old);
    // One Config is reused across the failures. The later success writing "3" shows that a failed
    // call does not block the next one.
    Config config;
    // A value holding \n or \r is refused before anything is written.
    EXPECT_FALSE(config.setKey(temp.str(), "name", "x\nvolume = 0"));
    EXPECT_FALSE(config.setKey(temp.str(), "name", "x\r"));
    EXPECT_EQ(readFile(file), old);

    // The ".part" file cannot be made.
    fs::create_directories(temp.path("zt2.cfg.part"));
    // With a directory standing where the temporary .part file goes, setKey fails. Neither the
    // file nor that directory is touched.
    EXPECT_FALSE(config.setKey(temp.str(), "volume", "2"));
    EXPECT_EQ(readFile(file), old);
    EXPECT_TRUE(fs::is_directory(temp.path("zt2.cfg.part")));
    fs::remove(temp.path("zt2.cfg.part"));

    // A link standing where the ".part" goes is not written through.
    writeFile(temp.path("victim"), "keep");
    fs::create_symlink("victim", temp.path("zt2.cfg.part"));
    // A symbolic link at the .part name is not followed: the call fails, and the file the link
    // points to keeps its bytes.
    EXPECT_FALSE(config.setKey(temp.str(), "volume", "2"));
    EXPECT_EQ(readFile(file), old);
    EXPECT_EQ(readFile(temp.path("victim")), "keep");
    fs::remove(temp.path("zt2.cfg.part"));
    // Once the name is clear the write succeeds, and only the rewritten line loses its \r.
    ASSERT_TRUE(config.setKey(temp.str(), "volume", "3"));
    EXPECT_EQ(readFile(file), "volume = 3\nname = Old\n");

    // The file itself cannot be read: nothing is written in its place.
    testsupport::TempFolder other("cfgfaildir");
    fs::create_directories(other.path("zt2.cfg/inside"));
    // When zt2.cfg is a directory and cannot be read, setKey fails and creates no .part file.
    EXPECT_FALSE(config.setKey(other.str(), "volume", "2"));
    EXPECT_TRUE(fs::is_directory(other.path("zt2.cfg/inside")));
    EXPECT_FALSE(fs::exists(other.path("zt2.cfg.part")));
}

}  // namespace
