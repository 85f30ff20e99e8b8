// Game folders on real folder layouts: region choice, program folder against the current
// directory, "--game", mods, and the missing-files message.
#include <gtest/gtest.h>

#include <initializer_list>

#include "app/config.h"
#include "config_test_util.h"
#include "tests/support/temp_folder.h"

using cfgtest::InFolder;
using cfgtest::writeFile;
namespace fs = std::filesystem;

namespace {

// Boot file names for the NTSC and PAL releases; the tests below place them under "data" and
// "data-pal", and the last test shows that any entry with one of these names marks a folder as
// holding game files.
constexpr const char* kNtscBoot = "KBNA_468.21";
constexpr const char* kPalBoot = "KBNE_735.08";

// Program folder "program" and current directory "work" inside one temporary folder.
class GameFolders : public ::testing::Test {
protected:
    // Both folders exist before every test, so each test only has to add the boot files it needs.
    void SetUp() override {
        fs::create_directories(program());
        fs::create_directories(work());
    }
    fs::path program() const { return temp_.path("program"); }
    fs::path work() const { return temp_.path("work"); }
    // The file content is irrelevant; only an entry with the boot file's name is looked for.
    static void boot(const fs::path& folder, std::initializer_list<const char*> names) {
        for (const char* name : names) writeFile(folder / name, "exe");
    }
    // Resolves with the current directory at "work".
    void resolve(Config& config) {
        // `here` keeps the current directory at "work" only until resolve returns, so relative
        // folders in the config resolve against it while the test's own paths stay absolute.
        InFolder here(work());
        config.resolveGameFolders(program().string());
    }

    testsupport::TempFolder temp_{"gamefolders"};
};

// One region setting and the boot files present for it; `chosen` is the release expected to be
// picked, or nullptr when neither is found.
struct RegionCase {
    const char* region;
    bool ntscPresent;
    bool palPresent;
    const psx::GameRelease* chosen;
};

TEST_F(GameFolders, RegionChoice) {
    // Traced from the table: with both releases present PAL wins unless the region is "ntsc", and
    // an unknown text such as "other" acts like "auto"; with one present that one is taken
    // whatever region was asked for; with none nothing is chosen.
    const RegionCase cases[] = {
        {"auto", true, true, &psx::kReleasePal},   {"ntsc", true, true, &psx::kReleaseNtscU},
        {"pal", true, true, &psx::kReleasePal},    {"other", true, true, &psx::kReleasePal},
        {"pal", true, false, &psx::kReleaseNtscU}, {"ntsc", false, true, &psx::kReleasePal},
        {"auto", true, false, &psx::kReleaseNtscU}, {"ntsc", false, false, nullptr},
    };
    for (const RegionCase& c : cases) {
        SCOPED_TRACE(std::string(c.region) + (c.ntscPresent ? " ntsc" : "") + (c.palPresent ? " pal" : ""));
        // Starts each case from an empty program folder so boot files from an earlier case cannot
        // be found.
        fs::remove_all(program());
        fs::create_directories(program());
        if (c.ntscPresent) boot(program() / "data", {kNtscBoot});
        if (c.palPresent) boot(program() / "data-pal", {kPalBoot});
        Config config;
        config.region = c.region;
        resolve(config);
        // Releases are compared by address, so only the library's own release objects match.
        EXPECT_EQ(config.chosenRelease, c.chosen);
        EXPECT_EQ(config.ntscFound, c.ntscPresent);
        EXPECT_EQ(config.palFound, c.palPresent);
        // The game folder becomes the absolute folder of the chosen release; with nothing chosen
        // it is not checked here.
        if (c.chosen == &psx::kReleaseNtscU) {
            EXPECT_EQ(config.game, (program() / "data").string());
        } else if (c.chosen == &psx::kReleasePal) {
            EXPECT_EQ(config.game, (program() / "data-pal").string());
        }
        // The missing-files message is empty exactly when a release was chosen.
        EXPECT_EQ(config.missingFilesMessage().empty(), c.chosen != nullptr);
    }
}

// PAL boot files in the folder configured as `game` are recognised as PAL even with the region set
// to "ntsc", and the relative name stays as given because it was found from the current directory.
TEST_F(GameFolders, EuropeanFilesUnderTheAmericanKey) {
    boot(work() / "mine", {kPalBoot});
    Config config;
    config.game = "mine";
    config.region = "ntsc";
    resolve(config);
    EXPECT_TRUE(config.palFound);
    EXPECT_FALSE(config.ntscFound);
    EXPECT_EQ(config.palFolder, "mine");
    EXPECT_EQ(config.chosenRelease, &psx::kReleasePal);
    EXPECT_EQ(config.game, "mine");
}

// One folder can serve as both the NTSC and PAL folder; with both found and no region set, PAL is
// chosen as in the "auto" rows above.
TEST_F(GameFolders, OneFolderWithBothBootFiles) {
    boot(program() / "data", {kNtscBoot, kPalBoot});
    Config config;
    resolve(config);
    const std::string data = (program() / "data").string();
    EXPECT_EQ(config.ntscFolder, data);
    EXPECT_EQ(config.palFolder, data);
    EXPECT_EQ(config.chosenRelease, &psx::kReleasePal);
}

// The first block finds "data" only in the current directory and keeps the relative name; once the
// program folder also has it, the default folder is taken from the program folder as an absolute
// path.
TEST_F(GameFolders, ProgramFolderBeforeCurrentDirectory) {
    boot(work() / "data", {kNtscBoot});
    {
        Config config;
        resolve(config);
        EXPECT_EQ(config.game, "data");
        EXPECT_EQ(config.chosenRelease, &psx::kReleaseNtscU);
    }
    boot(program() / "data", {kNtscBoot});
    {
        Config config;
        resolve(config);
        EXPECT_EQ(config.game, (program() / "data").string());
    }
}

// A configured relative folder missing from the current directory is looked up in the program
// folder and replaced by that absolute path; the second half shows the current directory is tried
// first.
TEST_F(GameFolders, RelativeFolderFoundInTheProgramFolder) {
    boot(program() / "games/us", {kNtscBoot});
    Config config;
    config.game = "games/us";
    resolve(config);
    EXPECT_EQ(config.game, (program() / "games/us").string());
    EXPECT_EQ(config.chosenRelease, &psx::kReleaseNtscU);

    // The current directory's copy wins when it holds game files.
    boot(work() / "games/us", {kNtscBoot});
    Config here;
    here.game = "games/us";
    resolve(here);
    EXPECT_EQ(here.game, "games/us");
}

// With the folder given (the "--game" case), only that folder is searched: the PAL setting is
// cleared and the program folder's data-pal is ignored even though it holds PAL boot files.
TEST_F(GameFolders, GivenFolderOnly) {
    boot(program() / "data-pal", {kPalBoot});
    boot(work() / "given", {kNtscBoot});
    Config config;
    config.game = "given";
    config.gamePal = "data-pal";
    config.gameFolderGiven = true;
    resolve(config);
    EXPECT_EQ(config.gamePal, "");
    EXPECT_FALSE(config.palFound);
    EXPECT_EQ(config.chosenRelease, &psx::kReleaseNtscU);
    EXPECT_EQ(config.game, "given");
}

// A given folder without game files does not fall back to the program folder's data, which does
// hold them; nothing is chosen and the text is kept.
TEST_F(GameFolders, GivenFolderWithoutFilesFindsNothing) {
    boot(program() / "data", {kNtscBoot});
    Config config;
    config.game = "/nowhere/at/all";
    config.gameFolderGiven = true;
    resolve(config);
    EXPECT_EQ(config.chosenRelease, nullptr);
    EXPECT_EQ(config.game, "/nowhere/at/all");
}

TEST_F(GameFolders, NothingFound) {
    Config config;
    config.game = "missing";
    resolve(config);
    EXPECT_EQ(config.chosenRelease, nullptr);
    EXPECT_EQ(config.game, "missing");
    // The search order shown: a configured relative folder is tried in the current directory
    // first, then the program folder, while the default data-pal folder is tried in the program
    // folder first, the reverse of the configured one.
    EXPECT_EQ(config.missingFilesMessage(),
              "No game files found (looked for KBNA_468.21 and KBNE_735.08).\nLooked in:\n  " +
                  (work() / "missing").string() + " (does not exist)\n  " + (program() / "missing").string() +
                  " (does not exist)\n  " + (program() / "data-pal").string() + " (does not exist)\n  " +
                  (work() / "data-pal").string() +
                  " (does not exist)\n\nThis program does not include "
              "the game. Copy the files of your own Zorbo Tumbleroo 2 disc (KBNA_468.21 for the American release, "
              "or KBNE_735.08 for the European one, SYSTEM.CNF and the S0, S1, S2, S3 folders) into the 'data' "
              "(American) or 'data-pal' (European) folder next to Zorbo2, or start the game and choose the disc "
              "image; then start it again.");
}

// The message names every place searched, once, as an absolute path, and what is wrong with
// it: a missing folder, a file given that does not exist, a file given as the folder, a
// folder without the boot files.
TEST_F(GameFolders, MissingFilesMessageNamesThePlacesSearched) {
    // An empty folder and a plain file to be given as the game folder.
    fs::create_directories(work() / "empty");
    writeFile(work() / "notes.txt", "text");
    const std::string ntsc = (program() / "data").string(), pal = (program() / "data-pal").string();
    // Each case: a label for the trace, the game text, whether it counts as given, and the exact
    // lines expected under "Looked in:".
    const struct {
        const char* label;
        std::string game;
        bool given;
        std::vector<std::string> lines;
    } cases[] = {
        {"nothing configured", "", false,
         {ntsc + " (does not exist)", (work() / "data").string() + " (does not exist)", pal + " (does not exist)",
          (work() / "data-pal").string() + " (does not exist)"}},
        {"missing folder given", "/nowhere/at/all", true, {"/nowhere/at/all (does not exist)"}},
        {"missing disc image given", "game.iso", true,
         {(work() / "game.iso").string() + " (does not exist)",
          (program() / "game.iso").string() + " (does not exist)"}},
        {"a file given", "notes.txt", true,
         {(work() / "notes.txt").string() + " (a file, not a folder)",
          (program() / "notes.txt").string() + " (does not exist)"}},
        {"a folder without the game", (work() / "empty").string(), true, {(work() / "empty").string()}},
        {"dot segments", "./empty/../empty", true,
         {(work() / "empty").string(), (program() / "empty").string() + " (does not exist)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Config config;
        config.game = c.game;
        config.gameFolderGiven = c.given;
        resolve(config);
        // Builds the place list as the message formats it, two spaces before each line.
        std::string places = "\nLooked in:\n";
        for (const std::string& line : c.lines) places += "  " + line + "\n";
        const std::string message = config.missingFilesMessage();
        // Dropping the leading newline and anchoring on ")." before and the closing sentence after
        // requires the list to be complete and in order, with no place missing or added.
        EXPECT_NE(message.find(").\n" + places.substr(1) + "\nThis program does not include the game."),
                  std::string::npos)
            << message;
    }
}

// Mod folders present only in the program folder become absolute paths there; one present in the
// current directory stays relative, and a missing or absolute entry is kept unchanged.
TEST_F(GameFolders, ModFolders) {
    fs::create_directories(program() / "onlyprogram");
    fs::create_directories(program() / "both");
    fs::create_directories(work() / "both");
    const std::string absolute = (temp_.path("elsewhere")).string();
    Config config;
    config.mods = {"onlyprogram", "both", "nowhere", absolute};
    resolve(config);
    EXPECT_EQ(config.mods, (std::vector<std::string>{(program() / "onlyprogram").string(), "both", "nowhere",
                                                     absolute}));
}

TEST_F(GameFolders, AnyEntryNamedLikeTheBootFileCounts) {
    fs::create_directories(work() / "a" / kNtscBoot);
    fs::create_directories(work() / "b");
    // A dangling link still counts, so the check looks at the entry's name, not at what it points
    // to.
    fs::create_symlink("does-not-exist", work() / "b" / kPalBoot);
    InFolder here(work());
    EXPECT_TRUE(hasGameFiles("a"));
    EXPECT_TRUE(hasGameFiles("b"));
    // A folder that does not exist holds no game files.
    EXPECT_FALSE(hasGameFiles("c"));
}

}  // namespace
