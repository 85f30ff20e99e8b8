// The pause menu over the game.
#pragma once
#include <string>
#include <vector>

#include "contracts/menu_platform.h"
#include "contracts/records_row.h"

struct RuntimeOptions;
class UiRenderer;  // the menus' drawing kit, lent as it is and never looked into here

// What the player asked of the program through the menu.
enum class MenuRequest {
    None,
    StartMenu,  // back to the start menu
    Quit,
    BugReport,
};

class InGameMenuService {
public:
    virtual ~InGameMenuService() = default;

    int page = 0;          // 0 = closed
    MenuRequest request = MenuRequest::None;  // read and cleared
    bool changed = false;  // options changed; read and cleared
    std::string message;
    double messageExpiry = 0.0;
    std::vector<RecordsRow> recordsRows;

    // Keeps the options for the rest of the run; false when its drawing cannot be prepared.
    virtual bool init(RuntimeOptions* options, const MenuPlatform& platform) = 0;
    // Opens on the first page.
    virtual void open() = 0;
    // Draws when open, on a 640 x 480 canvas in the current viewport.
    virtual void draw(double now) = 0;
    // Window-system key and action; acts on press and repeat.
    virtual void onKey(int key, int action) = 0;
    virtual void onWheel(float offset) = 0;
    // Position on the 640 x 480 canvas.
    virtual void onMouse(float x, float y, bool leftDown) = 0;
    // 0..14, or 104 / 105 for the left / right trigger.
    virtual void onGamepadButton(int button) = 0;
    virtual bool isWaitingForPadButton() const = 0;
    // False when the step is not one the menu knows.
    virtual bool runScriptStep(const std::string& step) = 0;
    // Upper-cased, shown until now + 2 s.
    virtual void showMessage(const std::string& text, double now) = 0;
    // The drawing kit the menu draws with, for the layer over the game; null for a menu without one.
    virtual UiRenderer* drawingKit() = 0;
};
