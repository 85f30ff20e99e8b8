// The start screen's picture: header, rows, version, hint, message and footer.
#include "contracts/updater_service.h"
#include "platform/upper_ascii.h"
#include "ui/start_menu.h"
#include "ui/text_entry.h"
#include "ui/ui_renderer.h"

#include <algorithm>

namespace {

struct RowLayout {
    float firstY, step, height, labelSize;
};

// The first of seven rows keeps a clear pixel below the subtitle.
RowLayout layoutFor(std::size_t rows) {
    if (rows >= 7) return {129, 40, 34, 25};
    if (rows == 6) return {134, 44, 36, 25};
    return {150, 52, 42, 30};
}

// The row hint line, a little above the key hints; a message takes its place.
float hintLineY(std::size_t rows) { return rows >= 7 ? 408 : 415; }
constexpr float kMessageLowest = 410;

}  // namespace

std::string StartMenu::label(int row) const {
    switch (row) {
    case kRowPlayOffline: return "PLAY OFFLINE";
    case kRowPlayLocal: return "PLAY LOCAL";
    case kRowPlayOnline: return "PLAY ONLINE";
    case kRowName: return "NAME";
    case kRowRelease: return "RELEASE";
    case kRowQuit: return "QUIT";
    case kRowUpdate:
        if (setup_.updater == nullptr) return "";
        if (setup_.updater->state.load() == UpdaterService::kDownloading) {
            return "DOWNLOADING  " + toDecimalString(static_cast<unsigned>(setup_.updater->progress.load())) + "%";
        }
        return "UPDATE TO  V" + upperAscii(setup_.updater->offeredVersion());
    default: return "";
    }
}

std::string StartMenu::hint(int row) const {
    switch (row) {
    case kRowPlayOffline: return "JUST THE GAME, LIKE ALWAYS";
    case kRowPlayLocal: return "FRIENDS ON THIS PC OR YOUR LOCAL NETWORK";
    case kRowPlayOnline: return "ROOMS AND SERVERS FROM EVERYWHERE - NOTHING TO TYPE";
    case kRowName: return "SHOWN OVER YOUR ZORBO";
    case kRowRelease: {
        const std::string other = setup_.releaseId == 1 ? "AMERICAN" : "EUROPEAN";
        if (setup_.otherReleaseInstalled) {
            return "SWITCH TO THE " + other + " RELEASE - THE GAME RESTARTS. ROOMS, SAVES AND RECORDS ARE SEPARATE";
        }
        return "ADD THE " + other + " RELEASE: YOU NEED ITS DISC IMAGE. THE GAME RESTARTS";
    }
    case kRowUpdate: return "A NEWER VERSION IS ON GITHUB - THE GAME RESTARTS WHEN IT IS DONE";
    default: return "";
    }
}

void StartMenu::draw(UiRenderer& ui, double seconds) const {
    ui.drawHeader("PLAY");
    const std::vector<int> rows = startMenuRows();
    const RowLayout layout = layoutFor(rows.size());
    const bool typing = editing_ == kRowName;
    float y = layout.firstY;
    for (int row : rows) {
        const bool selected = row == selection_;
        ui.drawMenuRow(130, y, 380, layout.height, selected);
        const UiTextBox inRow(ui, UiRect::sized(130, y, 380, layout.height));
        const UiColour& top = selected ? kUiYellow : kUiCream;
        const UiColour& bottom = selected ? kUiOrange : kUiGrey;
        if (row == kRowName) {
            ui.drawText("NAME", 146, y + 6, 26, top, bottom, true);
            // A wide name is cut short of the label; in the low rows of seven the caret's
            // stroke stays above the row's lower edge.
            const float room = 496 - 146 - ui.textWidth("NAME", 26) - 16;
            const std::string value =
                ui.cutToWidth(name_, 24, room - ui.textWidth("_", 24)) + (typing && caretVisible(seconds) ? "_" : "");
            const float valueY = y + (layout.height < 36 ? 6 : 8);
            ui.drawTextSolid(value, 496 - ui.textWidth(value, 24), valueY, 24, typing ? kUiGreen : kUiCream, true);
        } else if (row == kRowRelease) {
            ui.drawText("RELEASE", 146, y + 4, 24, top, bottom, true);
            const std::string value = setup_.releaseId == 1 ? "EUROPEAN PAL" : "AMERICAN NTSC-U";
            ui.drawTextSolid(value, 496 - ui.textWidth(value, 22), y + 6, 22,
                             selected ? UiColour::fromBytes(255, 244, 200) : kUiCyan, true);
        } else {
            const std::string text = label(row);
            ui.drawText(text, 320 - ui.textWidth(text, layout.labelSize) / 2, y + 4, layout.labelSize,
                        row == kRowUpdate ? kUiGreen : top, bottom, true);
        }
        y += layout.step;
    }
    if (!setup_.version.empty()) {
        // Beside the key hints: the top band's bolts leave no room for it.
        const std::string line = "V" + setup_.version + (setup_.releaseId == 1 ? "  PAL" : "  NTSC-U");
        ui.drawTextSolid(line, 626 - ui.textWidth(line, 14), kUiKeyHintY, 14, kUiGrey, true);
    }
    const float hintY = hintLineY(rows.size());
    if (!message().empty()) {
        // Under the rows there is room for one line: the message, in place of the hint; a
        // message of two lines (an address and the files to attach) in two small ones.
        const std::size_t feed = message().find('\n');
        if (feed == std::string::npos) {
            ui.drawTextCenteredSolid(message(), std::min(hintY, kMessageLowest), 22, kUiRed);
        } else {
            // From below the lowest row's frame (3 pixels outside it) to the key hints.
            const std::string_view text = message();
            const UiRect box{20, y - layout.step + layout.height + 3, 620, kUiKeyHintY};
            const UiTextBox inBox(ui, box);
            ui.drawDescription(box, 0,
                               {{text.substr(0, feed), box.y0 + 1, 12, kUiRed},
                                {text.substr(feed + 1), box.y0 + 14, 11, kUiCream}},
                               UiFit{0.8f, true});
        }
    } else if (!typing) {
        const std::string text = hint(selection_);
        if (!text.empty()) ui.drawTextCenteredSolid(text, hintY, selection_ == kRowRelease ? 13 : 16, kUiBlueGrey);
    }
    ui.drawKeyHints(typing ? "TYPE.  BACKSPACE DELETES.  ENTER WHEN DONE"
                           : "UP DOWN  SELECT      ENTER  CHOOSE      ESC  QUIT");
}
