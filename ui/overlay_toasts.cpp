// Notices, the timer box and the player panel.
#include "ui/overlay_toasts.h"

#include <algorithm>

#include "contracts/in_game_menu_service.h"
#include "platform/upper_ascii.h"
#include "ui/ui_renderer.h"

namespace {

// Example: 0xFF8000 gives bytes 255, 128, 0.
UiColour fromRgb(u32 rgb) {
    return UiColour::fromBytes(static_cast<int>((rgb >> 16) & 0xFF), static_cast<int>((rgb >> 8) & 0xFF),
                               static_cast<int>(rgb & 0xFF));
}

// x1, y1, x2, y2 as a box.
void fill(UiRenderer& ui, float x1, float y1, float x2, float y2, const UiColour& colour, float alpha) {
    ui.drawBoxSolid(x1, y1, x2 - x1, y2 - y1, colour, alpha);
}

void drawRightAligned(UiRenderer& ui, const std::string& text, float right, float y, float size,
                      const UiColour& colour) {
    ui.drawTextSolid(text, right - ui.textWidth(text, size), y, size, colour, true);
}

// The last run that a player's state reports.
void takeLastRun(TrackedPlayer& p, const PlayerState& state) {
    p.runCounter = state.runCounter;
    p.lastRunLevel = state.lastRunLevel;
    p.lastRunMs = state.lastRunMs;
    p.lastRunValid = state.finished != 0;
}

}  // namespace

void OverlayToasts::pushToast(const std::string& text, UiColour colour, double now) {
    // Text is upper-cased once, when pushed. Only the newest three stay, so a fourth push drops
    // the oldest.
    toasts.push_back(Toast{upperAscii(text), colour, now + kToastSeconds});
    while (toasts.size() > kToastsShown) toasts.erase(toasts.begin());
}

void OverlayToasts::drawOverlay(InGameMenuService& menu, const std::vector<PlayerPanelRow>& rows, bool showPanel,
                                double now) {
    if (UiRenderer* ui = menu.drawingKit()) drawOverlay(*ui, rows, showPanel, now);
}

void OverlayToasts::drawOverlay(UiRenderer& ui, const std::vector<PlayerPanelRow>& rows, bool showPanel, double now) {
    drawLayer(ui, rows, showPanel, now);
    ui.flush();
}

void OverlayToasts::drawLayer(UiRenderer& ui, const std::vector<PlayerPanelRow>& rows, bool showPanel, double now) {
    // Expired notices are removed only here, at draw time.
    std::erase_if(toasts, [now](const Toast& t) { return now > t.expiry; });

    if (!timerText.empty()) {
        // The box width follows the text: its width at size 24 plus 20. The box ends at x 632,
        // with a 3-pixel yellow stripe on its left edge.
        const float w = ui.textWidth(timerText, 24) + 20;
        fill(ui, 640 - w - 8, 30, 632, 60, kUiInk, 0.62f);
        fill(ui, 640 - w - 8, 30, 640 - w - 5, 60, kUiYellow, 1.0f);
        ui.drawText(timerText, 640 - w + 2, 33, 24, kUiCream, kUiGrey, true);
    }

    for (std::size_t i = 0; i < toasts.size(); ++i) {
        const Toast& t = toasts[i];
        // Notices stack 28 pixels apart from y 66, the oldest at the top.
        const float y = 66.0f + 28.0f * static_cast<float>(i);
        // Alpha stays at 1 until the last 0.6 s. With 0.3 s left it is 0.5, and the box, stripe
        // and text fade together.
        const float a = static_cast<float>(std::min(1.0, (t.expiry - now) / kToastFadeSeconds));
        // Long notices are shortened while keeping both ends, so their start and end stay
        // readable.
        const std::string shown = ui.shortenKeepingEnds(t.text, 16, kUiCentredMaxWidth - 20);
        fill(ui, 10, y, 30 + ui.textWidth(shown, 16), y + 24, kUiInk, 0.62f * a);
        fill(ui, 10, y, 14, y + 24, t.colour, a);
        ui.drawTextSolid(shown, 22, y + 4, 16, t.colour, true);
    }

    if (!showPanel || rows.empty()) return;
    const float top = panelTop();
    float height = 30;
    // The height is 30 for the header, plus 38 per row, or 50 for a row with a last run. Two rows,
    // one with a last run, give 118.
    for (const PlayerPanelRow& row : rows) height += row.last.empty() ? 38.0f : 50.0f;
    fill(ui, 426, top, 632, top + height, kUiInk, 0.6f);
    fill(ui, 426, top, 632, top + 3, kUiBrown, 0.95f);
    ui.drawText("PLAYERS  " + std::to_string(rows.size()), 436, top + 7, 15, kUiYellow, kUiOrange, true);
    float y = top + 28;
    for (const PlayerPanelRow& row : rows) {
        const float h = row.last.empty() ? 38.0f : 50.0f;
        fill(ui, 434, y + 5, 439, y + h - 7, fromRgb(row.colour), 1.0f);
        // The name is cut to 12 bytes before "(YOU)" is added, so the marker is never cut off.
        std::string name = upperAscii(row.name.substr(0, 12));
        if (row.local) name += "  (YOU)";
        ui.drawText(name, 446, y + 2, 15, kUiCream, kUiGrey, true);
        ui.drawTextSolid(row.status, 446, y + 19, 12, row.inLevel ? kUiCyan : kUiBlueGrey, true);
        if (!row.time.empty()) drawRightAligned(ui, row.time, 622, y + 19, 13, row.inLevel ? kUiGreen : kUiBlueGrey);
        if (!row.best.empty()) drawRightAligned(ui, "PB " + row.best, 622, y + 3, 11, kUiYellow);
        if (!row.last.empty()) ui.drawTextSolid("DONE " + row.last, 446, y + 34, 11, kUiGreen, true);
        y += h;
    }
}

void RosterTracker::update(const std::vector<PlayerState>& states, double now, std::vector<RosterEvent>& events) {
    // Every player starts unseen. The states mark theirs as seen, and the rest are reported as
    // gone and removed at the end.
    for (TrackedPlayer& p : players) p.seen = false;
    for (const PlayerState& state : states) {
        const std::string name = nameText(state.name);
        // Players are matched by slot, so a renamed player keeps their record and no join event is
        // sent.
        auto it = std::find_if(players.begin(), players.end(), [&](const TrackedPlayer& p) { return p.slot == state.slot; });
        if (it != players.end()) {
            TrackedPlayer& p = *it;
            p.name = name;
            // A changed run counter means a run has ended. Its finished flag picks the finished or
            // failed event, and the time is given in seconds.
            if (state.runCounter != p.runCounter) {
                takeLastRun(p, state);
                events.push_back(RosterEvent{p.lastRunValid ? kFinishedRun : kFailedRun, name, p.lastRunLevel,
                                             p.lastRunMs / 1000.0});
            }
            if (state.level != p.level) {
                // Neither a left nor an entered event is made for level 255. The left event
                // carries the time spent, now minus levelSince.
                if (p.level != 255) events.push_back(RosterEvent{kLeftLevel, name, p.level, now - p.levelSince});
                p.level = state.level;
                p.levelSince = now;
                if (p.level != 255) events.push_back(RosterEvent{kEnteredLevel, name, p.level, 0.0});
            }
            p.bestMs = state.bestTimeMs;
            p.seen = true;
            continue;
        }
        TrackedPlayer p;
        p.slot = state.slot;
        p.name = name;
        p.level = state.level;
        p.levelSince = now;
        // A newcomer's last run is taken without an event, so a run that ended before they were
        // tracked is not reported.
        takeLastRun(p, state);
        p.bestMs = state.bestTimeMs;
        p.seen = true;
        events.push_back(RosterEvent{kJoinedRoom, name, 255, 0.0});
        if (p.level != 255) events.push_back(RosterEvent{kEnteredLevel, name, p.level, 0.0});
        players.push_back(std::move(p));
    }
    for (const TrackedPlayer& p : players) {
        // Players who left are reported with the last level they were seen in.
        if (!p.seen) events.push_back(RosterEvent{kLeftRoom, p.name, p.level, 0.0});
    }
    std::erase_if(players, [](const TrackedPlayer& p) { return !p.seen; });
    // New players are appended and then sorted by slot, so the list stays in slot order.
    std::stable_sort(players.begin(), players.end(),
                     [](const TrackedPlayer& a, const TrackedPlayer& b) { return a.slot < b.slot; });
}
