// The overlay and the roster tracker of ui/ as the game program's services.
#include <memory>

#include "app/services/registry.h"
#include "ui/overlay_toasts.h"

std::unique_ptr<OverlayToastsService> makeOverlayToasts() { return std::make_unique<OverlayToasts>(); }

std::unique_ptr<RosterTrackerService> makeRosterTracker() { return std::make_unique<RosterTracker>(); }
