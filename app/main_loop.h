// The main loop: paces the emulated frames to the release, draws and presents one picture
// per iteration, reads input and ends the run on its end conditions.
#pragma once
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/display_program.h"
#include "app/environment.h"
#include "app/frame_pacing.h"
#include "app/freeze_watchdog.h"
#include "app/function_keys.h"
#include "app/game_window.h"
#include "app/in_between_schedule.h"
#include "app/loop_diagnostics.h"
#include "app/native_world_pass.h"
#include "app/overlay_feed.h"
#include "app/save_states.h"
#include "app/unattended.h"
#include "app/runtime_options.h"
#include "contracts/gl_renderer_service.h"
#include "contracts/in_game_menu_service.h"
#include "contracts/online_session_service.h"
#include "contracts/prop_set_service.h"
#include "console/machine/platform.h"

// What markFrameDone records at each vertical blank.
struct FrameMarks {
    bool frameDone = false;
    std::uint64_t flipsAtVblank = 0;
    std::uint64_t instructionsAtVblank = 0;
};

// The per-vblank callback: marks the frame done, notes the flip count and the instruction
// count, and pumps online play.
std::function<void()> markFrameDone(FrameMarks& marks, psx::Platform& machine, OnlineSessionService* online);

// The guest's current level number.
std::uint8_t guestLevel(psx::Platform& machine, const psx::GameRelease& release);

// The live pad word of this iteration from the window (none in unattended or input-less
// runs); the loop passes it through the release latch and adds the scripted presses.
using LivePadReader = std::function<std::optional<std::uint16_t>()>;

// How the loop ended.
enum class LoopEnd {
    WindowClosed,
    Quit,
    BackToStartMenu,
    GuestStopped,
    Captured,
    CaptureFailed,
    GteDumpFrame,
    Unattended,  // state saved at its frame, recording complete, menu-script "exit"
};

// What the loop works on; everything is owned by the main function and outlives the loop.
struct LoopSetup {
    psx::Platform& machine;
    GameWindow& window;
    RuntimeOptions& options;
    LaunchOptions& launch;
    const EnvironmentSwitches& switches;
    const Environment& environment;
    const DisplayProgram& display;
    std::vector<std::uint32_t>& softwarePicture;
    FrameMarks& marks;
    const psx::GameRelease& release;
    GlRendererService* renderer = nullptr;  // none: the software picture
    InGameMenuService* menu = nullptr;
    OnlineSessionService* online = nullptr;
    LivePadReader livePad;
    std::function<void()> saveSettings;
    std::int32_t rendererScale = 1;
    std::int32_t configuredRefreshRate = 0;  // "refresh_rate"; 0 = ask the monitor
    bool nativeCode = false;  // translated guest code runs
    StateKeeper* states = nullptr;
    FreezeWatchdog* watchdog = nullptr;  // none: the watchdog is off
    RunTimerService* runTimer = nullptr;
    PropSetService* props = nullptr;  // none: no props
    OverlayFeed* overlay = nullptr;
    std::string programFolder{};         // the state slots' "states" folder is in it
};

class MainLoop {
public:
    static constexpr std::uint64_t kSliceInstructions = 20000;
    static constexpr std::uint64_t kFlipSliceInstructions = 2000;
    static constexpr int kFlipSlices = 10;

    explicit MainLoop(LoopSetup setup);
    LoopEnd run();

    // The guest's stop text when the loop ended with GuestStopped.
    const std::string& stopText() const { return lastStop_; }
    // The vertices the GTE dump collected (ZT2_GTEDUMP).
    const psx::ProjectedVertexList& gteDumpList() const { return nativePass_.dumpList(); }
    // Something the unattended run was asked to write was not written.
    bool unattendedFailed() const { return unattended_.failed(); }

private:
    bool iterate(LoopEnd& end);
    void publishContext();
    void logLevelAndPlayers();
    void onceASecond(double now);
    void testZarer();
    bool emulateFrames(double now, bool& idle);
    void runFrame();
    void menuOpenPath();
    void feedMenuFromMouse();
    void feedMenuFromGamepad();
    // The in-between matcher, the renderer and the in-between picture of this iteration.
    void render(int framebufferWidth, int framebufferHeight);
    void renderHandOver(int framebufferWidth, int framebufferHeight);
    void present(int framebufferWidth, int framebufferHeight);
    bool captureDue();
    LoopEnd capture();
    LoopEnd captureWindow(int framebufferWidth, int framebufferHeight);
    zt::InBetweenView inBetweenView(bool paced);
    bool captureInBetweenDue(LoopEnd& end);
    LoopEnd captureInBetween();
    void takeMenuRequest();
    void setSwapInterval();
    void swapAndPoll();
    void sixtyFrameMark();
    void watchdogStep(double now);
    void functionKeys(double now);
    bool captureNeverDue(LoopEnd& end);

    LoopSetup s_;
    NativeWorldFramePass nativePass_;
    zt::FramePacer pacer_;
    zt::InBetweenSchedule inBetween_;
    bool paced_ = true;            // this iteration is paced
    bool inBetweenWanted_ = false;  // a timed in-between sequence keeps this iteration presenting
    std::string stop_;
    std::string lastStop_;
    bool quitRequested_ = false;
    bool restartRequested_ = false;
    bool menuWasOpen_ = false;
    bool menuOpenNow_ = false;
    bool glPictureOn_ = false;
    bool glPictureOnAtStart_ = false;
    FunctionKeys keys_;
    UnattendedRun unattended_;
    std::uint64_t firstPuppetFrame_ = 0;
    bool puppetSeen_ = false;
    bool presentedOpenGl_ = false;  // the last presented picture came from the renderer
    bool releaseLatch_ = false;
    std::optional<std::uint16_t> liveWord_ = std::uint16_t{0xFFFF};  // none while the latch holds it back
    float pictureAspect_ = 4.0f / 3.0f;
    double refreshRate_ = 60.0;  // the display rate this iteration assumes
    int swapInterval_ = -1;
    std::uint64_t lastSixtyMark_ = 0;
    double lastSecond_ = 0.0;
    int lastLoggedLevel_ = -1;
    int lastLoggedPlayers_ = -1;
    bool testZarerDone_ = false;
    bool padNavigationArmed_ = false;
    bool rightButtonWasDown_ = false;
    std::array<bool, 17> padButtons_{};
    std::array<bool, 6> padDirections_{};

    LoopDiagnostics diagnostics_;
};
