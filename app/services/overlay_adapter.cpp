// The overlay and the roster tracker of ui/ as the game program's services.
#include <memory>

#include "ui/overlay_toasts.h"

std::unique_ptr<OverlayToastsService> makeOverlayToastsAdapter() { return std::make_unique<OverlayToasts>(); }

std::unique_ptr<RosterTrackerService> makeRosterTrackerAdapter() { return std::make_unique<RosterTracker>(); }
