// One frame of the start menu's screens.
#include "ui/lobby_screens.h"

#include "ui/ui_renderer.h"

LobbyScreens::LobbyScreens(StartMenu::Setup menu, RoomList::Setup rooms)
    : menu_([&] {
          // message_ is declared first, so it exists before menu_ and rooms_ take its address. The
          // hook passes the negation of its argument to openRoomList.
          menu.openRoomList = [this](bool everywhere) { rooms_.openRoomList(!everywhere); };
          menu.message = &message_;
          return std::move(menu);
      }()),
      rooms_([&] {
          rooms.message = &message_;
          // The lambda reads menu_ only when it is called. menu_ is built before rooms_ by
          // declaration order.
          if (!rooms.playerName) rooms.playerName = [this] { return menu_.playerName(); };
          return std::move(rooms);
      }()) {}

std::optional<StartMenuResult> LobbyScreens::frame(const std::vector<LobbyEvent>& events, double seconds) {
    rooms_.refresh(seconds);
    for (const LobbyEvent& event : events) {
        // Mode 0 sends events to the start screen, any other mode to the room list. The first
        // result returns at once; the frame's later events are not handled.
        const std::optional<StartMenuResult> result = mode() == 0 ? menu_.handle(event) : rooms_.handle(event, seconds);
        if (result) return result;
    }
    // The room list's afterEvents runs only when the start screen gives no result.
    if (const auto result = menu_.afterEvents()) return result;
    rooms_.afterEvents();
    return std::nullopt;
}

void LobbyScreens::draw(UiRenderer& ui, double seconds) const {
    // page stays alive for the whole drawing of either screen.
    const UiTextBox page(ui, kUiPageArea);
    if (mode() == 0) {
        menu_.draw(ui, seconds);
    } else {
        rooms_.draw(ui, seconds);
    }
}
