// Where the game program gets its neighbours: one factory per service, each defined in its
// adapter file beside this one and never returning null.
//
// A new service: its interface and the value types it passes go to contracts/ (the subsystems
// include those, never app/). Its adapter, app/services/<name>_adapter.cpp (the folder is
// compiled into zt_app), defines the factory declared here: it returns either a class of the
// subsystem derived from the service (its fields are the service's fields) or a wrapper that
// owns the object and copies the fields at each call.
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
#include "contracts/room_sources.h"
#include "contracts/roster_tracker_service.h"
#include "contracts/run_timer_service.h"
#include "contracts/setup_service.h"
#include "contracts/start_menu_service.h"
#include "contracts/ui_texts_service.h"
#include "contracts/updater_service.h"
#include "contracts/waiting_room_session.h"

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
// The start menu's room browser and lobby directory client, both idle until opened.
std::unique_ptr<RoomSources> makeRoomSources();
// The waiting room's view of `online`, which must outlive it.
std::unique_ptr<WaitingRoomSession> makeWaitingRoomSession(OnlineSessionService& online);
