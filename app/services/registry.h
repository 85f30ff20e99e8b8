// Where the game program gets its neighbours: one factory per service. A factory returns null
// while no adapter is built in, and the program then takes that object's absent path.
//
// A new service: its interface and the value types it passes go to contracts/ (the subsystems
// include those, never app/). Plugging in an object: add app/services/<name>_adapter.cpp (the
// folder is compiled into zt_app) with a function make<Name>Adapter taking the factory's
// arguments and returning the object, either a class of the subsystem derived from the service
// (its fields are the service's fields) or a wrapper that owns the object and copies the fields
// at each call. Declare the function at the top of registry.cpp, let the factory return it, and
// flip that service's row in tests/app_services to "present".
#pragma once
#include <memory>
#include <string>

#include "contracts/frame_interpolator_service.h"
#include "contracts/gl_renderer_service.h"
#include "contracts/in_game_menu_service.h"
#include "contracts/native_world_pass_service.h"
#include "contracts/native_world_service.h"
#include "contracts/online_session_service.h"
#include "contracts/overlay_toasts_service.h"
#include "contracts/prop_set_service.h"
#include "contracts/roster_tracker_service.h"
#include "contracts/run_timer_service.h"
#include "contracts/setup_service.h"
#include "contracts/start_menu_service.h"
#include "contracts/ui_texts_service.h"
#include "contracts/updater_service.h"

namespace psx {
class Platform;
}

// Constructed empty, before any OpenGL call needs it; its OpenGL objects end with the context.
std::unique_ptr<GlRendererService> makeGlRenderer();
// Growth margin 0.35; also made afresh after a state load or rewind.
std::unique_ptr<FrameInterpolatorService> makeFrameInterpolator();
std::unique_ptr<NativeWorldService> makeNativeWorld();
std::unique_ptr<NativeWorldPassService> makeNativeWorldPass();
std::unique_ptr<PropSetService> makePropSet(psx::Platform& machine);
std::unique_ptr<OnlineSessionService> makeOnlineSession(psx::Platform& machine);
// recordsPath: "records.txt", or "records-pal.txt" for the European release, beside the program.
std::unique_ptr<RunTimerService> makeRunTimer(psx::Platform& machine, const std::string& recordsPath);
// Constructed closed.
std::unique_ptr<InGameMenuService> makeInGameMenu();
std::unique_ptr<OverlayToastsService> makeOverlayToasts();
std::unique_ptr<RosterTrackerService> makeRosterTracker();
std::unique_ptr<SetupService> makeSetup();
std::unique_ptr<StartMenuService> makeStartMenu();
// Idle, no worker; exists only while the start menu runs.
std::unique_ptr<UpdaterService> makeUpdater();
std::unique_ptr<UiTextsService> makeUiTexts();
