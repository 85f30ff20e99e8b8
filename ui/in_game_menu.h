// The pause menu over the running game: its pages, the 27 items, input from keys, mouse,
// wheel, game pad and scripts, and its drawing on the 640 x 480 canvas.
#pragma once
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "contracts/in_game_menu_service.h"
#include "ui/ui_renderer.h"

struct RuntimeOptions;
struct SettingRow;

enum MenuPage : int {
    kMenuClosed = 0,
    kMenuPaused = 1,
    kMenuSettings = 2,
    kMenuSoundTimer = 3,
    kMenuDisplay = 4,
    kMenuExperimental = 5,
    kMenuOnline = 6,
    kMenuRecords = 7,
    kMenuControls = 8,
    kMenuWaiting = 9,
    kMenuConfirmMainMenu = 10,
    kMenuConfirmQuit = 11,
};

// The page that BACK and ESC lead to: SETTINGS from its three pages, else PAUSED.
inline int parentPage(int page) {
    return page == kMenuSoundTimer || page == kMenuDisplay || page == kMenuExperimental ? kMenuSettings : kMenuPaused;
}

enum MenuItemId : int {
    kItemResume = 0, kItemSettings, kItemExperimental, kItemSoundTimer, kItemDisplay, kItemPerspective,
    kItemNativeWorld, kItemWidescreen, kItemProps, kItemSkipIntro, kItemOnline, kItemRecords, kItemControls,
    kItemReportBug, kItemMainMenu, kItemQuit, kItemVolume, kItemPicture, kItemFullscreen, kItemLevelTimer,
    kItemSmoothing, kItemVsync, kItemTextures, kItemNameTags, kItemOpacity, kItemPlayerList, kItemBack,
};

enum class MenuItemKind { Link, Toggle, Value, Action, Back };

struct MenuItem {
    const char* label;
    MenuItemKind kind;
    const SettingRow* setting;   // toggles and values that edit a setting
    int target;                  // links: the page they open
    const char* help1;           // "" = empty line
    const char* help2;
    bool unstable;
};

inline constexpr int kMenuItemCount = 27;
extern const std::array<MenuItem, kMenuItemCount> kMenuItems;

// A mouse target: the item index on item pages, the choice on confirm pages, 4 x row + cell
// on CONTROLS.
struct HitRect {
    float x = 0, y = 0, width = 0, height = 0;
    int id = 0;
};

inline constexpr int kControlsRows = 16;  // the 14 actions, RESET, BACK
inline constexpr int kControlsReset = 14;
inline constexpr int kControlsBack = 15;
inline constexpr int kRecordsShown = 9;

class InGameMenu final : public UiRenderer, public InGameMenuService {
public:
    InGameMenu() = default;

    bool init(RuntimeOptions* options, const MenuPlatform& platform) override;
    // The state without the drawing kit (tests of the logic).
    void attach(RuntimeOptions* options, const MenuPlatform& platform);
    void open() override;
    void draw(double now) override;
    void onKey(int key, int action) override;
    void onWheel(float offset) override;
    void onMouse(float x, float y, bool leftDown) override;
    void onGamepadButton(int button) override;
    bool isWaitingForPadButton() const override;
    bool runScriptStep(const std::string& step) override;
    void showMessage(const std::string& text, double now) override;
    UiRenderer* drawingKit() override { return this; }

    // Appends the frame to the vertex list without flushing it.
    void drawFrame(double now);

    std::vector<int> pageItems() const;
    void activate(int item);
    void adjust(int item, int direction);
    void setPage(int newPage);
    void beginRebind(int row, int column);
    void setSliderFromMouse(int item, float x);
    // The value text of a toggle or value item.
    std::string valueText(int item) const;

    RuntimeOptions* options = nullptr;
    bool online = false;
    std::function<bool()> isFullscreen;
    std::function<void()> toggleFullscreen;
    std::string releaseLabel;
    std::string recordsFileName = "RECORDS.TXT";  // as the RECORDS page names it
    int selection = 0;
    int savedPausedSelection = 0;
    int savedSettingsSelection = 0;
    int rebindRow = 0;
    int confirmChoice = 1;  // 0 YES, 1 NO
    int rebindColumn = 0;   // 0 keyboard, 1 game pad
    double now = 0.0;
    std::string notice;
    double noticeExpiry = 0.0;
    float mouseX = -1, mouseY = -1, lastMouseX = -1, lastMouseY = -1;
    bool mouseDown = false;
    bool scriptButtonHeld = false;
    int sliderDragIndex = -1;
    int recordsScroll = 0;
    std::vector<HitRect> hitRects;
    float sliderX = 0, sliderWidth = 0;

private:
    void closeMenu();
    void returnToPaused();
    void saveSelection();
    void openPage(int newPage, int newSelection);
    void clampSelection();
    void stepSelection(int step);
    void stepRecords(int step);
    void enterOnControls();
    void clearBinding(int row, int column);
    void keyOnItemPage(int key, bool repeat);
    void keyOnControls(int key, bool repeat);
    void keyWhileWaiting(int key, bool repeat);
    void keyOnConfirm(int key, bool repeat);
    void confirmEnter();
    void mouseOnPage(const HitRect& rect, float x, bool moved, bool press);

    void drawClosed();
    void drawItemPage();
    void drawRecords();
    void drawControls();
    void drawConfirm();
    void drawFooter();
    void drawButtonRow(const std::string& label, float y, bool selected);
    void drawValueRow(int item, float y, bool selected);
    float drawUnstableBadge(float x, float y);
    void addTarget(float x, float y, float width, float height, int id);
};
