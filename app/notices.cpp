// Texts, colours and rows of the notices and the player panel.
#include "app/notices.h"

#include "contracts/run_timer_service.h"
#include "contracts/ui_texts_service.h"

// An unfinished run always gives the red game-over notice. A new best names the previous one only
// when previousBestMs is nonzero; milliseconds are shown as seconds, so 83500 becomes
// formatClock(83.5).
Notice runEventNotice(const RunEvent& event, u32 bestMs, const UiTextsService& texts) {
    const std::string level = texts.levelName(event.level);
    const std::string time = texts.formatClock(event.ms / 1000.0);
    if (!event.finished) return {"GAME OVER IN " + level + "  " + time, notice::kRed};
    if (event.newBest) {
        std::string text = "NEW BEST  " + level + "  " + time;
        if (event.previousBestMs != 0) text += "  (WAS " + texts.formatClock(event.previousBestMs / 1000.0) + ")";
        return {text, notice::kGold};
    }
    return {"FINISHED " + level + "  " + time + "  (BEST " + texts.formatClock(bestMs / 1000.0) + ")",
            notice::kGreen};
}

Notice rosterEventNotice(const RosterEvent& event, const UiTextsService& texts) {
    const std::string& name = event.name;
    // Any kind not listed falls to the red game-over default; only leaving and finishing a level
    // show a time, given in seconds.
    switch (event.kind) {
    case kJoinedRoom:
        return {name + " JOINED THE ROOM", notice::kGreen};
    case kLeftRoom:
        return {name + " LEFT THE ROOM", notice::kRed};
    case kEnteredLevel:
        return {name + " ENTERED " + texts.levelName(event.level), notice::kBlue};
    case kLeftLevel:
        return {name + " LEFT " + texts.levelName(event.level) + "  " + texts.formatClock(event.seconds),
                notice::kOrange};
    case kFinishedRun:
        return {name + " FINISHED " + texts.levelName(event.level) + "  " + texts.formatClock(event.seconds),
                notice::kGold};
    default:
        return {name + " GAME OVER IN " + texts.levelName(event.level), notice::kRed};
    }
}

PlayerPanelRow ownPanelRow(const std::string& name, const RunTimerService* timer, const UiTextsService& texts) {
    PlayerPanelRow row;
    row.name = name;
    row.colour = notice::kOwnRow;
    row.local = true;
    // Level 255 means no level; a null timer gives 255, so the row reads MENU and carries only
    // name, colour, local and status.
    const i32 level = timer ? timer->currentLevel : 255;
    row.inLevel = level != 255;
    row.status = row.inLevel ? texts.levelName(level) : "MENU";
    if (timer == nullptr) return row;
    // The running clock shows only in a level; best and last come from the timer in the menu too.
    if (row.inLevel && timer->running) row.time = texts.formatClock(timer->currentRunMs() / 1000.0);
    const u32 best = timer->bestMs(level);
    if (best != 0) row.best = texts.formatClock(best / 1000.0);
    if (timer->lastValid) row.last = texts.levelName(timer->lastLevel) + " " + texts.formatClock(timer->lastMs / 1000.0);
    return row;
}

PlayerPanelRow trackedPanelRow(const TrackedPlayer& player, double now, const UiTextsService& texts) {
    PlayerPanelRow row;
    row.name = player.name;
    row.colour = texts.playerColour(player.slot);
    row.inLevel = player.level != 255;
    row.status = row.inLevel ? texts.levelName(player.level) : "MENU";
    // Elapsed seconds are now minus levelSince, both on the window-system clock.
    if (row.inLevel) row.time = texts.formatClock(now - player.levelSince);
    if (player.bestMs != 0) row.best = texts.formatClock(player.bestMs / 1000.0);
    // A valid last run recorded at level 255 is not shown.
    if (player.lastRunValid && player.lastRunLevel != 255) {
        row.last = texts.levelName(player.lastRunLevel) + " " + texts.formatClock(player.lastRunMs / 1000.0);
    }
    return row;
}

std::string timerText(bool timerOption, const RunTimerService* timer, const UiTextsService& texts) {
    // Empty when the option is off, no timer exists or no run is running.
    if (!timerOption || timer == nullptr || !timer->running) return {};
    return texts.formatClock(timer->currentRunMs() / 1000.0);
}

std::vector<RecordsRow> buildRecordsRows(const RecordsTable& records, const UiTextsService& texts) {
    std::vector<RecordsRow> rows;
    // Rows follow the iteration order of records.levels.
    for (const auto& [level, record] : records.levels) {
        RecordsRow row;
        row.levelName = texts.levelName(level);
        // A best of 0 shows as "-"; runs read finished over attempts, e.g. "3 / 7".
        row.best = record.best != 0 ? texts.formatClock(record.best / 1000.0) : "-";
        row.runs = std::to_string(record.finished) + " / " + std::to_string(record.attempts);
        rows.push_back(std::move(row));
    }
    return rows;
}
