// The setup screen's pages: release rows, disc-image instructions, progress bar, READY and
// NOT COPIED, each built as a list of draw items from the screen's variables.
#include "ui/setup_pages.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "console/disc/virtual_disc.h"
#include "platform/upper_ascii.h"
#include "ui/ui_renderer.h"

namespace {

constexpr float kCanvasWidth = 640;

const char* releaseWord(const psx::GameRelease* release) {
    // Any release other than the PAL one, a null pointer included, reads "AMERICAN".
    return release == &psx::kReleasePal ? "EUROPEAN" : "AMERICAN";
}

// Greedy: a word goes on the current line if the joined text fits, else starts a new line; a word
// wider than maxWidth still stands alone, unbroken.
void wrapAppendWord(const SetupTextWidth& width, std::vector<std::string>& lines, std::string& line,
                    std::string_view word, float size, float maxWidth) {
    if (line.empty()) {
        line = word;
        return;
    }
    std::string candidate = line + " " + std::string(word);
    if (width(candidate, size) > maxWidth) {
        lines.push_back(line);
        line = word;
    } else {
        line = std::move(candidate);
    }
}

class PageBuilder {
public:
    // The builder keeps references to the width function and the item list, so it must not outlive
    // them.
    PageBuilder(const SetupTextWidth& width, std::vector<SetupDrawItem>& items) : width_(width), items_(items) {}

    void header(std::string subtitle) {
        SetupDrawItem item;
        item.kind = SetupDrawItem::kHeader;
        item.text = std::move(subtitle);
        // The header records the box current when it is added.
        item.box = box_;
        items_.push_back(std::move(item));
    }
    void text(std::string text, float x, float y, float size, const UiColour& top, const UiColour& bottom) {
        SetupDrawItem item;
        item.kind = SetupDrawItem::kText;
        item.text = std::move(text);
        item.x = x;
        item.y = y;
        item.size = size;
        item.top = top;
        item.bottom = bottom;
        item.box = box_;
        items_.push_back(std::move(item));
    }
    // The box the texts added from now on stand in.
    void box(const UiRect& box) { box_ = box; }
    // A caret is a one-alpha rect retagged; rect gives no box, so the caret takes the current one
    // here.
    void caret(float x0, float y0, float x1, float y1, const UiColour& colour) {
        rect(x0, y0, x1, y1, colour, colour, 1);
        items_.back().kind = SetupDrawItem::kCaret;
        items_.back().box = box_;
    }
    // As UiRenderer::drawTextCentered: a line too wide for the canvas shrinks about its middle.
    void centred(const std::string& line, float y, float size, const UiColour& top, const UiColour& bottom,
                 float maxWidth = kUiCentredMaxWidth) {
        // The lost size is split above and below: size 20 fitted to 16 moves the line down by 2 so
        // it stays centred.
        const float fit = fittedTextSize(width_(line, size), size, maxWidth);
        // x centres the fitted width on the 640-pixel canvas.
        text(line, (kCanvasWidth - width_(line, fit)) / 2, y + (size - fit) / 2, fit, top, bottom);
    }
    void centred(const std::string& line, float y, float size, const UiColour& colour) {
        centred(line, y, size, colour, colour);
    }
    // The key-hint row above the bottom band.
    void keyHints(const std::string& line) { centred(line, kUiKeyHintY, kUiKeyHintSize, kUiBlueGrey); }
    // Rects and rows carry no box and are drawn without one.
    void rect(float x0, float y0, float x1, float y1, const UiColour& top, const UiColour& bottom, float alpha) {
        SetupDrawItem item;
        item.kind = SetupDrawItem::kRect;
        item.x = x0;
        item.y = y0;
        item.x1 = x1;
        item.y1 = y1;
        item.top = top;
        item.bottom = bottom;
        item.alpha = alpha;
        items_.push_back(std::move(item));
    }
    void row(float x, float y, float w, float h, bool selected) {
        SetupDrawItem item;
        item.kind = SetupDrawItem::kRow;
        item.x = x;
        item.y = y;
        item.width = w;
        item.height = h;
        item.selected = selected;
        items_.push_back(std::move(item));
    }
    // Wrapped lines, each centred, from `y` on every `step`; returns the line count.
    std::size_t wrapped(std::string_view text, float y, float step, float size, float maxWidth, const UiColour& top,
                        const UiColour& bottom) {
        const std::vector<std::string> lines = wrapText(width_, text, size, maxWidth);
        for (std::size_t k = 0; k < lines.size(); ++k) centred(lines[k], y + step * static_cast<float>(k), size, top, bottom);
        return lines.size();
    }
    float width(std::string_view text, float size) const { return width_(text, size); }
    std::string ellipsized(std::string_view text, float size, float maxWidth) const {
        return ellipsize(width_, text, size, maxWidth);
    }

private:
    const SetupTextWidth& width_;
    std::vector<SetupDrawItem>& items_;
    // Texts stand in the page area until box() changes it.
    UiRect box_ = kUiPageArea;
};

void chooseReleasePage(const SetupPageView& view, PageBuilder& page) {
    page.header("GAME FILES");
    page.centred("THE GAME ITSELF IS NOT INCLUDED: IT IS COPIED ONCE FROM YOUR OWN DISC", 134, 15, kUiBlueGrey);
    page.centred("WHICH RELEASE OF THE GAME DO YOU HAVE?", 156, 24, kUiCyan);
    // PAL is row 0 and NTSC-U row 1, matching the selection 0 text below describing the European
    // disc.
    const psx::GameRelease* rows[2] = {&psx::kReleasePal, &psx::kReleaseNtscU};
    const char* labels[2] = {"EUROPEAN  PAL", "AMERICAN  NTSC-U"};
    for (int i = 0; i < 2; ++i) {
        const float y = 196.0f + 54.0f * static_cast<float>(i);
        const bool selected = i == view.selection;
        page.row(130, y, 380, 40, selected);
        // Each row becomes the box of its label and its INSTALLED mark.
        page.box(UiRect::sized(130, y, 380, 40));
        page.text(labels[i], 146, y + 6, 26, selected ? kUiYellow : kUiCream, selected ? kUiOrange : kUiGrey);
        if (isReleaseInstalled(view.programFolder, *rows[i])) {
            page.text("INSTALLED", 494 - page.width("INSTALLED", 16), y + 12, 16, kUiGreen, kUiGreen);
        }
    }
    // Back to the page area before the description box.
    page.box(kUiPageArea);
    const UiColour box = UiColour::fromBytes(0, 6, 12);
    constexpr float kBoxLeft = 56, kBoxRight = 584, kBoxPadding = 10;
    // A dark half-transparent box from y 312 to 432 holds the description.
    page.rect(kBoxLeft, 312, kBoxRight, 432, box, box, 0.5f);
    page.box({kBoxLeft, 312, kBoxRight, 432});
    page.centred(view.selection == 0 ? "EUROPEAN RELEASE (PAL, DISC CODE KBNE-73508)"
                                     : "AMERICAN RELEASE (NTSC-U, DISC CODE KBNA-46821)",
                 318, 17, kUiYellow, kUiOrange);
    const std::size_t lines = page.wrapped(view.selection == 0
                     ? "CHOOSE THIS IF YOUR DISC IS THE EUROPEAN ONE. YOU PLAY THE EUROPEAN GAME AND MEET ONLY PLAYERS "
                       "OF THE EUROPEAN RELEASE ONLINE. PLAYERS OF THE AMERICAN RELEASE ARE NOT IN YOUR ROOMS."
                     : "CHOOSE THIS IF YOUR DISC IS THE AMERICAN ONE. YOU PLAY THE AMERICAN GAME AND MEET ONLY PLAYERS "
                       "OF THE AMERICAN RELEASE ONLINE. PLAYERS OF THE EUROPEAN RELEASE ARE NOT IN YOUR ROOMS.",
                 342, 19, 15, 500, kUiCream, kUiGrey);
    // A fourth description line (a wide font) pushes the note down, still inside the box.
    const float noteY = std::max(410.0f, 342.0f + 19.0f * static_cast<float>(lines));
    page.centred("SAVES, RECORDS AND SAVE STATES ARE KEPT APART. YOU CAN ADD THE OTHER RELEASE LATER.", noteY, 13,
                 kUiBlueGrey, kUiBlueGrey, kBoxRight - kBoxLeft - 2 * kBoxPadding);
    page.box(kUiPageArea);
    // When the game files are missing, Escape is offered as quitting instead of going back.
    page.keyHints(view.gameFilesMissing ? "UP DOWN  SELECT      ENTER  CHOOSE      ESC  QUIT"
                                        : "UP DOWN  SELECT      ENTER  CHOOSE      ESC  BACK");
}

void chooseImagePage(const SetupPageView& view, PageBuilder& page) {
    const std::string word = releaseWord(view.release);
    page.header(word + " DISC IMAGE");
    const std::string instruction =
        view.typing ? "TYPE OR PASTE THE PATH OF THE .CUE (OR .BIN / .ISO) FILE OF YOUR " + word + " DISC."
                    : "A FILE WINDOW OPENS: PICK THE .CUE (OR .BIN / .ISO) FILE OF YOUR " + word + " DISC.";
    // The disc-code line follows the wrapped instruction: 2 lines put it at 144 + 48 = 192.
    const std::size_t n = page.wrapped(instruction, 140, 24, 18, 520, kUiCream, kUiGrey);
    page.centred(view.release == &psx::kReleasePal ? "IT MUST BE THE EUROPEAN DISC (KBNE-73508)."
                                                   : "IT MUST BE THE AMERICAN DISC (KBNA-46821).",
                 144.0f + 24.0f * static_cast<float>(n), 15, kUiBlueGrey);
    const UiRect field = UiRect::sized(130, 256, 380, 40);
    // The path field is always drawn as the selected row.
    page.row(field.x0, field.y0, field.width(), field.height(), true);
    page.box(field);
    if (view.typing) {
        // The text and its caret keep the same 16 pixels to the field's right edge as to its left.
        constexpr float kInset = 16, kCaretGap = 2, kCaretWidth = 2;
        const float left = field.x0 + kInset;
        const std::string shown =
            page.ellipsized(view.typed, 18, field.width() - 2 * kInset - kCaretGap - kCaretWidth);
        // The caret stands 2 pixels after the shown text, or at the left inset when nothing is
        // typed.
        const float caret = left + page.width(shown, 18) + kCaretGap;
        page.caret(caret, 265, caret + kCaretWidth, 289, kUiCream);
        if (shown.empty()) {
            // The hint stands after the caret.
            page.text("TYPE THE PATH HERE", caret + 8, 267, 18, kUiGrey, kUiGrey);
        } else {
            page.text(shown, left, 267, 18, kUiCream, kUiCream);
        }
    } else {
        page.centred("CHOOSE THE DISC IMAGE", 262, 26, kUiYellow, kUiOrange);
    }
    page.box(kUiPageArea);
    page.centred("OR DROP THE FILE ON THIS WINDOW", 316, 16, kUiBlueGrey);
    if (!view.message.empty()) page.centred(view.message, 362, 20, kUiRed);
    page.keyHints(view.typing ? "ENTER  COPY      ESC  BACK" : "ENTER  OPEN THE FILE WINDOW      ESC  BACK");
}

void copyingPage(const SetupPageView& view, PageBuilder& page) {
    page.header("COPYING");
    page.centred(page.ellipsized(upperAscii(view.copyingName), 18, 520), 150, 18, kUiCyan);
    page.centred("COPYING THE GAME FILES FROM YOUR DISC IMAGE", 190, 20, kUiCream, kUiGrey);
    page.row(120, 236, 400, 34, false);
    const UiColour black = UiColour::fromBytes(0, 0, 0);
    page.rect(124, 240, 516, 266, black, black, 0.6f);
    // A total of 0 divides by 1 instead, so no bytes done shows 0%.
    const float f = static_cast<float>(view.bytesDone) / static_cast<float>(view.bytesTotal > 0 ? view.bytesTotal : 1);
    // The fraction is held at 1, so the bar never runs past its trough.
    const float g = f < 1 ? f : 1;
    // The bar fills 392 pixels from x 124: half done ends at 320.
    page.rect(124, 240, 124 + 392 * g, 266, UiColour::fromBytes(255, 232, 110), kUiOrange, 1);
    // The percentage is truncated, so 0.999 shows 99%.
    page.centred(std::to_string(static_cast<int>(g * 100)) + "%", 292, 34, kUiYellow, kUiOrange);
    page.centred("THIS TAKES ABOUT A MINUTE. YOU DO IT ONLY ONCE.", 352, 16, kUiBlueGrey);
}

void readyPage(const SetupPageView& view, PageBuilder& page) {
    page.header("READY");
    page.centred(std::string("THE ") + releaseWord(view.resultRelease) + " RELEASE IS READY", 150, 30, kUiYellow,
                 kUiOrange);
    page.centred(page.ellipsized(upperAscii(view.resultFolder), 15, 540), 206, 15, kUiCyan);
    page.centred("YOU DO NOT NEED THE DISC IMAGE ANY MORE.", 244, 18, kUiCream, kUiGrey);
    // The other release is the NTSC-U one unless the result is that one.
    const psx::GameRelease& other = view.resultRelease == &psx::kReleasePal ? psx::kReleaseNtscU : psx::kReleasePal;
    // The hint about the other release shows only while it is not installed.
    if (!isReleaseInstalled(view.programFolder, other)) {
        page.centred("THE OTHER RELEASE CAN BE ADDED LATER FROM THE PLAY SCREEN (RELEASE ROW).", 290, 14, kUiBlueGrey);
    }
    page.row(190, 340, 260, 40, true);
    page.box(UiRect::sized(190, 340, 260, 40));
    // The button reads START THE GAME when the game files were missing, else CONTINUE.
    page.centred(view.gameFilesMissing ? "START THE GAME" : "CONTINUE", 346, 26, kUiYellow, kUiOrange);
    page.box(kUiPageArea);
    page.keyHints("ENTER  CONTINUE");
}

void failedPage(const SetupPageView& view, PageBuilder& page) {
    page.header("NOT COPIED");
    const std::size_t n = page.wrapped(upperAscii(view.failMessage), 160, 24, 18, 520, kUiRed, kUiRed);
    // The note stands 20 pixels below the last wrapped line: 2 lines put it at 160 + 48 + 20 =
    // 228.
    page.centred("NOTHING WAS CHANGED.", 160.0f + 24.0f * static_cast<float>(n) + 20.0f, 16, kUiBlueGrey);
    page.keyHints("ENTER  CHOOSE ANOTHER IMAGE      ESC  BACK");
}

// Items are drawn in the order added, header and texts inside their recorded boxes.
void drawSetupItems(UiRenderer& renderer, const std::vector<SetupDrawItem>& items) {
    for (const SetupDrawItem& item : items) {
        switch (item.kind) {
        case SetupDrawItem::kHeader: {
            const UiTextBox in(renderer, item.box);
            renderer.drawHeader(item.text);
            break;
        }
        case SetupDrawItem::kText: {
            const UiTextBox in(renderer, item.box);
            renderer.drawText(item.text, item.x, item.y, item.size, item.top, item.bottom, true);
            break;
        }
        case SetupDrawItem::kCaret: {
            const UiTextBox in(renderer, item.box);
            renderer.drawCaret(item.x, item.y, item.x1 - item.x, item.y1 - item.y, item.top);
            break;
        }
        case SetupDrawItem::kRect:
            renderer.drawRect(item.x, item.y, item.x1, item.y1, -1, -1, -1, -1, item.top, item.bottom, item.alpha);
            break;
        case SetupDrawItem::kRow:
            renderer.drawMenuRow(item.x, item.y, item.width, item.height, item.selected);
            break;
        }
    }
}

SetupTextWidth widthOf(const UiRenderer& renderer) {
    // The function holds the renderer by reference and must not outlive it.
    return [&renderer](std::string_view text, float size) { return renderer.textWidth(text, size); };
}

}  // namespace

std::vector<std::string> wrapText(const SetupTextWidth& width, std::string_view text, float size, float maxWidth) {
    std::vector<std::string> lines;
    std::string line;
    std::size_t start = 0;
    // Runs of spaces give empty words, which are skipped, so spacing collapses to one space; empty
    // text gives no lines.
    while (start <= text.size()) {
        const std::size_t space = text.find(' ', start);
        // With no further space the word is the rest of the text.
        const std::string_view word = text.substr(start, space == std::string_view::npos ? text.npos : space - start);
        if (!word.empty()) wrapAppendWord(width, lines, line, word, size, maxWidth);
        if (space == std::string_view::npos) break;
        start = space + 1;
    }
    // The last line is pushed only if it holds a word.
    if (!line.empty()) lines.push_back(line);
    return lines;
}

std::string ellipsize(const SetupTextWidth& width, std::string_view text, float size, float maxWidth) {
    // Text that fits is returned as it is.
    if (width(text, size) <= maxWidth) return std::string(text);
    std::string_view rest = text;
    for (;;) {
        // The start is dropped a character at a time so the end stays readable; at 4 characters or
        // fewer "..." and the rest are returned even if still too wide.
        if (rest.size() <= 4) return "..." + std::string(rest);
        std::string candidate = "..." + std::string(rest);
        if (width(candidate, size) <= maxWidth) return candidate;
        rest.remove_prefix(1);
    }
}

std::vector<std::string> wrapText(const UiRenderer& renderer, std::string_view text, float size, float maxWidth) {
    return wrapText(widthOf(renderer), text, size, maxWidth);
}

std::string ellipsize(const UiRenderer& renderer, std::string_view text, float size, float maxWidth) {
    return ellipsize(widthOf(renderer), text, size, maxWidth);
}

bool isReleaseInstalled(const std::string& programFolder, const psx::GameRelease& release) {
    std::error_code error;
    const auto path = std::filesystem::path(programFolder) / release.dataFolder / release.bootFile;
    // symlink_status makes a link count as present even if it leads nowhere; an error or a missing
    // path gives false.
    return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

std::vector<SetupDrawItem> buildSetupPage(const SetupPageView& view, const SetupTextWidth& width) {
    std::vector<SetupDrawItem> items;
    PageBuilder page(width, items);
    // A state outside the five cases yields no items, so nothing is drawn.
    switch (view.state) {
    case kChooseRelease:
        chooseReleasePage(view, page);
        break;
    case kChooseImage:
        chooseImagePage(view, page);
        break;
    case kCopying:
        copyingPage(view, page);
        break;
    case kReady:
        readyPage(view, page);
        break;
    case kFailed:
        failedPage(view, page);
        break;
    }
    return items;
}

void drawSetupPage(UiRenderer& renderer, const SetupPageView& view) {
    // The page is built anew on every call, from the view as it stands.
    drawSetupItems(renderer, buildSetupPage(view, widthOf(renderer)));
}
