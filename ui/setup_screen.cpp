// The setup screen's transitions, script, pad edges, drop rule and the start of a copy.
#include "ui/setup_screen.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "contracts/menu_viewport.h"
#include "platform/trim_blanks.h"
#include "ui/disc_image_path.h"

namespace fs = std::filesystem;

namespace {

// Shown only on the image page when a dropped or typed path fails the disc-image check. On the
// ready and failed pages, dropRule refuses such a path without any message.
constexpr const char* kNotADiscImage = "THAT IS NOT A DISC IMAGE (.CUE  .BIN  .ISO)";
// Upper bound on a script wait, in frames. Each digit step in leadingInteger clamps before the
// next multiply, so a long run of digits cannot overflow.
constexpr int kWaitMax = 1000000;

// The integer at the start of `text` (optional sign, decimal digits), clamped to +-kWaitMax;
// no number gives 0.
int leadingInteger(std::string_view text) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    long long value = 0;
    // Examples: "+12x" gives 12, "-3" gives -3, "99999999" stops at 1000000, and "abc" gives 0.
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = std::min<long long>(value * 10 + (text[i] - '0'), kWaitMax);
    }
    return static_cast<int>(negative ? -value : value);
}

// Returns the value of one hex digit in either letter case, or -1 so the caller can reject the
// escape.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Turns each %XX escape into its byte, so "My%20Disc.cue" becomes "My Disc.cue". A % that is not
// followed by two hex digits is kept as it is.
std::string percentDecoded(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && hexDigit(text[i + 1]) >= 0 && hexDigit(text[i + 2]) >= 0) {
            out.push_back(static_cast<char>(hexDigit(text[i + 1]) * 16 + hexDigit(text[i + 2])));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

bool isRegularFile(const std::string& path) {
    // The error_code overload makes a missing or unreadable path give false instead of throwing.
    std::error_code error;
    return fs::is_regular_file(path, error);
}

}  // namespace

float SetupViewport::windowToVirtualX(float x) const {
    // Scales the window x to framebuffer pixels, removes the left margin of the centred view, then
    // scales to the 640 wide canvas. Example: window 800, framebuffer 1600, view 1280 at offX 160:
    // x 400 becomes 800, then 640, then 320.
    return (static_cast<float>(framebufferWidth) * x / static_cast<float>(std::max(windowWidth, 1)) - offX) /
           static_cast<float>(viewW) * 640.0f;
}

float SetupViewport::windowToVirtualY(float y) const {
    return (static_cast<float>(framebufferHeight) * y / static_cast<float>(std::max(windowHeight, 1)) - offY) /
           static_cast<float>(viewH) * 480.0f;
}

SetupViewport setupViewport(int framebufferWidth, int framebufferHeight, int windowWidth, int windowHeight) {
    SetupViewport v;
    // Sizes of zero or less become 1, so the conversions never divide by zero.
    v.framebufferWidth = framebufferWidth > 0 ? framebufferWidth : 1;
    v.framebufferHeight = framebufferHeight > 0 ? framebufferHeight : 1;
    v.windowWidth = windowWidth > 0 ? windowWidth : 1;
    v.windowHeight = windowHeight > 0 ? windowHeight : 1;
    const zt::Viewport menu = zt::menuViewport(v.framebufferWidth, v.framebufferHeight);
    v.viewW = std::max(menu.width, 1);
    v.viewH = std::max(menu.height, 1);
    // The view is centred, so each offset is half of the unused width or height.
    v.offX = static_cast<float>(v.framebufferWidth - v.viewW) * 0.5f;
    v.offY = static_cast<float>(v.framebufferHeight - v.viewH) * 0.5f;
    return v;
}

SetupPad setupPadFrom(const unsigned char buttons[15], const float axes[6]) {
    SetupPad pad;
    pad.up = buttons[11] != 0 || axes[1] < -0.6f;
    pad.down = buttons[13] != 0 || axes[1] > 0.6f;
    pad.enter = buttons[0] != 0 || buttons[7] != 0;
    pad.back = buttons[1] != 0;
    return pad;
}

SetupScreen::SetupScreen(Options options) : options_(std::move(options)) {
    chooserAvailable_ = options_.chooserAvailable;
    // Both target folders are worked out once and passed to every import, whichever release is
    // chosen.
    americanFolder_ = (fs::path(options_.programFolder) / psx::kReleaseNtscU.dataFolder).string();
    europeanFolder_ = (fs::path(options_.programFolder) / psx::kReleasePal.dataFolder).string();
}

void SetupScreen::padReading(const SetupPad& now) {
    // Only a change from false to true queues an event, so a held button or stick gives one step
    // instead of one per frame. lastPad_ must be stored after the comparisons.
    const auto edge = [this](bool pressed, bool before, int type) {
        if (pressed && !before) queue(SetupEvent{type, 0, 0, {}});
    };
    edge(now.up, lastPad_.up, SetupEvent::kUp);
    edge(now.down, lastPad_.down, SetupEvent::kDown);
    edge(now.enter, lastPad_.enter, SetupEvent::kEnter);
    edge(now.back, lastPad_.back, SetupEvent::kEscape);
    lastPad_ = now;
}

bool SetupScreen::scriptStep() {
    // A wait counts down one frame per call before the next step is read, so "wait:3" makes the
    // next three calls return with no step taken.
    if (waitFrames_ >= 1) {
        --waitFrames_;
        return false;
    }
    const std::vector<std::string>& steps = options_.script.steps;
    if (scriptPosition_ >= steps.size()) return false;
    // The position advances before matching, so an unknown step is skipped rather than tried
    // again.
    const std::string& step = steps[scriptPosition_++];
    const auto add = [this](int type, std::string path = {}) { queue(SetupEvent{type, 0, 0, std::move(path)}); };
    if (step == "up") {
        add(SetupEvent::kUp);
    } else if (step == "down") {
        add(SetupEvent::kDown);
    } else if (step == "enter") {
        add(SetupEvent::kEnter);
    } else if (step == "esc") {
        add(SetupEvent::kEscape);
    } else if (step == "shot") {
        return true;
    } else if (step == "exit") {
        quit_ = true;
    } else if (step.rfind("wait:", 0) == 0) {
        // The text after "wait:" is parsed, so "wait:30" waits 30 frames. A negative wait counts
        // as none.
        waitFrames_ = std::max(leadingInteger(std::string_view(step).substr(5)), 0);
    } else if (step.rfind("drop:", 0) == 0) {
        // "drop:" and "type:" pass the rest of the step as the event path, so they go through the
        // same handling as real drops and typing.
        add(SetupEvent::kDrop, step.substr(5));
    } else if (step.rfind("type:", 0) == 0) {
        add(SetupEvent::kCharacter, step.substr(5));
    }
    return false;
}

void SetupScreen::handleEvents(const SetupViewport& viewport) {
    for (const SetupEvent& event : events_) {
        // Once a copy starts, even partway through the loop, the events after it are discarded
        // rather than kept.
        if (state_ == kCopying) continue;  // the copy cannot be cancelled
        handle(event, viewport);
    }
    events_.clear();
}

void SetupScreen::handle(const SetupEvent& event, const SetupViewport& viewport) {
    const bool click = event.type == SetupEvent::kClick;
    // Only clicks are converted to canvas coordinates; other events carry no position.
    const float x = click ? viewport.windowToVirtualX(event.x) : 0;
    const float y = click ? viewport.windowToVirtualY(event.y) : 0;
    switch (state_) {
    case kChooseRelease:
        if (event.type == SetupEvent::kUp || event.type == SetupEvent::kDown) {
            // There are two releases, so up and down both toggle between 0 and 1.
            selection_ = 1 - selection_;
        } else if (event.type == SetupEvent::kEnter) {
            chooseRelease();
        } else if (event.type == SetupEvent::kEscape) {
            setupGoBack();
        } else if (click) {
            for (int i = 0; i < 2; ++i) {
                // The two rows span x 127 to 513 and are 46 tall, 54 apart. Row 0 takes y 193 to
                // 239 and row 1 takes 247 to 293; the gap between them takes no click.
                const float top = 193.0f + 54.0f * static_cast<float>(i);
                if (x >= 127 && x <= 513 && y >= top && y <= top + 46) {
                    selection_ = i;
                    chooseRelease();
                    break;
                }
            }
        }
        break;
    case kChooseImage:
        if (event.type == SetupEvent::kEscape) {
            setupGoBack();
        } else if (event.type == SetupEvent::kDrop) {
            dropRule(event.path);
        } else if (typing()) {
            // With no file window, every event other than escape or a drop goes to the path field,
            // so Enter submits the typed path.
            handleTyping(event);
        } else if (event.type == SetupEvent::kEnter || (click && x >= 127 && x <= 513 && y >= 253 && y <= 299)) {
            // A hidden screen never asks for the window. The request is taken later by
            // takeFileWindowRequest.
            openFileWindow_ = !options_.hidden;
        }
        break;
    case kCopying:
        break;
    case kReady:
        // On the finished page, Enter or any click ends the screen, and a valid drop still starts
        // another import.
        if (event.type == SetupEvent::kEnter || click) {
            quit_ = true;
        } else if (event.type == SetupEvent::kDrop) {
            dropRule(event.path);
        }
        break;
    case kFailed:
        if (event.type == SetupEvent::kEnter || click) {
            state_ = kChooseImage;
            message_.clear();
            typed_.clear();  // another image: the path field starts empty
            // The window reopens by itself only when nothing scripts the screen and a chooser is
            // available.
            openFileWindow_ = !options_.hidden && !scriptHasSteps() && chooserAvailable_;
        } else if (event.type == SetupEvent::kEscape) {
            setupGoBack();
        } else if (event.type == SetupEvent::kDrop) {
            dropRule(event.path);
        }
        break;
    }
}

void SetupScreen::handleTyping(const SetupEvent& event) {
    // A refusal speaks of the path as it was: an edited path clears it.
    if (event.type == SetupEvent::kCharacter || event.type == SetupEvent::kPaste ||
        event.type == SetupEvent::kBackspace) {
        message_.clear();
    }
    switch (event.type) {
    case SetupEvent::kCharacter:
        typed_ += event.path;
        break;
    case SetupEvent::kPaste:
        // One line of the clipboard.
        typed_ += event.path.substr(0, event.path.find_first_of("\r\n"));
        break;
    case SetupEvent::kBackspace:
        // One whole UTF-8 character.
        while (!typed_.empty()) {
            // Bytes of the form 10xxxxxx continue a UTF-8 character, so popping stops after the
            // first byte that is not one. A two-byte "é" goes in one press.
            const unsigned char last = static_cast<unsigned char>(typed_.back());
            typed_.pop_back();
            if ((last & 0xC0) != 0x80) break;
        }
        break;
    case SetupEvent::kEnter:
        // Enter goes through the same rule as a drop, so a wrong path shows the refusal message.
        dropRule(typedPath());
        break;
    default:
        break;
    }
}

std::string SetupScreen::typedPath() const {
    const std::string trimmed = trimBlanks(typed_);
    std::string_view text = trimmed;
    if (text.size() >= 2 && (text.front() == '"' || text.front() == '\'') && text.back() == text.front()) {
        text = text.substr(1, text.size() - 2);
    }
    if (text.rfind("file://", 0) == 0) return percentDecoded(text.substr(7));
    // Without a home folder, "~/" is left as typed.
    if (text.rfind("~/", 0) == 0 && !options_.homeFolder.empty()) {
        return (fs::path(options_.homeFolder) / std::string(text.substr(2))).string();
    }
    return std::string(text);
}

void SetupScreen::dropRule(const std::string& path) {
    // Drops do nothing before a release is chosen and during a copy.
    if (state_ == kChooseRelease || state_ == kCopying) return;
    // The name must look like a disc image and the path must be an existing regular file.
    if (isDiscImagePath(path) && isRegularFile(path)) {
        startImport(path);
    } else if (state_ == kChooseImage) {
        message_ = kNotADiscImage;
    }
}

void SetupScreen::chooseRelease() {
    // Selection 1 is the American release; any other value is the European one.
    release_ = selection_ == 1 ? &psx::kReleaseNtscU : &psx::kReleasePal;
    state_ = kChooseImage;
    message_.clear();
    // Scripted or hidden runs stay on the page so that their steps can drive it.
    openFileWindow_ = !options_.hidden && !scriptHasSteps() && chooserAvailable_;
}

void SetupScreen::setupGoBack() {
    // Escape goes back one page, and from the first page it ends the screen.
    if (state_ == kChooseImage) {
        state_ = kChooseRelease;
        message_.clear();
    } else if (state_ == kFailed) {
        state_ = kChooseImage;
        message_.clear();
        typed_.clear();
    } else if (state_ == kChooseRelease) {
        quit_ = true;
    }
}

void SetupScreen::startImport(const std::string& path) {
    copyingName_ = fs::path(path).filename().string();
    message_.clear();
    // The worker gets its own arguments holding a pointer to job_, so job_ must outlive the
    // worker; finishCopy or joinWorker joins it.
    auto args = std::make_unique<ImportThreadArgs>();
    args->job = &job_;
    args->imagePath = path;
    args->release = release_;
    args->americanFolder = americanFolder_;
    args->europeanFolder = europeanFolder_;
    args->importer = options_.importer;
    startImportWorker(job_, std::move(args));
    // The state changes after the worker starts, and handleEvents then discards input until
    // finishCopy sees the job done.
    state_ = kCopying;
}

void SetupScreen::finishCopy() {
    if (state_ != kCopying || !job_.done.load()) return;
    // Joining before reading the result fields orders the worker's writes before these reads.
    if (job_.worker.joinable()) job_.worker.join();
    if (job_.ok) {
        result_.ok = true;
        result_.release = job_.release;
        result_.folder = job_.folder;
        state_ = kReady;
    } else {
        failMessage_ = job_.message;
        state_ = kFailed;
    }
}

bool SetupScreen::takeFileWindowRequest() {
    // The request is cleared even when false is returned, so it is acted on at most once for each
    // time the page sets it.
    if (!openFileWindow_ || state_ != kChooseImage) return false;
    openFileWindow_ = false;
    return chooserAvailable_ && !options_.hidden;
}

void SetupScreen::pickDiscImage() {
    std::string folder = options_.programFolder;
    std::error_code error;
    if (!options_.homeFolder.empty()) {
        const fs::path downloads = fs::path(options_.homeFolder) / "Downloads";
        // Downloads is used only when it exists as a directory; otherwise the program folder
        // stays.
        if (fs::is_directory(downloads, error)) folder = downloads.string();
    }
    const std::string title = std::string("Choose the disc image of your ") +
                              (release_ == &psx::kReleasePal ? "European (PAL)" : "American (NTSC-U)") +
                              " Zorbo Tumbleroo 2";
    const zt::FileChoice choice = options_.chooser ? options_.chooser(folder, title) : zt::FileChoice{};
    if (choice.kind == zt::FileChoice::kChosen) {
        startImport(choice.path);
    } else if (choice.kind == zt::FileChoice::kCancelled) {
        message_ = "NO FILE CHOSEN";
    } else {
        // Any outcome other than chosen or cancelled switches the page to the typed path field for
        // the rest of the run.
        chooserAvailable_ = false;  // the path is typed from now on
    }
}

void SetupScreen::endWhenIdle() {
    // Ends only after the last step and its wait, and never during a copy.
    if (options_.hidden && scriptPosition_ >= options_.script.steps.size() && waitFrames_ == 0 && state_ != kCopying) {
        quit_ = true;
    }
}

void SetupScreen::joinWorker() {
    // Does nothing when no worker was started or when it has already been joined.
    if (job_.worker.joinable()) job_.worker.join();
}

SetupPageView SetupScreen::pageView() const {
    SetupPageView view;
    view.state = state_;
    view.selection = selection_;
    view.release = release_;
    view.message = message_;
    view.failMessage = failMessage_;
    view.gameFilesMissing = options_.gameFilesMissing;
    view.programFolder = options_.programFolder;
    view.copyingName = copyingName_;
    // Done and total are two separate loads, so while a copy runs they may come from different
    // moments.
    view.bytesDone = job_.bytesDone.load();
    view.bytesTotal = job_.bytesTotal.load();
    view.resultRelease = result_.release;
    view.resultFolder = result_.folder;
    view.typing = typing();
    view.typed = typed_;
    return view;
}
