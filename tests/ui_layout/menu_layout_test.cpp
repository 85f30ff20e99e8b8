// Every page of the start menu, the setup screen and the in-game menu laid out by the drawing
// kit: each text inside its box and clear of the rules, the decorations, the boxes it does not
// stand in and the other texts, on the pixels of a 640 x 480 and of a 960 x 720 window.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "contracts/runtime_options.h"
#include "tests/support/layout_check.h"
#include "tests/support/temp_folder.h"
#include "tests/ui_setup/setup_page_views.h"
#include "tests/ui_start_menu/lobby_fakes.h"
#include "ui/in_game_menu.h"
#include "ui/key_bindings.h"
#include "ui/setup_pages.h"
#include "ui/ui_renderer.h"

namespace {

using testsupport::browsed;
using testsupport::FakeUpdater;
using testsupport::LayoutRecorder;
using testsupport::Lobby;
using testsupport::player;
using testsupport::server;
using testsupport::typed;

// Two window sizes of the same 4:3 shape. Each recorded frame is checked against both.
struct Window {
    int width, height;
};
constexpr Window kWindows[] = {{640, 480}, {960, 720}};

// Lays out one frame with `draw` and checks it in every window size.
void laidOut(LayoutRecorder& layout, const std::string& where, const std::function<void()>& draw) {
    // The recorder is cleared first, so texts from the previous frame are not checked again.
    layout.clear();
    draw();
    // A frame that records no text at all fails here; otherwise the empty fault listings below
    // would pass without checking anything.
    EXPECT_FALSE(layout.texts.empty()) << where;
    for (const Window& w : kWindows) {
        // layoutFaults returns an empty string when nothing is out of place, so a fault shows up
        // in the failure as its own text.
        EXPECT_EQ(testsupport::layoutFaults(layout, w.width, w.height), "")
            << where << " in a " << w.width << " x " << w.height << " window";
    }
}

// A drawing kit with its glyphs and a recorder of what it places.
class MenuLayout : public testing::Test {
protected:
    // Without baked glyphs no text has a width to lay out, so each test stops at once if baking
    // fails.
    void SetUp() override { ASSERT_TRUE(ui.bakeGlyphs()); }
    // The start menu's screens over the background.
    void checkLobby(Lobby& lobby, const std::string& where) {
        laidOut(layout, where, [&] {
            ui.drawBackground(0);
            // The time is passed at 0.1 instead of 0, so that the caret appears in the frame.
            lobby.screens->draw(ui, 0.1);  // the caret shows
        });
    }
    UiRenderer ui;
    // Members are built in declaration order, so ui exists before the recorder binds to it. Moving
    // layout above ui would hand it an unbuilt renderer.
    LayoutRecorder layout{ui};
};

// The kit's description lines in a box: kept, flowed on into an empty line, drawn smaller, cut.
TEST_F(MenuLayout, DescriptionsStayInTheirBox) {
    const std::string widescreen = "THE NEW SIDES CAN BE EMPTY AT SOME EDGES. WORKS BEST WITH NATIVE WORLD";
    // Three copies of a long sentence are sure to overflow the second line.
    const std::string tooLong = widescreen + " " + widescreen + " " + widescreen;
    const std::string longFirst = "NAME TAGS, THE PLAYER LIST AND HOW SOLID THE OTHERS ARE, AND MORE WORDS AFTER THEM";
    enum Shown { kAsGiven, kFlowedOn, kCut };
    struct Case {
        const char* name;
        std::string first, second;
        Shown shown;
    };
    const Case cases[] = {
        {"both fit", "BACK TO THE GAME", "A SECOND LINE", kAsGiven},
        {"smaller", "UNSTABLE: FILLS A WIDE WINDOW INSTEAD OF BLACK BARS", widescreen, kAsGiven},
        {"flows on", longFirst, "", kFlowedOn},
        {"cut", "ONE LINE", tooLong, kCut},
        {"one long word", "ONE LINE", std::string(200, 'W'), kCut},
    };
    // The box spans x 56 to 584, centred on the 640-wide canvas.
    const UiRect box = UiRect::sized(56, 400, 528, 40);
    for (const Case& c : cases) {
        laidOut(layout, c.name, [&] {
            // inBox lives until the lambda ends, so its scope covers the drawDescription call.
            const UiTextBox inBox(ui, box);
            // The first line is drawn at y 404, size 15, and the second at y 422, size 14.
            ui.drawDescription(box, 8, {{c.first, 404, 15, kUiCream}, {c.second, 422, 14, kUiBlueGrey}});
        });
        // Two texts are recorded even when the second line was given empty.
        ASSERT_EQ(layout.texts.size(), 2u) << c.name;
        const std::string& first = layout.texts[0].text;
        const std::string& second = layout.texts[1].text;
        switch (c.shown) {
        case kAsGiven:
            EXPECT_EQ(first, c.first);
            EXPECT_EQ(second, c.second);
            break;
        case kFlowedOn:
            EXPECT_NE(second, "") << c.name;
            // The overflowing tail of the first line moves onto the empty second line, so joining
            // the two with a space gives back the original.
            EXPECT_EQ(first + " " + second, c.first);
            break;
        case kCut:
            EXPECT_EQ(first, c.first);
            ASSERT_GT(second.size(), 3u) << c.name;
            EXPECT_EQ(second.substr(second.size() - 3), "...") << c.name;
            // rfind at position 0 is a starts-with test: what comes before "..." must be the start
            // of the given line.
            EXPECT_EQ(c.second.rfind(second.substr(0, second.size() - 3), 0), 0u) << c.name << ": " << second;
            break;
        }
    }
}

// Moves the start screen's selection onto `row`.
void selectRow(Lobby& lobby, int row) {
    // Sends one "d" key per frame, at most eight times, stopping once the start menu's selection
    // equals row. If row is never reached, the page is checked on whatever row is selected.
    for (int i = 0; i < 8 && lobby.screens->startMenu().selection() != row; ++i) lobby.frame(lobbyKeys("d"));
}

TEST_F(MenuLayout, StartScreenEveryRowTypingAndMessage) {
    struct Case {
        const char* name;
        bool release;
        int updater;  // -1: none
        int releaseId;
        bool otherInstalled;
    };
    // A name of fifteen of the widest letter: cut short of the NAME label.
    const std::string wide(kPlayerNameMax, 'W');
    const Case cases[] = {
        {"five rows", false, -1, 0, false},
        {"six rows", true, -1, 1, true},
        {"six rows, the other release missing", true, -1, 0, false},
        {"seven rows", true, UpdaterService::kAvailable, 1, false},
        {"seven rows, downloading", true, UpdaterService::kDownloading, 0, true},
    };
    for (const Case& c : cases) {
        FakeUpdater updater;
        if (c.updater >= 0) updater.state = c.updater;
        // With progress 100, the downloading row shows its largest figure.
        updater.progress = 100;
        StartMenu::Setup setup;
        setup.playerName = c.updater >= 0 ? wide : "ALEXANDER SMITH";
        setup.version = "0.8.6";
        setup.offerRelease = c.release;
        setup.releaseId = c.releaseId;
        setup.otherReleaseInstalled = c.otherInstalled;
        setup.updater = c.updater >= 0 ? &updater : nullptr;
        setup.startMessage = "A REPORT OF THE LAST SESSION IS KEPT: ZARER-2026-05-17-203015.TXT";
        Lobby lobby(setup, "rv.example:27777", "");
        // Each case is first checked with the selection left where the Lobby starts.
        checkLobby(lobby, std::string(c.name) + ", the message");
        {
            // A copy of the setup that differs only in a message split over two lines by \n.
            StartMenu::Setup twoLines = setup;
            twoLines.startMessage = "NO BROWSER: REPORT AT GITHUB.COM/ZORBO2-PORT/ZORBO2/ISSUES/NEW\nATTACH "
                                    "ZT2-SESSION.LOG, ZARER-LAST.LOG, ZARER-LAST.DMP, ZARER-LAST-SESSION.LOG";
            Lobby withNotice(twoLines, "rv.example:27777", "");
            checkLobby(withNotice, std::string(c.name) + ", a message of two lines");
        }
        // Every row the start menu lists is selected and checked in turn.
        for (int row : lobby.screens->startMenu().startMenuRows()) {
            selectRow(lobby, row);
            checkLobby(lobby, std::string(c.name) + ", row " + std::to_string(row));
        }
        selectRow(lobby, kRowName);
        // "e" on the name row starts editing, so the frame shows the name being typed.
        lobby.frame(lobbyKeys("e"));
        ASSERT_EQ(lobby.screens->startMenu().editing(), kRowName);
        checkLobby(lobby, std::string(c.name) + ", typing the name");
    }
}

TEST_F(MenuLayout, RoomListRowsPromptsAndMessages) {
    struct Case {
        const char* name;
        const char* directory;
        bool local;
        bool alive;
    };
    const Case cases[] = {
        {"local", "dir.example", true, false},
        {"no lobby service", "", false, false},
        {"connecting", "dir.example", false, false},
        {"connected", "dir.example", false, true},
    };
    for (const Case& c : cases) {
        // Each connection state is checked twice: once with an empty list and once with long and
        // wide room and server names.
        Lobby empty("rv.example:27777", c.directory);
        empty.sources.alive = c.alive;
        empty.openList(c.local);
        checkLobby(empty, std::string(c.name) + ", no rooms");

        Lobby lobby("rv.example:27777", c.directory);
        lobby.sources.alive = c.alive;
        lobby.sources.browsed = {browsed("SATURDAY RACERS", 12, true), browsed("Den", 1, true),
                                 browsed("WWWWWWWWWWWWWWW", 1)};
        // Three rooms with no players lengthen the list.
        for (const char* name : {"R1", "R2", "R3"}) lobby.sources.browsed.push_back(browsed(name, 0));
        lobby.sources.serverList = {server("Zorbo 2 server", "5.6.7.8:27777", 14), server("WWWWWWWWWWWWWWW", "9.9.9.9", 3)};
        lobby.openList(c.local);
        // Each row is checked with the selection on it, then "d" moves it down one row.
        for (std::size_t row = 0; row < lobby.list().rows().size(); ++row) {
            checkLobby(lobby, std::string(c.name) + ", row " + std::to_string(row));
            lobby.frame(lobbyKeys("d"));
        }
        // A join that cannot go online leaves its error on the list.
        lobby.session.startError = "cannot reach the rendezvous server (rv.example:27777): no route";
        // Four downs and "e" try to join while startError is set, so the refusal is drawn on the
        // list.
        lobby.frame(lobbyKeys("dddde"));
        checkLobby(lobby, std::string(c.name) + ", join refused");
        // Cleared so that the next case starts without the error.
        lobby.session.startError.clear();
    }
    Lobby lobby;
    lobby.sources.browsed = {browsed("SATURDAY RACERS", 3, true)};
    lobby.openList();
    lobby.frame(lobbyKeys("e"));
    // Nine backspace events; the next "e" shows the prompt that is checked as having no name.
    lobby.frame(std::vector<LobbyEvent>(9, LobbyEvent{kLobbyBackspace, 0}));
    lobby.frame(lobbyKeys("e"));
    checkLobby(lobby, "name prompt, no name");
    // Fifteen W's, the widest letter, fill the name prompt.
    lobby.frame(typed("WWWWWWWWWWWWWWW"));
    checkLobby(lobby, "name prompt, the widest name");
    lobby.frame(lobbyKeys("e"));
    // "~" is typed fifteen times into the password prompt.
    lobby.frame(typed("~~~~~~~~~~~~~~~"));
    checkLobby(lobby, "password prompt, new room");
    lobby.frame(lobbyKeys("x"));
    lobby.frame(lobbyKeys("de"));
    lobby.frame(lobbyKeys("e"));
    checkLobby(lobby, "password prompt, locked room, empty password");
}

TEST_F(MenuLayout, WaitingRoomLines) {
    struct Case {
        const char* name;
        int serverStatus;
        bool directoryRunning, directoryAlive, publicPort;
        int players;
        double firstUpdate;
    };
    const Case cases[] = {
        {"this pc", 0, false, false, false, 0, -1.0},
        {"server connected, listed", 2, true, true, true, 5, -1.0},
        {"connecting, finding the address", 1, true, true, false, 2, -1.0},
        {"no answer from the internet", 1, true, false, false, 0, 1.0},
    };
    for (const Case& c : cases) {
        // Only the two-player case uses the widest host name.
        Lobby lobby("rv.example:27777", "dir.example", c.players == 2 ? "WWWWWWWWWWWWWWW" : "ALEXANDER SMITH");
        lobby.sources.browsed = {browsed("SATURDAY RACERS", 1, true)};
        lobby.openList();
        lobby.frame(lobbyKeys("de"));
        lobby.frame(typed("secret"));
        lobby.frame(lobbyKeys("e"));
        // The locked room was joined with a password, so the screens must be in mode 2 before the
        // session fields are set.
        ASSERT_EQ(lobby.screens->mode(), 2) << c.name;
        lobby.session.state.serverStatus = c.serverStatus;
        lobby.session.state.directoryRunning = c.directoryRunning;
        lobby.session.state.directoryAlive = c.directoryAlive;
        lobby.session.state.publicPort = c.publicPort;
        lobby.session.state.firstUpdate = c.firstUpdate;
        lobby.session.state.now = 20.0;
        // The empty name checks that a player entry with no text still lays out.
        const char* names[] = {"MARIA-ELENA", "BO", "", "WWWWWWWWWWWWWWW", "JONATHAN_TAYLOR"};
        for (int i = 0; i < c.players; ++i) lobby.session.players.push_back(player(names[i], i % 2 == 0 ? 255 : 0x1E));
        for (int i = 0; i < 400; ++i) lobby.frame();  // past the six seconds of the server's answer
        checkLobby(lobby, c.name);
    }
}

TEST_F(MenuLayout, SetupScreenEveryPage) {
    // Both releases installed: the release rows carry their INSTALLED tags.
    const testsupport::TempFolder installed("zt-layout");
    // Creating each release's data folder with its boot file as a directory makes both releases
    // count as installed.
    for (const psx::GameRelease* release : {&psx::kReleasePal, &psx::kReleaseNtscU}) {
        std::filesystem::create_directories(installed.path(release->dataFolder) / release->bootFile);
    }
    // Every setup page is drawn twice: once for a folder with both releases present and once for a
    // folder with nothing in it.
    for (const std::string& folder : {installed.str(), installed.str("nothing here")}) {
        for (const testsupport::NamedSetupView& page : testsupport::everySetupPage(folder)) {
            laidOut(layout, page.name + " in " + folder, [&] {
                ui.drawBackground(0);
                drawSetupPage(ui, page.view);
            });
        }
    }
}

// The typed path growing one character at a time: the text and its caret stay inside the field.
TEST_F(MenuLayout, SetupTypedPathAtEveryLength) {
    const std::string path = "/home/player/Downloads/zorbo tumbleroo 2 (europe)/Zorbo Tumbleroo 2 (Track 01).bin";
    SetupPageView v;
    v.state = kChooseImage;
    v.typing = true;
    // n runs up to path.size() inclusive, so both the empty field and the full path are checked.
    for (std::size_t n = 0; n <= path.size(); ++n) {
        v.typed = path.substr(0, n);
        laidOut(layout, "typed " + v.typed, [&] { drawSetupPage(ui, v); });
    }
}

// The in-game menu on `page` with each of its selections (item pages) or rows (CONTROLS).
void checkMenuPage(InGameMenu& menu, LayoutRecorder& layout, int page, const std::string& where) {
    // Item pages take their item count, the CONTROLS and waiting pages take kControlsRows, and the
    // two confirm pages take 2. Any other page is drawn once.
    menu.page = page;
    int choices = 1;
    if (page >= kMenuPaused && page <= kMenuOnline) choices = static_cast<int>(menu.pageItems().size());
    if (page == kMenuControls || page == kMenuWaiting) choices = kControlsRows;
    if (page == kMenuConfirmMainMenu || page == kMenuConfirmQuit) choices = 2;
    for (int choice = 0; choice < choices; ++choice) {
        // The same number goes into selection, rebindRow and confirmChoice, so whichever one the
        // page reads is set to it.
        menu.selection = choice;
        menu.rebindRow = choice;
        menu.confirmChoice = choice;
        laidOut(layout, where + " page " + std::to_string(page) + " choice " + std::to_string(choice),
                [&] { menu.drawFrame(0.2); });
    }
}

TEST(InGameMenuLayout, EveryPageAndSelection) {
    struct Case {
        const char* name;
        bool online;
        const char* release;
        int records;
    };
    // Offline with no records, and online with twelve records so that the records page can scroll.
    const Case cases[] = {{"offline", false, "NTSC-U", 0}, {"online", true, "PAL", 12}};
    for (const Case& c : cases) {
        RuntimeOptions options;
        setDefaultBindings(options.bindings);
        options.volume = 55;
        options.opacity = 100;
        InGameMenu menu;
        MenuPlatform platform;
        platform.online = c.online;
        platform.releaseLabel = c.release;
        menu.attach(&options, platform);
        ASSERT_TRUE(menu.bakeGlyphs());
        // Twelve identical records rows.
        menu.recordsRows.assign(static_cast<std::size_t>(c.records), RecordsRow{"MOSSY HOLLOW", "1:01:01", "12 / 345"});
        LayoutRecorder layout(menu);
        menu.open();
        for (int page = kMenuPaused; page <= kMenuConfirmQuit; ++page) {
            for (int column = 0; column < 2; ++column) {
                menu.rebindColumn = column;
                // Column 1 is only checked on the CONTROLS and waiting pages; every other page is
                // drawn once, with column 0.
                if (page != kMenuControls && page != kMenuWaiting && column == 1) continue;
                checkMenuPage(menu, layout, page, std::string(c.name) + " column " + std::to_string(column));
            }
        }
        menu.page = kMenuControls;
        menu.message = "THAT KEY IS RESERVED";
        // The expiry of 10.0 lies after the drawing time of 0.2.
        menu.messageExpiry = 10.0;
        laidOut(layout, std::string(c.name) + " controls message", [&] { menu.drawFrame(0.2); });
        menu.page = kMenuPaused;
        menu.selection = 4;  // REPORT A BUG
        menu.message = "CANNOT OPEN THE BROWSER - REPORT AT GITHUB.COM/ZORBO2-PORT/ZORBO2/ISSUES/NEW\nATTACH "
                       "ZT2-SESSION.LOG, ZARER-LAST.LOG, ZARER-LAST.DMP, ZARER-LAST-SESSION.LOG";
        laidOut(layout, std::string(c.name) + " bug report without a browser", [&] { menu.drawFrame(0.2); });
        menu.message.clear();
        menu.page = kMenuRecords;
        menu.recordsScroll = 2;
        laidOut(layout, std::string(c.name) + " records scrolled", [&] { menu.drawFrame(0.2); });
        // A long notice is shown at time 1.0 and drawn at 1.5 with the menu closed.
        menu.page = kMenuClosed;
        menu.showMessage("CANNOT LOAD: NO SAVED STATE AT /home/player/games/zorbo tumbleroo 2/states/slot-1.state", 1.0);
        laidOut(layout, std::string(c.name) + " notice", [&] { menu.drawFrame(1.5); });
    }
}

}  // namespace
