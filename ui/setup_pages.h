// The setup screen's five pages as lists of draw items, and the text fitting they use.
#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "contracts/ui_colour.h"
#include "console/machine/release.h"
#include "console/types.h"
#include "ui/ui_renderer.h"

// The page the setup screen shows.
enum SetupState : int {
    kChooseRelease = 0,
    kChooseImage = 1,
    kCopying = 2,
    kReady = 3,
    kFailed = 4,
};

// One thing to draw on the 640 x 480 canvas. Texts are outlined; `x`, `y` is their top left.
struct SetupDrawItem {
    enum Kind { kHeader, kText, kRect, kRow, kCaret };
    Kind kind = kText;
    std::string text;      // kHeader: the subtitle
    float x = 0, y = 0;    // kRect, kRow, kCaret: top left
    float size = 0;        // kText
    UiColour top, bottom;  // kText, kRect; kCaret: top
    float x1 = 0, y1 = 0;  // kRect, kCaret: bottom right
    float alpha = 1;       // kRect
    float width = 0, height = 0;  // kRow
    bool selected = false;        // kRow
    UiRect box = kUiPageArea;     // kText, kCaret: the box they stand in
};

// Width of a text at a size (UiRenderer::textWidth, or a stand-in in tests).
using SetupTextWidth = std::function<float(std::string_view text, float size)>;

std::vector<std::string> wrapText(const SetupTextWidth& width, std::string_view text, float size, float maxWidth);
std::string ellipsize(const SetupTextWidth& width, std::string_view text, float size, float maxWidth);
std::vector<std::string> wrapText(const UiRenderer& renderer, std::string_view text, float size, float maxWidth);
std::string ellipsize(const UiRenderer& renderer, std::string_view text, float size, float maxWidth);

// "<programFolder>/<dataFolder>/<bootFile>" exists, as any kind of entry.
bool isReleaseInstalled(const std::string& programFolder, const psx::GameRelease& release);

// What the pages read of the setup screen.
struct SetupPageView {
    SetupState state = kChooseRelease;
    int selection = 0;
    const psx::GameRelease* release = &psx::kReleasePal;
    std::string message;
    std::string failMessage;
    bool gameFilesMissing = true;
    std::string programFolder;
    std::string copyingName;
    u64 bytesDone = 0;
    u64 bytesTotal = 1;
    const psx::GameRelease* resultRelease = nullptr;
    std::string resultFolder;
    bool typing = false;  // no file window: the button row is a path field
    std::string typed;
};

std::vector<SetupDrawItem> buildSetupPage(const SetupPageView& view, const SetupTextWidth& width);
void drawSetupPage(UiRenderer& renderer, const SetupPageView& view);
