// OverlayFeed: events to notices, the panel rows and the overlay's drawing.
#include "app/overlay_feed.h"

#include "app/notices.h"
#include "app/runtime_options.h"
#include "contracts/in_game_menu_service.h"
#include "contracts/online_session_service.h"
#include "contracts/overlay_toasts_service.h"
#include "contracts/roster_tracker_service.h"
#include "contracts/run_timer_service.h"
#include "contracts/ui_texts_service.h"

// Rows are rebuilt only when the menu, the timer and the texts all exist, and the menu's records
// rows are replaced as a whole from the timer's records.
void OverlayFeed::rebuildRecordsRows() {
    if (menu && runTimer && texts) menu->recordsRows = buildRecordsRows(runTimer->records, *texts);
}

void OverlayFeed::eventsToNotices(double now) {
    // Run events are drained into a local vector. Each one bumps the online run counter and
    // rebuilds the records page even when no toast can be shown, so the menu's page follows the
    // timer without the overlay.
    if (runTimer) {
        std::vector<RunEvent> events;
        runTimer->takeEvents(events);
        for (const RunEvent& event : events) {
            if (online) ++online->runCounter;
            rebuildRecordsRows();
            if (toasts && texts) {
                // The notice gets the best time the timer reports for the event's level at this
                // point, after takeEvents.
                const Notice n = runEventNotice(event, runTimer->bestMs(event.level), *texts);
                toasts->pushToast(n.text, n.colour, now);
            }
        }
    }
    // The roster is updated only while the online session is active; it is given the remote
    // players and the time, and fills `events`.
    if (online && roster && online->isActive()) {
        std::vector<RosterEvent> events;
        roster->update(online->remotePlayers(), now, events);
        for (const RosterEvent& event : events) {
            if (toasts && texts) {
                const Notice n = rosterEventNotice(event, *texts);
                toasts->pushToast(n.text, n.colour, now);
            }
        }
    }
}

void OverlayFeed::draw(const RuntimeOptions& options, double now) {
    // Nothing is drawn unless the toasts, menu and texts exist and the menu is on page 0.
    if (toasts == nullptr || menu == nullptr || texts == nullptr || menu->page != 0) return;
    std::vector<PlayerPanelRow> rows;
    if (online && online->isActive()) {
        // The player's own row comes first, then one row per tracked player, and only while
        // online; offline the row list stays empty.
        rows.push_back(ownPanelRow(online->nickname, runTimer, *texts));
        if (roster) {
            for (const TrackedPlayer& player : roster->players) rows.push_back(trackedPanelRow(player, now, *texts));
        }
    }
    // The timer text is set before drawOverlay so that this frame's text is the one drawn.
    toasts->timerText = timerText(options.timer, runTimer, *texts);
    toasts->drawOverlay(*menu, rows, options.roster, now);
}
