// What the overlay shows: notices for run and roster events, the player panel's rows and the
// timer text. Pure builders; the loop hands their results to the overlay.
#pragma once
#include <string>
#include <vector>

#include "contracts/player_panel_row.h"
#include "contracts/records_row.h"
#include "contracts/records_table.h"
#include "contracts/roster_event.h"
#include "contracts/run_event.h"
#include "contracts/tracked_player.h"
#include "contracts/ui_colour.h"

class UiTextsService;
class RunTimerService;

namespace notice {
inline constexpr UiColour kGold = UiColour::fromBytes(255, 226, 90);
inline constexpr UiColour kGreen = UiColour::fromBytes(130, 255, 150);
inline constexpr UiColour kRed = UiColour::fromBytes(255, 120, 96);
inline constexpr UiColour kBlue = UiColour::fromBytes(128, 232, 255);
inline constexpr UiColour kOrange = UiColour::fromBytes(255, 176, 80);
inline constexpr u32 kOwnRow = 0xFFD040;
}  // namespace notice

struct Notice {
    std::string text;
    UiColour colour;
};

// The notice of a finished or failed level run; `bestMs` is the level's best time now.
Notice runEventNotice(const RunEvent& event, u32 bestMs, const UiTextsService& texts);

// The notice of a roster event.
Notice rosterEventNotice(const RosterEvent& event, const UiTextsService& texts);

// The player's own row, from the level timer (null: in no level).
PlayerPanelRow ownPanelRow(const std::string& name, const RunTimerService* timer, const UiTextsService& texts);

// One tracked player's row at window-system time `now`.
PlayerPanelRow trackedPanelRow(const TrackedPlayer& player, double now, const UiTextsService& texts);

// The level timer's clock while the timer option is on and a run is running; else empty.
std::string timerText(bool timerOption, const RunTimerService* timer, const UiTextsService& texts);

// The in-game menu's records rows: one per level in ascending level order.
std::vector<RecordsRow> buildRecordsRows(const RecordsTable& records, const UiTextsService& texts);
