// The in-game menu's drawing and its mouse targets.
#include <algorithm>
#include <cmath>

#include "contracts/runtime_options.h"
#include "ui/in_game_menu.h"
#include "ui/key_bindings.h"
#include "ui/menu_message.h"

namespace {

// Colours only this file uses; the kUi* colours come from the included headers.
constexpr UiColour kWarmWhite = UiColour::fromBytes(255, 246, 210);
constexpr UiColour kAmber = UiColour::fromBytes(255, 168, 70);
constexpr UiColour kBadge = UiColour::fromBytes(236, 96, 30);
constexpr UiColour kBlack = UiColour::fromBytes(0, 0, 0);

// Only drawItemPage calls this, so it names the item pages; any page not listed, kMenuOnline
// included, falls to the default and gets "ONLINE".
const char* pageTitle(int page) {
    switch (page) {
    case kMenuPaused:
        return "PAUSED";
    case kMenuSettings:
        return "SETTINGS";
    case kMenuSoundTimer:
        return "SOUND AND TIMER";
    case kMenuDisplay:
        return "DISPLAY";
    case kMenuExperimental:
        return "EXPERIMENTAL";
    default:
        return "ONLINE";
    }
}

// The column is the rebind column: 0 asks for a keyboard key and 1 for a game pad button. The
// waiting page's text uses it, so the footer matches the cell being rebound. Every page not
// listed, the item pages among them, shares the last line.
const char* footerText(int page, int column) {
    switch (page) {
    case kMenuRecords:
        return "UP DOWN  SCROLL      ESC  BACK";
    case kMenuControls:
        return "ARROWS  PICK      ENTER  REBIND      DEL  CLEAR      ESC  BACK";
    case kMenuWaiting:
        return column == 0 ? "PRESS THE NEW KEY      DEL  NO KEY      ESC  CANCEL"
                           : "PRESS A GAME PAD BUTTON      DEL  NO BUTTON      ESC  CANCEL";
    case kMenuConfirmMainMenu:
    case kMenuConfirmQuit:
        return "UP DOWN  SELECT      ENTER  CHOOSE      ESC  BACK";
    default:
        return "UP DOWN  SELECT      LEFT RIGHT  CHANGE      ENTER  CHOOSE      ESC  BACK";
    }
}

// The rules across the top and the bottom, and the footer's line below the bottom rule.
constexpr float kTopRuleY = 22;
// The bottom rule runs from 454 to 458, and the footer text at 461 with size 14 ends at 475,
// inside the 480-high canvas.
constexpr float kBottomRuleY = 454;
constexpr float kRuleHeight = 4;
constexpr float kFooterY = 461;
constexpr float kFooterSize = 14;
// The titles of RECORDS and CONTROLS, clear of the top rule.
constexpr float kListTitleY = 24;

// Rows of an item page: first row and pitch by the number of items.
void rowLayout(int count, int page, float& first, float& pitch) {
    // Fewer rows get a wider pitch. The paused page has 7 items, or 8 online: with 7 the last row
    // starts at 98 + 6 * 41 = 344 and ends at 380, and with 8 it starts at 94 + 7 * 38 = 360 and
    // ends at 396. Both end above the help panel, which starts at 400.
    if (count >= 9) {
        first = 92, pitch = 37;
    } else if (count == 8) {
        first = 94, pitch = 38;
    } else if (count == 7) {
        first = 98, pitch = 41;
    } else {
        // The experimental page starts 4 lower because its warning line is drawn at 86 with size
        // 15. Its 5 rows end at 116 + 4 * 44 + 36 = 328.
        first = page == kMenuExperimental ? 116.0f : 112.0f, pitch = 44;
    }
}

// A row's label: yellow over orange when selected, else cream over grey.
void drawLabel(UiRenderer& ui, std::string_view text, float x, float y, float size, bool selected) {
    ui.drawText(text, x, y, size, selected ? kUiYellow : kUiCream, selected ? kUiOrange : kUiGrey, true);
}

}  // namespace

// Targets are kept in drawing order. onMouse takes the first one that contains the point, so each
// target matches what was last drawn.
void InGameMenu::addTarget(float x, float y, float width, float height, int id) {
    hitRects.push_back(HitRect{x, y, width, height, id});
}

void InGameMenu::draw(double when) {
    drawFrame(when);
    flush();
}

// now is kept for the message expiry, the notice expiry and the blinking prompt in drawControls.
// The closed branch returns before hitRects is cleared, but onMouse ignores targets while the page
// is closed.
void InGameMenu::drawFrame(double when) {
    now = when;
    if (page == kMenuClosed) {
        drawClosed();
        return;
    }
    hitRects.clear();
    // A message only expires here, at draw time. Until the next frame after messageExpiry it still
    // blocks the help panel.
    if (!message.empty() && now > messageExpiry) message.clear();
    // Dims the whole 640 by 480 canvas under the menu.
    drawBoxSolid(0, 0, 640, 480, kUiInk, 0.66f);
    drawRule(0, kTopRuleY, 640, kRuleHeight, kUiBrown, 0.9f);
    drawRule(0, kBottomRuleY, 640, kRuleHeight, kUiBrown, 0.9f);
    // The box spans the band between the two rules and lives until the function returns. The page
    // drawing and drawFooter's own box are nested inside it.
    const UiTextBox between(*this, {0, kTopRuleY + kRuleHeight, 640, kBottomRuleY});
    // Waiting for a new binding draws the same grid as Controls. The default covers every item
    // page.
    switch (page) {
    case kMenuRecords:
        drawRecords();
        break;
    case kMenuControls:
    case kMenuWaiting:
        drawControls();
        break;
    case kMenuConfirmMainMenu:
    case kMenuConfirmQuit:
        drawConfirm();
        break;
    default:
        drawItemPage();
        break;
    }
    drawFooter();
}

// The notice is only drawn while the menu is closed. It is dropped once its expiry passes or when
// it is empty.
void InGameMenu::drawClosed() {
    if (notice.empty() || now > noticeExpiry) {
        notice.clear();
        return;
    }
    // A long notice (a path) keeps its start and its file name inside the canvas.
    const std::string shown = shortenKeepingEnds(notice, 18, kUiCentredMaxWidth - 16);
    // The box is the text's width plus 16, so the text, drawn at 22 = 14 + 8, has 8 pixels of
    // margin on each side.
    drawBoxSolid(14, 30, textWidth(shown, 18) + 16, 30, kUiInk, 0.7f);
    const UiTextBox inBox(*this, UiRect::sized(14, 30, textWidth(shown, 18) + 16, 30));
    drawText(shown, 22, 34, 18, kUiCream, kUiGrey, true);
}

// The box spans from the bottom of the lower rule (458) to the canvas edge (480).
void InGameMenu::drawFooter() {
    const UiTextBox below(*this, {0, kBottomRuleY + kRuleHeight, 640, 480});
    drawTextCenteredSolid(footerText(page, rebindColumn), kFooterY, kFooterSize, kUiBlueGrey);
}

void InGameMenu::drawButtonRow(const std::string& label, float y, bool selected) {
    // Centred on x = 320, half the 640-wide canvas.
    const float x = 320 - textWidth(label, 24) / 2;
    drawLabel(*this, label, x, y + 4, 24, selected);
}

// The label is drawn at the left of the row and the value is right-aligned to x = 496. This reads
// sliderX and sliderWidth, so drawItemPage must set them first.
void InGameMenu::drawValueRow(int item, float y, bool selected) {
    const MenuItem& m = kMenuItems[static_cast<std::size_t>(item)];
    drawLabel(*this, m.label, 146, y + 5, 22, selected);
    const std::string value = valueText(item);
    drawTextSolid(value, 496 - textWidth(value, 20), y + 7, 20, selected ? kWarmWhite : kUiCyan, true);
    if ((item == kItemVolume || item == kItemOpacity) && options != nullptr) {
        // Maps volume 0..100 and opacity 10..100 to 0..1. For example, opacity 55 gives (55 - 10)
        // / 90 = 0.5, a fill of (144 - 2) * 0.5 = 71 and the knob at sliderX + 70.
        const float t = item == kItemVolume ? std::clamp(options->volume / 100.0f, 0.0f, 1.0f)
                                            : std::clamp((options->opacity - 10) / 90.0f, 0.0f, 1.0f);
        placeDecoration({sliderX, y + 9, sliderX + sliderWidth + 1, y + 27});
        drawBoxSolid(sliderX, y + 12, sliderWidth, 12, kBlack, 0.6f);
        const float fill = (sliderWidth - 2) * t;
        if (selected) {
            drawBox(sliderX + 1, y + 13, fill, 10, UiColour::fromBytes(255, 232, 110), kUiOrange, 1.0f);
        } else {
            drawBox(sliderX + 1, y + 13, fill, 10, kUiCyan, UiColour::fromBytes(60, 160, 200), 1.0f);
        }
        // The knob is 5 wide. At t = 1 it starts at sliderX + sliderWidth - 4 and ends at sliderX
        // + sliderWidth + 1, the right edge given to placeDecoration.
        drawBoxSolid(sliderX + (sliderWidth - 4) * t, y + 9, 5, 18, kWarmWhite, 0.95f);
    }
}

// Returns the badge width: the text plus 6 pixels on each side. The calls in this file ignore it.
float InGameMenu::drawUnstableBadge(float x, float y) {
    const float w = textWidth("UNSTABLE", 12) + 12;
    drawBoxSolid(x - 1, y - 1, w + 2, 18, UiColour::fromBytes(20, 10, 4), 1.0f);
    drawBox(x, y, w, 16, kBadge, UiColour::fromBytes(150, 44, 14), 1.0f);
    drawBoxSolid(x, y, w, 2, UiColour::fromBytes(255, 200, 140), 0.45f);
    const UiTextBox inBadge(*this, UiRect::sized(x - 1, y - 1, w + 2, 18));
    drawTextSolid("UNSTABLE", x + 6, y + 2, 12, UiColour::fromBytes(255, 250, 235), false);
    return w;
}

void InGameMenu::drawItemPage() {
    // The paused page gets a larger title (54) than its sub-pages (44).
    drawTextCentered(pageTitle(page), 38, page == kMenuPaused ? 54.0f : 44.0f, kUiYellow, kUiOrange);
    if (!releaseLabel.empty()) {
        drawTextSolid(releaseLabel, 626 - textWidth(releaseLabel, 14), 34, 14, kUiBlueGrey, true);
    }
    // The slider geometry is set on every item-page frame. mouseOnPage and setSliderFromMouse read
    // it for hit tests and values, so it must match what was drawn.
    sliderX = 262;
    sliderWidth = 144;
    const std::vector<int> items = pageItems();
    const int count = static_cast<int>(items.size());
    // pageItems can change between frames, for example when online changes the paused page's
    // count. Clamping keeps items[selection] in range, and with no items the selection is 0.
    selection = std::clamp(selection, 0, std::max(count - 1, 0));
    float first = 0, pitch = 0;
    rowLayout(count, page, first, pitch);
    if (page == kMenuExperimental) drawTextCenteredSolid("NOT FINISHED YET - THESE OPTIONS CAN GLITCH", 86, 15, kAmber);
    for (int i = 0; i < count; ++i) {
        const int item = items[static_cast<std::size_t>(i)];
        const MenuItem& m = kMenuItems[static_cast<std::size_t>(item)];
        const float y = first + pitch * static_cast<float>(i);
        const bool selected = i == selection;
        drawMenuRow(130, y, 380, 36, selected);
        // The target is 3 pixels larger than the row on every side. Its id is the index into
        // pageItems, which is how mouseOnPage reads it.
        addTarget(127, y - 3, 386, 42, i);
        const UiTextBox inRow(*this, UiRect::sized(130, y, 380, 36));
        if (m.kind == MenuItemKind::Toggle || m.kind == MenuItemKind::Value) {
            drawValueRow(item, y, selected);
        } else {
            drawButtonRow(m.label, y, selected);
        }
        // The EXPERIMENTAL link puts its badge at the right end of the row. Other unstable items
        // put it 12 pixels after their label, measured at the label's size of 22.
        if (item == kItemExperimental) {
            drawUnstableBadge(510 - textWidth("UNSTABLE", 12) - 22, y + 10);
        } else if (m.unstable) {
            drawUnstableBadge(146 + textWidth(m.label, 22) + 12, y + 10);
        }
    }
    // Returning here keeps items[selection] below from indexing an empty list.
    if (count == 0) return;
    // A message replaces the help panel until it expires.
    if (!message.empty()) return drawMenuMessage(*this, message);
    const MenuItem& chosen = kMenuItems[static_cast<std::size_t>(items[static_cast<std::size_t>(selection)])];
    const bool onlinePaused = page == kMenuPaused && online;
    // With no first help line there is no panel, except on the paused page while online, which
    // still gets its second line.
    if (chosen.help1[0] == '\0' && !onlinePaused) return;
    const UiRect panel = UiRect::sized(56, 400, 528, 40);
    drawBoxSolid(panel.x0, panel.y0, panel.width(), panel.height(), kUiInk, 0.55f);
    constexpr float kStripe = 4;
    drawRule(panel.x0, panel.y0, kStripe, panel.height(), chosen.unstable ? kBadge : kUiBrown, 1.0f);
    const UiTextBox inPanel(*this, panel);
    const char* second = chosen.help2;
    // The online line only fills a second line the item leaves empty.
    if (second[0] == '\0' && onlinePaused) second = "ONLINE: THE OTHERS SEE YOU STAND STILL WHILE THIS IS OPEN";
    // The lines keep clear of the stripe and as far from the other side: centred as on the canvas.
    drawDescription(panel, kStripe + 4, {{chosen.help1, 404, 15, chosen.unstable ? kAmber : kUiCream},
                                         {second, 422, 14, chosen.unstable ? kAmber : kUiBlueGrey}});
}

// The row count shown and the scroll bound are the same ones stepRecords uses. recordsFileName
// comes from attach.
void InGameMenu::drawRecords() {
    drawTextCentered("RECORDS", kListTitleY, 46, kUiYellow, kUiOrange);
    drawTextSolid("LEVEL", 70, 78, 14, kUiBlueGrey, true);
    drawTextSolid("BEST", 330, 78, 14, kUiBlueGrey, true);
    drawTextSolid("RUNS", 470, 78, 14, kUiBlueGrey, true);
    if (recordsRows.empty()) {
        drawTextCentered("NO FINISHED LEVEL YET", 200, 24, kUiCream, kUiGrey);
        const std::string where = "YOUR TIMES ARE SAVED IN " + recordsFileName + " NEXT TO THE GAME";
        drawTextCenteredSolid(where, 240, 15, kUiBlueGrey);
        return;
    }
    const int rows = static_cast<int>(recordsRows.size());
    // The scroll lies between 0 and rows - kRecordsShown, or is 0 when every row fits, so the last
    // page is always full.
    recordsScroll = std::clamp(recordsScroll, 0, std::max(0, rows - kRecordsShown));
    for (int j = 0; j < kRecordsShown && recordsScroll + j < rows; ++j) {
        const RecordsRow& row = recordsRows[static_cast<std::size_t>(recordsScroll + j)];
        const float y = 100.0f + 34.0f * static_cast<float>(j);
        // Shading alternates by screen row, not by record, so the stripes stay put while the list
        // scrolls.
        drawPanel(56, y, 528, 28, j % 2 == 0);
        const UiTextBox inRow(*this, UiRect::sized(56, y, 528, 28));
        drawText(row.levelName, 70, y + 4, 18, kUiCream, kUiGrey, true);
        // A best time of "-" is drawn grey; any other value is green.
        drawTextSolid(row.best, 330, y + 4, 18, row.best == "-" ? kUiBlueGrey : kUiGreen, true);
        drawTextSolid(row.runs, 470, y + 6, 15, kUiBlueGrey, true);
    }
    // The upper mark stands clear of the column heads.
    if (recordsScroll > 0) drawTriangle(320, 97, 308, 93, 332, 93, kUiYellow);
    // The lower mark appears while more rows lie below the last one shown.
    if (recordsScroll + kRecordsShown < rows) drawTriangle(320, 414, 308, 404, 332, 404, kUiYellow);
}

void InGameMenu::drawControls() {
    drawTextCentered("CONTROLS", kListTitleY, 46, kUiYellow, kUiOrange);
    // Centres each heading over its 150-wide column, which starts at 290 or 450.
    const float keyHead = 290 + (150 - textWidth("KEYBOARD", 14)) / 2;
    const float padHead = 450 + (150 - textWidth("GAME PAD", 14)) / 2;
    drawTextSolid("KEYBOARD", keyHead, 70, 14, rebindColumn == 0 ? kUiYellow : kUiBlueGrey, true);
    drawTextSolid("GAME PAD", padHead, 70, 14, rebindColumn == 1 ? kUiYellow : kUiBlueGrey, true);
    // The prompt blinks every half second: now = 3.2 gives floor(6.4) = 6, which is even, so the
    // text shows; now = 3.7 gives 7, which is odd, so it is hidden.
    const bool blinkOn = static_cast<long long>(std::floor(2.0 * now)) % 2 == 0;
    for (int j = 0; j < kBindActionCount; ++j) {
        const float y = 90.0f + 22.0f * static_cast<float>(j);
        const bool rowSelected = j == rebindRow;
        if (rowSelected) drawTriangle(9, y + 2, 9, y + 18, 21, y + 10, UiColour::fromBytes(255, 198, 40));
        const char* name = kBindActions[static_cast<std::size_t>(j)].displayName;
        drawLabel(*this, name, 40, y + 2, 15, rowSelected);
        for (int column = 0; column < 2; ++column) {
            const float x = column == 0 ? 290.0f : 450.0f;
            const bool cellSelected = rowSelected && column == rebindColumn;
            drawPanel(x, y, 150, 20, cellSelected);
            const UiTextBox inCell(*this, UiRect::sized(x, y, 150, 20));
            std::string text;
            UiColour colour = kUiCream;
            if (page == kMenuWaiting && cellSelected) {
                text = blinkOn ? (column == 0 ? "PRESS A KEY" : "PRESS A BUTTON") : "";
                colour = kUiGreen;
            } else if (options != nullptr) {
                const i32 code = column == 0 ? options->bindings.key[static_cast<std::size_t>(j)]
                                             : options->bindings.gamepadButton[static_cast<std::size_t>(j)];
                // Key 0 and button -1 mean no binding, the same values clearBinding writes.
                const bool unbound = column == 0 ? code == 0 : code == -1;
                text = column == 0 ? keyName(code) : gamepadButtonName(code);
                colour = cellSelected ? kWarmWhite : unbound ? kUiBlueGrey : kUiCream;
            }
            if (!text.empty()) drawTextSolid(text, x + (150 - textWidth(text, 14)) / 2, y + 3, 14, colour, true);
        }
        // The id packs row * 4 + cell, with cell 0 for the name, 1 for the keyboard and 2 for the
        // game pad. mouseOnPage splits it again: row 3, pad gives 14, then 14 / 4 = 3 and 14 % 4 =
        // 2, which is column 1.
        addTarget(40, y, 250, 20, 4 * j);
        addTarget(290, y, 150, 20, 4 * j + 1);
        addTarget(450, y, 150, 20, 4 * j + 2);
    }
    const struct {
        const char* label;
        float x;
        int row;
    } buttons[] = {{"RESET", 160, kControlsReset}, {"BACK", 340, kControlsBack}};
    for (const auto& b : buttons) {
        const bool on = rebindRow == b.row;
        drawPanel(b.x, 404, 140, 24, on);
        const UiTextBox inButton(*this, UiRect::sized(b.x, 404, 140, 24));
        const float tx = b.x + (140 - textWidth(b.label, 16)) / 2;
        drawLabel(*this, b.label, tx, 407, 16, on);
        // The button rows use cell 0, so a click on them goes to enterOnControls.
        addTarget(b.x, 404, 140, 24, 4 * b.row);
    }
    // The message sits at 434, between the buttons (404 to 428) and the bottom rule.
    if (!message.empty()) drawTextCenteredSolid(message, 434, 15, kUiRed);
}

void InGameMenu::drawConfirm() {
    drawTextCentered("PAUSED", 38, 54, kUiYellow, kUiOrange);
    drawTextCentered(page == kMenuConfirmMainMenu ? "BACK TO THE MAIN MENU?" : "QUIT THE GAME?", 130, 30, kUiYellow,
                     kUiOrange);
    drawTextCenteredSolid("PROGRESS YOU HAVE NOT SAVED ON THE MEMORY CARD IS LOST", 176, 16, kUiRed);
    const struct {
        const char* label;
        float y;
        int id;
    } rows[] = {{"YES", 230, 0}, {"NO", 276, 1}};
    for (const auto& r : rows) {
        const bool selected = confirmChoice == r.id;
        drawMenuRow(130, r.y, 380, 36, selected);
        addTarget(127, r.y - 3, 386, 42, r.id);
        const UiTextBox inRow(*this, UiRect::sized(130, r.y, 380, 36));
        drawButtonRow(r.label, r.y, selected);
    }
}
