// Every factory makes its object before any window or OpenGL context exists, in the state
// start-up relies on: nothing drawn, opened, started or read yet.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/services/registry.h"
#include "console/machine/platform.h"
#include "tests/support/temp_folder.h"

namespace {

// A name for the failure message, paired with a check that builds one object through its factory
// and returns true only when that object is in its expected start state.
struct FactoryCase {
    const char* name;
    std::function<bool()> madeIdle;  // made, and in its start state
};

// Each factory is checked in its own case with EXPECT_TRUE, so one failing factory does not hide
// the others, and the case name is streamed into the failure message.
TEST(ServiceFactories, MakeIdleObjectsWithoutAWindow) {
    psx::Platform machine;
    testsupport::TempFolder folder;
    // Both paths sit in a fresh temporary folder that the test never writes to, so the RunTimer
    // case can tell that making the timer did not create its records file.
    const std::string records = folder.str("records.txt");
    const std::string props = folder.str("props.txt");
    // The lambdas that capture by reference use machine and the two paths, which live in this test
    // body and so outlive every call in the loop below.
    const std::vector<FactoryCase> cases = {
        {"GlRenderer",
         [] {
             // In OpenGL a texture name of 0 means no texture, so both fields being 0 shows the
             // factory made no texture before any context exists.
             const auto r = makeGlRenderer();
             return r->pictureTexture == 0 && r->inBetweenTexture == 0;
         }},
        {"FrameInterpolator", [] { return !makeFrameInterpolator()->inBetweenPossible(); }},
        {"NativeWorld",
         [] {
             // The world is expected to hold a mesh object from construction while still reporting
             // that it is not ready.
             const auto w = makeNativeWorld();
             return !w->isReady() && w->mesh() != nullptr;
         }},
        {"NativeWorldPass", [] { return makeNativeWorldPass() != nullptr; }},
        {"PropSet", [&] { return makePropSet(machine)->loadFile(props) == 0; }},
        {"OnlineSession", [&] { return !makeOnlineSession(machine)->isActive(); }},
        {"RunTimer",
         [&] {
             const auto t = makeRunTimer(machine, records);
             // The start state takes four checks: level 255, not running, no best time for level
             // 0, and no records file written by construction.
             return t->currentLevel == 255 && !t->running && t->bestMs(0) == 0 && !std::filesystem::exists(records);
         }},
        {"InGameMenu", [] { return makeInGameMenu()->page == 0; }},
        {"OverlayToasts", [] { return makeOverlayToasts()->timerText.empty(); }},
        {"RosterTracker", [] { return makeRosterTracker()->players.empty(); }},
        {"Setup", [] { return makeSetup() != nullptr; }},
        {"StartMenu", [] { return makeStartMenu() != nullptr; }},
        {"Updater", [] { return makeUpdater()->state.load() == UpdaterService::kIdle; }},
        {"UiTexts", [] { return makeUiTexts() != nullptr; }},
        {"RoomSources",
         [] {
             // A new set of room sources has no live directory and empty room and server lists.
             const auto s = makeRoomSources();
             return !s->directoryAlive() && s->browsedRooms().empty() && s->servers().empty();
         }},
    };
    for (const FactoryCase& c : cases) {
        EXPECT_TRUE(c.madeIdle()) << c.name;
    }
}

}  // namespace
