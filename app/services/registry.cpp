// The factories of the neighbouring services. A factory returns null until its adapter is
// built in (see registry.h).
#include "app/services/registry.h"

// The adapter functions are only declared here. Each factory below forwards its arguments to the
// matching one and passes the returned unique_ptr straight to the caller, so the caller owns the
// service.
std::unique_ptr<GlRendererService> makeGlRendererAdapter();
std::unique_ptr<UpdaterService> makeUpdaterAdapter();
std::unique_ptr<StartMenuService> makeStartMenuAdapter();
std::unique_ptr<FrameInterpolatorService> makeFrameInterpolatorAdapter();
std::unique_ptr<NativeWorldService> makeNativeWorldAdapter();
std::unique_ptr<NativeWorldPassService> makeNativeWorldPassAdapter();

// There is no null check or fallback, so the caller gets exactly what the adapter returned.
std::unique_ptr<GlRendererService> makeGlRenderer() { return makeGlRendererAdapter(); }

std::unique_ptr<FrameInterpolatorService> makeFrameInterpolator() { return makeFrameInterpolatorAdapter(); }

std::unique_ptr<NativeWorldService> makeNativeWorld() { return makeNativeWorldAdapter(); }

std::unique_ptr<NativeWorldPassService> makeNativeWorldPass() { return makeNativeWorldPassAdapter(); }

// The machine is taken by reference and handed on unchanged. The service may keep that reference,
// so the platform should outlive the returned object.
std::unique_ptr<PropSetService> makePropSetAdapter(psx::Platform& machine);

std::unique_ptr<PropSetService> makePropSet(psx::Platform& machine) { return makePropSetAdapter(machine); }

std::unique_ptr<OnlineSessionService> makeOnlineSessionAdapter(psx::Platform& machine);

std::unique_ptr<OnlineSessionService> makeOnlineSession(psx::Platform& machine) {
    return makeOnlineSessionAdapter(machine);
}

// Both the machine reference and the records path are handed on unchanged. The path is a const
// reference, so the adapter must copy it if it keeps it.
std::unique_ptr<RunTimerService> makeRunTimerAdapter(psx::Platform& machine, const std::string& recordsPath);

std::unique_ptr<RunTimerService> makeRunTimer(psx::Platform& machine, const std::string& recordsPath) {
    return makeRunTimerAdapter(machine, recordsPath);
}

// The factories for the menu, toasts, roster, setup, start menu, updater and texts take no
// arguments and differ only in the adapter they call.
std::unique_ptr<InGameMenuService> makeInGameMenuAdapter();

std::unique_ptr<InGameMenuService> makeInGameMenu() { return makeInGameMenuAdapter(); }

std::unique_ptr<OverlayToastsService> makeOverlayToastsAdapter();
std::unique_ptr<RosterTrackerService> makeRosterTrackerAdapter();

std::unique_ptr<OverlayToastsService> makeOverlayToasts() { return makeOverlayToastsAdapter(); }

std::unique_ptr<RosterTrackerService> makeRosterTracker() { return makeRosterTrackerAdapter(); }

std::unique_ptr<SetupService> makeSetupAdapter();

std::unique_ptr<SetupService> makeSetup() { return makeSetupAdapter(); }

std::unique_ptr<StartMenuService> makeStartMenu() { return makeStartMenuAdapter(); }

std::unique_ptr<UpdaterService> makeUpdater() { return makeUpdaterAdapter(); }

std::unique_ptr<UiTextsService> makeUiTextsAdapter();

std::unique_ptr<UiTextsService> makeUiTexts() { return makeUiTextsAdapter(); }
