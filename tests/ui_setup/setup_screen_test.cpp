// The setup screen without a window: transitions, script timing, pad edges, viewport and
// clicks, the drop rule, the copy on its worker, the typed path and the file window.
#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "tests/support/temp_folder.h"
#include "ui/setup_screen.h"

namespace {

namespace fs = std::filesystem;

// Both framebuffer and window are 640x480. In the tall case below, a 400-pixel window at twice the
// density maps x 200 to 320, so this view puts window pixels one to one on virtual coordinates,
// and the click positions in these tests can be read as virtual ones.
const SetupViewport kView = setupViewport(640, 480, 640, 480);

// Coordinates are zero. The path matters only to drop, character and paste events, which carry a
// file path or typed text in it.
SetupEvent ev(int type, std::string path = {}) { return SetupEvent{type, 0, 0, std::move(path)}; }
// Click positions are virtual screen coordinates under kView. The path stays empty.
SetupEvent click(float x, float y) { return SetupEvent{SetupEvent::kClick, x, y, {}}; }

// An importer that reports and answers as told, optionally held until released.
struct FakeImporter {
    // Guards every field below. The importer lambda holds it for the whole call, and cv.wait
    // releases it only while blocked.
    std::mutex mutex;
    // Woken by release() so a held importer can continue once hold is false.
    std::condition_variable cv;
    // While true, the importer blocks on the worker after reporting progress, which keeps the
    // screen in kCopying. release() must run before joinWorker, or the join never returns.
    bool hold = false;
    // Chooses between a good result and a failure carrying the damaged-image message that the
    // tests compare with failMessage().
    bool ok = true;
    std::string lastImage;
    // The release the screen demanded for this copy, compared with the page's chosen release after
    // a failed drop.
    const psx::GameRelease* lastRequired = nullptr;

    // The lambda captures this, so the fixture's importer must outlive every SetupScreen built
    // from options(). Declaring it as a fixture member ensures that.
    DiscImporter function() {
        return [this](const std::string& image, const std::string& ntsc, const ImportProgress& progress,
                      const std::string&, const psx::GameRelease* required) {
            std::unique_lock<std::mutex> lock(mutex);
            lastImage = image;
            lastRequired = required;
            // Reports a total of 0 before blocking. The copying test checks that the screen turns
            // this total into 1.
            if (progress) progress(0, 0);
            // Returns at once when hold is false, so ordinary tests never block here.
            cv.wait(lock, [this] { return !hold; });
            ImportResult r;
            r.ok = ok;
            r.message = ok ? "" : "the disc image is damaged";
            // The release is the same for every call whatever `required` is. The transitions test
            // therefore expects NTSC-U in result().
            r.release = &psx::kReleaseNtscU;
            // Returns the ntsc folder argument, which lets the test compare result().folder with
            // americanFolder().
            r.folder = ntsc;
            return r;
        };
    }
    // hold is changed under the mutex before notify_all. A worker between its predicate check and
    // its wait therefore cannot miss the change.
    void release() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            hold = false;
        }
        cv.notify_all();
    }
};

class SetupScreenTest : public ::testing::Test {
protected:
    // Program and home folders live under the temp folder, and the chooser's folder and title
    // checks depend on that. An empty step list means the screen runs without a script.
    SetupScreen::Options options(std::vector<std::string> steps = {}) {
        SetupScreen::Options o;
        o.programFolder = dir.str("program");
        o.script.steps = std::move(steps);
        o.importer = importer.function();
        o.homeFolder = dir.str("home");
        // Records the folder and title it was opened with and answers whatever chooserAnswer holds
        // at the time of the call.
        o.chooser = [this](const std::string& folder, const std::string& title) {
            chooserFolder = folder;
            chooserTitle = title;
            return chooserAnswer;
        };
        return o;
    }
    // One main-loop iteration in the order script step, events, copy completion. After quit is
    // requested it returns at once, which is why script steps after exit are never taken.
    void frame(SetupScreen& s) {
        if (s.quitRequested()) return;
        s.scriptStep();
        s.handleEvents(kView);
        s.finishCopy();
    }
    // Handles the events at once and waits for a copy to end.
    void send(SetupScreen& s, std::initializer_list<SetupEvent> events) {
        // All events are queued before a single handleEvents, so they share one frame. An event
        // after a drop that starts a copy is therefore dropped, not handled.
        for (const SetupEvent& e : events) s.queue(e);
        s.handleEvents(kView);
        waitForCopy(s);
    }
    // Does nothing unless a copy is running. joinWorker blocks until the importer returns, then
    // finishCopy moves the state to kReady or kFailed. With importer.hold set this never returns.
    void waitForCopy(SetupScreen& s) {
        if (s.state() != kCopying) return;
        s.joinWorker();
        s.finishCopy();
    }
    // Writes a one-byte file under images/ so the drop rule's existence check passes, and returns
    // its full path.
    std::string image(const std::string& name) {
        fs::create_directories(dir.path("images"));
        std::ofstream(dir.path("images/" + name)) << "x";
        return dir.str("images/" + name);
    }

    testsupport::TempFolder dir{"zt-setup"};
    FakeImporter importer;
    std::string chooserFolder, chooserTitle;
    // Cancelled by default, so pickDiscImage reports NO FILE CHOSEN unless a test sets another
    // answer.
    zt::FileChoice chooserAnswer{zt::FileChoice::kCancelled, ""};
};

TEST_F(SetupScreenTest, TransitionsBetweenThePages) {
    SetupScreen s(options());
    // The first page starts on row 0, which is the PAL release.
    EXPECT_EQ(s.state(), kChooseRelease);
    EXPECT_EQ(s.release(), &psx::kReleasePal);
    // Two downs go 0 to 1 and wrap back to 0, so the page has two release rows.
    send(s, {ev(SetupEvent::kDown)});
    EXPECT_EQ(s.selection(), 1);
    send(s, {ev(SetupEvent::kDown)});
    EXPECT_EQ(s.selection(), 0);
    // Up from row 0 wraps to row 1, the NTSC-U release. The drop in the same frame is ignored
    // because this page takes no images.
    send(s, {ev(SetupEvent::kUp), ev(SetupEvent::kDrop, image("a.iso"))});
    EXPECT_EQ(s.state(), kChooseRelease) << "a drop on the first page is ignored";
    send(s, {ev(SetupEvent::kEnter)});
    EXPECT_EQ(s.state(), kChooseImage);
    EXPECT_EQ(s.release(), &psx::kReleaseNtscU);
    // With no script, entering the image page asks for the file window. takeFileWindowRequest
    // hands the request over once.
    EXPECT_TRUE(s.openFileWindow());
    EXPECT_TRUE(s.takeFileWindowRequest());
    // The chooser answers with its default kCancelled, which becomes the NO FILE CHOSEN message.
    s.pickDiscImage();
    EXPECT_EQ(s.message(), "NO FILE CHOSEN");
    EXPECT_EQ(chooserTitle, "Choose the disc image of your American (NTSC-U) Zorbo Tumbleroo 2");
    EXPECT_EQ(chooserFolder, dir.str("program")) << "no Downloads folder in HOME";
    // Up and down have no effect on the image page.
    send(s, {ev(SetupEvent::kUp), ev(SetupEvent::kDown)});
    EXPECT_EQ(s.state(), kChooseImage);
    // Escape returns one page, clears the message and does not end the screen.
    send(s, {ev(SetupEvent::kEscape)});
    EXPECT_EQ(s.state(), kChooseRelease);
    EXPECT_EQ(s.message(), "");
    EXPECT_FALSE(s.quitRequested());

    // A failed copy, then a good one by a drop on the NOT COPIED page.
    send(s, {ev(SetupEvent::kEnter)});
    // The next drop reaches the importer but fails, so the screen lands on NOT COPIED (kFailed).
    importer.ok = false;
    send(s, {ev(SetupEvent::kDrop, image("bad.iso"))});
    EXPECT_EQ(s.state(), kFailed);
    EXPECT_EQ(s.failMessage(), "the disc image is damaged");
    // The importer is told which release the image must be, here the NTSC-U row chosen above.
    EXPECT_EQ(importer.lastRequired, &psx::kReleaseNtscU);
    // A refused drop on NOT COPIED neither changes the page nor sets a message.
    send(s, {ev(SetupEvent::kDrop, dir.str("images/none.txt"))});
    EXPECT_EQ(s.state(), kFailed);
    EXPECT_EQ(s.message(), "") << "no message on NOT COPIED";
    // Escape from NOT COPIED goes back to the image page.
    send(s, {ev(SetupEvent::kEscape)});
    EXPECT_EQ(s.state(), kChooseImage);
    importer.ok = true;
    // A .bin file passes the drop rule and the copy succeeds. The result keeps the fake's release
    // and its folder argument.
    send(s, {ev(SetupEvent::kDrop, image("good.bin"))});
    EXPECT_EQ(s.state(), kReady);
    EXPECT_TRUE(s.result().ok);
    EXPECT_EQ(s.result().release, &psx::kReleaseNtscU);
    EXPECT_EQ(s.result().folder, s.americanFolder());
    // Up and Escape are both ignored on READY.
    send(s, {ev(SetupEvent::kUp), ev(SetupEvent::kEscape)});
    EXPECT_EQ(s.state(), kReady);
    // A failed second copy keeps the first result.
    importer.ok = false;
    // A .cue copy that fails shows NOT COPIED but leaves the earlier successful result in
    // result().
    send(s, {ev(SetupEvent::kDrop, image("again.cue"))});
    EXPECT_EQ(s.state(), kFailed);
    EXPECT_TRUE(s.result().ok);
    // Enter on NOT COPIED also returns to the image page, and that asks for the file window again.
    send(s, {ev(SetupEvent::kEnter)});
    EXPECT_EQ(s.state(), kChooseImage);
    EXPECT_TRUE(s.openFileWindow()) << "the file window opens again at once";
    importer.ok = true;
    // A fourth drop, an .img file, completes so the screen is on READY for the click.
    send(s, {ev(SetupEvent::kDrop, image("third.img"))});
    send(s, {click(5, 5)});
    EXPECT_TRUE(s.quitRequested()) << "a click anywhere on READY ends the screen";
}

// Every refused drop stays on the image page with one fixed message. An accepted drop starts the
// copy even when its extension is in upper case.
TEST_F(SetupScreenTest, TheDropRule) {
    SetupScreen s(options());
    send(s, {ev(SetupEvent::kEnter)});
    // A directory whose name ends in a disc extension, to show that the extension alone is not
    // enough.
    fs::create_directories(dir.path("folder.BIN"));
    // A directory, a wrong extension, a missing file and an empty path are each refused the same
    // way.
    for (const std::string& path : {dir.str("folder.BIN"), image("notes.txt"), dir.str("missing.iso"), std::string()}) {
        send(s, {ev(SetupEvent::kDrop, path)});
        EXPECT_EQ(s.state(), kChooseImage) << path;
        EXPECT_EQ(s.message(), "THAT IS NOT A DISC IMAGE (.CUE  .BIN  .ISO)") << path;
    }
    // The upper-case .CUE is accepted, so the extension check ignores case.
    send(s, {ev(SetupEvent::kDrop, image("game.CUE"))});
    EXPECT_EQ(s.state(), kReady);
    EXPECT_EQ(importer.lastImage, dir.str("images/game.CUE"));
    // On READY, a drop the rule would refuse is ignored without a message.
    send(s, {ev(SetupEvent::kDrop, dir.str("folder.BIN"))});
    EXPECT_EQ(s.state(), kReady) << "ignored without a message on READY";
}

TEST_F(SetupScreenTest, EventsAreDroppedWhileCopyingAndTheCountersReset) {
    SetupScreen s(options());
    send(s, {ev(SetupEvent::kEnter)});
    // Keeps the worker blocked so the screen stays in kCopying while more events arrive.
    importer.hold = true;
    s.queue(ev(SetupEvent::kDrop, image("game.iso")));
    s.queue(ev(SetupEvent::kEscape));  // same frame, after the copy started: dropped
    s.handleEvents(kView);
    EXPECT_EQ(s.state(), kCopying);
    // The worker already reported its zero total before blocking, so the job shows 1 here.
    EXPECT_EQ(s.pageView().bytesTotal, 1u);
    // Each event gets its own frame. None of them, and no finishCopy call, ends the copy while the
    // worker still runs.
    for (const SetupEvent& e : {ev(SetupEvent::kEscape), ev(SetupEvent::kEnter), click(320, 260),
                                ev(SetupEvent::kDrop, image("other.iso"))}) {
        s.queue(e);
        s.handleEvents(kView);
        s.finishCopy();
        EXPECT_EQ(s.state(), kCopying);
    }
    // Unblocks the worker, then joins it and finishes the copy.
    importer.release();
    waitForCopy(s);
    EXPECT_EQ(s.state(), kReady);
    EXPECT_EQ(s.job().bytesTotal.load(), 1u) << "a reported total of 0 is kept as 1";
    // Only the first drop reached the importer. The drop made during the copy was discarded.
    EXPECT_EQ(importer.lastImage, dir.str("images/game.iso"));
}

TEST_F(SetupScreenTest, ScriptStepsTakeOneFrameEachAndWaitsCount) {
    // Each step takes one frame. wait:N takes its own frame and then N idle frames. Unknown steps,
    // a wait without a number and a negative wait each take a single frame and nothing more. A
    // huge wait is clamped.
    SetupScreen s(options({"wait:3", "down", "bogus", "wait:", "up", "wait:-4", "enter", "wait:99999999999", "exit",
                           "esc"}));
    // Frame 1 takes wait:3, and frames 2 to 4 are the three idle frames checked below.
    frame(s);  // wait:3
    for (int i = 0; i < 3; ++i) {
        frame(s);
        EXPECT_EQ(s.selection(), 0) << i;
    }
    frame(s);  // the fourth frame after the wait step: down
    EXPECT_EQ(s.selection(), 1);
    frame(s);  // bogus
    frame(s);  // wait: without a number
    // The up comes on the very next frame, so wait: without a number adds no idle frames.
    frame(s);  // up, at once
    EXPECT_EQ(s.selection(), 0);
    frame(s);  // wait:-4
    // A screen given script steps does not open the file window on Enter.
    frame(s);  // enter: steps given, so no file window
    EXPECT_EQ(s.state(), kChooseImage);
    EXPECT_FALSE(s.openFileWindow());
    // Takes wait:99999999999. The count is clamped, and the following exit and esc steps are not
    // reached in this part.
    frame(s);
    EXPECT_EQ(s.waitFrames(), 1000000) << "clamped";
    // Shows the other side: a scripted Enter on the image page itself does ask for the file
    // window.
    SetupScreen t(options({"enter", "enter", "exit", "esc"}));
    frame(t);
    frame(t);
    EXPECT_TRUE(t.openFileWindow()) << "script enter on the image page opens it";
    frame(t);
    EXPECT_TRUE(t.quitRequested());
    // frame() returns early once quit is requested, so the esc step never runs and the page stays
    // put.
    frame(t);
    EXPECT_EQ(t.state(), kChooseImage) << "steps after exit are never taken";
}

TEST_F(SetupScreenTest, HiddenScreensNeverOpenTheFileWindowAndEndWhenIdle) {
    // Two enters reach the image page, and the shot step is left pending.
    SetupScreen::Options o = options({"enter", "enter", "shot"});
    o.hidden = true;
    SetupScreen s(std::move(o));
    frame(s);
    frame(s);
    EXPECT_FALSE(s.openFileWindow());
    EXPECT_FALSE(s.takeFileWindowRequest());
    // endWhenIdle does not end the screen while a script step such as shot is still pending.
    s.endWhenIdle();
    EXPECT_FALSE(s.quitRequested());
    // The direct call takes the shot step and returns true for it. The script then has no steps
    // left.
    EXPECT_TRUE(s.scriptStep()) << "shot";
    // With the script done, endWhenIdle now ends the screen.
    s.endWhenIdle();
    EXPECT_TRUE(s.quitRequested());
}

TEST_F(SetupScreenTest, PadEdges) {
    SetupScreen s(options());
    // Fifteen buttons and six axes. Axis 1 is the vertical stick, negative for up. Index 13 is the
    // D-pad down and 0 and 1 are A and B, as the comments below state.
    unsigned char buttons[15] = {};
    float axes[6] = {};
    // The threshold is strict: -0.6 exactly produces no Up.
    axes[1] = -0.6f;
    s.padReading(setupPadFrom(buttons, axes));
    s.handleEvents(kView);
    EXPECT_EQ(s.selection(), 0) << "-0.6 exactly is not up";
    axes[1] = -0.61f;
    // Two readings past the threshold give a single Up, because only the edge from released to
    // pressed counts. Up from row 0 wraps to row 1.
    s.padReading(setupPadFrom(buttons, axes));
    s.padReading(setupPadFrom(buttons, axes));
    s.handleEvents(kView);
    EXPECT_EQ(s.selection(), 1) << "held: one event";
    axes[1] = 0;
    // Down from row 1 wraps to row 0.
    buttons[13] = 1;  // D-pad down
    s.padReading(setupPadFrom(buttons, axes));
    s.handleEvents(kView);
    EXPECT_EQ(s.selection(), 0);
    buttons[13] = 0;
    // Held across two readings, A still yields one Enter, so the screen moves exactly one page.
    buttons[0] = 1;  // A, held for two readings
    s.padReading(setupPadFrom(buttons, axes));
    s.padReading(setupPadFrom(buttons, axes));
    s.handleEvents(kView);
    EXPECT_EQ(s.state(), kChooseImage);
    buttons[0] = 0;
    // B acts as Escape and returns to the release page.
    buttons[1] = 1;  // B
    s.padReading(setupPadFrom(buttons, axes));
    s.handleEvents(kView);
    EXPECT_EQ(s.state(), kChooseRelease);
}

TEST_F(SetupScreenTest, ViewportAndClickBounds) {
    // 1000x600 is limited by height: a 4:3 view 600 high is 800 wide and is centred with (1000 -
    // 800) / 2 = 100 on each side.
    SetupViewport wide = setupViewport(1000, 600, 1000, 600);
    EXPECT_EQ(wide.viewW, 800);
    EXPECT_EQ(wide.viewH, 600);
    EXPECT_FLOAT_EQ(wide.offX, 100);
    EXPECT_FLOAT_EQ(wide.offY, 0);
    // A square framebuffer is limited by width: 800x600, centred with (800 - 600) / 2 = 100 above.
    // Window x 200 is framebuffer x 400, and 400 / 800 * 640 = 320. Window y 50 is framebuffer y
    // 100, which minus the offset of 100 gives 0.
    SetupViewport tall = setupViewport(800, 800, 400, 400);  // framebuffer twice the window
    EXPECT_EQ(tall.viewW, 800);
    EXPECT_EQ(tall.viewH, 600);
    EXPECT_FLOAT_EQ(tall.offY, 100);
    EXPECT_FLOAT_EQ(tall.windowToVirtualX(200), 320);
    EXPECT_FLOAT_EQ(tall.windowToVirtualY(50), 0);
    // A zero-sized window still gives a view at least 1 wide.
    EXPECT_EQ(setupViewport(0, 0, 0, 0).viewW, 1);

    struct Case {
        float x, y;
        int state;  // state after the click on the first page
        int selection;
    };
    // Each pair lies one pixel inside and one pixel outside a row edge. x 127 is in and 126 is out
    // at the left, 513 is in and 514 is out at the right. y 193 is in and 192 is out at the top,
    // 293 is in and 294 is out at the bottom of row 1, and y 247 is already on row 1. A hit
    // selects that row and enters.
    const Case cases[] = {{127, 193, kChooseImage, 0}, {126, 220, kChooseRelease, 0}, {513, 239, kChooseImage, 0},
                          {300, 192, kChooseRelease, 0}, {300, 247, kChooseImage, 1}, {514, 260, kChooseRelease, 0},
                          {300, 293, kChooseImage, 1}, {300, 294, kChooseRelease, 0}};
    for (const Case& c : cases) {
        SetupScreen s(options());
        send(s, {click(c.x, c.y)});
        EXPECT_EQ(s.state(), c.state) << c.x << "," << c.y;
        EXPECT_EQ(s.selection(), c.selection) << c.x << "," << c.y;
    }
    // On the image page only a click with y from 253 to 299 inclusive asks for the file window.
    for (const auto& [y, opens] : std::vector<std::pair<float, bool>>{{253, true}, {299, true}, {252, false}, {300, false}}) {
        SetupScreen s(options());
        send(s, {ev(SetupEvent::kEnter)});
        // Consumes the request made by entering the page, so openFileWindow afterwards reflects
        // only the click.
        s.takeFileWindowRequest();
        send(s, {click(300, y)});
        EXPECT_EQ(s.openFileWindow(), opens) << y;
    }
}

TEST_F(SetupScreenTest, TheFileWindowStartsInDownloadsAndItsAnswers) {
    // With a Downloads folder in the home folder, the chooser starts there instead of in the
    // program folder.
    fs::create_directories(dir.path("home/Downloads"));
    SetupScreen s(options());
    send(s, {ev(SetupEvent::kEnter)});
    ASSERT_TRUE(s.takeFileWindowRequest());
    // The chosen name holds non-ASCII UTF-8 bytes and a space, and must reach the importer
    // unchanged.
    chooserAnswer = {zt::FileChoice::kChosen, image("d\xc3\xa9j\xc3\xa0 vu.iso")};
    // Selection 0 is still PAL, which the title checks. A chosen file starts the copy straight
    // from pickDiscImage.
    s.pickDiscImage();
    EXPECT_EQ(chooserFolder, dir.str("home/Downloads"));
    EXPECT_EQ(chooserTitle, "Choose the disc image of your European (PAL) Zorbo Tumbleroo 2");
    waitForCopy(s);
    EXPECT_EQ(s.state(), kReady);
    EXPECT_EQ(importer.lastImage, dir.str("images/d\xc3\xa9j\xc3\xa0 vu.iso"));

    SetupScreen t(options());
    send(t, {ev(SetupEvent::kEnter)});
    // When no file window is available, the screen switches to typing the path, with no message.
    chooserAnswer = {zt::FileChoice::kUnavailable, ""};
    t.pickDiscImage();
    EXPECT_TRUE(t.typing()) << "no file window: the path is typed";
    EXPECT_EQ(t.message(), "");
}

TEST_F(SetupScreenTest, TypedPaths) {
    const std::string plain = image("game one.iso");
    fs::create_directories(dir.path("home"));
    std::ofstream(dir.path("home/mine.bin")) << "x";
    struct Case {
        const char* name;
        std::vector<SetupEvent> events;
        std::string imported;  // empty: refused
    };
    const Case cases[] = {
        {"quoted", {ev(SetupEvent::kCharacter, "  \"" + plain + "\"\t")}, plain},
        {"single quotes", {ev(SetupEvent::kCharacter, "'" + plain + "'")}, plain},
        {"file URI", {ev(SetupEvent::kPaste, "file://" + dir.str("images/game%20one.iso") + "\nsecond line")}, plain},
        {"home", {ev(SetupEvent::kCharacter, "~/mine.bin")}, dir.str("home/mine.bin")},
        {"backspace", {ev(SetupEvent::kCharacter, plain + "x\xc3\xa9"), ev(SetupEvent::kBackspace), ev(SetupEvent::kBackspace)},
         plain},
        {"not an image", {ev(SetupEvent::kCharacter, dir.str("images"))}, ""},
        {"empty", {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetupScreen::Options o = options();
        // Without a chooser the image page starts in typing mode and never asks for the file
        // window.
        o.chooserAvailable = false;
        SetupScreen s(std::move(o));
        send(s, {ev(SetupEvent::kEnter)});
        EXPECT_TRUE(s.typing());
        EXPECT_FALSE(s.openFileWindow());
        for (const SetupEvent& e : c.events) s.queue(e);
        // The second Enter submits the typed path, and send waits for any copy it starts.
        send(s, {ev(SetupEvent::kEnter)});
        if (c.imported.empty()) {
            EXPECT_EQ(s.state(), kChooseImage);
            EXPECT_EQ(s.message(), "THAT IS NOT A DISC IMAGE (.CUE  .BIN  .ISO)");
        } else {
            EXPECT_EQ(s.state(), kReady);
            EXPECT_EQ(importer.lastImage, c.imported);
        }
    }
    // NOT COPIED, then another image (ENTER or ESC): the path field starts empty.
    for (const int back : {SetupEvent::kEnter, SetupEvent::kEscape}) {
        SCOPED_TRACE(back == SetupEvent::kEnter ? "enter" : "escape");
        SetupScreen::Options o = options();
        o.chooserAvailable = false;
        SetupScreen s(std::move(o));
        importer.ok = false;
        // Enter, the typed path and the submitting Enter in one frame. The copy fails because
        // importer.ok is false.
        send(s, {ev(SetupEvent::kEnter), ev(SetupEvent::kCharacter, plain), ev(SetupEvent::kEnter)});
        waitForCopy(s);
        ASSERT_EQ(s.state(), kFailed);
        send(s, {ev(back)});
        EXPECT_EQ(s.state(), kChooseImage);
        // Leaving NOT COPIED by either key empties the path field.
        EXPECT_EQ(s.typed(), "");
        send(s, {ev(SetupEvent::kCharacter, "~/mine.bin")});
        EXPECT_EQ(s.typed(), "~/mine.bin") << "new typing replaces the old path";
        importer.ok = true;
    }
    // A refusal speaks of the path it refused: every edit of the path takes it away, other keys keep it.
    const struct {
        const char* name;
        SetupEvent event;
        bool kept;
    } edits[] = {
        {"a character", ev(SetupEvent::kCharacter, "o"), false},
        {"a paste", ev(SetupEvent::kPaste, "/game.cue"), false},
        {"backspace", ev(SetupEvent::kBackspace), false},
        {"up", ev(SetupEvent::kUp), true},
        {"a click", click(10, 10), true},
    };
    for (const auto& edit : edits) {
        SCOPED_TRACE(edit.name);
        SetupScreen::Options o = options();
        o.chooserAvailable = false;
        SetupScreen s(std::move(o));
        // A directory path is typed and refused, so the refusal message is showing before the
        // edit.
        send(s, {ev(SetupEvent::kEnter), ev(SetupEvent::kCharacter, dir.str("images")), ev(SetupEvent::kEnter)});
        ASSERT_EQ(s.message(), "THAT IS NOT A DISC IMAGE (.CUE  .BIN  .ISO)");
        send(s, {edit.event});
        EXPECT_EQ(s.state(), kChooseImage);
        // Editing events clear the refusal message. Up and a click leave it.
        EXPECT_EQ(s.message().empty(), !edit.kept);
    }
    // Script "type:" types.
    SetupScreen::Options o = options({"enter", "type:" + plain, "enter"});
    o.chooserAvailable = false;
    SetupScreen s(std::move(o));
    frame(s);
    frame(s);
    EXPECT_EQ(s.typed(), plain);
    // The scripted Enter submits the typed path and starts the copy, which waitForCopy then
    // finishes.
    frame(s);
    waitForCopy(s);
    EXPECT_EQ(s.state(), kReady);
}

}  // namespace
