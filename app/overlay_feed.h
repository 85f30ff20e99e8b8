// The loop's two overlay steps: run and roster events become notices; the panel rows and
// the timer text go to the overlay with the menu closed.
#pragma once
class InGameMenuService;
class OnlineSessionService;
class OverlayToastsService;
class RosterTrackerService;
class RunTimerService;
class UiTextsService;
struct RuntimeOptions;

// Any of these may be null (absent); a step whose objects are absent does nothing.
struct OverlayFeed {
    RunTimerService* runTimer = nullptr;
    OnlineSessionService* online = nullptr;
    RosterTrackerService* roster = nullptr;
    OverlayToastsService* toasts = nullptr;
    InGameMenuService* menu = nullptr;
    const UiTextsService* texts = nullptr;

    // Every iteration, also with the menu open.
    void eventsToNotices(double now);
    // With the menu closed, after the picture.
    void draw(const RuntimeOptions& options, double now);
    // The menu's records page from the level timer.
    void rebuildRecordsRows();
};
