// The layer over the game while the menu is closed: the level time, up to three notices that
// fade out, and the PLAYERS panel of online play. Also the roster tracker that turns the
// other players' states into events.
#pragma once
#include <string>
#include <vector>

#include "contracts/overlay_toasts_service.h"
#include "contracts/roster_tracker_service.h"
#include "contracts/toast.h"

class UiRenderer;

inline constexpr double kToastSeconds = 5.0;
inline constexpr double kToastFadeSeconds = 0.6;
inline constexpr std::size_t kToastsShown = 3;

class OverlayToasts final : public OverlayToastsService {
public:
    std::vector<Toast> toasts;  // oldest first

    void pushToast(const std::string& text, UiColour colour, double now) override;
    // Draws with the menu's drawing kit; a menu without one draws nothing.
    void drawOverlay(InGameMenuService& menu, const std::vector<PlayerPanelRow>& rows, bool showPanel,
                     double now) override;
    // Appends the layer to the renderer's list and flushes it.
    void drawOverlay(UiRenderer& ui, const std::vector<PlayerPanelRow>& rows, bool showPanel, double now);
    // The layer without the flush.
    void drawLayer(UiRenderer& ui, const std::vector<PlayerPanelRow>& rows, bool showPanel, double now);
    // The panel's top: 68 with a timer box, else 64.
    float panelTop() const { return timerText.empty() ? 64.0f : 68.0f; }
};

class RosterTracker final : public RosterTrackerService {
public:
    void update(const std::vector<PlayerState>& states, double now, std::vector<RosterEvent>& events) override;
};
