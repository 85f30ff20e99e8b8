// The room list's picture: header, status lines, rows or a prompt, marks and footer.
#include "ui/room_list.h"
#include "platform/upper_ascii.h"
#include "ui/text_entry.h"
#include "ui/ui_renderer.h"

#include <string>

namespace {

constexpr UiColour kSelectedValue = UiColour::fromBytes(255, 244, 200);

// One player reads "1 PLAYER"; any other count, 0 included, takes "PLAYERS".
std::string playersText(int players) { return std::to_string(players) + (players == 1 ? " PLAYER" : " PLAYERS"); }

constexpr float kNameX = 146;
constexpr float kNameSize = 26;
constexpr float kNameGap = 12;  // between a name and what stands right of it

// A row's name, cut short of `right`.
void drawRowName(UiRenderer& ui, const std::string& name, float y, float right, const UiColour& top,
                 const UiColour& bottom) {
    // The width left for the name is right minus 12 minus 146, so a row whose `right` is 400 gives
    // the name 242 pixels.
    ui.drawText(ui.cutToWidth(upperAscii(name), kNameSize, right - kNameGap - kNameX), kNameX, y + 5, kNameSize, top,
                bottom, true);
}

}  // namespace

void RoomList::draw(UiRenderer& ui, double seconds) const {
    // Mode 0, the start screen, draws nothing here.
    if (mode_ == 1) drawList(ui, seconds);
    if (mode_ == 2) drawWaiting(ui, seconds);
}

void RoomList::drawPrompt(UiRenderer& ui, double seconds) const {
    // The caret is "_" or nothing depending on caretVisible, so it blinks with `seconds`.
    const std::string caret = caretVisible(seconds) ? "_" : "";
    ui.drawMenuRow(120, 200, 400, 56, true);
    const UiRect field = UiRect::sized(120, 200, 400, 56);
    const std::string& message = *setup_.message;
    // The password prompt is checked first and returns, so the name prompt shows only while no
    // password is asked.
    if (asking_) {
        ui.drawTextCenteredSolid(forCreating_ ? "PASSWORD  (LEAVE EMPTY FOR AN OPEN ROOM)" : "THIS ROOM NEEDS A PASSWORD",
                                 166, 20, kUiCyan);
        {
            const UiTextBox inField(ui, field);
            // One star stands for each typed character, so only the password's length is visible.
            ui.drawTextCentered(std::string(password_.size(), '*') + caret, 208, 34, kUiYellow, kUiOrange);
        }
        ui.drawTextCenteredSolid(forCreating_ ? "ENTER  CREATE      ESC  CANCEL" : "ENTER  JOIN      ESC  CANCEL", 300, 20,
                                 kUiBlueGrey);
        if (forCreating_) ui.drawTextCenteredSolid("ONLY PLAYERS WHO KNOW IT CAN JOIN", 326, 15, kUiBlueGrey);
        // In the password prompt the message goes at 350, below the note line at 326 used when
        // creating.
        if (!message.empty()) ui.drawTextCenteredSolid(message, 350, 22, kUiRed);
        return;
    }
    ui.drawTextCenteredSolid("NAME OF THE NEW ROOM", 166, 22, kUiCyan);
    {
        const UiTextBox inField(ui, field);
        ui.drawTextCentered(newName_ + caret, 208, 34, kUiYellow, kUiOrange);
    }
    ui.drawTextCenteredSolid("ENTER  CREATE      ESC  CANCEL", 300, 20, kUiBlueGrey);
    if (!message.empty()) ui.drawTextCenteredSolid(message, 340, 22, kUiRed);
}

void RoomList::drawList(UiRenderer& ui, double seconds) const {
    ui.drawHeader(local_ ? "LOCAL ROOMS" : "ONLINE ROOMS");
    if (local_) {
        ui.drawTextCenteredSolid("THIS PC AND YOUR LOCAL NETWORK", 134, 16, kUiBlueGrey);
    } else if (directory_.empty()) {
        ui.drawTextCenteredSolid("NO LOBBY SERVICE IN THIS BUILD - SHOWING LOCAL ROOMS ONLY", 134, 16, kUiRed);
    } else if (setup_.sources->directoryAlive()) {
        ui.drawTextCenteredSolid("CONNECTED", 134, 16, kUiGreen);
    } else {
        ui.drawTextCenteredSolid("CONNECTING...", 134, 16, kUiRed);
    }
    // Leaves a clear pixel above the upper scroll mark.
    ui.drawTextCenteredSolid(std::string("ROOMS OF THE ") + (setup_.releaseId == 1 ? "EUROPEAN (PAL)" : "AMERICAN (NTSC-U)") +
                                 " RELEASE",
                             151, 14, kUiBlueGrey);
    // A prompt replaces the rows, the scroll marks, the message line and the key hints.
    if (asking_ || naming_) {
        drawPrompt(ui, seconds);
        return;
    }
    const int count = static_cast<int>(rows_.size());
    // At most kRoomRowsShown rows are drawn, starting at scroll_.
    for (int i = scroll_; i < count && i < scroll_ + kRoomRowsShown; ++i) {
        const RoomListEntry& row = rows_[static_cast<std::size_t>(i)];
        // Rows are 44 pixels apart from y 172: the fifth visible row starts at 172 + 4 * 44 = 348
        // and ends at 386.
        const float y = 172.0f + 44.0f * static_cast<float>(i - scroll_);
        const bool selected = i == selection_;
        ui.drawMenuRow(130, y, 380, 38, selected);
        const UiTextBox inRow(ui, UiRect::sized(130, y, 380, 38));
        const UiColour& topActive = kUiYellow;
        const UiColour& bottomActive = kUiOrange;
        if (row.kind == 0) {
            const char* text = "+ CREATE A ROOM";
            ui.drawText(text, 320 - ui.textWidth(text, 26) / 2, y + 5, 26, selected ? topActive : kUiGreen,
                        selected ? bottomActive : kUiGreen, true);
        } else if (row.kind == 1) {
            const std::string players = playersText(row.players);
            const float width = ui.textWidth(players, 22);
            // A locked row keeps 30 pixels left of the player count for the padlock and cuts its
            // name there instead of at the count.
            const float padlockX = 494 - width - 30;
            drawRowName(ui, row.name, y, row.locked ? padlockX : 494 - width, selected ? topActive : kUiCream,
                        selected ? bottomActive : kUiGrey);
            ui.drawTextSolid(players, 494 - width, y + 8, 22, selected ? kSelectedValue : kUiCyan, true);
            if (row.locked) ui.drawPadlock(padlockX, y + 9, selected ? kUiYellow : kUiGrey);
        } else {
            // Server rows show the server's players as "SERVER n" in a smaller size, 20 instead of
            // 22.
            const std::string players = "SERVER " + std::to_string(row.players);
            const float width = ui.textWidth(players, 20);
            drawRowName(ui, row.name, y, 494 - width, selected ? topActive : kUiGreen, selected ? bottomActive : kUiGreen);
            ui.drawTextSolid(players, 494 - width, y + 9, 20, selected ? kSelectedValue : kUiGreen, true);
        }
    }
    // A count of 1 means only the create row; 0 happens before the first refresh.
    if (count <= 1) {
        ui.drawTextCenteredSolid(local_ ? "NO LOCAL ROOMS YET - CREATE ONE" : "NO ROOMS YET - BE THE FIRST, CREATE ONE",
                                 220, 17, kUiBlueGrey);
    }
    // The upper mark appears once any row lies above the shown window.
    if (scroll_ > 0) ui.drawTriangle(320, 166, 308, 178, 332, 178, kUiYellow);
    // The lower mark appears while rows lie beyond scroll_ + 5, e.g. 7 rows with scroll_ 0.
    if (count > scroll_ + kRoomRowsShown) ui.drawTriangle(320, 398, 308, 386, 332, 386, kUiYellow);
    if (!setup_.message->empty()) ui.drawTextCenteredSolid(*setup_.message, 410, 22, kUiRed);
    ui.drawKeyHints("UP DOWN  SELECT      ENTER  JOIN      ESC  BACK");
}
