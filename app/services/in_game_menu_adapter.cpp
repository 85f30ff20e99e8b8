// The in-game menu of ui/ as the game program's InGameMenuService.
#include <memory>

#include "ui/in_game_menu.h"

std::unique_ptr<InGameMenuService> makeInGameMenuAdapter() { return std::make_unique<InGameMenu>(); }
