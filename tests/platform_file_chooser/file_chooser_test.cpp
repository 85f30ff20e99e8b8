// chooseDiscImageFile with fake zenity and kdialog programs: arguments, answers, the bounded
// answer, and the caller's drawing while the window is open.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/file_chooser.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// Each test starts with PATH holding only the temporary bin folder, so the chooser can find no
// zenity or kdialog except the fake scripts that `fake` writes there.
class FileChooser : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(dir.path("bin"));
        // PATH is replaced outright, with overwrite flag 1, so no chooser program installed on the
        // machine can answer in place of a fake.
        setenv("PATH", dir.str("bin").c_str(), 1);
        // A display is present unless a test removes it; ZenityThenKdialogArguments shows that
        // without DISPLAY the chooser reports itself unavailable.
        setenv("DISPLAY", ":99", 1);
        // Removed so that any Wayland setting in the environment of the test run has no effect
        // here.
        unsetenv("WAYLAND_DISPLAY");
    }
    // A fake program that records its arguments, then runs `body` (a shell text of the test).
    void fake(const std::string& name, const std::string& body) {
        const fs::path path = dir.path("bin/" + name);
        // The script writes each argument on its own line into args.txt and overwrites the
        // previous record, so `args()` shows only the latest call. Writing the same name again
        // replaces the earlier fake.
        std::ofstream(path) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << dir.str("args.txt") << "'\n" << body << "\n";
        // Without the execute bit the shell could not run the script.
        fs::permissions(path, fs::perms::owner_all);
    }
    std::string args() { return testsupport::slurp(dir.str("args.txt")); }
    testsupport::TempFolder dir{"zt-chooser"};
};

TEST_F(FileChooser, AnswersOfTheProgram) {
    struct Case {
        const char* name;
        std::string body;
        zt::FileChoice::Kind kind;
        std::string path;
    };
    // The first path holds spaces, quotes, `$(x)` and a semicolon and must come back unchanged.
    // The too-long answer is 2000 × 80 = 160000 bytes, and being that long is enough to make it
    // unavailable.
    const Case cases[] = {
        {"chosen", "printf '%s\\n' '/a b/\"q\" $(x); y.cue'", zt::FileChoice::kChosen, "/a b/\"q\" $(x); y.cue"},
        {"chosen without a line end", "printf '/x.iso'", zt::FileChoice::kChosen, "/x.iso"},
        {"cancelled", "exit 1", zt::FileChoice::kCancelled, ""},
        {"exit 0 without an answer", "exit 0", zt::FileChoice::kUnavailable, ""},
        {"other exit code", "echo /x.iso; exit 5", zt::FileChoice::kUnavailable, ""},
        {"killed", "kill -9 $$", zt::FileChoice::kUnavailable, ""},
        {"answer too long", "i=0; while [ $i -lt 2000 ]; do printf '%080d' 0; i=$((i+1)); done", zt::FileChoice::kUnavailable,
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake("zenity", c.body);
        // The number 77 is the value that kdialog receives after --attach; this case runs zenity
        // only.
        const zt::FileChoice choice = zt::chooseDiscImageFile("/start", 77, "Title", {});
        EXPECT_EQ(choice.kind, c.kind);
        EXPECT_EQ(choice.path, c.path);
    }
}

TEST_F(FileChooser, ZenityThenKdialogArguments) {
    // No fake exists yet, so neither call finds a program.
    EXPECT_FALSE(zt::fileChooserAvailable());
    EXPECT_EQ(zt::chooseDiscImageFile("/start", 0, "", {}).kind, zt::FileChoice::kUnavailable);

    fake("kdialog", "echo /k.bin");
    EXPECT_TRUE(zt::fileChooserAvailable());
    zt::FileChoice choice = zt::chooseDiscImageFile("/start", 12, "", {});
    EXPECT_EQ(choice.kind, zt::FileChoice::kChosen);
    EXPECT_EQ(choice.path, "/k.bin");
    // The start folder gains a trailing slash and the empty title is replaced by the built-in one.
    // The kdialog filter lists both letter cases, and the 12 passed in goes after --attach.
    EXPECT_EQ(args(), "--title\nChoose your Zorbo Tumbleroo 2 disc image\n--getopenfilename\n/start/\n"
                      "Disc images (*.cue *.bin *.iso *.img *.CUE *.BIN *.ISO *.IMG)\nAll files (*)\n--attach\n12\n");

    fake("zenity", "echo /z.cue");
    // Once both fakes exist zenity is run, and "/start/", which already ends in a slash, does not
    // gain a second one.
    choice = zt::chooseDiscImageFile("/start/", 0, "Pick it", {});
    EXPECT_EQ(choice.path, "/z.cue") << "zenity first";
    EXPECT_EQ(args(), "--file-selection\n--title=Pick it\n--filename=/start/\n"
                      "--file-filter=Disc images (*.cue *.bin *.iso *.img) | *.cue *.bin *.iso *.img *.CUE *.BIN *.ISO "
                      "*.IMG\n--file-filter=All files | *\n");

    // Both fakes still exist, but without DISPLAY neither is used.
    unsetenv("DISPLAY");
    EXPECT_FALSE(zt::fileChooserAvailable());
    EXPECT_EQ(zt::chooseDiscImageFile("/start", 0, "", {}).kind, zt::FileChoice::kUnavailable);
}

TEST_F(FileChooser, TheCallerKeepsDrawingWhileTheWindowIsOpen) {
    // The program answers only after the caller drew a frame.
    const std::string flag = dir.str("drawn");
    // The fake polls every 10 ms until the flag file exists. If the chooser did not call the
    // drawing callback while waiting, this test would never finish.
    fake("zenity", "while [ ! -e '" + flag + "' ]; do /bin/sleep 0.01; done; echo /slow.iso");
    int frames = 0;
    // Only the first call writes the flag; `frames` counts every call.
    const zt::FileChoice choice = zt::chooseDiscImageFile("/start", 0, "", [&frames, &flag] {
        if (frames++ == 0) std::ofstream(flag) << "x";
    });
    EXPECT_EQ(choice.path, "/slow.iso");
    EXPECT_GT(frames, 0);
}

}  // namespace
