// The in-game menu's items, pages and what choosing or changing an item does.
#include <algorithm>
#include <cmath>
#include <string_view>

#include "contracts/runtime_options.h"
#include "platform/upper_ascii.h"
#include "ui/in_game_menu.h"

namespace {
using K = MenuItemKind;
// Items that change no setting row.
constexpr const SettingRow* kNoSetting = nullptr;
// The lookup happens during compilation, as consteval requires; a key whose lookup cannot be a
// constant expression fails to build.
consteval const SettingRow* setting(std::string_view key) { return &settingRow(key); }

// Sliders move in steps of 5 (their ranges are multiples of it).
constexpr std::int32_t kSliderStep = 5;

// A cycling value one step on: low .. high, then low again (and back).
std::int32_t cycled(std::int32_t value, int direction, const SettingRow& row) {
    // count is the number of values in low..high. With low 0 and high 2: 2 + 1 gives (3 % 3) % 3 +
    // 0 = 0, and 0 - 1 gives ((-1 % 3) + 3) % 3 = 2.
    const std::int32_t count = row.high - row.low + 1;
    return (((value - row.low + direction) % count) + count) % count + row.low;
}
}  // namespace

// Indexed by the kItem* constants, so the row order must follow them. The fields are: label, kind,
// setting row, target page, two help lines, and the unstable flag. The target is the page a Link
// opens, or the confirm page for MAIN MENU and QUIT GAME.
const std::array<MenuItem, kMenuItemCount> kMenuItems = {{
    {"RESUME", K::Action, kNoSetting, 0, "BACK TO THE GAME", "", false},
    {"SETTINGS", K::Link, kNoSetting, kMenuSettings, "DISPLAY, SOUND AND EXPERIMENTAL OPTIONS", "", false},
    {"EXPERIMENTAL", K::Link, kNoSetting, kMenuExperimental, "UNSTABLE: NATIVE WORLD, WIDESCREEN, 60 FPS AND PROPS",
     "THEY CAN GLITCH. THE GAME WORKS WITHOUT THEM", true},
    {"SOUND AND TIMER", K::Link, kNoSetting, kMenuSoundTimer, "THE VOLUME AND THE LEVEL TIMER", "", false},
    {"DISPLAY", K::Link, kNoSetting, kMenuDisplay, "FULLSCREEN, SHARPNESS, TEXTURES, PERSPECTIVE AND VSYNC", "", false},
    {"PERSPECTIVE", K::Toggle, setting("perspective"), 0, "STRAIGHT TEXTURES ON SLANTED SURFACES",
     "THE CONSOLE'S WOBBLE IS GONE", false},
    {"NATIVE WORLD", K::Toggle, setting("native_world"), 0, "UNSTABLE: DRAWS THE LEVEL FROM ITS FILES",
     "IT CAN FLICKER OR MISS PARTS. OFF IS THE SAFE CHOICE", true},
    {"WIDESCREEN", K::Toggle, setting("widescreen"), 0, "UNSTABLE: FILLS A WIDE WINDOW INSTEAD OF BLACK BARS",
     "THE NEW SIDES CAN BE EMPTY AT SOME EDGES. WORKS BEST WITH NATIVE WORLD", true},
    {"PROPS", K::Toggle, setting("props"), 0, "UNSTABLE: A BOUNCY CRATE IN THE HUB ROOM",
     "NOT PART OF THE ROOM. JUMP ON IT TO BOUNCE", true},
    {"SKIP THE INTRO", K::Toggle, setting("skip_intro"), 0, "A NEW GAME STARTS IN THE HUB ROOM",
     "FROM THE NEXT START. SWITCH IT OFF TO SEE THE TITLE", false},
    {"ONLINE", K::Link, kNoSetting, kMenuOnline, "NAME TAGS, THE PLAYER LIST AND HOW SOLID THE OTHERS ARE", "", false},
    {"RECORDS", K::Link, kNoSetting, kMenuRecords, "YOUR BEST TIME IN EVERY LEVEL", "", false},
    {"CONTROLS", K::Link, kNoSetting, kMenuControls, "KEYBOARD AND GAME PAD BUTTONS", "", false},
    {"REPORT A BUG", K::Action, kNoSetting, 0, "TELL US WHAT WENT WRONG (OPENS GITHUB)", "", false},
    {"MAIN MENU", K::Action, kNoSetting, kMenuConfirmMainMenu, "LEAVE THIS GAME FOR THE START MENU", "", false},
    {"QUIT GAME", K::Action, kNoSetting, kMenuConfirmQuit, "CLOSE THE GAME", "", false},
    {"VOLUME", K::Value, setting("volume"), 0, "THE LOUDNESS OF MUSIC AND EFFECTS", "", false},
    {"PICTURE", K::Value, setting("filter"), 0, "HOW THE PICTURE IS SCALED TO THE WINDOW",
     "NEAREST: PIXELS   SMOOTH: BLURRY   SHARP: CRISP", false},
    {"FULLSCREEN", K::Value, kNoSetting, 0, "FILL THE WHOLE SCREEN WITH THE GAME", "", false},
    {"LEVEL TIMER", K::Toggle, setting("timer"), 0, "SHOW THE TIME OF THE LEVEL IN THE CORNER", "", false},
    {"60 FPS SMOOTHING", K::Toggle, setting("smooth"), 0, "UNSTABLE: IN-BETWEEN PICTURES FOR SMOOTHER MOTION",
     "BEST ON A HIGH REFRESH RATE MONITOR. CAN SHOW GLITCHES", true},
    {"VSYNC", K::Toggle, setting("vsync"), 0, "WAIT FOR THE MONITOR: NO TEARING",
     "OFF: FASTER REPLIES, THE PICTURE MAY TEAR", false},
    {"TEXTURES", K::Value, setting("textures"), 0, "SHARP PIXELS LIKE THE CONSOLE, OR SMOOTHED TEXTURES", "", false},
    {"NAME TAGS", K::Toggle, setting("nametags"), 0, "THE NAMES OVER THE OTHER PLAYERS", "", false},
    {"OPACITY", K::Value, setting("opacity"), 0, "HOW SOLID THE OTHER PLAYERS' ZORBOS ARE", "", false},
    {"PLAYER LIST", K::Toggle, setting("roster"), 0, "THE PLAYER LIST AT THE RIGHT EDGE (F3)", "", false},
    {"BACK", K::Back, kNoSetting, 0, "", "", false},
}};

bool InGameMenu::init(RuntimeOptions* opts, const MenuPlatform& platform) {
    // attach runs first, so options and the platform callbacks are set before the base init, whose
    // result is returned.
    attach(opts, platform);
    return UiRenderer::init();
}

void InGameMenu::attach(RuntimeOptions* opts, const MenuPlatform& platform) {
    options = opts;
    online = platform.online;
    isFullscreen = platform.isFullscreen;
    toggleFullscreen = platform.toggleFullscreen;
    releaseLabel = platform.releaseLabel;
    // The records file name depends on the release label; only "PAL" gets its own name.
    recordsFileName = releaseLabel == "PAL" ? "RECORDS-PAL.TXT" : "RECORDS.TXT";
}

// Opening always starts at the paused page's first row and forgets the remembered selections.
// Clearing sliderDragIndex keeps a drag from a previous session from continuing.
void InGameMenu::open() {
    page = kMenuPaused;
    selection = 0;
    savedPausedSelection = 0;
    savedSettingsSelection = 0;
    message.clear();
    sliderDragIndex = -1;
}

bool InGameMenu::isWaitingForPadButton() const { return page == kMenuWaiting && rebindColumn == 1; }

// The notice is only shown while the menu is closed (drawClosed). It is upper-cased and shown for
// 2 seconds from when.
void InGameMenu::showMessage(const std::string& text, double when) {
    notice = upperAscii(text);
    noticeExpiry = when + 2.0;
}

std::vector<int> InGameMenu::pageItems() const {
    switch (page) {
    case kMenuPaused: {
        std::vector<int> items = {kItemResume, kItemSettings};
        // Online adds ONLINE after SETTINGS, giving 8 paused items instead of 7.
        if (online) items.push_back(kItemOnline);
        items.insert(items.end(), {kItemRecords, kItemControls, kItemReportBug, kItemMainMenu, kItemQuit});
        return items;
    }
    case kMenuSettings:
        return {kItemDisplay, kItemSoundTimer, kItemSkipIntro, kItemExperimental, kItemBack};
    case kMenuSoundTimer:
        return {kItemVolume, kItemLevelTimer, kItemBack};
    case kMenuDisplay:
        return {kItemFullscreen, kItemPicture, kItemTextures, kItemPerspective, kItemVsync, kItemBack};
    case kMenuExperimental:
        return {kItemNativeWorld, kItemWidescreen, kItemSmoothing, kItemProps, kItemBack};
    case kMenuOnline:
        return {kItemNameTags, kItemOpacity, kItemPlayerList, kItemBack};
    // The records, controls, waiting and confirm pages hold no items, so the item-page code sees
    // an empty list there.
    default:
        return {};
    }
}

void InGameMenu::closeMenu() {
    page = kMenuClosed;
    sliderDragIndex = -1;
}

void InGameMenu::returnToPaused() { setPage(kMenuPaused); }

void InGameMenu::saveSelection() {
    if (page == kMenuPaused) savedPausedSelection = selection;
    if (page == kMenuSettings) savedSettingsSelection = selection;
}

// Goes forward to a page, remembering where the paused or settings page was left.
void InGameMenu::openPage(int newPage, int newSelection) {
    saveSelection();
    page = newPage;
    selection = newSelection;
    message.clear();
}

// Used for going back. Leaving the paused page saves its selection. Leaving settings saves its
// selection only when going to a page other than paused or settings, the same case openPage
// covers. Arriving on paused or settings restores their saved row; any other page starts at 0.
void InGameMenu::setPage(int newPage) {
    if (page == kMenuPaused && newPage != kMenuPaused) savedPausedSelection = selection;
    if (page == kMenuSettings && newPage != kMenuPaused && newPage != kMenuSettings) savedSettingsSelection = selection;
    page = newPage;
    selection = newPage == kMenuPaused ? savedPausedSelection : newPage == kMenuSettings ? savedSettingsSelection : 0;
    message.clear();
}

void InGameMenu::activate(int item) {
    if (item < 0 || item >= kMenuItemCount) return;
    const MenuItem& m = kMenuItems[static_cast<std::size_t>(item)];
    switch (item) {
    case kItemResume:
        closeMenu();
        return;
    case kItemSettings:
        openPage(kMenuSettings, savedSettingsSelection);
        return;
    case kItemRecords:
        openPage(kMenuRecords, 0);
        recordsScroll = 0;
        return;
    case kItemControls:
        openPage(kMenuControls, 0);
        rebindRow = 0;
        rebindColumn = 0;
        return;
    case kItemReportBug:
        request = MenuRequest::BugReport;
        return;
    case kItemMainMenu:
    case kItemQuit:
        // The confirm page is set directly, not through openPage, so the paused selection is saved
        // here. The choice starts on NO (1), so a stray Enter does not leave the game.
        savedPausedSelection = selection;
        page = m.target;
        confirmChoice = 1;
        return;
    case kItemBack:
        setPage(parentPage(page));
        return;
    default:
        break;
    }
    // Enter does not move a slider; left, right and the mouse do.
    if (m.setting != nullptr && m.setting->menu == SettingMenu::Slider) return;
    if (m.kind == MenuItemKind::Link) {
        openPage(m.target, 0);
    } else if (m.kind == MenuItemKind::Toggle || m.kind == MenuItemKind::Value) {
        // Enter moves toggles and cycles one step forward.
        adjust(item, +1);
    }
}

void InGameMenu::adjust(int item, int direction) {
    if (options == nullptr || item < 0 || item >= kMenuItemCount) return;
    // Fullscreen goes through the platform callback, does not set changed, and is skipped when no
    // callback was given.
    if (item == kItemFullscreen) {
        if (toggleFullscreen) toggleFullscreen();
        return;
    }
    const SettingRow* row = kMenuItems[static_cast<std::size_t>(item)].setting;
    if (row == nullptr) return;
    switch (row->menu) {
    case SettingMenu::Toggle: {
        // The row's member pointer selects the live field in options.
        bool& flag = options->*row->liveFlag();
        flag = !flag;
        changed = true;
        return;
    }
    case SettingMenu::Slider: {
        std::int32_t& value = options->*row->liveNumber();
        // Slider steps are 5 and clamped to the row's range. changed is only set on a real change,
        // so at the top, value + 5 clamps back to the same value and nothing is marked.
        const std::int32_t moved = std::clamp(value + kSliderStep * direction, row->low, row->high);
        if (moved != value) {
            value = moved;
            changed = true;
        }
        return;
    }
    case SettingMenu::Cycle: {
        std::int32_t& value = options->*row->liveNumber();
        value = cycled(value, direction, *row);
        changed = true;
        return;
    }
    case SettingMenu::None:
        return;
    }
}

void InGameMenu::setSliderFromMouse(int item, float x) {
    if (options == nullptr || item < 0 || item >= kMenuItemCount) return;
    const SettingRow* row = kMenuItems[static_cast<std::size_t>(item)].setting;
    if (row == nullptr || row->menu != SettingMenu::Slider) return;
    // The position across the drawn slider, clamped to 0..1. The max with 1 guards a zero width.
    const float t = std::clamp((x - sliderX) / std::max(sliderWidth, 1.0f), 0.0f, 1.0f);
    const float steps = static_cast<float>((row->high - row->low) / kSliderStep);
    // Rounds to the nearest step. For a row from 10 to 100 there are 18 steps; x = 334 with
    // sliderX 262 gives t = 0.5, then 9 steps, then 55. drawValueRow draws 55 back at t = 0.5.
    const std::int32_t next = static_cast<std::int32_t>(std::round(t * steps)) * kSliderStep + row->low;
    std::int32_t& value = options->*row->liveNumber();
    if (value != next) {
        value = next;
        changed = true;
    }
}

std::string InGameMenu::valueText(int item) const {
    if (options == nullptr || item < 0 || item >= kMenuItemCount) return {};
    switch (item) {
    case kItemOpacity:
        return std::to_string(options->opacity) + "%";
    case kItemPicture: {
        static constexpr const char* kFilters[] = {"NEAREST", "SMOOTH", "SHARP"};
        // A filter outside 0..2 is shown as SHARP.
        return options->filter >= 0 && options->filter < 3 ? kFilters[options->filter] : "SHARP";
    }
    case kItemTextures:
        // Only textures 1 reads SMOOTH; any other value reads SHARP.
        return options->textures == 1 ? "SMOOTH" : "SHARP";
    case kItemFullscreen:
        // Without the callback, fullscreen reads OFF.
        return isFullscreen && isFullscreen() ? "ON" : "OFF";
    default:
        break;
    }
    const SettingRow* row = kMenuItems[static_cast<std::size_t>(item)].setting;
    if (row == nullptr) return {};
    // Other toggles read ON or OFF, and other numbers are shown in decimal with no unit.
    if (row->menu == SettingMenu::Toggle) return options->*row->liveFlag() ? "ON" : "OFF";
    return std::to_string(options->*row->liveNumber());
}
