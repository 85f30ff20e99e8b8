// The notices, the timer text and the player panel over the game.
#pragma once
#include <string>
#include <vector>

#include "contracts/player_panel_row.h"
#include "contracts/ui_colour.h"

class InGameMenuService;

class OverlayToastsService {
public:
    virtual ~OverlayToastsService() = default;

    std::string timerText;  // empty for none; written every iteration

    // Upper-cased, expires at now + 5 s; beyond 3 the oldest is dropped.
    virtual void pushToast(const std::string& text, UiColour colour, double now) = 0;
    // Drops expired toasts, draws the timer text, the toasts and the panel.
    virtual void drawOverlay(InGameMenuService& menu, const std::vector<PlayerPanelRow>& rows, bool showPanel,
                             double now) = 0;
};
