// The in-game menu drawn by OpenGL into a 640 x 480 picture (Xvfb), and its vertex list.
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "app/runtime_options.h"
#include "tests/support/drawn_texts.h"
#include "tests/support/gl_canvas.h"
#include "ui/in_game_menu.h"
#include "ui/key_bindings.h"
#include "ui/menu_message.h"

namespace {

using Canvas = testsupport::GlCanvas;

// Compares channel by channel and fails as soon as one differs by more than the tolerance; for
// example {253,121,20} against {255,120,20} with tolerance 2 passes (differences 2, 1, 0), but
// {252,120,20} fails.
bool near(std::array<int, 3> got, std::array<int, 3> want, int tolerance) {
    for (int i = 0; i < 3; ++i) {
        if (std::abs(got[i] - want[i]) > tolerance) return false;
    }
    return true;
}

// Formats a read-back colour as "r,g,b" so that failure messages show the actual pixel.
std::string text(std::array<int, 3> c) {
    return std::to_string(c[0]) + "," + std::to_string(c[1]) + "," + std::to_string(c[2]);
}

// Fixture for the pixel tests, which need a live GL context; the vertex-list tests further down
// use plain TEST and run without one.
class MenuDraw : public testing::Test {
protected:
    void SetUp() override {
        // Skipping inside SetUp stops the test body from running, so no draw call is made without
        // a context.
        if (!testsupport::glContextReady()) GTEST_SKIP() << "no OpenGL 3.3 context (run under Xvfb)";
    }
};

// The pointer's inner triangle of the selected row.
constexpr std::array<int, 3> kPointer = {255, 120, 20};

TEST_F(MenuDraw, SelectedRowPointer) {
    struct Case {
        bool online;
        int count;
        float first;
        float pitch;
    };
    // Rows are spaced evenly from a first row offset. Offline there are 7 rows starting at 98, 41
    // apart; online there are 8 rows starting at 94, 38 apart. For example, offline row 2 is
    // probed at 98 + 41*2 + 18 = 198.
    const Case cases[] = {{false, 7, 98, 41}, {true, 8, 94, 38}};
    for (const Case& c : cases) {
        Canvas canvas;
        RuntimeOptions options;
        InGameMenu menu;
        MenuPlatform platform;
        platform.online = c.online;
        // Unlike the vertex tests, init is used here, so the menu also gets whatever GL setup it
        // needs to draw into the canvas.
        ASSERT_TRUE(menu.init(&options, platform));
        menu.open();
        for (int i = 0; i < c.count; ++i) {
            // The selection is set directly, without script steps, so every row can be reached
            // from the same opened state.
            menu.selection = i;
            // The canvas is cleared before each draw so that a pointer left from the previous
            // selection cannot satisfy the check.
            canvas.clear();
            menu.draw(0.0);
            ASSERT_EQ(testsupport::glErrors(), 0u);
            for (int row = 0; row < c.count; ++row) {
                // The position is computed in float and truncated before the +18 step into the
                // row. For example, online row 3 gives 94 + 38*3 = 208, then 226.
                const int y = static_cast<int>(c.first + c.pitch * static_cast<float>(row)) + 18;
                const auto got = canvas.at(107, y);
                // Comparing against row == i checks both cases: the pointer colour must appear on
                // the selected row and must be absent on every other row.
                EXPECT_EQ(near(got, kPointer, 2), row == i) << c.online << " selected " << i << " row " << row << ": "
                                                         << text(got);
            }
        }
    }
}

// Pixels near a colour inside a rectangle of the canvas.
int pixelsNear(const Canvas& canvas, int x0, int y0, int x1, int y1, std::array<int, 3> colour) {
    // Counts pixels in the half-open rectangle [x0,x1) by [y0,y1) that lie within 6 of the colour
    // on each channel.
    int n = 0;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) n += near(canvas.at(x, y), colour, 6) ? 1 : 0;
    }
    return n;
}

TEST_F(MenuDraw, ValueAndCellColoursAndBlink) {
    Canvas canvas;
    RuntimeOptions options;
    // Default bindings give the CONTROLS cells key names, so the cream and warm-white key texts
    // have something to draw.
    setDefaultBindings(options.bindings);
    InGameMenu menu;
    ASSERT_TRUE(menu.init(&options, MenuPlatform{}));
    menu.open();
    for (const char* s : {"down", "enter", "down", "enter"}) menu.runScriptStep(s);  // SOUND AND TIMER
    menu.draw(0.0);
    // VOLUME (row y 112) selected: "100" warm white; LEVEL TIMER (row y 156): "ON" cyan.
    EXPECT_GT(pixelsNear(canvas, 440, 119, 497, 141, {255, 246, 210}), 0);
    EXPECT_GT(pixelsNear(canvas, 440, 163, 497, 185, {128, 232, 255}), 0);
    EXPECT_EQ(pixelsNear(canvas, 440, 163, 497, 185, {255, 246, 210}), 0);

    // CONTROLS, waiting on JUMP's key cell (row 4, y 178): the prompt blinks every half second.
    menu.open();
    for (const char* s : {"down", "down", "down", "enter", "down", "down", "down", "down", "enter"}) {
        menu.runScriptStep(s);
    }
    // The blink phases only mean something on the waiting page, so the test stops here if the
    // script landed elsewhere.
    ASSERT_EQ(menu.page, kMenuWaiting);
    const struct {
        double now;
        bool on;
    } phases[] = {{0.1, true}, {0.6, false}, {1.2, true}, {1.7, false}};
    for (const auto& phase : phases) {
        canvas.clear();
        menu.draw(phase.now);
        // The key cell of row 4 is probed at x 290 to 440 and y 178 to 198, looking for the green
        // prompt colour.
        EXPECT_EQ(pixelsNear(canvas, 290, 178, 440, 198, {130, 255, 150}) > 0, phase.on) << phase.now;
    }
    // Back on CONTROLS the selected cell's key name is warm white, the others cream.
    menu.runScriptStep("esc");
    canvas.clear();
    menu.draw(0.0);
    EXPECT_GT(pixelsNear(canvas, 290, 178, 440, 198, {255, 246, 210}), 0);
    // The band just below, y 200 to 220, is the next, unselected cell: it must have no warm white
    // but some cream.
    EXPECT_EQ(pixelsNear(canvas, 290, 200, 440, 220, {255, 246, 210}), 0);
    EXPECT_GT(pixelsNear(canvas, 290, 200, 440, 220, {246, 244, 236}), 0);
    // The GL error check runs once, after all the draws in this test.
    EXPECT_EQ(testsupport::glErrors(), 0u);
}

// Colours of the text vertices drawn in one colour.
std::size_t texturedIn(const UiRenderer& ui, const UiColour& colour, std::size_t from, std::size_t to) {
    // Only vertices with u >= 0, meaning textured glyph vertices, are counted. The match on r, g
    // and b is exact and alpha is ignored, so the colour must be exactly the constant the menu
    // uses.
    std::size_t n = 0;
    for (std::size_t i = from; i < to; ++i) {
        const UiVertex v = ui.vertexAt(i);
        if (v.u >= 0 && v.r == colour.r && v.g == colour.g && v.b == colour.b) ++n;
    }
    return n;
}

// This uses the same bytes as the warm white in the pixel tests, so both kinds of test agree on
// the colour.
constexpr UiColour kWarmWhite = UiColour::fromBytes(255, 246, 210);

// Draws a frame and counts its textured vertices in each colour.
struct Frame {
    // from is taken before drawFrame and to after it, so the [from,to) range covers only the
    // vertices this draw added.
    Frame(InGameMenu& menu, double now) : menu(menu), from(menu.vertexCount()) {
        menu.drawFrame(now);
        to = menu.vertexCount();
        // Every frame built in the tests runs the text placement check, labelled with the page
        // number for failure messages.
        testsupport::expectTextsInPlace(menu, "in-game menu page " + std::to_string(menu.page), from, to);
    }
    std::size_t in(const UiColour& colour) const { return texturedIn(menu, colour, from, to); }
    // This is a reference, so a Frame must not outlive the menu it was drawn from.
    InGameMenu& menu;
    std::size_t from;
    std::size_t to = 0;
};

// Uses attach and bakeGlyphs instead of init, which lets this test inspect the vertex list without
// a GL context.
TEST(MenuVertices, ValueColours) {
    RuntimeOptions options;
    InGameMenu menu;
    menu.attach(&options, MenuPlatform{});
    menu.bakeGlyphs();
    menu.open();
    for (const char* s : {"down", "enter", "down", "enter"}) menu.runScriptStep(s);  // SOUND AND TIMER
    // VOLUME selected: its value in warm white; LEVEL TIMER's "ON" in cyan.
    const Frame volume(menu, 0.0);
    EXPECT_GT(volume.in(kWarmWhite), 0u);
    EXPECT_GT(volume.in(kUiCyan), 0u);
    menu.runScriptStep("down");
    menu.runScriptStep("down");  // BACK: no value selected
    const Frame back(menu, 0.0);
    EXPECT_EQ(back.in(kWarmWhite), 0u);
    // Moving off VOLUME must leave more cyan glyph vertices than the VOLUME frame had.
    EXPECT_GT(back.in(kUiCyan), volume.in(kUiCyan));
}

TEST(MenuVertices, WaitingCellBlinks) {
    RuntimeOptions options;
    setDefaultBindings(options.bindings);
    InGameMenu menu;
    menu.attach(&options, MenuPlatform{});
    menu.bakeGlyphs();
    menu.open();
    for (const char* s : {"down", "down", "down", "enter", "enter"}) menu.runScriptStep(s);
    ASSERT_EQ(menu.page, kMenuWaiting);
    struct Phase {
        double now;
        bool prompt;
    };
    // The blink boundary is checked on both sides: 1.0 and 1.49 show the prompt, 1.5 does not, and
    // 0.7 does not either.
    for (const Phase p : {Phase{0.2, true}, Phase{0.7, false}, Phase{1.0, true}, Phase{1.49, true}, Phase{1.5, false}}) {
        const Frame frame(menu, p.now);
        EXPECT_EQ(frame.in(kUiGreen) > 0, p.prompt) << p.now;
    }
    // A cleared key shows NONE: warm white in the selected cell, blue-grey elsewhere.
    menu.runScriptStep("del");
    ASSERT_EQ(menu.page, kMenuControls);
    const Frame selected(menu, 0.0);
    menu.runScriptStep("down");
    const Frame unselected(menu, 0.0);
    // The selected NONE is drawn in warm white, so it adds fewer blue-grey vertices than the same
    // row does once the cursor has moved down.
    EXPECT_GT(unselected.in(kUiBlueGrey), selected.in(kUiBlueGrey));
}

// A vertex at (x, y) of an untextured shape in the frame's part of the list.
bool shapeAt(const InGameMenu& menu, const Frame& frame, float x, float y, const UiColour& colour) {
    // Matches an untextured vertex (u < 0) at exactly (x, y), using exact float equality, in
    // exactly the given rgb.
    for (std::size_t i = frame.from; i < frame.to; ++i) {
        const UiVertex v = menu.vertexAt(i);
        if (v.u < 0 && v.x == x && v.y == y && v.r == colour.r && v.g == colour.g && v.b == colour.b) return true;
    }
    return false;
}

TEST(MenuVertices, RecordsScrollMarks) {
    struct Case {
        int rows;
        int scroll;
        bool upper;
        bool lower;
    };
    // The cases are consistent with nine rows in view. With 9 rows there is no mark. With 10 rows
    // at scroll 0 only the lower mark shows; at scroll 1 rows 1 to 9 are shown and only the upper
    // mark remains. With 11 rows at scroll 1 both marks show.
    const Case cases[] = {{9, 0, false, false}, {10, 0, false, true}, {10, 1, true, false}, {11, 1, true, true}};
    for (const Case& c : cases) {
        RuntimeOptions options;
        InGameMenu menu;
        menu.attach(&options, MenuPlatform{});
        menu.bakeGlyphs();
        // The rows are filled before open(), so the RECORDS page sees the whole list when it is
        // entered.
        menu.recordsRows.assign(static_cast<std::size_t>(c.rows), RecordsRow{"HUB ROOM", "0:01.0", "1 / 1"});
        menu.open();
        for (const char* s : {"down", "down", "enter"}) menu.runScriptStep(s);
        // Each "down" after entering scrolls the list by one, and the assert checks that the
        // scroll value matches.
        for (int i = 0; i < c.scroll; ++i) menu.runScriptStep("down");
        ASSERT_EQ(menu.recordsScroll, c.scroll);
        const Frame frame(menu, 0.0);
        // The scroll marks are yellow shapes centred at x 320, with the upper one at y 97 and the
        // lower one at y 414.
        EXPECT_EQ(shapeAt(menu, frame, 320, 97, kUiYellow), c.upper) << c.rows << " " << c.scroll;
        EXPECT_EQ(shapeAt(menu, frame, 320, 414, kUiYellow), c.lower) << c.rows << " " << c.scroll;
    }
}

// The empty RECORDS page names the running release's records file.
TEST(MenuVertices, RecordsPageNamesTheReleaseFile) {
    struct Case {
        const char* label;
        const char* file;
    };
    // An empty release label falls back to the same file name as NTSC-U.
    const Case cases[] = {{"NTSC-U", "RECORDS.TXT"}, {"PAL", "RECORDS-PAL.TXT"}, {"", "RECORDS.TXT"}};
    std::size_t glyphs[3] = {};
    for (std::size_t i = 0; i < 3; ++i) {
        RuntimeOptions options;
        InGameMenu menu;
        MenuPlatform platform;
        platform.releaseLabel = cases[i].label;
        menu.attach(&options, platform);
        menu.bakeGlyphs();
        // attach already chooses the file name from the release label, before the menu is opened.
        EXPECT_EQ(menu.recordsFileName, cases[i].file) << cases[i].label;
        menu.open();
        for (const char* s : {"down", "down", "enter"}) menu.runScriptStep(s);
        ASSERT_EQ(menu.page, kMenuRecords);
        const Frame frame(menu, 0.0);
        glyphs[i] = frame.in(kUiBlueGrey);
    }
    // The PAL name's four more letters are drawn in blue-grey with the rest of the line.
    EXPECT_GT(glyphs[1], glyphs[0]);
    // The two labels that give the same name must also give the same glyph count.
    EXPECT_EQ(glyphs[0], glyphs[2]);
}

TEST(MenuVertices, HelpPanel) {
    const UiColour ink = UiColour::fromBytes(0, 6, 12);
    struct Case {
        bool online;
        std::vector<const char*> steps;
        bool panel;
    };
    // With no steps the panel shows both offline and online; the steps "down", "enter", "up" land
    // on BACK on SETTINGS, where it must be gone.
    const Case cases[] = {
        {false, {}, true},
        {false, {"down", "enter", "up"}, false},  // BACK on SETTINGS
        {true, {"down", "enter", "up"}, false},
        {true, {}, true},
    };
    for (const Case& c : cases) {
        RuntimeOptions options;
        InGameMenu menu;
        MenuPlatform platform;
        platform.online = c.online;
        menu.attach(&options, platform);
        menu.bakeGlyphs();
        menu.open();
        for (const char* s : c.steps) menu.runScriptStep(s);
        const Frame frame(menu, 0.0);
        // The panel is detected by one untextured vertex at (56, 400) in the dark ink colour.
        EXPECT_EQ(shapeAt(menu, frame, 56, 400, ink), c.panel) << c.online << " " << c.steps.size();
    }
}

// A message on an open item page (a bug report without a browser) takes the description box:
// its two lines inside it, smaller or shortened when long, the help back once it has expired.
TEST(MenuVertices, MessageTakesTheDescriptionBox) {
    const std::string page = "GITHUB.COM/ZORBO2-PORT/ZORBO2/ISSUES/NEW";
    const std::string files = "ZT2-SESSION.LOG, ZARER-LAST.LOG, ZARER-LAST.DMP, ZARER-LAST-SESSION.LOG";
    const struct {
        std::string message;
        bool whole;  // drawn as given, not shortened
    } cases[] = {
        {"CANNOT OPEN THE BROWSER - REPORT AT " + page + "\nATTACH ZT2-SESSION.LOG", true},
        {"CANNOT OPEN THE BROWSER - REPORT AT " + page + "\nATTACH " + files, true},
        {"CANNOT OPEN THE BROWSER - REPORT AT " + std::string(120, 'W') + "/ISSUES/NEW\nATTACH " + files + ", " + files,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        RuntimeOptions options;
        InGameMenu menu;
        menu.attach(&options, MenuPlatform{});
        menu.bakeGlyphs();
        menu.open();
        menu.selection = 4;  // REPORT A BUG
        menu.message = c.message;
        menu.messageExpiry = 10.0;
        const Frame shown(menu, 1.0);
        const testsupport::DrawnPage drawn = testsupport::readDrawnPage(menu, shown.from, shown.to);
        std::vector<std::string> lines;
        std::vector<float> heights;
        for (const testsupport::DrawnText& t : drawn.texts) {
            // Only texts lying entirely within y 400 to 440 count; that band is the description
            // box.
            if (t.area.y0 >= 400 && t.area.y1 <= 440) {
                lines.push_back(t.text);
                heights.push_back(t.area.height());
            }
        }
        ASSERT_EQ(lines.size(), 2u) << drawn.listing();
        // The expected two lines are the message split at its first newline.
        const std::size_t feed = c.message.find('\n');
        if (c.whole) {
            EXPECT_EQ(lines[0], c.message.substr(0, feed));
            EXPECT_EQ(lines[1], c.message.substr(feed + 1));
        } else {
            // rfind with position 0 is a starts-with test.
            EXPECT_EQ(lines[0].rfind("CANNOT OPEN THE BROWSER", 0), 0u) << lines[0];
            // The third case's first line must keep the end of the long address with an ellipsis,
            // as "W.../NEW", so the line is shortened inside it.
            EXPECT_NE(lines[0].find("W.../NEW"), std::string::npos) << lines[0];
            // The second line must keep its last 12 characters, so its shortening does not cut off
            // the final file name.
            EXPECT_EQ(lines[1].substr(lines[1].size() - 12), "-SESSION.LOG") << lines[1];
        }
        EXPECT_EQ(drawn.listing().find("TELL US WHAT WENT WRONG"), std::string::npos) << drawn.listing();
        // While the message is shown, some glyph vertices are drawn in red.
        EXPECT_GT(shown.in(kUiRed), 0u);
        // No line smaller than the smallest size: glyph heights stay readable.
        for (std::size_t i = 0; i < lines.size(); ++i) {
            // textInk at kMenuMessageSmallest gives the smallest allowed ink height. The 0.01
            // allows for float rounding.
            EXPECT_GE(heights[i], menu.textInk(lines[i], 0, 0, kMenuMessageSmallest, true).height() - 0.01f) << lines[i];
        }

        // 11.0 is past the expiry of 10.0, so this draw clears the message and brings the help
        // text back.
        const Frame expired(menu, 11.0);
        EXPECT_TRUE(menu.message.empty());
        const testsupport::DrawnPage help = testsupport::readDrawnPage(menu, expired.from, expired.to);
        EXPECT_NE(help.listing().find("TELL US WHAT WENT WRONG (OPENS GITHUB)"), std::string::npos) << help.listing();
    }
}

// Every page, and a long notice while the menu is closed: each text inside the canvas and its box.
TEST(MenuVertices, EveryPageKeepsItsTextsInPlace) {
    RuntimeOptions options;
    setDefaultBindings(options.bindings);
    InGameMenu menu;
    MenuPlatform platform;
    platform.online = true;
    platform.releaseLabel = "PAL";
    menu.attach(&options, platform);
    menu.bakeGlyphs();
    // Twelve rows with the longest name and times push the RECORDS layout to its widest.
    menu.recordsRows.assign(12, RecordsRow{"THE LONGEST LEVEL NAME", "1:01:01", "12 / 34"});
    menu.open();
    // The loop steps the page number through every value from kMenuPaused to kMenuConfirmQuit.
    // Each Frame's constructor checks that page's texts.
    for (int page = kMenuPaused; page <= kMenuConfirmQuit; ++page) {
        menu.page = page;
        const Frame frame(menu, 0.2);
    }
    menu.page = kMenuClosed;
    const std::string path = "/home/player/games/zorbo tumbleroo 2/a folder with a long name/states/slot-1.state";
    // The notice is given at 1.0 and drawn at 1.5, while the menu is closed.
    menu.showMessage("CANNOT LOAD: NO SAVED STATE AT " + path, 1.0);
    const std::size_t from = menu.vertexCount();
    const Frame closed(menu, 1.5);
    ASSERT_GT(closed.to, from);
    const testsupport::DrawnPage drawn = testsupport::readDrawnPage(menu, from, closed.to);
    ASSERT_FALSE(drawn.texts.empty());
    // The notice is taken to be the last text in this frame.
    const std::string& shown = drawn.texts.back().text;
    EXPECT_EQ(shown.rfind("CANNOT LOAD: NO SAVED STATE AT /", 0), 0u) << shown;
    EXPECT_NE(shown.find("..."), std::string::npos) << shown;
    // The shortened notice keeps its start, gains "...", and ends with the uppercased file name.
    EXPECT_EQ(shown.substr(shown.size() - 13), "/SLOT-1.STATE") << shown;
}

}  // namespace
