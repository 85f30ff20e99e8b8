// The setup screen's state and event handling, apart from the window: the window loop
// (runSetupScreen) feeds it events, pad readings and sizes each frame and draws its page.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "contracts/script_steps.h"
#include "contracts/setup_result.h"
#include "platform/file_chooser.h"
#include "ui/import_job.h"
#include "ui/setup_pages.h"

// One input event. `x`, `y`: window coordinates of a click; `path`: the dropped file, or the
// typed or pasted text.
struct SetupEvent {
    enum Type : int {
        kUp = 0,
        kDown = 1,
        kEnter = 2,
        kEscape = 3,
        kClick = 4,
        kDrop = 5,
        kCharacter = 6,  // typed text for the path field
        kBackspace = 7,
        kPaste = 8,      // clipboard text for the path field
    };
    int type = kUp;
    float x = 0;
    float y = 0;
    std::string path;
};

// The 4:3 viewport inside the framebuffer, and window to canvas coordinates.
struct SetupViewport {
    int framebufferWidth = 1, framebufferHeight = 1;
    int windowWidth = 1, windowHeight = 1;
    int viewW = 1, viewH = 1;
    float offX = 0, offY = 0;

    float windowToVirtualX(float x) const;
    float windowToVirtualY(float y) const;
};
// Sizes not reported (0 or less) count as 1.
SetupViewport setupViewport(int framebufferWidth, int framebufferHeight, int windowWidth, int windowHeight);

// The four pad inputs the screen reads.
struct SetupPad {
    bool up = false, down = false, enter = false, back = false;
};
// From a gamepad state: D-pad up (11) or left stick (axis 1) below -0.6, D-pad down (13) or the
// stick above 0.6, A (0) or START (7), B (1).
SetupPad setupPadFrom(const unsigned char buttons[15], const float axes[6]);

class SetupScreen {
public:
    struct Options {
        std::string programFolder;
        bool gameFilesMissing = true;
        bool hidden = false;
        ScriptSteps script;
        bool chooserAvailable = true;  // false: the path is typed
        std::string homeFolder;        // for "~/" and the Downloads folder
        DiscImporter importer;         // empty: importDiscImage
        // Opens the file window (initial folder, title) and waits for the player.
        std::function<zt::FileChoice(const std::string& folder, const std::string& title)> chooser;
    };

    explicit SetupScreen(Options options);

    // One frame's parts, in the window loop's order.
    bool quitRequested() const { return quit_; }
    void queue(SetupEvent event) { events_.push_back(std::move(event)); }
    void dropEvents() { events_.clear(); }
    void padReading(const SetupPad& now);
    // Takes at most one script step; true when the step asks for a picture.
    bool scriptStep();
    void handleEvents(const SetupViewport& viewport);
    void finishCopy();
    // After the swap: whether the file window is to open now (the request is then cleared).
    bool takeFileWindowRequest();
    void pickDiscImage();
    // An unattended screen with nothing left to do ends as with "exit".
    void endWhenIdle();

    SetupPageView pageView() const;
    void handle(const SetupEvent& event, const SetupViewport& viewport);
    void startImport(const std::string& path);
    void chooseRelease();
    void setupGoBack();

    SetupState state() const { return state_; }
    int selection() const { return selection_; }
    const psx::GameRelease* release() const { return release_; }
    const std::string& message() const { return message_; }
    const std::string& failMessage() const { return failMessage_; }
    bool openFileWindow() const { return openFileWindow_; }
    int waitFrames() const { return waitFrames_; }
    const SetupResult& result() const { return result_; }
    const ImportJob& job() const { return job_; }
    ImportJob& job() { return job_; }
    const std::string& typed() const { return typed_; }
    bool typing() const { return !chooserAvailable_; }
    const std::string& americanFolder() const { return americanFolder_; }
    const std::string& europeanFolder() const { return europeanFolder_; }
    // Waits for a copy still running (its outcome is not reported).
    void joinWorker();

private:
    bool scriptHasSteps() const { return !options_.script.steps.empty(); }
    void dropRule(const std::string& path);
    std::string typedPath() const;
    void handleTyping(const SetupEvent& event);

    Options options_;
    SetupState state_ = kChooseRelease;
    int selection_ = 0;
    const psx::GameRelease* release_ = &psx::kReleasePal;
    std::string message_;
    std::string failMessage_;
    bool openFileWindow_ = false;
    bool quit_ = false;
    bool chooserAvailable_ = true;
    std::string typed_;
    std::string americanFolder_;
    std::string europeanFolder_;
    std::string copyingName_;
    ImportJob job_;
    SetupResult result_;
    std::vector<SetupEvent> events_;
    std::size_t scriptPosition_ = 0;
    int waitFrames_ = 0;
    SetupPad lastPad_;
};
