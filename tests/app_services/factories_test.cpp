// Every factory returns null while no adapter is built in; a row turns "present" with its adapter.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/services/registry.h"
#include "console/machine/platform.h"

namespace {

struct FactoryCase {
    const char* name;
    std::function<bool(psx::Platform&)> made;  // the factory returned an object
    bool present;
};

TEST(ServiceFactories, ReturnNullUntilTheirAdapterIsBuiltIn) {
    psx::Platform machine;
    const std::vector<FactoryCase> cases = {
        {"GlRenderer", [](psx::Platform&) { return makeGlRenderer() != nullptr; }, true},
        {"FrameInterpolator", [](psx::Platform&) { return makeFrameInterpolator() != nullptr; }, true},
        {"NativeWorld", [](psx::Platform&) { return makeNativeWorld() != nullptr; }, true},
        {"NativeWorldPass", [](psx::Platform&) { return makeNativeWorldPass() != nullptr; }, true},
        {"PropSet", [](psx::Platform& m) { return makePropSet(m) != nullptr; }, true},
        {"OnlineSession", [](psx::Platform& m) { return makeOnlineSession(m) != nullptr; }, true},
        {"RunTimer", [](psx::Platform& m) { return makeRunTimer(m, "records.txt") != nullptr; }, true},
        {"InGameMenu", [](psx::Platform&) { return makeInGameMenu() != nullptr; }, true},
        {"OverlayToasts", [](psx::Platform&) { return makeOverlayToasts() != nullptr; }, true},
        {"RosterTracker", [](psx::Platform&) { return makeRosterTracker() != nullptr; }, true},
        {"Setup", [](psx::Platform&) { return makeSetup() != nullptr; }, true},
        {"StartMenu", [](psx::Platform&) { return makeStartMenu() != nullptr; }, true},
        {"Updater", [](psx::Platform&) { return makeUpdater() != nullptr; }, true},
        {"UiTexts", [](psx::Platform&) { return makeUiTexts() != nullptr; }, true},
    };
    for (const FactoryCase& c : cases) {
        EXPECT_EQ(c.made(machine), c.present) << c.name;
    }
}

}  // namespace
