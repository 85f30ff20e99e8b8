// The start screen fed with events: selection, typing, updater row and messages.
#include "contracts/updater_service.h"
#include "platform/upper_ascii.h"
#include "ui/start_menu.h"
#include "ui/text_entry.h"
#include "ui/ui_renderer.h"

#include "tests/support/drawn_texts.h"
#include "tests/ui_start_menu/lobby_fakes.h"
#include "tests/ui_start_menu/lobby_keys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

// The start screen over the background, every text checked to lie inside the canvas and its box.
void drawChecked(const StartMenu& menu, UiRenderer& ui, double seconds) {
    // The background is drawn first, then the menu, and every drawn text is then checked against
    // the canvas and its box, with "start menu" naming failures.
    ui.drawBackground(0);
    menu.draw(ui, seconds);
    testsupport::expectTextsInPlace(ui, "start menu");
}

using testsupport::FakeUpdater;

// Every test starts from the name "Ann", so the typing tests know the three letters they must
// delete. A null updater gives no UPDATE row.
StartMenu::Setup setupWith(bool release, UpdaterService* updater = nullptr) {
    StartMenu::Setup s;
    s.playerName = "Ann";
    s.offerRelease = release;
    s.updater = updater;
    return s;
}

// One movement case. The keys are lobbyKeys letters (u up, d down, e enter, x escape, as the cases
// use them), and selection is the row expected after them.
struct SelectionCase {
    const char* name;
    bool release;
    int updaterState;  // -1: no updater
    const char* keys;
    int selection;
};

class StartMenuSelection : public testing::TestWithParam<SelectionCase> {};

TEST_P(StartMenuSelection, MovesAndWraps) {
    const SelectionCase& c = GetParam();
    FakeUpdater updater;
    // A negative state passes no updater at all, rather than one in some state.
    if (c.updaterState >= 0) updater.state = c.updaterState;
    StartMenu menu(setupWith(c.release, c.updaterState >= 0 ? &updater : nullptr));
    // The menu always opens on PLAY ONLINE, whatever rows are shown.
    EXPECT_EQ(menu.selection(), kRowPlayOnline);
    // Moving never ends the menu, so handle must return no result for any of these keys.
    for (const LobbyEvent& e : lobbyKeys(c.keys)) EXPECT_FALSE(menu.handle(e).has_value());
    EXPECT_EQ(menu.selection(), c.selection);
}

// The rows run OFFLINE, LOCAL, ONLINE, NAME, then RELEASE when offered, then QUIT, with UPDATE
// first when shown. With five rows, three ups from ONLINE pass LOCAL and OFFLINE and wrap to QUIT,
// and three downs pass NAME and QUIT and wrap to OFFLINE. Seven rows put ONLINE fourth, so three
// ups reach UPDATE and four downs wrap onto it. While the updater is checking, no UPDATE row is
// shown.
INSTANTIATE_TEST_SUITE_P(
    Rows, StartMenuSelection,
    testing::Values(SelectionCase{"FiveRowsUpFromOfflineIsQuit", false, -1, "uuu", kRowQuit},
                    SelectionCase{"FiveRowsDownFromQuitIsOffline", false, -1, "ddd", kRowPlayOffline},
                    SelectionCase{"SixRowsWrapFromQuitToOffline", true, -1, "dddd", kRowPlayOffline},
                    SelectionCase{"ReleaseRowBeforeQuit", true, -1, "dd", kRowRelease},
                    SelectionCase{"SevenRowsUpReachesUpdate", true, UpdaterService::kAvailable, "uuu", kRowUpdate},
                    SelectionCase{"SevenRowsWrapFromQuitToUpdate", true, UpdaterService::kDownloading, "dddd",
                                  kRowUpdate},
                    SelectionCase{"CheckingShowsNoUpdateRow", false, UpdaterService::kChecking, "uuu", kRowQuit}),
    [](const testing::TestParamInfo<SelectionCase>& info) { return std::string(info.param.name); });

TEST(StartMenu, RowsInOrder) {
    FakeUpdater updater;
    updater.state = UpdaterService::kAvailable;
    StartMenu menu(setupWith(true, &updater));
    // Row ids in display order: the update row's 6 leads, and the plain menu drops both 4, the
    // release row, and 6.
    EXPECT_EQ(menu.startMenuRows(), (std::vector<int>{6, 0, 1, 2, 3, 4, 5}));
    StartMenu plain(setupWith(false));
    EXPECT_EQ(plain.startMenuRows(), (std::vector<int>{0, 1, 2, 3, 5}));
}

struct ResultCase {
    const char* name;
    const char* keys;
    bool release;
    int result;  // -1: none
};

class StartMenuResults : public testing::TestWithParam<ResultCase> {};

TEST_P(StartMenuResults, EnterAndEscapeEnd) {
    const ResultCase& c = GetParam();
    StartMenu menu(setupWith(c.release));
    std::optional<StartMenuResult> result;
    for (const LobbyEvent& e : lobbyKeys(c.keys)) {
        // The loop stops at the first result, so keys after it are never handled.
        result = menu.handle(e);
        if (result) break;
    }
    if (c.result < 0) {
        EXPECT_FALSE(result.has_value());
    } else {
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(static_cast<int>(*result), c.result);
    }
}

// Escape and the QUIT row both give 2. Two ups from ONLINE reach OFFLINE for 0, and with a release
// row two downs stop on RELEASE for 4. Enter on ONLINE gives no result when no openRoomList hook
// is set, and Escape while typing the name only ends the typing.
INSTANTIATE_TEST_SUITE_P(
    Ends, StartMenuResults,
    testing::Values(ResultCase{"EscapeQuits", "x", false, 2}, ResultCase{"Offline", "uue", false, 0},
                    ResultCase{"QuitRow", "dde", false, 2}, ResultCase{"ReleaseRow", "dde", true, 4},
                    ResultCase{"OnlineWithoutRoomListStays", "e", false, -1},
                    ResultCase{"EscapeWhileTypingStopsTyping", "dex", false, -1}),
    [](const testing::TestParamInfo<ResultCase>& info) { return std::string(info.param.name); });

TEST(StartMenu, RoomListRowsCallTheHook) {
    std::vector<bool> opened;
    StartMenu::Setup s = setupWith(false);
    // The hook records its argument on each call, in call order.
    s.openRoomList = [&opened](bool everywhere) { opened.push_back(everywhere); };
    StartMenu menu(std::move(s));
    // Enter on PLAY ONLINE calls the hook with true. Up then moves to PLAY LOCAL, whose Enter
    // calls it with false.
    menu.handle({kLobbyEnter, 0});
    menu.handle({kLobbyUp, 0});
    menu.handle({kLobbyEnter, 0});
    EXPECT_EQ(opened, (std::vector<bool>{true, false}));
}

TEST(StartMenu, NameTakesFifteenAllowedCharacters) {
    StartMenu menu(setupWith(false));
    // Down to NAME, then Enter, starts editing.
    for (const LobbyEvent& e : lobbyKeys("de")) menu.handle(e);
    ASSERT_EQ(menu.editing(), kRowName);
    for (int i = 0; i < 3; ++i) menu.handle({kLobbyBackspace, 0});
    // Three backspaces delete "Ann", and a fourth on the empty name leaves it empty.
    menu.handle({kLobbyBackspace, 0});
    EXPECT_EQ(menu.playerName(), "");
    // "Ab9 -._" is 7 allowed characters and "!" is dropped. "xyzxyzxy" then fills the name to 15,
    // so the final "zQ" is refused.
    for (char c : std::string("Ab9 -._!xyzxyzxyzQ")) menu.handle({kLobbyCharacter, c});
    EXPECT_EQ(menu.playerName(), "Ab9 -._xyzxyzxy");
    // Down both ends the editing and moves one row on, from NAME to QUIT.
    menu.handle({kLobbyDown, 0});
    EXPECT_EQ(menu.editing(), -1);
    EXPECT_EQ(menu.selection(), kRowQuit);
}

TEST(StartMenu, NameCharacters) {
    // Letters, digits, space, hyphen, dot and underscore pass. The punctuation and DEL in the
    // second string are refused.
    for (char c : std::string("azAZ09 -._")) EXPECT_TRUE(isNameChar(c)) << c;
    for (char c : std::string("!@/\\:,\x7f")) EXPECT_FALSE(isNameChar(c)) << c;
}

// A name from the settings is kept and cut to 15 characters. An empty one falls back to USERNAME,
// then USER, then "ZORBO". The test changes the process environment and removes both variables
// before it ends.
TEST(StartMenu, DefaultNameFromSettingsThenEnvironment) {
    EXPECT_EQ(defaultPlayerName("Bob"), "Bob");
    EXPECT_EQ(defaultPlayerName("ABCDEFGHIJKLMNOPQ"), "ABCDEFGHIJKLMNO");
    ::setenv("USERNAME", "winname", 1);
    ::setenv("USER", "linuxname", 1);
    EXPECT_EQ(defaultPlayerName(""), "winname");
    ::unsetenv("USERNAME");
    EXPECT_EQ(defaultPlayerName(""), "linuxname");
    ::unsetenv("USER");
    EXPECT_EQ(defaultPlayerName(""), "ZORBO");
}

TEST(StartMenu, UpdateRowLabelsDownloadAndFailure) {
    FakeUpdater updater;
    updater.state = UpdaterService::kChecking;
    StartMenu menu(setupWith(false, &updater));
    // While the updater is checking, the menu has five rows. The rows follow the updater's current
    // state, so the change to available puts UPDATE first without building a new menu.
    EXPECT_EQ(menu.startMenuRows().size(), 5u);
    updater.state = UpdaterService::kAvailable;
    EXPECT_EQ(menu.startMenuRows().front(), kRowUpdate);
    // With six rows ONLINE is fourth, so three ups reach UPDATE, and Enter starts one download and
    // begins watching.
    for (const LobbyEvent& e : lobbyKeys("uuue")) menu.handle(e);
    EXPECT_EQ(updater.downloads, 1);
    EXPECT_TRUE(menu.watching());
    updater.state = UpdaterService::kDownloading;
    updater.progress = 42;
    // While downloading there is no result yet.
    EXPECT_FALSE(menu.afterEvents().has_value());
    updater.state = UpdaterService::kFailed;
    // A failure seen while watching gives no result but sets the message and stops watching. With
    // the UPDATE row gone, the selection stays on PLAY ONLINE.
    EXPECT_FALSE(menu.afterEvents().has_value());
    EXPECT_EQ(menu.message(), "UPDATE FAILED: DISK FULL");
    EXPECT_FALSE(menu.watching());
    EXPECT_EQ(menu.selection(), kRowPlayOnline);
    // Any move clears the message.
    menu.handle({kLobbyDown, 0});
    EXPECT_EQ(menu.message(), "");
}

TEST(StartMenu, FailureBeforeThePlayerPressedShowsNothingAndDownloadedInstalls) {
    FakeUpdater updater;
    updater.state = UpdaterService::kFailed;
    // This menu was never told to download, so a failure leaves its message empty.
    StartMenu quiet(setupWith(false, &updater));
    quiet.afterEvents();
    EXPECT_EQ(quiet.message(), "");
    updater.state = UpdaterService::kAvailable;
    StartMenu menu(setupWith(false, &updater));
    for (const LobbyEvent& e : lobbyKeys("uuue")) menu.handle(e);
    updater.state = UpdaterService::kDownloaded;
    // After the player pressed UPDATE, a downloaded state makes afterEvents return a result.
    ASSERT_TRUE(menu.afterEvents().has_value());
}

// The drawn texts carry the labels: compare vertex lists with directly drawn texts.
struct UpdateLabelCase {
    const char* name;
    int state;
    const char* label;
};

class StartMenuUpdateLabel : public testing::TestWithParam<UpdateLabelCase> {};

// Draws the full menu with release and update rows, then looks for the UPDATE row's label exactly
// as a separate renderer draws it.
TEST_P(StartMenuUpdateLabel, DrawnFirstInTheSevenRowLayout) {
    const UpdateLabelCase& c = GetParam();
    FakeUpdater updater;
    updater.state = c.state;
    updater.progress = 42;
    StartMenu menu(setupWith(true, &updater));
    UiRenderer ui;
    ASSERT_TRUE(ui.bakeGlyphs());
    drawChecked(menu, ui, 0.0);
    // One menu row per visible row: their borders start at x 127.
    std::size_t borders = 0;
    // Every sixth vertex with x 127, negative u and alpha 1 counts as one row border.
    for (std::size_t i = 0; i < ui.vertexCount(); i += 6) {
        const UiVertex v = ui.vertexAt(i);
        if (v.x == 127.0f && v.u < 0 && v.a == 1.0f) ++borders;
    }
    EXPECT_EQ(borders, 7u);
    // The UPDATE row at y 129: its label at y + 4, green on top even when not selected.
    UiRenderer label;
    ASSERT_TRUE(label.bakeGlyphs());
    const float width = label.textWidth(c.label, 25);
    // The label is centred on x 320 at size 25, green with grey: the same call the menu must make
    // for the vertices to match.
    label.drawText(c.label, 320 - width / 2, 133, 25, kUiGreen, kUiGrey, true);
    const auto& all = ui.vertexList();
    const auto& part = label.vertexList();
    // std::search needs the label's whole vertex sequence to appear contiguous and in order, so
    // position, size and colours must all match.
    EXPECT_NE(std::search(all.begin(), all.end(), part.begin(), part.end()), all.end()) << c.label;
}

INSTANTIATE_TEST_SUITE_P(
    States, StartMenuUpdateLabel,
    testing::Values(UpdateLabelCase{"Available", UpdaterService::kAvailable, "UPDATE TO  V1.4.0-BETA"},
                    UpdateLabelCase{"Downloading", UpdaterService::kDownloading, "DOWNLOADING  42%"}),
    [](const testing::TestParamInfo<UpdateLabelCase>& info) { return std::string(info.param.name); });

// Whether `piece`, drawn alone, appears as it is in the start screen's vertex list.
bool drawnIn(const UiRenderer& ui, const std::function<void(UiRenderer&)>& piece) {
    // A fresh renderer holds only the piece, so its vertex list can be searched for as one block
    // in the screen's list. If glyph baking fails, the answer is false.
    UiRenderer part;
    if (!part.bakeGlyphs()) return false;
    piece(part);
    const auto& all = ui.vertexList();
    const auto& some = part.vertexList();
    return std::search(all.begin(), all.end(), some.begin(), some.end()) != all.end();
}

struct ScreenTextCase {
    const char* name;
    bool release;
    // Release id 1 gives the PAL version label. Any other id gives NTSC-U.
    int releaseId;
    bool otherInstalled;
    const char* keys;  // after the first frame on PLAY ONLINE
    const char* hint;  // "": none drawn
    float hintSize;
    const char* footer;
};

class StartMenuScreenTexts : public testing::TestWithParam<ScreenTextCase> {};

// The version is fixed at "0.8.6" and is expected right-aligned to x 626, at size 14, on the
// key-hint line.
TEST_P(StartMenuScreenTexts, HintFooterAndVersion) {
    const ScreenTextCase& c = GetParam();
    StartMenu::Setup setup = setupWith(c.release);
    setup.version = "0.8.6";
    setup.releaseId = c.releaseId;
    setup.otherReleaseInstalled = c.otherInstalled;
    StartMenu menu(std::move(setup));
    for (const LobbyEvent& e : lobbyKeys(c.keys)) menu.handle(e);
    UiRenderer ui;
    ASSERT_TRUE(ui.bakeGlyphs());
    drawChecked(menu, ui, 0.0);
    EXPECT_TRUE(drawnIn(ui, [](UiRenderer& p) { p.drawHeader("PLAY"); }));
    const std::string version = c.releaseId == 1 ? "V0.8.6  PAL" : "V0.8.6  NTSC-U";
    EXPECT_TRUE(drawnIn(ui, [&](UiRenderer& p) {
        p.drawTextSolid(version, 626 - p.textWidth(version, 14), kUiKeyHintY, 14, kUiGrey, true);
    }));
    // When no hint is expected, only the absence of the NAME row's hint is checked.
    if (*c.hint != 0) {
        EXPECT_TRUE(drawnIn(ui, [&](UiRenderer& p) { p.drawTextCenteredSolid(c.hint, 415, c.hintSize, kUiBlueGrey); }))
            << c.hint;
    } else {
        EXPECT_FALSE(drawnIn(ui, [](UiRenderer& p) {
            p.drawTextCenteredSolid("SHOWN OVER YOUR ZORBO", 415, 16, kUiBlueGrey);
        }));
    }
    EXPECT_TRUE(drawnIn(ui, [&](UiRenderer& p) { p.drawKeyHints(c.footer); }));
}

const char* const kChooseFooter = "UP DOWN  SELECT      ENTER  CHOOSE      ESC  QUIT";

// Key traces from ONLINE: two ups reach OFFLINE and one up reaches LOCAL. One down reaches NAME.
// Two downs reach QUIT with five rows and RELEASE with six. The RELEASE hint depends on the
// release id and on whether the other release is installed, and it is drawn at size 13. Down then
// Enter types the name, so the hint goes and the footer changes.
INSTANTIATE_TEST_SUITE_P(
    Screens, StartMenuScreenTexts,
    testing::Values(
        ScreenTextCase{"PlayOnline", false, 0, false, "", "ROOMS AND SERVERS FROM EVERYWHERE - NOTHING TO TYPE", 16,
                       kChooseFooter},
        ScreenTextCase{"PlayOffline", false, 1, false, "uu", "JUST THE GAME, LIKE ALWAYS", 16, kChooseFooter},
        ScreenTextCase{"PlayLocal", false, 0, false, "u", "FRIENDS ON THIS PC OR YOUR LOCAL NETWORK", 16, kChooseFooter},
        ScreenTextCase{"Name", false, 0, false, "d", "SHOWN OVER YOUR ZORBO", 16, kChooseFooter},
        ScreenTextCase{"QuitHasNoHint", false, 0, false, "dd", "", 16, kChooseFooter},
        ScreenTextCase{"SwitchToTheInstalledAmerican", true, 1, true, "dd",
                       "SWITCH TO THE AMERICAN RELEASE - THE GAME RESTARTS. ROOMS, SAVES AND RECORDS ARE SEPARATE", 13,
                       kChooseFooter},
        ScreenTextCase{"AddTheEuropean", true, 0, false, "dd",
                       "ADD THE EUROPEAN RELEASE: YOU NEED ITS DISC IMAGE. THE GAME RESTARTS", 13, kChooseFooter},
        ScreenTextCase{"TypingShowsNoHint", false, 0, false, "de", "", 16,
                       "TYPE.  BACKSPACE DELETES.  ENTER WHEN DONE"}),
    [](const testing::TestParamInfo<ScreenTextCase>& info) { return std::string(info.param.name); });

// From ONLINE, Down then Enter edits the name, and the typed 'x' makes it "Annx".
TEST(StartMenu, NameAndReleaseValuesWhileTyping) {
    StartMenu::Setup setup = setupWith(true);
    setup.releaseId = 1;
    StartMenu menu(std::move(setup));
    // Six rows: OFFLINE, LOCAL, ONLINE, NAME (y 266), RELEASE (y 310), QUIT.
    for (const LobbyEvent& e : lobbyKeys("de")) menu.handle(e);
    menu.handle({kLobbyCharacter, 'x'});
    UiRenderer ui;
    ASSERT_TRUE(ui.bakeGlyphs());
    drawChecked(menu, ui, 0.2);  // caret shown
    // While editing, the NAME label is yellow over orange. The value is right-aligned to x 496 in
    // green, with "_" appended at 0.2 s.
    EXPECT_TRUE(drawnIn(ui, [](UiRenderer& p) { p.drawText("NAME", 146, 272, 26, kUiYellow, kUiOrange, true); }));
    EXPECT_TRUE(drawnIn(ui, [](UiRenderer& p) {
        p.drawTextSolid("Annx_", 496 - p.textWidth("Annx_", 24), 274, 24, kUiGreen, true);
    }));
    // The unselected RELEASE label is cream over grey, and release id 1 shows "EUROPEAN PAL" in
    // cyan.
    EXPECT_TRUE(drawnIn(ui, [](UiRenderer& p) { p.drawText("RELEASE", 146, 314, 24, kUiCream, kUiGrey, true); }));
    EXPECT_TRUE(drawnIn(ui, [](UiRenderer& p) {
        p.drawTextSolid("EUROPEAN PAL", 496 - p.textWidth("EUROPEAN PAL", 22), 316, 22, kUiCyan, true);
    }));
    UiRenderer hidden;
    ASSERT_TRUE(hidden.bakeGlyphs());
    drawChecked(menu, hidden, 0.7);  // caret hidden
    EXPECT_TRUE(drawnIn(hidden, [](UiRenderer& p) {
        p.drawTextSolid("Annx", 496 - p.textWidth("Annx", 24), 274, 24, kUiGreen, true);
    }));
    // Enter ends the typing and Down moves to RELEASE. Its value is then drawn with colour bytes
    // 255, 244, 200, while the name value turns cream.
    menu.handle({kLobbyEnter, 0});
    menu.handle({kLobbyDown, 0});
    UiRenderer selected;
    ASSERT_TRUE(selected.bakeGlyphs());
    drawChecked(menu, selected, 0.0);
    EXPECT_TRUE(drawnIn(selected, [](UiRenderer& p) {
        p.drawTextSolid("EUROPEAN PAL", 496 - p.textWidth("EUROPEAN PAL", 22), 316, 22,
                        UiColour::fromBytes(255, 244, 200), true);
    }));
    EXPECT_TRUE(drawnIn(selected, [](UiRenderer& p) {
        p.drawTextSolid("Annx", 496 - p.textWidth("Annx", 24), 274, 24, kUiCream, true);
    }));
}

TEST(StartMenu, FailedDownloadMessageTakesTheHintsPlace) {
    FakeUpdater updater;
    updater.state = UpdaterService::kAvailable;
    StartMenu menu(setupWith(true, &updater));
    // Seven rows put ONLINE fourth, so three ups and Enter start the download.
    for (const LobbyEvent& e : lobbyKeys("uuue")) menu.handle(e);
    ASSERT_TRUE(menu.watching());
    updater.state = UpdaterService::kFailed;
    menu.afterEvents();
    // The UPDATE row is gone: six rows; the message stands where the hint would, at 410.
    UiRenderer ui;
    ASSERT_TRUE(ui.bakeGlyphs());
    drawChecked(menu, ui, 0.0);
    EXPECT_TRUE(drawnIn(ui, [](UiRenderer& p) {
        // The message is red at size 22, centred at y 410.
        p.drawTextCenteredSolid("UPDATE FAILED: DISK FULL", 410, 22, kUiRed);
    }));
    // The ONLINE hint is not drawn while the message stands.
    EXPECT_FALSE(drawnIn(ui, [](UiRenderer& p) {
        p.drawTextCenteredSolid("ROOMS AND SERVERS FROM EVERYWHERE - NOTHING TO TYPE", 415, 16, kUiBlueGrey);
    }));
}

// A message given at the start (a kept crash report) shows from the first frame, drawn
// smaller when it is wider than the screen, and goes with the first move like any other.
TEST(StartMenu, StartMessageShowsFirstAndFitsTheScreen) {
    StartMenu::Setup setup = setupWith(false);
    const std::string text =
        "A REPORT OF THE LAST SESSION IS KEPT: zarer-last.log, zarer-last.dmp, zarer-last-session.log";
    setup.startMessage = text;
    StartMenu menu(std::move(setup));
    EXPECT_EQ(menu.message(), text);
    UiRenderer ui;
    ASSERT_TRUE(ui.bakeGlyphs());
    // At size 22 the text is wider than 620, so the menu cannot draw it at full width.
    const float width = ui.textWidth(text, 22);
    ASSERT_GT(width, 620);
    menu.draw(ui, 0.0);
    // Centred text wider than the canvas allows is fitted by the kit itself.
    EXPECT_TRUE(drawnIn(ui, [&](UiRenderer& p) { p.drawTextCenteredSolid(text, 410, 22, kUiRed); }));
    // The first move clears the start message, as it does any message.
    for (const LobbyEvent& e : lobbyKeys("d")) menu.handle(e);
    EXPECT_EQ(menu.message(), "");
}

TEST(LobbyScript, StepsWaitsAndText) {
    // Each step runs script entries as waits allow. "enter" queues Enter, "text:ab" queues one
    // character event per letter, "shot" and "exit" flag the step's result, and "bogus" does not
    // exit.
    LobbyScriptRunner runner({"wait:3", "enter", "text:ab", "shot", "bogus", "wait:x", "exit"});
    std::vector<LobbyEvent> queue;
    EXPECT_FALSE(runner.step(queue).shot);  // wait:3
    for (int i = 0; i < 3; ++i) runner.step(queue);
    // The three frames of waiting queue nothing.
    EXPECT_TRUE(queue.empty());
    runner.step(queue);  // the fourth frame after the wait step
    ASSERT_EQ(queue.size(), 1u);
    EXPECT_EQ(queue[0].type, kLobbyEnter);
    queue.clear();
    runner.step(queue);
    ASSERT_EQ(queue.size(), 2u);
    // Both letters arrive in one step, with 'b' second.
    EXPECT_EQ(queue[1].character, 'b');
    EXPECT_TRUE(runner.step(queue).shot);
    EXPECT_FALSE(runner.step(queue).exit);  // bogus
    EXPECT_FALSE(runner.step(queue).exit);  // wait:x waits 0 frames
    EXPECT_TRUE(runner.step(queue).exit);
    // Once the script is used up, steps no longer report exit.
    EXPECT_FALSE(runner.step(queue).exit);
}

TEST(StartMenu, Texts) {
    EXPECT_EQ(upperAscii("v1.2-beta z"), "V1.2-BETA Z");
    // Zero and the largest 32-bit unsigned value both convert to plain digits.
    EXPECT_EQ(toDecimalString(0), "0");
    EXPECT_EQ(toDecimalString(4294967295u), "4294967295");
    // The caret is shown at 0.2 and 1.1 s and hidden at 0.7 s. The typing draw test relies on 0.2
    // and 0.7.
    EXPECT_TRUE(caretVisible(0.2));
    EXPECT_FALSE(caretVisible(0.7));
    EXPECT_TRUE(caretVisible(1.1));
}

}  // namespace
