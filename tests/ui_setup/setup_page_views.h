// Every page of the setup screen with long texts in it: the views the drawing checks lay out.
#pragma once
#include <string>
#include <vector>

#include "ui/setup_pages.h"

namespace testsupport {

// name labels a view in failure messages.
struct NamedSetupView {
    std::string name;
    SetupPageView view;
};

// Builds one view per case and fills every field, including the ones the page does not show, with
// long texts. programFolder is passed through, so the caller decides whether the releases look
// installed.
inline std::vector<NamedSetupView> everySetupPage(const std::string& programFolder) {
    const std::string longPath = "/home/player/a very long folder name/with more folders/games/zorbo/data/KBNA_468.21";
    struct Case {
        const char* name;
        SetupState state;
        int selection;
        bool missing;
        bool typing;
        std::string typed, message;
    } cases[] = {
        {"european row", kChooseRelease, 0, true, false, "", ""},
        {"american row", kChooseRelease, 1, false, false, "", ""},
        {"disc image", kChooseImage, 0, true, false, "", "NO FILE CHOSEN"},
        {"typed path, empty", kChooseImage, 1, true, true, "", ""},
        {"typed path, long", kChooseImage, 1, true, true, longPath, "THAT IS NOT A DISC IMAGE (.CUE  .BIN  .ISO)"},
        {"typed path, wide letters", kChooseImage, 0, true, true, "/MNT/WWWWWWWWWWWWWWWWWWWWWWWWWWWWWW.CUE", ""},
        {"copying", kCopying, 0, true, false, "", ""},
        {"ready", kReady, 0, true, false, "", ""},
        {"ready, other installed", kReady, 1, false, false, "", ""},
        {"not copied", kFailed, 0, true, false, "", ""},
    };
    std::vector<NamedSetupView> pages;
    for (const Case& c : cases) {
        SetupPageView v;
        v.state = c.state;
        v.programFolder = programFolder;
        v.selection = c.selection;
        // Selection 0 picks the European release, and any other selection the American one.
        v.release = c.selection == 0 ? &psx::kReleasePal : &psx::kReleaseNtscU;
        v.gameFilesMissing = c.missing;
        v.typing = c.typing;
        v.typed = c.typed;
        v.message = c.message;
        v.copyingName = "a disc image with a very long name of the american release (track 1).bin";
        // One byte of three makes the copying page's bar partly filled.
        v.bytesDone = 1;
        v.bytesTotal = 3;
        v.resultRelease = v.release;
        v.resultFolder = longPath;
        // The failure text grows past the width of one line by including the long path.
        v.failMessage = "the disc image " + longPath + "/game.cue is not the american disc: its executable is missing";
        pages.push_back({c.name, v});
    }
    return pages;
}

}  // namespace testsupport
