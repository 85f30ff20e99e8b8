// The in-game menu's message box.
#include "ui/menu_message.h"

#include <algorithm>
#include <string>

#include "ui/ui_renderer.h"

void drawMenuMessage(UiRenderer& ui, std::string_view message) {
    // The box is 528 by 40 at (56, 400); the text lines at 404 and 422 fall inside it.
    const UiRect panel = UiRect::sized(56, 400, 528, 40);
    constexpr float kStripe = 4;
    ui.drawBoxSolid(panel.x0, panel.y0, panel.width(), panel.height(), kUiInk, 0.85f);
    ui.drawRule(panel.x0, panel.y0, kStripe, panel.height(), kUiRed, 1.0f);
    // Without a line feed, first is the whole message and second is empty. "A\nB\nC" gives "A" and
    // "B C".
    const std::size_t feed = message.find('\n');
    const std::string_view first = message.substr(0, feed);
    std::string second(feed == std::string_view::npos ? std::string_view{} : message.substr(feed + 1));
    std::replace(second.begin(), second.end(), '\n', ' ');
    const UiTextBox inPanel(ui, panel);
    // The fit ratio 10/14, about 0.71, is how far a line may shrink before it is shortened.
    ui.drawDescription(panel, kStripe + 4,
                       {{first, 404, kMenuMessageSize, kUiRed}, {second, 422, kMenuMessageSize, kUiCream}},
                       UiFit{kMenuMessageSmallest / kMenuMessageSize, true});
}
