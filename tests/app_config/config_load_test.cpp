// Reading "zt2.cfg": value kinds, clamps, comments, blanks and where the file is found.
#include <gtest/gtest.h>

#include <climits>
#include <functional>

#include "app/config.h"
#include "config_test_util.h"
#include "tests/support/temp_folder.h"

using cfgtest::InFolder;
using cfgtest::writeFile;

namespace {

// Each row holds a label for the failure trace, the whole contents of zt2.cfg, and the checks run
// on the Config loaded from it.
struct LoadCase {
    const char* label;
    const char* text;
    std::function<void(const Config&)> check;
};

// Numbers are read from their leading digits, and a value with no digits gives 0; the 23-digit
// volume ends at 100. Volume is clamped to 0..100, filter to at most 2, opacity up to 10 from 0,
// disc_speed to 1..24 and refresh_rate to at most 1000. Scale and ram_mb keep any int.
const LoadCase kLoadCases[] = {
    {"volume above range", "volume = 250\n", [](const Config& c) { EXPECT_EQ(c.volume, 100); }},
    {"volume below range", "volume = -5\n", [](const Config& c) { EXPECT_EQ(c.volume, 0); }},
    {"volume without digits", "volume = loud\n", [](const Config& c) { EXPECT_EQ(c.volume, 0); }},
    {"volume leading digits", "volume = 42abc\n", [](const Config& c) { EXPECT_EQ(c.volume, 42); }},
    {"volume huge saturates", "volume = 99999999999999999999999\n", [](const Config& c) { EXPECT_EQ(c.volume, 100); }},
    {"scale huge saturates", "scale = 99999999999\nram_mb = -99999999999\n",
     [](const Config& c) {
         // Past the int range, scale saturates to INT_MAX and ram_mb to INT_MIN.
         EXPECT_EQ(c.scale, INT_MAX);
         EXPECT_EQ(c.ramMb, INT_MIN);
     }},
    {"scale and ram unclamped", "scale = 0\nram_mb = 64\n",
     [](const Config& c) {
         EXPECT_EQ(c.scale, 0);
         EXPECT_EQ(c.ramMb, 64);
     }},
    {"filter clamp", "filter = 7\n", [](const Config& c) { EXPECT_EQ(c.filter, 2); }},
    {"opacity zero", "opacity = 0\n", [](const Config& c) { EXPECT_EQ(c.opacity, 10); }},
    {"disc speed zero", "disc_speed = 0\n", [](const Config& c) { EXPECT_EQ(c.discSpeed, 1); }},
    {"disc speed one", "disc_speed = 1\n", [](const Config& c) { EXPECT_EQ(c.discSpeed, 1); }},
    {"disc speed two", "disc_speed = 2\n", [](const Config& c) { EXPECT_EQ(c.discSpeed, 2); }},
    {"disc speed high", "disc_speed = 99\n", [](const Config& c) { EXPECT_EQ(c.discSpeed, 24); }},
    {"refresh rate high", "refresh_rate = 5000\n", [](const Config& c) { EXPECT_EQ(c.refreshRate, 1000); }},
    {"widescreen upper case", "widescreen = ON\n", [](const Config& c) { EXPECT_FALSE(c.widescreen); }},
    {"widescreen yes", "widescreen = yes\n", [](const Config& c) { EXPECT_TRUE(c.widescreen); }},
    {"vsync upper case", "vsync = OFF\n", [](const Config& c) { EXPECT_TRUE(c.vsync); }},
    {"vsync empty", "vsync =\n", [](const Config& c) { EXPECT_TRUE(c.vsync); }},
    {"vsync false", "vsync = false\n", [](const Config& c) { EXPECT_FALSE(c.vsync); }},
    {"smooth empty", "smooth = \n", [](const Config& c) { EXPECT_FALSE(c.smooth); }},
    {"on-by-default switches off",
     "timer=0\nreverb=no\nskip_intro=off\nroster=false\nnametags=0\nupdate=off\nlobby=no\n",
     [](const Config& c) {
         // Boolean words are matched in lower case only. Here 0, no, off and false turn switches
         // off, and below 1, true, on and yes turn them on. "ON" and "OFF" count as neither word,
         // and an empty value leaves vsync on and smooth off.
         EXPECT_FALSE(c.timer);
         EXPECT_FALSE(c.reverb);
         EXPECT_FALSE(c.skipIntro);
         EXPECT_FALSE(c.roster);
         EXPECT_FALSE(c.nametags);
         EXPECT_FALSE(c.update);
         EXPECT_FALSE(c.lobby);
     }},
    {"off-by-default switches on", "perspective=1\nnative_world=true\nprops=on\nsmooth=yes\n",
     [](const Config& c) {
         EXPECT_TRUE(c.perspective);
         EXPECT_TRUE(c.nativeWorld);
         EXPECT_TRUE(c.props);
         EXPECT_TRUE(c.smooth);
     }},
    {"textures smooth", "textures = smooth\n", [](const Config& c) { EXPECT_EQ(c.textures, 1); }},
    {"textures one", "textures = 1\n", [](const Config& c) { EXPECT_EQ(c.textures, 1); }},
    {"textures upper case", "textures = SMOOTH\n", [](const Config& c) { EXPECT_EQ(c.textures, 0); }},
    {"room with hash", "room = abc#def\n", [](const Config& c) { EXPECT_EQ(c.room, "abc"); }},
    {"name with equals", "name = a=b = c\n", [](const Config& c) { EXPECT_EQ(c.name, "a=b = c"); }},
    {"blanks and tabs", " \t rendezvous \t=\t host:7777 \t\n",
     [](const Config& c) { EXPECT_EQ(c.rendezvous, "host:7777"); }},
    {"region upper case", "region = PAL\n", [](const Config& c) { EXPECT_EQ(c.region, "pal"); }},
    {"key binding twice", "key_jump = X\nkey_jump = Z\nkey_left = A\n",
     [](const Config& c) {
         // A key_ line binds the name after the prefix, and a repeated name keeps its last text.
         // So two lines for jump and one for left give two entries.
         EXPECT_EQ(c.keyBindingTexts.size(), 2u);
         EXPECT_EQ(c.keyBindingTexts.at("jump"), "Z");
         EXPECT_EQ(c.keyBindingTexts.at("left"), "A");
     }},
    {"pad binding with empty name", "pad_ = BUTTON 3\npad_jump = A\n",
     [](const Config& c) {
         // pad_ with nothing after it still makes an entry, under the empty name.
         EXPECT_EQ(c.padBindingTexts.at(""), "BUTTON 3");
         EXPECT_EQ(c.padBindingTexts.at("jump"), "A");
     }},
    {"two mods and an empty one", "mod = first\nmod =\nmod = second\n",
     [](const Config& c) { EXPECT_EQ(c.mods, (std::vector<std::string>{"first", "second"})); }},
    {"crlf lines", "volume = 50\r\nname = Bob\r\nroom = R1 # comment\r\ngame = games\\us\r\n",
     [](const Config& c) {
         // The \r before each line end is dropped, and " # comment" ends the room value. A # ends
         // a value even with no blank before it, as the abc#def row shows. Backslashes stay as
         // written.
         EXPECT_EQ(c.volume, 50);
         EXPECT_EQ(c.name, "Bob");
         EXPECT_EQ(c.room, "R1");
         EXPECT_EQ(c.game, "games\\us");
     }},
    {"last line without line end", "card = slot1.mcr", [](const Config& c) { EXPECT_EQ(c.card, "slot1.mcr"); }},
    {"key given twice takes the last", "volume = 10\nvolume = 20\n", [](const Config& c) { EXPECT_EQ(c.volume, 20); }},
    {"keys compare case-sensitively", "Volume = 5\nNAME = X\n",
     [](const Config& c) {
         // Keys compare case-sensitively, so "Volume" and "NAME" are unknown keys. Both fields
         // keep their defaults of 100 and the empty name.
         EXPECT_EQ(c.volume, 100);
         EXPECT_EQ(c.name, "");
     }},
    {"malformed lines skipped", "no equals here\n= value without key\nunknown = 3\n# volume = 1\n\nfilter = 1\n",
     [](const Config& c) {
         // A line without '=', one with nothing before it, an unknown key, a commented setting and
         // a blank line are each skipped without stopping the read. The later filter line still
         // applies, and volume keeps 100.
         EXPECT_EQ(c.volume, 100);
         EXPECT_EQ(c.filter, 1);
     }},
    {"texts kept unchanged", "game_pal = My Games/pal\ncard = a b.mcr\ndirectory = http://x:8080/api/\n",
     [](const Config& c) {
         // Apart from region, which is lowered to "pal", text values keep their case, spaces,
         // slashes and colons after trimming. A line splits only at its first '=', as the name row
         // shows.
         EXPECT_EQ(c.gamePal, "My Games/pal");
         EXPECT_EQ(c.card, "a b.mcr");
         EXPECT_EQ(c.directory, "http://x:8080/api/");
     }},
    {"empty file keeps defaults", "",
     [](const Config& c) {
         // An empty file still loads and changes nothing, so these values are the defaults.
         EXPECT_EQ(c.region, "auto");
         EXPECT_EQ(c.room, "PUBLIC");
         EXPECT_EQ(c.card, "memcard0.mcr");
         EXPECT_EQ(c.scale, 4);
         EXPECT_EQ(c.discSpeed, 16);
         EXPECT_EQ(c.directory, "");  // no lobby directory unless one is set
         EXPECT_TRUE(c.nametags);
         EXPECT_FALSE(c.widescreen);
     }},
};

// One temp folder serves every row: zt2.cfg is rewritten and a fresh Config is made each time. The
// program folder is never created, so the file is found in the current directory and loadedPath is
// the relative name "zt2.cfg".
TEST(ConfigLoad, FileTextsToFields) {
    testsupport::TempFolder temp("cfgload");
    for (const LoadCase& c : kLoadCases) {
        SCOPED_TRACE(c.label);
        writeFile(temp.path("zt2.cfg"), c.text);
        InFolder here(temp.path());
        Config config;
        ASSERT_TRUE(config.load(temp.str("program")));
        EXPECT_EQ(config.loadedPath, "zt2.cfg");
        c.check(config);
    }
}

// The current directory is searched first and the program folder second. With the file only in the
// program folder, loadedPath is its full path. Once work holds a copy too, that copy wins and
// loadedPath is relative.
TEST(ConfigLoad, CurrentDirectoryFirstThenProgramFolder) {
    testsupport::TempFolder temp("cfgwhere");
    const auto program = temp.path("program");
    const auto work = temp.path("work");
    std::filesystem::create_directories(work);
    writeFile(program / "zt2.cfg", "name = FromProgram\n");
    {
        InFolder here(work);
        Config config;
        ASSERT_TRUE(config.load(program.string()));
        EXPECT_EQ(config.name, "FromProgram");
        EXPECT_EQ(config.loadedPath, (program / "zt2.cfg").string());
    }
    writeFile(work / "zt2.cfg", "name = FromHere\n");
    {
        InFolder here(work);
        Config config;
        ASSERT_TRUE(config.load(program.string()));
        EXPECT_EQ(config.name, "FromHere");
        EXPECT_EQ(config.loadedPath, "zt2.cfg");
    }
}

// With the file in neither place, load returns false, loadedPath stays empty and the defaults
// remain.
TEST(ConfigLoad, NoFileKeepsDefaults) {
    testsupport::TempFolder temp("cfgnone");
    InFolder here(temp.path());
    Config config;
    EXPECT_FALSE(config.load(temp.str("program")));
    EXPECT_EQ(config.loadedPath, "");
    EXPECT_EQ(config.volume, 100);
}

// A directory called zt2.cfg in the current directory is not taken as the file, so the search goes
// on to the program folder.
TEST(ConfigLoad, FolderNamedLikeTheFileIsPassedOver) {
    testsupport::TempFolder temp("cfgdir");
    std::filesystem::create_directories(temp.path("zt2.cfg"));
    writeFile(temp.path("program/zt2.cfg"), "volume = 7\n");
    InFolder here(temp.path());
    Config config;
    ASSERT_TRUE(config.load(temp.str("program")));
    EXPECT_EQ(config.volume, 7);
}

// Only space, tab, CR and LF are trimmed, from both ends. Vertical tab, form feed and the UTF-8
// non-breaking space stay, as do inner blanks and letter case.
TEST(TrimBlanks, OnlyTheFourBlanks) {
    EXPECT_EQ(trimBlanks(" \t\r\nhello world\n\r\t "), "hello world");
    EXPECT_EQ(trimBlanks("     "), "");
    EXPECT_EQ(trimBlanks(""), "");
    EXPECT_EQ(trimBlanks("\vX\f"), "\vX\f");
    EXPECT_EQ(trimBlanks("\xC2\xA0X"), "\xC2\xA0X");
    EXPECT_EQ(trimBlanks("  Mixed Case  "), "Mixed Case");
}

}  // namespace
