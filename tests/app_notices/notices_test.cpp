// Texts and colours of the notices, the panel rows and the overlay feed's steps.
#include <gtest/gtest.h>

#include <cstdio>

#include "app/notices.h"
#include "app/overlay_feed.h"
#include "app/runtime_options.h"
#include "contracts/overlay_toasts_service.h"
#include "contracts/run_timer_service.h"
#include "contracts/ui_texts_service.h"
#include "tests/support/recording_menu.h"

namespace {

// The fake texts give level names as L plus two hex digits, clocks with one decimal and colours of
// 0x100 plus the slot, so every row can be checked as a plain string or number.
class Texts : public UiTextsService {
public:
    std::string levelName(i32 level) const override {
        char text[16];
        std::snprintf(text, sizeof text, "L%02X", level);
        return text;
    }
    std::string formatClock(double seconds) const override {
        char text[16];
        std::snprintf(text, sizeof text, "%.1f", seconds);
        return text;
    }
    u32 playerColour(i32 slot) const override { return 0x100 + static_cast<u32>(slot); }
};

// takeEvents hands out the pending events and clears them. The best time is 61000 ms only for
// level 5, and the current run is always 12300 ms. The currentLevel, running, last-run and records
// fields that the tests set belong to RunTimerService.
class Timer : public RunTimerService {
public:
    void installHooks() override {}
    void onLevelRequest(i32) override {}
    void takeEvents(std::vector<RunEvent>& out) override {
        out.insert(out.end(), pending.begin(), pending.end());
        pending.clear();
    }
    std::vector<u8> saveRunState() const override { return {}; }
    void restoreRunState(const std::vector<u8>&) override {}
    u32 bestMs(i32 level) const override { return level == 5 ? 61000 : 0; }
    u32 currentRunMs() const override { return 12300; }
    std::vector<RunEvent> pending;
};


// The fake records each pushed text and colour, counts draws and keeps the last rows; timerText,
// checked later, comes from OverlayToastsService.
class Toasts : public OverlayToastsService {
public:
    void pushToast(const std::string& text, UiColour colour, double) override { pushed.push_back({text, colour}); }
    void drawOverlay(InGameMenuService&, const std::vector<PlayerPanelRow>& rows, bool, double) override {
        ++draws;
        lastRows = rows;
    }
    std::vector<Notice> pushed;
    int draws = 0;
    std::vector<PlayerPanelRow> lastRows;
};

// Only r, g and b are compared.
bool sameColour(UiColour a, UiColour b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

TEST(Notices, RunEventTextsAndColours) {
    const Texts texts;
    struct Case {
        RunEvent event;
        u32 best;
        const char* text;
        UiColour colour;
    } cases[] = {
        {{5, 62500, 0, 0, 0}, 61000, "GAME OVER IN L05  62.5", notice::kRed},
        {{5, 60000, 1, 1, 0}, 60000, "NEW BEST  L05  60.0", notice::kGold},
        {{5, 60000, 1, 1, 61000}, 60000, "NEW BEST  L05  60.0  (WAS 61.0)", notice::kGold},
        {{5, 62000, 1, 0, 0}, 61000, "FINISHED L05  62.0  (BEST 61.0)", notice::kGreen},
    };
    for (const Case& c : cases) {
        const Notice n = runEventNotice(c.event, c.best, texts);
        EXPECT_EQ(n.text, c.text);
        EXPECT_TRUE(sameColour(n.colour, c.colour)) << c.text;
    }
    // Components are bytes over 255, so gold's green is 226/255.
    EXPECT_FLOAT_EQ(notice::kGold.g, 226 / 255.0f);
    EXPECT_FLOAT_EQ(notice::kOrange.b, 80 / 255.0f);
}

TEST(Notices, RosterEventTextsAndColours) {
    const Texts texts;
    struct Case {
        RosterEvent event;
        const char* text;
        UiColour colour;
    } cases[] = {
        {{kJoinedRoom, "ANA", 255, 0}, "ANA JOINED THE ROOM", notice::kGreen},
        {{kLeftRoom, "ANA", 255, 0}, "ANA LEFT THE ROOM", notice::kRed},
        {{kEnteredLevel, "ANA", 3, 0}, "ANA ENTERED L03", notice::kBlue},
        {{kLeftLevel, "ANA", 3, 4.25}, "ANA LEFT L03  4.2", notice::kOrange},
        {{kFinishedRun, "ANA", 3, 70.0}, "ANA FINISHED L03  70.0", notice::kGold},
        {{kFailedRun, "ANA", 3, 0}, "ANA GAME OVER IN L03", notice::kRed},
    };
    for (const Case& c : cases) {
        const Notice n = rosterEventNotice(c.event, texts);
        EXPECT_EQ(n.text, c.text);
        EXPECT_TRUE(sameColour(n.colour, c.colour)) << c.text;
    }
}

TEST(Notices, PanelRowsTimerTextAndRecordsRows) {
    const Texts texts;
    Timer timer;
    // With no current level the own row says MENU, shows no time and is marked local.
    PlayerPanelRow own = ownPanelRow("ME", &timer, texts);
    EXPECT_EQ(own.status, "MENU");
    EXPECT_EQ(own.colour, notice::kOwnRow);
    EXPECT_TRUE(own.local);
    EXPECT_FALSE(own.inLevel);
    EXPECT_EQ(own.time, "");
    timer.currentLevel = 5;
    timer.running = true;
    timer.lastValid = true;
    timer.lastLevel = 4;
    timer.lastMs = 30000;
    // With level 5 running, the status is the level name and the time comes from currentRunMs
    // (12300 gives 12.3). The best is level 5's 61000, and last joins lastLevel and lastMs.
    own = ownPanelRow("ME", &timer, texts);
    EXPECT_EQ(own.status, "L05");
    EXPECT_EQ(own.time, "12.3");
    EXPECT_EQ(own.best, "61.0");
    EXPECT_EQ(own.last, "L04 30.0");

    TrackedPlayer menuPlayer;
    menuPlayer.slot = 2;
    menuPlayer.name = "BO";
    // A tracked player without a level shows MENU, and the colour comes from playerColour, so slot
    // 2 gives 0x102.
    PlayerPanelRow row = trackedPanelRow(menuPlayer, 100.0, texts);
    EXPECT_EQ(row.status, "MENU");
    EXPECT_EQ(row.time, "");
    EXPECT_EQ(row.colour, 0x102u);
    TrackedPlayer playing = menuPlayer;
    playing.level = 7;
    playing.levelSince = 90.0;
    playing.bestMs = 45000;
    playing.lastRunValid = true;
    playing.lastRunLevel = 6;
    playing.lastRunMs = 50000;
    // The in-level time is now minus levelSince: 100 - 90 gives 10.0.
    row = trackedPanelRow(playing, 100.0, texts);
    EXPECT_EQ(row.status, "L07");
    EXPECT_EQ(row.time, "10.0");
    EXPECT_EQ(row.best, "45.0");
    EXPECT_EQ(row.last, "L06 50.0");

    // The text is empty when the first flag is false or the timer is not running.
    EXPECT_EQ(timerText(true, &timer, texts), "12.3");
    EXPECT_EQ(timerText(false, &timer, texts), "");
    timer.running = false;
    EXPECT_EQ(timerText(true, &timer, texts), "");

    RecordsTable records;
    records.levels[9] = {0, 0, 3, 0, ""};
    records.levels[2] = {61000, 2, 5, 0, ""};
    // Rows come out in level order, 2 before 9, skipping unused levels. A zero best shows as "-",
    // and runs reads as the second field over the third.
    const std::vector<RecordsRow> rows = buildRecordsRows(records, texts);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].levelName, "L02");
    EXPECT_EQ(rows[0].best, "61.0");
    EXPECT_EQ(rows[0].runs, "2 / 5");
    EXPECT_EQ(rows[1].best, "-");
    EXPECT_EQ(rows[1].runs, "0 / 3");
}

TEST(OverlayFeedSteps, TwoRunEventsGiveTwoNoticesAndTwoRebuildsAndAnOpenMenuDrawsNothing) {
    const Texts texts;
    Timer timer;
    testsupport::RecordingMenu menu;
    Toasts toasts;
    OverlayFeed feed{&timer, nullptr, nullptr, &toasts, &menu, &texts};
    // The first event is a game over and the second a new best. Both are pushed as notices even
    // though the menu is open, and the records rows are rebuilt from the timer's records (1 / 2).
    timer.pending = {{5, 62500, 0, 0, 0}, {5, 60000, 1, 1, 0}};
    timer.records.levels[5] = {60000, 1, 2, 0, ""};
    menu.open();
    feed.eventsToNotices(1.0);
    ASSERT_EQ(toasts.pushed.size(), 2u) << "notices are queued with the menu open";
    EXPECT_EQ(toasts.pushed[1].text, "NEW BEST  L05  60.0");
    ASSERT_EQ(menu.recordsRows.size(), 1u);
    EXPECT_EQ(menu.recordsRows[0].runs, "1 / 2");

    RuntimeOptions options;
    // While the menu is open draw makes no overlay call. With page at 0 it draws once, with no
    // panel rows (the feed has no roster service) but with the running timer's text.
    feed.draw(options, 1.0);
    EXPECT_EQ(toasts.draws, 0);
    menu.page = 0;
    timer.running = true;
    feed.draw(options, 1.0);
    EXPECT_EQ(toasts.draws, 1);
    EXPECT_TRUE(toasts.lastRows.empty()) << "offline: no panel";
    EXPECT_EQ(toasts.timerText, "12.3") << "offline, the timer still shows";
}

}  // namespace
