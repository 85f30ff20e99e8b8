// The in-game menu of ui/ as the game program's InGameMenuService.
#include <memory>

#include "app/services/registry.h"
#include "ui/in_game_menu.h"

std::unique_ptr<InGameMenuService> makeInGameMenu() { return std::make_unique<InGameMenu>(); }
