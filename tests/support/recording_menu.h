// A fake of the in-game menu that records the messages it is asked to show.
#pragma once
#include <string>
#include <vector>

#include "contracts/in_game_menu_service.h"

namespace testsupport {

class RecordingMenu : public InGameMenuService {
public:
    bool init(RuntimeOptions*, const MenuPlatform&) override { return true; }
    void open() override { page = 1; }
    void draw(double) override {}
    void onKey(int, int) override {}
    void onWheel(float) override {}
    void onMouse(float, float, bool) override {}
    void onGamepadButton(int) override {}
    bool isWaitingForPadButton() const override { return false; }
    bool runScriptStep(const std::string&) override { return false; }
    void showMessage(const std::string& text, double) override { shown.push_back(text); }
    UiRenderer* drawingKit() override { return nullptr; }
    std::vector<std::string> shown;
};

}  // namespace testsupport
