// Notices, the timer box, the player panel and the roster tracker.
#include <gtest/gtest.h>

#include "app/notices.h"
#include "app/services/registry.h"
#include "tests/support/drawn_texts.h"
#include "ui/overlay_toasts.h"
#include "ui/ui_renderer.h"

namespace {

// Compares only r, g and b; alpha is ignored so that faded vertices still match.
bool sameColour(const UiVertex& v, const UiColour& c) { return v.r == c.r && v.g == c.g && v.b == c.b; }

// The first untextured vertex at (x, y) drawn from `from` on.
const UiVertex* boxCorner(const std::vector<UiVertex>& list, float x, float y) {
    for (const UiVertex& v : list) {
        if (v.u < 0 && v.x == x && v.y == y) return &v;
    }
    return nullptr;
}

// Draws into a fresh renderer and copies its vertices out, so the result outlives the renderer.
// The text check is skipped when nothing was drawn.
std::vector<UiVertex> layer(OverlayToasts& overlay, const std::vector<PlayerPanelRow>& rows, bool panel, double now) {
    UiRenderer ui;
    EXPECT_TRUE(ui.bakeGlyphs());
    overlay.drawLayer(ui, rows, panel, now);
    if (ui.vertexCount() > 0) testsupport::expectTextsInPlace(ui, "overlay");
    std::vector<UiVertex> list;
    for (std::size_t i = 0; i < ui.vertexCount(); ++i) list.push_back(ui.vertexAt(i));
    return list;
}

TEST(OverlayToasts, FourthToastDropsTheOldest) {
    OverlayToasts overlay;
    // Toast i is pushed at 10 + i, so toast 3 is pushed at 13.0. Its expiry of 18.0 shows a
    // five-second life.
    for (int i = 0; i < 4; ++i) overlay.pushToast("toast " + std::to_string(i), kUiGreen, 10.0 + i);
    // Only three toasts are kept, and the texts are stored uppercased.
    ASSERT_EQ(overlay.toasts.size(), 3u);
    EXPECT_EQ(overlay.toasts[0].text, "TOAST 1");
    EXPECT_EQ(overlay.toasts[2].text, "TOAST 3");
    EXPECT_DOUBLE_EQ(overlay.toasts[2].expiry, 18.0);
    // Slots move up: the oldest shown is at y 66.
    const auto list = layer(overlay, {}, false, 13.0);
    const UiVertex* first = boxCorner(list, 10, 66);
    ASSERT_NE(first, nullptr);
    EXPECT_NE(boxCorner(list, 10, 94), nullptr);
    EXPECT_NE(boxCorner(list, 10, 122), nullptr);
    EXPECT_EQ(boxCorner(list, 10, 150), nullptr);
    // Expired ones go: at 16.5 only toasts 2 and 3 are left.
    layer(overlay, {}, false, 16.5);
    EXPECT_EQ(overlay.toasts.size(), 2u);
    // At 18.0, toast 2 (17.0) is dropped but toast 3 stays. A toast goes only once now is past its
    // expiry.
    layer(overlay, {}, false, 18.0);  // at its expiry still there
    EXPECT_EQ(overlay.toasts.size(), 1u);
}

TEST(OverlayToasts, FadeInTheLastSixTenths) {
    struct Case {
        double now;
        float alpha;
    };
    // Expiry is 15.0 and the fade is (15 - now) / 0.6: 14.7 gives 0.5, 14.94 gives 0.1, and 14.4
    // is still at full opacity.
    const Case cases[] = {{10.0, 1.0f}, {14.4, 1.0f}, {14.7, 0.5f}, {14.94, 0.1f}, {15.0, 0.0f}};
    for (const Case& c : cases) {
        OverlayToasts overlay;
        overlay.pushToast("New best", kUiYellow, 10.0);
        const auto list = layer(overlay, {}, false, c.now);
        const UiVertex* box = boxCorner(list, 10, 66);
        ASSERT_NE(box, nullptr);
        // The box's full alpha is 0.62, scaled by the fade.
        EXPECT_NEAR(box->a, 0.62f * c.alpha, 1e-4) << c.now;
        // The stripe follows the box in the list, in the toast's colour.
        bool stripe = false, text = false;
        for (const UiVertex& v : list) {
            if (v.u < 0 && v.x == 14 && v.y == 66 && sameColour(v, kUiYellow)) {
                EXPECT_NEAR(v.a, c.alpha, 1e-4) << c.now;
                stripe = true;
            }
            if (v.u >= 0 && sameColour(v, kUiYellow)) {
                // Glyphs keep alpha 1 at every fade step; only the box and the stripe fade.
                EXPECT_EQ(v.a, 1.0f);
                text = true;
            }
        }
        EXPECT_TRUE(stripe && text) << c.now;
    }
}

TEST(OverlayToasts, TimerBoxAndPanelTop) {
    PlayerPanelRow own;
    own.name = "averyveryverylongname";
    own.colour = notice::kOwnRow;
    own.local = true;
    own.last = "HUB ROOM 0:01.0";
    PlayerPanelRow other;
    other.name = "bob";
    // A packed 0xRRGGBB value, which must become the same bytes as UiColour::fromBytes(0x60, 0xE0,
    // 0x60).
    other.colour = 0x60E060;
    for (const bool timer : {false, true}) {
        OverlayToasts overlay;
        overlay.timerText = timer ? "1:05.3" : "";
        // The panel starts 4 lower when the timer box is shown.
        EXPECT_EQ(overlay.panelTop(), timer ? 68.0f : 64.0f);
        const auto list = layer(overlay, {own, other}, true, 0.0);
        const float top = timer ? 68.0f : 64.0f;
        const UiVertex* panel = boxCorner(list, 426, top);
        ASSERT_NE(panel, nullptr) << timer;
        EXPECT_NEAR(panel->a, 0.6f, 1e-6);
        // Height 30 + 50 + 38.
        bool bottom = false;
        // The panel spans x 426 to 632; its bottom corner confirms the height.
        for (const UiVertex& v : list) bottom |= v.u < 0 && v.x == 632 && v.y == top + 118;
        EXPECT_TRUE(bottom) << timer;
        // Row stripes in the rows' colours.
        const UiVertex* ownStripe = boxCorner(list, 434, top + 28 + 5);
        const UiVertex* otherStripe = boxCorner(list, 434, top + 28 + 50 + 5);
        ASSERT_TRUE(ownStripe && otherStripe);
        // The own row's colour must come out as these bytes, whatever notice::kOwnRow holds.
        EXPECT_TRUE(sameColour(*ownStripe, UiColour::fromBytes(0xFF, 0xD0, 0x40)));
        EXPECT_TRUE(sameColour(*otherStripe, UiColour::fromBytes(0x60, 0xE0, 0x60)));
        EXPECT_EQ(boxCorner(list, 426 + 0.0f, top) != nullptr, true);
        EXPECT_EQ(list.empty(), false);
    }
    // Without the flag or rows: no panel.
    OverlayToasts overlay;
    // The panel needs both the flag and at least one row.
    EXPECT_EQ(boxCorner(layer(overlay, {own}, false, 0.0), 426, 64), nullptr);
    EXPECT_EQ(boxCorner(layer(overlay, {}, true, 0.0), 426, 64), nullptr);
}

TEST(OverlayToasts, LongToastKeepsItsStartAndFileNameInsideTheCanvas) {
    OverlayToasts overlay;
    const std::string text = "cannot save: /home/player/games/zorbo tumbleroo 2/a folder with a long name/state-3.bin";
    overlay.pushToast(text, kUiRed, 10.0);
    overlay.pushToast("short one", kUiGreen, 10.0);
    UiRenderer ui;
    ASSERT_TRUE(ui.bakeGlyphs());
    overlay.drawLayer(ui, {}, false, 11.0);
    testsupport::expectTextsInPlace(ui, "long toast");
    const testsupport::DrawnPage drawn = testsupport::readDrawnPage(ui);
    ASSERT_EQ(drawn.texts.size(), 2u) << drawn.listing();
    const std::string& shown = drawn.texts[0].text;
    EXPECT_EQ(shown.rfind("CANNOT SAVE: /", 0), 0u) << shown;
    EXPECT_NE(shown.find("..."), std::string::npos) << shown;
    EXPECT_EQ(shown.substr(shown.size() - 12), "/STATE-3.BIN") << shown;
    // The short toast keeps its whole text, only uppercased.
    EXPECT_EQ(drawn.texts[1].text, "SHORT ONE") << "a text that fits stays whole";
}

TEST(OverlayToasts, NamesAreCutToTwelve) {
    OverlayToasts overlay;
    PlayerPanelRow row;
    row.name = "abcdefghijklmnop";
    row.local = true;
    UiRenderer withName, expected;
    ASSERT_TRUE(withName.bakeGlyphs());
    ASSERT_TRUE(expected.bakeGlyphs());
    overlay.drawLayer(withName, {row}, true, 0.0);
    row.name = "ABCDEFGHIJKL";
    overlay.drawLayer(expected, {row}, true, 0.0);
    // A 16-letter lowercase name must produce exactly the vertices of its first twelve letters
    // uppercased.
    EXPECT_EQ(withName.vertexList(), expected.vertexList());
}

TEST(OverlayToasts, TimerBoxWidth) {
    OverlayToasts overlay;
    overlay.timerText = "0:03.0";
    UiRenderer ui;
    ASSERT_TRUE(ui.bakeGlyphs());
    // The box is the text width at size 24 plus 20. For example, a text width of 60 gives w = 80
    // and x = 640 - 80 - 8 = 552.
    const float w = ui.textWidth("0:03.0", 24) + 20;
    overlay.drawLayer(ui, {}, false, 0.0);
    ASSERT_GE(ui.vertexCount(), 12u);
    EXPECT_EQ(ui.vertexAt(0).x, 640 - w - 8);
    EXPECT_EQ(ui.vertexAt(0).y, 30);
    // Vertex 6 is the first one after the first six and is drawn in yellow.
    EXPECT_TRUE(sameColour(ui.vertexAt(6), kUiYellow));
}

PlayerState state(u8 slot, const char* name, u8 level, u8 runs = 0, u8 lastLevel = 255, u32 lastMs = 0,
                  bool finished = false) {
    // The defaults mean no runs and a last level of 255. finished is stored as 1 or 0.
    PlayerState s;
    s.slot = slot;
    s.name = makeNameField(name);
    s.level = level;
    s.runCounter = runs;
    s.lastRunLevel = lastLevel;
    s.lastRunMs = lastMs;
    s.finished = finished ? 1 : 0;
    return s;
}

std::vector<int> kinds(const std::vector<RosterEvent>& events) {
    std::vector<int> k;
    for (const RosterEvent& e : events) k.push_back(e.kind);
    return k;
}

TEST(RosterTracker, EventOrder) {
    struct Step {
        std::vector<PlayerState> states;
        double now;
        std::vector<int> kinds;
    };
    // Step 0 shows that events come in slot order: BOB in slot 1 gets the third event even though
    // CAT is listed first.
    const std::vector<Step> steps = {
        {{state(3, "CAT", 255), state(1, "BOB", 0x1E)}, 1.0, {0, 0, 2}},
        {{state(3, "CAT", 0x0E), state(1, "BOB", 0x1E)}, 2.0, {2}},
        {{state(3, "CAT", 255), state(1, "BOB", 0x1E)}, 4.0, {3}},
        // Finished and back in the hub room in one update: finished, left, entered.
        {{state(3, "CAT", 255), state(1, "BOB", 0x02, 1, 0x1E, 83420, true)}, 9.0, {4, 3, 2}},
        {{state(3, "CAT", 255), state(1, "BOB", 0x02, 2, 0x02, 1000, false)}, 10.0, {5}},
        {{state(1, "BOB", 0x0E, 2, 0x02, 1000, false)}, 11.0, {3, 2, 1}},
        {{}, 12.0, {1}},
    };
    RosterTracker tracker;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        std::vector<RosterEvent> events;
        tracker.update(steps[i].states, steps[i].now, events);
        EXPECT_EQ(kinds(events), steps[i].kinds) << "step " << i;
        if (i == 0) {
            ASSERT_EQ(tracker.players.size(), 2u);
            // The tracker keeps its players sorted by slot, not by input order.
            EXPECT_EQ(tracker.players[0].slot, 1);
            EXPECT_EQ(tracker.players[1].slot, 3);
            EXPECT_EQ(events[2].name, "BOB");
            EXPECT_EQ(events[2].level, 0x1E);
        }
        if (i == 2) {
            // CAT entered 0x0E at 2.0 and left at 4.0, so the event carries 2.0 seconds.
            EXPECT_DOUBLE_EQ(events[0].seconds, 2.0);
        }
        if (i == 3) {
            EXPECT_EQ(events[0].level, 0x1E);
            // The finished event converts 83420 ms to 83.42 s, and the left event gives 9.0 - 1.0
            // = 8.0 s spent at level 0x1E.
            EXPECT_DOUBLE_EQ(events[0].seconds, 83.42);
            EXPECT_EQ(events[1].level, 0x1E);
            EXPECT_DOUBLE_EQ(events[1].seconds, 8.0);
            EXPECT_EQ(events[2].level, 0x02);
        }
        if (i == 5) {
            EXPECT_EQ(events[2].name, "CAT");
            // CAT's absence yields an event carrying its name and last level 255.
            EXPECT_EQ(events[2].level, 255);
        }
    }
    // After the empty update, no player is left.
    EXPECT_TRUE(tracker.players.empty());
}

TEST(RosterTracker, JoiningCarriesTheRunWithoutAnEvent) {
    RosterTracker tracker;
    std::vector<RosterEvent> events;
    tracker.update({state(2, "DOT", 255, 7, 0x1E, 5000, true)}, 0.0, events);
    // A player who already has a finished run on joining raises only the join event; the run is
    // carried into its state.
    EXPECT_EQ(kinds(events), std::vector<int>{0});
    ASSERT_EQ(tracker.players.size(), 1u);
    EXPECT_TRUE(tracker.players[0].lastRunValid);
    EXPECT_EQ(tracker.players[0].runCounter, 7);
    // The panel row of a tracked player: colour of its slot, DONE line.
    const auto texts = makeUiTexts();
    ASSERT_NE(texts, nullptr);
    const PlayerPanelRow row = trackedPanelRow(tracker.players[0], 3.0, *texts);
    // The colour comes from slot 2. The last line is the level's name followed by 5000 ms
    // formatted as 0:05.0.
    EXPECT_EQ(row.colour, 0xF070E0u);
    EXPECT_EQ(row.status, "MENU");
    EXPECT_EQ(row.last, "MOSSY HOLLOW 0:05.0");
}

}  // namespace
