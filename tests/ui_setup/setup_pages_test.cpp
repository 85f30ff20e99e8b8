// The setup pages as draw-item lists: exact texts, positions and sizes; and the text fitting.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "console/disc/virtual_disc.h"
#include "platform/upper_ascii.h"
#include "tests/support/drawn_texts.h"
#include "tests/support/temp_folder.h"
#include "tests/ui_setup/setup_page_views.h"
#include "ui/setup_pages.h"
#include "ui/ui_renderer.h"

namespace {

namespace fs = std::filesystem;

// Every character is size / 2 wide.
float fixedWidth(std::string_view text, float size) { return static_cast<float>(text.size()) * size / 2; }

// Returns the first text item with exactly this text, or nullptr. When texts repeat, only the
// first is found.
const SetupDrawItem* findText(const std::vector<SetupDrawItem>& items, const std::string& text) {
    for (const SetupDrawItem& item : items) {
        if (item.kind == SetupDrawItem::kText && item.text == text) return &item;
    }
    return nullptr;
}

// Keeps the items' own order, so index 0 is the first one built.
std::vector<const SetupDrawItem*> ofKind(const std::vector<SetupDrawItem>& items, SetupDrawItem::Kind kind) {
    std::vector<const SetupDrawItem*> found;
    for (const SetupDrawItem& item : items) {
        if (item.kind == kind) found.push_back(&item);
    }
    return found;
}

// Only r, g and b are compared; alpha is not.
bool sameColour(const UiColour& a, const UiColour& b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

// A text item centred at y with the size.
void expectCentred(const std::vector<SetupDrawItem>& items, const std::string& text, float y, float size) {
    const SetupDrawItem* item = findText(items, text);
    ASSERT_NE(item, nullptr) << text;
    EXPECT_FLOAT_EQ(item->y, y) << text;
    EXPECT_FLOAT_EQ(item->size, size) << text;
    // Centring uses the fixed width. For example, "READY" at size 30 is 75 wide, so x = 282.5.
    EXPECT_FLOAT_EQ(item->x, (640 - fixedWidth(text, size)) / 2) << text;
}

class SetupPages : public ::testing::Test {
protected:
    // The program folder is the test's temporary folder, so the installed checks only see files
    // the test creates.
    SetupPageView view(SetupState state) {
        SetupPageView v;
        v.state = state;
        v.programFolder = dir.str();
        return v;
    }
    std::vector<SetupDrawItem> build(const SetupPageView& v) { return buildSetupPage(v, fixedWidth); }
    testsupport::TempFolder dir{"zt-setup-pages"};
};

TEST_F(SetupPages, ChooseReleaseFollowsTheHighlightAndShowsInstalledReleases) {
    fs::create_directories(dir.path("data/KBNA_468.21"));  // a folder counts too
    SetupPageView v = view(kChooseRelease);
    v.selection = 1;
    auto items = build(v);
    ASSERT_EQ(ofKind(items, SetupDrawItem::kHeader).size(), 1u);
    EXPECT_EQ(ofKind(items, SetupDrawItem::kHeader)[0]->text, "GAME FILES");
    expectCentred(items, "THE GAME ITSELF IS NOT INCLUDED: IT IS COPIED ONCE FROM YOUR OWN DISC", 134, 15);
    expectCentred(items, "WHICH RELEASE OF THE GAME DO YOU HAVE?", 156, 24);
    const auto rows = ofKind(items, SetupDrawItem::kRow);
    ASSERT_EQ(rows.size(), 2u);
    // The release rows stand 54 apart.
    EXPECT_FLOAT_EQ(rows[0]->y, 196);
    EXPECT_FALSE(rows[0]->selected);
    EXPECT_FLOAT_EQ(rows[1]->y, 250);
    EXPECT_TRUE(rows[1]->selected);
    const SetupDrawItem* american = findText(items, "AMERICAN  NTSC-U");
    ASSERT_NE(american, nullptr);
    // The label sits 6 below its row and the INSTALLED tag 12 below it. The tag is right-aligned
    // to 494: 494 - 9 x 8 = 422.
    EXPECT_FLOAT_EQ(american->x, 146);
    EXPECT_FLOAT_EQ(american->y, 256);
    EXPECT_TRUE(sameColour(american->top, kUiYellow));
    EXPECT_TRUE(sameColour(findText(items, "EUROPEAN  PAL")->top, kUiCream));
    const SetupDrawItem* installed = findText(items, "INSTALLED");
    ASSERT_NE(installed, nullptr);
    EXPECT_FLOAT_EQ(installed->y, 262) << "the American row only";
    EXPECT_FLOAT_EQ(installed->x, 494 - fixedWidth("INSTALLED", 16));
    expectCentred(items, "AMERICAN RELEASE (NTSC-U, DISC CODE KBNA-46821)", 318, 17);
    const std::vector<std::string> lines =
        wrapText(fixedWidth,
                 "CHOOSE THIS IF YOUR DISC IS THE AMERICAN ONE. YOU PLAY THE AMERICAN GAME AND MEET ONLY PLAYERS OF THE "
                 "AMERICAN RELEASE ONLINE. PLAYERS OF THE EUROPEAN RELEASE ARE NOT IN YOUR ROOMS.",
                 15, 500);
    ASSERT_GT(lines.size(), 1u);
    // Description lines are wrapped at size 15 to width 500 and stand 19 apart from y 342.
    for (std::size_t k = 0; k < lines.size(); ++k) expectCentred(items, lines[k], 342 + 19.0f * k, 15);
    expectCentred(items, "UP DOWN  SELECT      ENTER  CHOOSE      ESC  QUIT", kUiKeyHintY, kUiKeyHintSize);
    v.gameFilesMissing = false;
    v.selection = 0;
    items = build(v);
    // Once the game files are present, ESC goes back instead of quitting.
    expectCentred(items, "UP DOWN  SELECT      ENTER  CHOOSE      ESC  BACK", kUiKeyHintY, kUiKeyHintSize);
    expectCentred(items, "EUROPEAN RELEASE (PAL, DISC CODE KBNE-73508)", 318, 17);
    const auto rects = ofKind(items, SetupDrawItem::kRect);
    // A single rect, the description box, which reaches y 432 at half alpha.
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_FLOAT_EQ(rects[0]->x, 56);
    EXPECT_FLOAT_EQ(rects[0]->y1, 432);
    EXPECT_FLOAT_EQ(rects[0]->alpha, 0.5f);
}

// The note under the description stays at 410 after three lines and moves below a fourth.
TEST_F(SetupPages, ANoteFollowsALongDescription) {
    const std::string note = "SAVES, RECORDS AND SAVE STATES ARE KEPT APART. YOU CAN ADD THE OTHER RELEASE LATER.";
    const struct {
        float advance;  // of every character, per unit of size
        float noteY;
    } cases[] = {{0.5f, 410}, {0.7f, 418}};
    for (const auto& c : cases) {
        const SetupTextWidth width = [&c](std::string_view text, float size) {
            return static_cast<float>(text.size()) * size * c.advance;
        };
        SetupPageView v = view(kChooseRelease);
        const std::vector<SetupDrawItem> items = buildSetupPage(v, width);
        const SetupDrawItem* item = findText(items, note);
        ASSERT_NE(item, nullptr);
        // Shrunk to the box's width less 10 on each side, its middle where a size 13 line has it.
        EXPECT_FLOAT_EQ(width(note, item->size), std::min(width(note, 13), 508.0f)) << c.advance;
        EXPECT_FLOAT_EQ(item->y + item->size / 2, c.noteY + 6.5f) << c.advance;
        EXPECT_FLOAT_EQ(item->x, (640 - width(note, item->size)) / 2);
        EXPECT_GE(item->x, 56 + 10);
        EXPECT_LE(item->y + item->size, 432) << "inside the box";
    }
}

TEST_F(SetupPages, ChooseImageLinesMoveTheDiscCodeDown) {
    SetupPageView v = view(kChooseImage);
    v.release = &psx::kReleaseNtscU;
    v.message = "NO FILE CHOSEN";
    auto items = build(v);
    EXPECT_EQ(ofKind(items, SetupDrawItem::kHeader)[0]->text, "AMERICAN DISC IMAGE");
    const auto lines = wrapText(fixedWidth, "A FILE WINDOW OPENS: PICK THE .CUE (OR .BIN / .ISO) FILE OF YOUR AMERICAN DISC.",
                                18, 520);
    // Instruction lines are wrapped at size 18 to width 520, stand 24 apart from 140, and push the
    // disc-code line down by 24 for each line.
    for (std::size_t k = 0; k < lines.size(); ++k) expectCentred(items, lines[k], 140 + 24.0f * k, 18);
    expectCentred(items, "IT MUST BE THE AMERICAN DISC (KBNA-46821).", 144 + 24.0f * lines.size(), 15);
    expectCentred(items, "CHOOSE THE DISC IMAGE", 262, 26);
    expectCentred(items, "OR DROP THE FILE ON THIS WINDOW", 316, 16);
    expectCentred(items, "NO FILE CHOSEN", 362, 20);
    // The message is drawn in red.
    EXPECT_TRUE(sameColour(findText(items, "NO FILE CHOSEN")->top, kUiRed));
    expectCentred(items, "ENTER  OPEN THE FILE WINDOW      ESC  BACK", kUiKeyHintY, kUiKeyHintSize);

    // Without a file window: the typed path field.
    v.typing = true;
    v.message.clear();
    items = build(v);
    const auto typedLines = wrapText(
        fixedWidth, "TYPE OR PASTE THE PATH OF THE .CUE (OR .BIN / .ISO) FILE OF YOUR AMERICAN DISC.", 18, 520);
    for (std::size_t k = 0; k < typedLines.size(); ++k) expectCentred(items, typedLines[k], 140 + 24.0f * k, 18);
    const SetupDrawItem* hint = findText(items, "TYPE THE PATH HERE");
    ASSERT_NE(hint, nullptr);
    EXPECT_TRUE(sameColour(hint->top, kUiGrey));
    const auto carets = ofKind(items, SetupDrawItem::kCaret);
    ASSERT_EQ(carets.size(), 1u);
    EXPECT_GE(hint->x, carets[0]->x1 + 4) << "the caret stands before the hint, not on its first letter";
    // In typing mode the file-window button is not drawn.
    EXPECT_EQ(findText(items, "CHOOSE THE DISC IMAGE"), nullptr);
    expectCentred(items, "ENTER  COPY      ESC  BACK", kUiKeyHintY, kUiKeyHintSize);
    v.typed = "/home/player/a very long folder name/games/zorbo/disc image.cue";
    items = build(v);
    // The text and its caret keep 16 pixels to the field's right edge, as the text to its left edge.
    const std::string shown = ellipsize(fixedWidth, v.typed, 18, 380 - 2 * 16 - 4);
    ASSERT_NE(findText(items, shown), nullptr);
    ASSERT_EQ(ofKind(items, SetupDrawItem::kCaret).size(), 1u);
    EXPECT_LE(ofKind(items, SetupDrawItem::kCaret)[0]->x1, 510 - 16);
    // The long path is cut at the front, so its end stays visible.
    EXPECT_EQ(shown.substr(0, 3), "...");
    EXPECT_EQ(findText(items, "TYPE THE PATH HERE"), nullptr);
}

TEST_F(SetupPages, CopyingBarAndPercentage) {
    struct Case {
        u64 done, total;
        const char* percent;
        float fill;
    };
    // The percent is rounded down while the bar is not: 199 of 200 reads 99% but fills 0.995. Done
    // past total reads 100% and fills the bar.
    const Case cases[] = {{0, 1, "0%", 0}, {50, 200, "25%", 0.25f}, {199, 200, "99%", 0.995f}, {300, 200, "100%", 1}};
    for (const Case& c : cases) {
        SetupPageView v = view(kCopying);
        v.copyingName = "game [disc].bin";
        v.bytesDone = c.done;
        v.bytesTotal = c.total;
        const auto items = build(v);
        EXPECT_EQ(ofKind(items, SetupDrawItem::kHeader)[0]->text, "COPYING");
        expectCentred(items, "GAME [DISC].BIN", 150, 18);
        expectCentred(items, c.percent, 292, 34);
        expectCentred(items, "THIS TAKES ABOUT A MINUTE. YOU DO IT ONLY ONCE.", 352, 16);
        const auto rects = ofKind(items, SetupDrawItem::kRect);
        ASSERT_EQ(rects.size(), 2u);
        // The bar's back spans x 124 to 516. The fill ends at 124 + 392 * fill, so 25% ends at
        // 222.
        EXPECT_FLOAT_EQ(rects[0]->x1, 516);
        EXPECT_FLOAT_EQ(rects[1]->x1, 124 + 392 * c.fill) << c.percent;
        EXPECT_FLOAT_EQ(rects[1]->y1, 266);
    }
}

TEST_F(SetupPages, ReadyAndNotCopied) {
    SetupPageView v = view(kReady);
    v.resultRelease = &psx::kReleasePal;
    v.resultFolder = "/games/zt/data-pal";
    auto items = build(v);
    EXPECT_EQ(ofKind(items, SetupDrawItem::kHeader)[0]->text, "READY");
    expectCentred(items, "THE EUROPEAN RELEASE IS READY", 150, 30);
    // The result folder is shown in capitals.
    expectCentred(items, "/GAMES/ZT/DATA-PAL", 206, 15);
    expectCentred(items, "YOU DO NOT NEED THE DISC IMAGE ANY MORE.", 244, 18);
    expectCentred(items, "THE OTHER RELEASE CAN BE ADDED LATER FROM THE PLAY SCREEN (RELEASE ROW).", 290, 14);
    expectCentred(items, "START THE GAME", 346, 26);
    expectCentred(items, "ENTER  CONTINUE", kUiKeyHintY, kUiKeyHintSize);
    fs::create_directories(dir.path("data"));
    // A file at the American release's path, together with gameFilesMissing false, removes the
    // line about the other release and changes the button to CONTINUE.
    std::ofstream(dir.path("data/KBNA_468.21")) << "x";
    v.gameFilesMissing = false;
    items = build(v);
    EXPECT_EQ(findText(items, "THE OTHER RELEASE CAN BE ADDED LATER FROM THE PLAY SCREEN (RELEASE ROW)."), nullptr);
    expectCentred(items, "CONTINUE", 346, 26);

    v = view(kFailed);
    v.failMessage = "this disc is the EUROPEAN (PAL) release, but you chose the AMERICAN (NTSC-U) one. Go back and "
                    "choose the other release, or pick the other disc image.";
    items = build(v);
    EXPECT_EQ(ofKind(items, SetupDrawItem::kHeader)[0]->text, "NOT COPIED");
    // The failure text is capitalised and then wrapped at size 18 to width 520. It must need more
    // than two lines.
    const auto lines = wrapText(fixedWidth, upperAscii(v.failMessage), 18, 520);
    ASSERT_GT(lines.size(), 2u);
    for (std::size_t k = 0; k < lines.size(); ++k) {
        expectCentred(items, lines[k], 160 + 24.0f * k, 18);
        EXPECT_TRUE(sameColour(findText(items, lines[k])->top, kUiRed));
    }
    // "NOTHING WAS CHANGED." stands 20 below where a further wrapped line would start.
    expectCentred(items, "NOTHING WAS CHANGED.", 160 + 24.0f * lines.size() + 20, 16);
    expectCentred(items, "ENTER  CHOOSE ANOTHER IMAGE      ESC  BACK", kUiKeyHintY, kUiKeyHintSize);
}

// Every page drawn with the real font: each text inside the canvas and inside its box.
TEST_F(SetupPages, EveryTextStaysInsideTheCanvasAndItsBox) {
    // Each page gets a fresh renderer, so no vertices carry over from one page to the next.
    for (const testsupport::NamedSetupView& page : testsupport::everySetupPage(dir.str())) {
        UiRenderer ui;
        ASSERT_TRUE(ui.bakeGlyphs());
        ui.drawBackground(0);
        drawSetupPage(ui, page.view);
        testsupport::expectTextsInPlace(ui, page.name);
    }
}

TEST(SetupTextFitting, WrapAndEllipsize) {
    // 10 units a character at size 20.
    EXPECT_EQ(wrapText(fixedWidth, "AB CD  EF", 20, 50), (std::vector<std::string>{"AB CD", "EF"}));
    // Runs of spaces count as a single break.
    EXPECT_EQ(wrapText(fixedWidth, "AB CD EF", 20, 50), wrapText(fixedWidth, "AB  CD   EF", 20, 50));
    // A word wider than the line gets a line of its own and is not split.
    EXPECT_EQ(wrapText(fixedWidth, "A LONGWORDHERE B", 20, 50), (std::vector<std::string>{"A", "LONGWORDHERE", "B"}));
    // A tab is not a break, so "A\tB" stays together as three characters.
    EXPECT_EQ(wrapText(fixedWidth, "A\tB C", 20, 30), (std::vector<std::string>{"A\tB", "C"}));
    // Text made only of spaces gives no lines.
    EXPECT_TRUE(wrapText(fixedWidth, "   ", 20, 50).empty());
    EXPECT_EQ(ellipsize(fixedWidth, "SHORT", 20, 50), "SHORT");
    // ellipsize keeps the end: width 80 holds eight characters, "..." plus the last five.
    EXPECT_EQ(ellipsize(fixedWidth, "ABCDEFGHIJ", 20, 80), "...FGHIJ");
    EXPECT_EQ(ellipsize(fixedWidth, "ABCDEFGHIJ", 20, 90), "...EFGHIJ");
    // Even when the width leaves no room, the last four characters are kept after "...".
    EXPECT_EQ(ellipsize(fixedWidth, "ABCDEFGHIJ", 20, 10), "...GHIJ") << "at least the last four characters";
    EXPECT_EQ(ellipsize(fixedWidth, "ABCDE", 20, 10), "...BCDE");

    // The renderer's own widths: baked advances of 32..126, others 0.
    UiRenderer renderer;
    ASSERT_TRUE(renderer.bakeGlyphs());
    const float w = renderer.textWidth("DATA", 18);
    EXPECT_GT(w, 0);
    // The renderer serves as the width source itself. A width of exactly "DATA" still fits it,
    // while "DATA DATA" needs two lines.
    EXPECT_EQ(ellipsize(renderer, "DATA", 18, w), "DATA");
    EXPECT_EQ(wrapText(renderer, "DATA DATA", 18, w).size(), 2u);
}

}  // namespace
