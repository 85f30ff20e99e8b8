// The in-game menu's items, pages and what choosing or changing an item does.
#include <algorithm>
#include <cmath>

#include "contracts/runtime_options.h"
#include "ui/in_game_menu.h"
#include "ui/start_menu.h"

namespace {
using K = MenuItemKind;
constexpr bool RuntimeOptions::*kNoFlag = nullptr;
}  // namespace

const std::array<MenuItem, kMenuItemCount> kMenuItems = {{
    {"RESUME", K::Action, kNoFlag, 0, "BACK TO THE GAME", "", false},
    {"SETTINGS", K::Link, kNoFlag, kMenuSettings, "DISPLAY, SOUND AND EXPERIMENTAL OPTIONS", "", false},
    {"EXPERIMENTAL", K::Link, kNoFlag, kMenuExperimental, "UNSTABLE: NATIVE WORLD, WIDESCREEN, 60 FPS AND PROPS",
     "THEY CAN GLITCH. THE GAME WORKS WITHOUT THEM", true},
    {"SOUND AND TIMER", K::Link, kNoFlag, kMenuSoundTimer, "THE VOLUME AND THE LEVEL TIMER", "", false},
    {"DISPLAY", K::Link, kNoFlag, kMenuDisplay, "FULLSCREEN, SHARPNESS, TEXTURES, PERSPECTIVE AND VSYNC", "", false},
    {"PERSPECTIVE", K::Toggle, &RuntimeOptions::perspective, 0, "STRAIGHT TEXTURES ON SLANTED SURFACES",
     "THE CONSOLE'S WOBBLE IS GONE", false},
    {"NATIVE WORLD", K::Toggle, &RuntimeOptions::nativeWorld, 0, "UNSTABLE: DRAWS THE LEVEL FROM ITS FILES",
     "IT CAN FLICKER OR MISS PARTS. OFF IS THE SAFE CHOICE", true},
    {"WIDESCREEN", K::Toggle, &RuntimeOptions::widescreen, 0, "UNSTABLE: FILLS A WIDE WINDOW INSTEAD OF BLACK BARS",
     "THE NEW SIDES CAN BE EMPTY AT SOME EDGES. WORKS BEST WITH NATIVE WORLD", true},
    {"PROPS", K::Toggle, &RuntimeOptions::props, 0, "UNSTABLE: A BOUNCY CRATE IN THE HUB ROOM",
     "NOT PART OF THE ROOM. JUMP ON IT TO BOUNCE", true},
    {"SKIP THE INTRO", K::Toggle, &RuntimeOptions::skipIntro, 0, "A NEW GAME STARTS IN THE HUB ROOM",
     "FROM THE NEXT START. SWITCH IT OFF TO SEE THE TITLE", false},
    {"ONLINE", K::Link, kNoFlag, kMenuOnline, "NAME TAGS, THE PLAYER LIST AND HOW SOLID THE OTHERS ARE", "", false},
    {"RECORDS", K::Link, kNoFlag, kMenuRecords, "YOUR BEST TIME IN EVERY LEVEL", "", false},
    {"CONTROLS", K::Link, kNoFlag, kMenuControls, "KEYBOARD AND GAME PAD BUTTONS", "", false},
    {"REPORT A BUG", K::Action, kNoFlag, 0, "TELL US WHAT WENT WRONG (OPENS GITHUB)", "", false},
    {"MAIN MENU", K::Action, kNoFlag, kMenuConfirmMainMenu, "LEAVE THIS GAME FOR THE START MENU", "", false},
    {"QUIT GAME", K::Action, kNoFlag, kMenuConfirmQuit, "CLOSE THE GAME", "", false},
    {"VOLUME", K::Value, kNoFlag, 0, "THE LOUDNESS OF MUSIC AND EFFECTS", "", false},
    {"PICTURE", K::Value, kNoFlag, 0, "HOW THE PICTURE IS SCALED TO THE WINDOW",
     "NEAREST: PIXELS   SMOOTH: BLURRY   SHARP: CRISP", false},
    {"FULLSCREEN", K::Value, kNoFlag, 0, "FILL THE WHOLE SCREEN WITH THE GAME", "", false},
    {"LEVEL TIMER", K::Toggle, &RuntimeOptions::timer, 0, "SHOW THE TIME OF THE LEVEL IN THE CORNER", "", false},
    {"60 FPS SMOOTHING", K::Toggle, &RuntimeOptions::smooth, 0, "UNSTABLE: IN-BETWEEN PICTURES FOR SMOOTHER MOTION",
     "BEST ON A HIGH REFRESH RATE MONITOR. CAN SHOW GLITCHES", true},
    {"VSYNC", K::Toggle, &RuntimeOptions::vsync, 0, "WAIT FOR THE MONITOR: NO TEARING",
     "OFF: FASTER REPLIES, THE PICTURE MAY TEAR", false},
    {"TEXTURES", K::Value, kNoFlag, 0, "SHARP PIXELS LIKE THE CONSOLE, OR SMOOTHED TEXTURES", "", false},
    {"NAME TAGS", K::Toggle, &RuntimeOptions::nametags, 0, "THE NAMES OVER THE OTHER PLAYERS", "", false},
    {"OPACITY", K::Value, kNoFlag, 0, "HOW SOLID THE OTHER PLAYERS' ZORBOS ARE", "", false},
    {"PLAYER LIST", K::Toggle, &RuntimeOptions::roster, 0, "THE PLAYER LIST AT THE RIGHT EDGE (F3)", "", false},
    {"BACK", K::Back, kNoFlag, 0, "", "", false},
}};

bool InGameMenu::init(RuntimeOptions* opts, const MenuPlatform& platform) {
    attach(opts, platform);
    return UiRenderer::init();
}

void InGameMenu::attach(RuntimeOptions* opts, const MenuPlatform& platform) {
    options = opts;
    online = platform.online;
    isFullscreen = platform.isFullscreen;
    toggleFullscreen = platform.toggleFullscreen;
    releaseLabel = platform.releaseLabel;
    recordsFileName = releaseLabel == "PAL" ? "RECORDS-PAL.TXT" : "RECORDS.TXT";
}

void InGameMenu::open() {
    page = kMenuPaused;
    selection = 0;
    savedPausedSelection = 0;
    savedSettingsSelection = 0;
    message.clear();
    sliderDragIndex = -1;
}

bool InGameMenu::isWaitingForPadButton() const { return page == kMenuWaiting && rebindColumn == 1; }

void InGameMenu::showMessage(const std::string& text, double when) {
    notice = toUpperCopy(text);
    noticeExpiry = when + 2.0;
}

std::vector<int> InGameMenu::pageItems() const {
    switch (page) {
    case kMenuPaused: {
        std::vector<int> items = {kItemResume, kItemSettings};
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

void InGameMenu::openPage(int newPage, int newSelection) {
    saveSelection();
    page = newPage;
    selection = newSelection;
    message.clear();
}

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
        request = kRequestBugReport;
        return;
    case kItemMainMenu:
    case kItemQuit:
        savedPausedSelection = selection;
        page = m.target;
        confirmChoice = 1;
        return;
    case kItemVolume:
    case kItemOpacity:
        return;
    case kItemBack:
        setPage(parentPage(page));
        return;
    default:
        break;
    }
    if (m.kind == MenuItemKind::Link) {
        openPage(m.target, 0);
    } else if (m.kind == MenuItemKind::Toggle || m.kind == MenuItemKind::Value) {
        adjust(item, +1);
    }
}

void InGameMenu::adjust(int item, int direction) {
    if (options == nullptr || item < 0 || item >= kMenuItemCount) return;
    auto step = [&](std::int32_t& value, int low, int high) {
        const std::int32_t moved = std::clamp(value + 5 * direction, low, high);
        if (moved != value) {
            value = moved;
            changed = true;
        }
    };
    switch (item) {
    case kItemVolume:
        step(options->volume, 0, 100);
        return;
    case kItemOpacity:
        step(options->opacity, 10, 100);
        return;
    case kItemPicture:
        options->filter = (((options->filter + 3 + direction) % 3) + 3) % 3;
        changed = true;
        return;
    case kItemFullscreen:
        if (toggleFullscreen) toggleFullscreen();
        return;
    case kItemTextures:
        options->textures = 1 - options->textures;
        changed = true;
        return;
    default:
        break;
    }
    const MenuItem& m = kMenuItems[static_cast<std::size_t>(item)];
    if (m.kind == MenuItemKind::Toggle && m.flag != nullptr) {
        options->*m.flag = !(options->*m.flag);
        changed = true;
    }
}

void InGameMenu::setSliderFromMouse(int item, float x) {
    if (options == nullptr) return;
    const float t = std::clamp((x - sliderX) / std::max(sliderWidth, 1.0f), 0.0f, 1.0f);
    std::int32_t* value = nullptr;
    std::int32_t next = 0;
    if (item == kItemVolume) {
        value = &options->volume;
        next = static_cast<std::int32_t>(std::round(t * 20.0f)) * 5;
    } else if (item == kItemOpacity) {
        value = &options->opacity;
        next = static_cast<std::int32_t>(std::round(t * 18.0f)) * 5 + 10;
    } else {
        return;
    }
    if (*value != next) {
        *value = next;
        changed = true;
    }
}

std::string InGameMenu::valueText(int item) const {
    if (options == nullptr || item < 0 || item >= kMenuItemCount) return {};
    switch (item) {
    case kItemVolume:
        return std::to_string(options->volume);
    case kItemOpacity:
        return std::to_string(options->opacity) + "%";
    case kItemPicture: {
        static constexpr const char* kFilters[] = {"NEAREST", "SMOOTH", "SHARP"};
        return options->filter >= 0 && options->filter < 3 ? kFilters[options->filter] : "SHARP";
    }
    case kItemTextures:
        return options->textures == 1 ? "SMOOTH" : "SHARP";
    case kItemFullscreen:
        return isFullscreen && isFullscreen() ? "ON" : "OFF";
    default:
        break;
    }
    const MenuItem& m = kMenuItems[static_cast<std::size_t>(item)];
    if (m.kind == MenuItemKind::Toggle && m.flag != nullptr) return options->*m.flag ? "ON" : "OFF";
    return {};
}
