// The in-game menu's message box.
#include "ui/menu_message.h"

#include <algorithm>

#include "ui/ui_renderer.h"

namespace {

// Room for the outline on both sides.
constexpr float kTextWidth = kMenuMessageWidth - 24;

}  // namespace

std::vector<MenuMessageLine> menuMessageLines(const UiRenderer& ui, std::string_view message, float width) {
    std::vector<MenuMessageLine> lines;
    std::size_t start = 0;
    while (start <= message.size()) {
        std::size_t end = message.find('\n', start);
        if (end == std::string_view::npos || lines.size() == 1) end = message.size();
        std::string text(message.substr(start, end - start));
        std::replace(text.begin(), text.end(), '\n', ' ');
        const float fitted = fittedTextSize(ui.textWidth(text, kMenuMessageSize), kMenuMessageSize, width);
        const float size = std::max(fitted, kMenuMessageSmallest);
        lines.push_back({ui.shortenKeepingEnds(text, size, width), size});
        start = end + 1;
    }
    return lines;
}

void drawMenuMessage(UiRenderer& ui, std::string_view message) {
    ui.drawBoxSolid(kMenuMessageX, kMenuMessageY, kMenuMessageWidth, kMenuMessageHeight, kUiInk, 0.85f);
    ui.drawBoxSolid(kMenuMessageX, kMenuMessageY, 4, kMenuMessageHeight, kUiRed, 1.0f);
    const std::vector<MenuMessageLine> lines = menuMessageLines(ui, message, kTextWidth);
    const float centre = kMenuMessageX + kMenuMessageWidth / 2;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const MenuMessageLine& line = lines[i];
        // Each line in its half of the box, centred on the height the usual size takes.
        const float y = kMenuMessageY + 4 + 18 * static_cast<float>(i) + (kMenuMessageSize - line.size) / 2;
        ui.drawTextSolid(line.text, centre - ui.textWidth(line.text, line.size) / 2, y, line.size,
                         i == 0 ? kUiRed : kUiCream, true);
    }
}
