// The in-game menu's keys, mouse, wheel, game pad and scripted steps.
#include <algorithm>
#include <charconv>
#include <cmath>

#include "contracts/runtime_options.h"
#include "ui/in_game_menu.h"
#include "ui/key_bindings.h"

namespace {

// Window-system key codes and actions.
constexpr int kKeyEscape = 256;
constexpr int kKeyEnter = 257;
constexpr int kKeyBackspace = 259;
constexpr int kKeyDelete = 261;
constexpr int kKeyRight = 262;
constexpr int kKeyLeft = 263;
constexpr int kKeyDown = 264;
constexpr int kKeyUp = 265;
constexpr int kKeyNumpadEnter = 335;
// onKey only handles these two actions; any other action value, a release included, is ignored.
constexpr int kPress = 1;
constexpr int kRepeat = 2;

// Up gives -1, so it moves towards the first row.
int verticalStep(int key) { return key == kKeyUp ? -1 : key == kKeyDown ? 1 : 0; }
int horizontalStep(int key) { return key == kKeyLeft ? -1 : key == kKeyRight ? 1 : 0; }
bool isEnter(int key) { return key == kKeyEnter || key == kKeyNumpadEnter; }

// A modulo that stays in range for negative values: wrap(-1, 5) = ((-1 % 5) + 5) % 5 = 4. A count
// of 0 gives 0.
int wrap(int value, int count) { return count > 0 ? ((value % count) + count) % count : 0; }

// Only buttons listed in kGamepadButtonNames can be bound. Any other button leaves the menu
// waiting.
bool namedButton(int button) {
    return std::any_of(kGamepadButtonNames.begin(), kGamepadButtonNames.end(),
                       [button](const NamedCode& row) { return row.code == button; });
}

// "X/Y" as two decimal numbers; Y is 0 without a slash.
bool parsePoint(std::string_view text, float& x, float& y) {
    // Without a slash, substr keeps the whole text as X and Y is empty. An empty part reads as 0,
    // so "click:" alone means 0/0.
    const std::size_t slash = text.find('/');
    const std::string_view xs = text.substr(0, slash);
    const std::string_view ys = slash == std::string_view::npos ? std::string_view() : text.substr(slash + 1);
    auto number = [](std::string_view s, float& out) {
        if (s.empty()) {
            out = 0;
            return true;
        }
        const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), out);
        // The whole part must be consumed and finite. "12px", "inf" and a leading '+' all fail,
        // since std::from_chars does not take a sign of '+'.
        return error == std::errc() && end == s.data() + s.size() && std::isfinite(out);
    };
    return number(xs, x) && number(ys, y);
}

}  // namespace

// With no items the selection becomes 0.
void InGameMenu::clampSelection() {
    const int count = static_cast<int>(pageItems().size());
    selection = std::clamp(selection, 0, std::max(count - 1, 0));
}

void InGameMenu::stepSelection(int step) {
    // Clamping first makes a stale selection wrap from a valid index. With 7 items, selection 0
    // and step -1, the result is 6.
    clampSelection();
    selection = wrap(selection + step, static_cast<int>(pageItems().size()));
}

void InGameMenu::stepRecords(int step) {
    // Same bound as drawRecords: 0 up to rows - kRecordsShown.
    const int last = std::max(0, static_cast<int>(recordsRows.size()) - kRecordsShown);
    recordsScroll = std::clamp(recordsScroll + step, 0, last);
}

void InGameMenu::beginRebind(int row, int column) {
    rebindRow = row;
    rebindColumn = column;
    page = kMenuWaiting;
    // Clearing the message leaves room for "THAT KEY IS RESERVED" from keyWhileWaiting.
    message.clear();
}

void InGameMenu::clearBinding(int row, int column) {
    // Only the action rows hold bindings; the RESET and BACK rows are excluded by the range check.
    if (options == nullptr || row < 0 || row >= kBindActionCount) return;
    if (column == 0) {
        assignKey(options->bindings, row, 0);
    } else {
        assignGamepadButton(options->bindings, row, -1);
    }
    changed = true;
}

void InGameMenu::onKey(int key, int action) {
    // The closed menu takes no keys.
    if (page == kMenuClosed || (action != kPress && action != kRepeat)) return;
    const bool repeat = action == kRepeat;
    // Holding Esc or Enter must not leave a page or choose an item again, so their repeats are
    // dropped. Arrow repeats still pass. The waiting page is exempt here because keyWhileWaiting
    // drops every repeat itself.
    if (repeat && (key == kKeyEscape || isEnter(key)) && page != kMenuWaiting) return;
    switch (page) {
    case kMenuWaiting:
        keyWhileWaiting(key, repeat);
        return;
    case kMenuConfirmMainMenu:
    case kMenuConfirmQuit:
        keyOnConfirm(key, repeat);
        return;
    case kMenuControls:
        keyOnControls(key, repeat);
        return;
    case kMenuRecords:
        if (verticalStep(key) != 0) stepRecords(verticalStep(key));
        // On the records page, Enter and Esc both go back to the paused page.
        if (key == kKeyEscape || isEnter(key)) returnToPaused();
        return;
    default:
        keyOnItemPage(key, repeat);
        return;
    }
}

void InGameMenu::keyWhileWaiting(int key, bool repeat) {
    // Esc cancels without a change, and Backspace or Delete clears the cell. In the game pad
    // column any other key is ignored, since buttons arrive through onGamepadButton.
    if (repeat) return;
    if (key == kKeyEscape) {
        page = kMenuControls;
        return;
    }
    if (key == kKeyBackspace || key == kKeyDelete) {
        clearBinding(rebindRow, rebindColumn);
        page = kMenuControls;
        return;
    }
    if (rebindColumn == 1 || options == nullptr) return;
    // Codes the window system cannot name (unknown keys arrive as -1) are never bound.
    if (key < kFirstKeyCode || key > kLastKeyCode) return;
    // The page stays waiting, so another key can be pressed. The message shows for 2.5 seconds and
    // is cleared by drawFrame after that.
    if (isReservedKey(key)) {
        message = "THAT KEY IS RESERVED";
        messageExpiry = now + 2.5;
        return;
    }
    assignKey(options->bindings, rebindRow, key);
    changed = true;
    message.clear();
    page = kMenuControls;
}

void InGameMenu::keyOnConfirm(int key, bool repeat) {
    // With only YES and NO, any arrow flips the choice. Repeats are ignored so a held arrow does
    // not flicker between them.
    if ((verticalStep(key) != 0 || horizontalStep(key) != 0) && !repeat) {
        confirmChoice = 1 - confirmChoice;
        return;
    }
    if (key == kKeyEscape) {
        returnToPaused();
    } else if (isEnter(key)) {
        confirmEnter();
    }
}

// Choice 0 (YES) raises a request and closes the menu. NO goes back through setPage, which
// restores the paused selection that activate saved.
void InGameMenu::confirmEnter() {
    if (confirmChoice != 0) {
        returnToPaused();
        return;
    }
    request = page == kMenuConfirmMainMenu ? MenuRequest::StartMenu : MenuRequest::Quit;
    closeMenu();
}

void InGameMenu::enterOnControls() {
    // Rows below kBindActionCount are actions; the rows after them are the RESET and BACK buttons.
    if (rebindRow < kBindActionCount) {
        beginRebind(rebindRow, rebindColumn);
    } else if (rebindRow == kControlsReset) {
        if (options) setDefaultBindings(options->bindings);
        changed = true;
        message = "DEFAULTS RESTORED";
        messageExpiry = now + 2.0;
    } else {
        returnToPaused();
    }
}

void InGameMenu::keyOnControls(int key, bool repeat) {
    if (verticalStep(key) != 0) {
        // Up and down wrap over all kControlsRows, the two button rows included.
        rebindRow = wrap(rebindRow + verticalStep(key), kControlsRows);
    } else if (horizontalStep(key) != 0) {
        if (rebindRow >= kBindActionCount) {
            // On the button row, left picks RESET and right picks BACK. On an action row, they
            // pick the keyboard or the game pad column.
            rebindRow = horizontalStep(key) < 0 ? kControlsReset : kControlsBack;
        } else {
            rebindColumn = horizontalStep(key) < 0 ? 0 : 1;
        }
    } else if (isEnter(key)) {
        enterOnControls();
    } else if (key == kKeyDelete && !repeat && rebindRow < kBindActionCount) {
        clearBinding(rebindRow, rebindColumn);
    } else if (key == kKeyEscape) {
        returnToPaused();
    }
}

void InGameMenu::keyOnItemPage(int key, bool) {
    clampSelection();
    const std::vector<int> items = pageItems();
    if (items.empty()) return;
    if (verticalStep(key) != 0) {
        stepSelection(verticalStep(key));
    } else if (horizontalStep(key) != 0) {
        // Items with no setting ignore this, since adjust returns for them; fullscreen is the one
        // exception.
        adjust(items[static_cast<std::size_t>(selection)], horizontalStep(key));
    } else if (key == kKeyEscape) {
        // Esc closes the menu from the paused page; any other item page goes to its parent.
        if (page == kMenuPaused) {
            closeMenu();
        } else {
            setPage(parentPage(page));
        }
    } else if (isEnter(key)) {
        activate(items[static_cast<std::size_t>(selection)]);
    }
}

void InGameMenu::onWheel(float offset) {
    if (page == kMenuClosed || offset == 0.0f) return;
    // A positive offset, the wheel turned up, moves up one row, as the Up key does.
    const int step = offset > 0 ? -1 : 1;
    switch (page) {
    case kMenuControls:
        rebindRow = wrap(rebindRow + step, kControlsRows);
        return;
    case kMenuConfirmMainMenu:
    case kMenuConfirmQuit:
        confirmChoice = 1 - confirmChoice;
        return;
    case kMenuRecords:
        stepRecords(step);
        return;
    case kMenuWaiting:
        return;
    default:
        stepSelection(step);
        return;
    }
}

void InGameMenu::onGamepadButton(int button) {
    // Only the game pad column of the waiting page takes a button.
    if (!isWaitingForPadButton() || options == nullptr || !namedButton(button)) return;
    assignGamepadButton(options->bindings, rebindRow, button);
    changed = true;
    message.clear();
    page = kMenuControls;
}

void InGameMenu::onMouse(float x, float y, bool leftDown) {
    // While closed, only the button state is tracked. If the button is still down when the menu
    // opens, no press is seen until it is released and pressed again.
    if (page == kMenuClosed) {
        mouseDown = leftDown;
        return;
    }
    mouseX = x;
    mouseY = y;
    // Changes of half a pixel or less do not count as a move, so hover does not override keyboard
    // selection.
    const bool moved = std::fabs(x - lastMouseX) > 0.5f || std::fabs(y - lastMouseY) > 0.5f;
    lastMouseX = x;
    lastMouseY = y;
    const bool press = leftDown && !mouseDown;
    mouseDown = leftDown;
    // Releasing the button ends a slider drag.
    if (!leftDown) sliderDragIndex = -1;
    // While dragging, each event sets the slider from x, even outside the row, and no targets are
    // tested.
    if (sliderDragIndex >= 0) {
        const std::vector<int> items = pageItems();
        if (sliderDragIndex < static_cast<int>(items.size())) {
            setSliderFromMouse(items[static_cast<std::size_t>(sliderDragIndex)], x);
        }
        return;
    }
    for (const HitRect& r : hitRects) {
        // Rectangles are half-open; the first match in drawing order wins.
        if (x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height) {
            mouseOnPage(r, x, moved, press);
            return;
        }
    }
}

void InGameMenu::mouseOnPage(const HitRect& rect, float x, bool moved, bool press) {
    // Without a move or a press nothing happens, so a still cursor does not take the selection
    // back from the keyboard.
    if (!moved && !press) return;
    switch (page) {
    case kMenuWaiting:
    case kMenuRecords:
        return;
    case kMenuConfirmMainMenu:
    case kMenuConfirmQuit:
        // Hover picks YES or NO, and a press also confirms the choice.
        confirmChoice = rect.id == 0 ? 0 : 1;
        if (press) confirmEnter();
        return;
    case kMenuControls: {
        const int row = rect.id / 4;
        const int cell = rect.id % 4;
        // Hover on a binding cell picks its column. Hover on the name cell (0) only picks the row.
        rebindRow = std::clamp(row, 0, kControlsRows - 1);
        if (!press) {
            if (cell == 1 || cell == 2) rebindColumn = cell - 1;
            return;
        }
        // A press on an action row rebinds only a keyboard or game pad cell. On the RESET or BACK
        // row it acts as Enter.
        if (rebindRow < kBindActionCount) {
            if (cell == 1 || cell == 2) beginRebind(rebindRow, cell - 1);
        } else {
            enterOnControls();
        }
        return;
    }
    default:
        break;
    }
    const std::vector<int> items = pageItems();
    // On item pages, the id is the index into pageItems.
    if (rect.id < 0 || rect.id >= static_cast<int>(items.size())) return;
    selection = rect.id;
    if (!press) return;
    const int item = items[static_cast<std::size_t>(rect.id)];
    // The slider's grab zone reaches 8 pixels past each end, which is x 254 to 414 with sliderX
    // 262 and width 144. A press there starts a drag. A press elsewhere activates the item, which
    // does nothing for a slider.
    if ((item == kItemVolume || item == kItemOpacity) && x >= sliderX - 8 && x <= sliderX + sliderWidth + 8) {
        sliderDragIndex = rect.id;
        setSliderFromMouse(item, x);
        return;
    }
    activate(item);
}

// Returns false for an unknown or malformed step, and true once a step is done. Named steps arrive
// as single key presses.
bool InGameMenu::runScriptStep(const std::string& step) {
    struct Named {
        const char* step;
        int key;
    };
    static constexpr Named kPresses[] = {{"up", kKeyUp},       {"down", kKeyDown},     {"left", kKeyLeft},
                                         {"right", kKeyRight}, {"enter", kKeyEnter},   {"esc", kKeyEscape},
                                         {"del", kKeyDelete}};
    for (const Named& n : kPresses) {
        if (step == n.step) {
            onKey(n.key, kPress);
            return true;
        }
    }
    const std::string_view s(step);
    if (s.starts_with("key:")) {
        const i32 key = parseKeyName(s.substr(4));
        // parseKeyName returning 0 is taken as an unknown name.
        if (key == 0) return false;
        onKey(key, kPress);
        return true;
    }
    if (s.starts_with("pad:")) {
        const i32 button = parseGamepadButtonName(s.substr(4));
        if (button == -1) return false;
        // A known pad step outside the pad-waiting page is accepted but changes nothing.
        if (isWaitingForPadButton()) onGamepadButton(button);
        return true;
    }
    // Lifts the button at the last position onMouse stored.
    if (s == "release") {
        scriptButtonHeld = false;
        onMouse(mouseX, mouseY, false);
        return true;
    }
    for (const char* verb : {"move:", "click:", "drag:"}) {
        if (!s.starts_with(verb)) continue;
        float x = 0, y = 0;
        if (!parsePoint(s.substr(std::string_view(verb).size()), x, y)) return false;
        // A click sends release, press, release, so onMouse sees a press edge even if a drag left
        // the button down. A drag sends release, then press, and sets scriptButtonHeld so that
        // later move: steps keep the button down and drag a slider.
        if (verb[0] == 'c') {
            scriptButtonHeld = false;
            onMouse(x, y, false);
            onMouse(x, y, true);
            onMouse(x, y, false);
        } else if (verb[0] == 'd') {
            scriptButtonHeld = true;
            onMouse(x, y, false);
            onMouse(x, y, true);
        } else {
            onMouse(x, y, scriptButtonHeld);
        }
        return true;
    }
    return false;
}
