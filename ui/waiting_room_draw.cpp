// The waiting room's picture: the room, the connection lines, the players and the footer.
#include "ui/room_list.h"
#include "platform/upper_ascii.h"
#include "ui/ui_renderer.h"

#include <cstdio>
#include <string>

void RoomList::drawWaiting(UiRenderer& ui, double seconds) const {
    ui.drawHeader("WAITING ROOM");
    const std::string room = upperAscii(waitingRoom_);
    ui.drawTextCentered(room, 134, 34, kUiYellow, kUiOrange);
    // The padlock sits 14 px past the right edge of the room name, which is centred on x = 320.
    if (locked_) ui.drawPadlock(320 + ui.textWidth(room, 34) / 2 + 14, 140, kUiYellow);

    const WaitingRoomStatus status = setup_.session->status();
    // The second line keeps a clear pixel above the player box.
    constexpr float kSecondLine = 184;
    // The first status line goes at 168; once a server line is drawn, the directory line drops to
    // 184, otherwise it takes 168 itself.
    float line = 168;
    if (!status.directoryRunning && status.serverStatus == 0) {
        ui.drawTextCenteredSolid("THIS PC AND LOCAL NETWORK", line, 15, kUiBlueGrey);
        line = kSecondLine;
    } else if (status.serverStatus == 2) {
        ui.drawTextCenteredSolid("SERVER CONNECTED", line, 15, kUiGreen);
        line = kSecondLine;
    } else if (status.serverStatus == 1) {
        // Only after 6 s in the room does the wait count as no answer.
        ui.drawTextCenteredSolid(seconds - enteredAt_ > 6.0 ? "SERVER DOES NOT ANSWER - LOCAL PLAYERS STILL WORK"
                                                            : "CONNECTING TO THE SERVER...",
                                 line, 15, kUiRed);
        line = kSecondLine;
    }
    if (status.directoryRunning) {
        if (status.directoryAlive && status.publicPort) {
            ui.drawTextCenteredSolid("YOUR ROOM IS LISTED - OTHERS CAN JOIN IT", line, 15, kUiGreen);
        } else {
            ui.drawTextCenteredSolid(status.directoryAlive ? "FINDING YOUR PUBLIC ADDRESS..." : "CONNECTING...", line, 15,
                                     kUiBlueGrey);
        }
    }

    ui.drawMenuRow(130, 206, 380, 192, false);
    {
        const UiTextBox inBox(ui, UiRect::sized(130, 206, 380, 192));
        // Names are cut short of what stands right of them.
        const auto name = [&ui](std::string_view text, float right) {
            // The width left for a name is its right limit minus the 150 px start and a 12 px gap;
            // with a right limit of 400 that leaves 238 px at size 24.
            return ui.cutToWidth(upperAscii(text), 24, right - 12 - 150);
        };
        const float youX = 490 - ui.textWidth("YOU", 20);
        ui.drawText(name(setup_.playerName(), youX), 150, 214, 24, kUiYellow, kUiOrange, true);
        ui.drawTextSolid("YOU", youX, 217, 20, kUiCyan, true);
        const std::vector<PlayerState> others = setup_.session->remotePlayers();
        float y = 244;
        // Shows at most five other players, 30 px apart starting at y = 244.
        for (std::size_t i = 0; i < others.size() && i < 5; ++i, y += 30) {
            const std::string nick = nameText(others[i].name);
            char where[16];
            std::snprintf(where, sizeof where, "LEVEL %02X", others[i].level);
            // A level of 255 is shown as being in the menu instead of as a level number.
            const std::string text = others[i].level == 255 ? "IN THE MENU" : where;
            const float textX = 490 - ui.textWidth(text, 20);
            // An empty nickname is drawn as "?" without cutting.
            ui.drawText(nick.empty() ? "?" : name(nick, textX), 150, y, 24, kUiCream, kUiGrey, true);
            ui.drawTextSolid(text, textX, y + 3, 20, kUiCyan, true);
        }
        if (others.empty()) ui.drawTextSolid("WAITING FOR OTHERS...", 150, 250, 20, kUiBlueGrey, false);
    }

    // The firewall warning needs a non-local room, more than 8 s since the first update, no public
    // port, no server connection and no peers; otherwise the plain footer line is drawn.
    if (!local_ && status.firstUpdate >= 0 && status.now > status.firstUpdate + 8.0 && !status.publicPort &&
        status.serverStatus != 2 && !status.hasPeers) {
        ui.drawTextCenteredSolid("NO ANSWER FROM THE INTERNET - A FIREWALL OR ANTIVIRUS MAY BLOCK ZORBO2", 404, 14,
                                 kUiRed);
        // Close under the first line: the key hints follow.
        ui.drawTextCenteredSolid("ALLOW IT (KASPERSKY: PROTECTION - FIREWALL - APPLICATION RULES). SEE THE FAQ ON THE WEBSITE",
                                 418, 13, kUiRed);
    } else {
        ui.drawTextCenteredSolid("NO HOST - LEAVE AND COME BACK ANY TIME", 410, 17, kUiBlueGrey);
    }
    // The key hints are drawn last, below both footer variants.
    ui.drawKeyHints("ENTER  START THE GAME      ESC  BACK");
}
