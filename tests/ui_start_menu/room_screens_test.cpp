// The room list and the waiting room fed with events through the start menu's screens:
// prompts, joining, scrolling, refused passwords, and what each screen draws.
#include "online/lobby_room_sources.h"
#include "ui/lobby_screens.h"
#include "ui/ui_renderer.h"

#include "tests/support/drawn_texts.h"
#include "tests/ui_start_menu/lobby_fakes.h"
#include "tests/ui_start_menu/lobby_keys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

using testsupport::browsed;
using testsupport::Lobby;
using testsupport::player;
using testsupport::server;
using testsupport::typed;

// Mode 1 is the room list. The online list opens its sources with the settings' rendezvous and
// directory, the local list with both empty. The first poll comes one frame later, and a local
// list with no rooms holds just the create row.
TEST(RoomScreens, PlayOnlineAndPlayLocalOpenTheListOnTheirSources) {
    Lobby online;
    online.frame(lobbyKeys("e"));
    EXPECT_EQ(online.screens->mode(), 1);
    EXPECT_FALSE(online.list().local());
    EXPECT_EQ(online.sources.opens, std::vector<std::string>{"rv.example:27777|dir.example"});
    Lobby local;
    local.frame(lobbyKeys("ue"));
    EXPECT_TRUE(local.list().local());
    EXPECT_EQ(local.sources.opens, std::vector<std::string>{"|"});
    EXPECT_EQ(local.sources.polls, 0);
    local.frame();
    EXPECT_EQ(local.sources.polls, 1);
    EXPECT_EQ(local.list().rows().size(), 1u);
}

// The moves share the frame that opens the list, before any rows exist, so they leave selection 0.
// A later down works normally.
TEST(RoomScreens, UpOrDownBeforeTheRowsExistLeavesRowZero) {
    Lobby lobby;
    lobby.sources.browsed = {browsed("A", 1), browsed("B", 1)};
    lobby.frame(lobbyKeys("eddu"));
    EXPECT_EQ(lobby.list().selection(), 0);
    lobby.frame(lobbyKeys("d"));
    EXPECT_EQ(lobby.list().selection(), 1);
}

// Six rooms plus the create row and one server make 8 rows, five of them visible at a time.
// Selection 5 scrolls to 5 - 4 = 1, and selection 7 scrolls to 7 - 4 = 3.
TEST(RoomScreens, EightRowsScrollByOneAndUpFromTheTopSelectsTheServer) {
    Lobby lobby;
    for (const char* name : {"R1", "R2", "R3", "R4", "R5", "R6"}) lobby.sources.browsed.push_back(browsed(name, 1));
    lobby.sources.serverList = {server("EU", "5.6.7.8:27777")};
    lobby.openList();
    ASSERT_EQ(lobby.list().rows().size(), 8u);
    lobby.frame(lobbyKeys("dddd"));
    EXPECT_EQ(lobby.list().selection(), 4);
    EXPECT_EQ(lobby.list().scroll(), 0);
    lobby.frame(lobbyKeys("d"));
    EXPECT_EQ(lobby.list().selection(), 5);
    EXPECT_EQ(lobby.list().scroll(), 1);
    lobby.frame(lobbyKeys("dd"));
    EXPECT_EQ(lobby.list().scroll(), 3);
    // Down from the last row wraps to the create row and resets the scroll to 0.
    lobby.frame(lobbyKeys("d"));  // wraps to the create row
    EXPECT_EQ(lobby.list().selection(), 0);
    EXPECT_EQ(lobby.list().scroll(), 0);
    // Up from the create row wraps to the server row, row 7, and scrolls back to 3.
    lobby.frame(lobbyKeys("u"));
    EXPECT_EQ(lobby.list().selection(), 7);
    EXPECT_EQ(lobby.list().rows()[7].kind, 2u);
    EXPECT_EQ(lobby.list().scroll(), 3);
}

TEST(RoomScreens, RandomNamesHaveFourDigits) {
    std::set<std::string> seen;
    // Each name is "ROOM " and a number from 1000 to 9999. Over 200 draws, more than 150 distinct
    // names are expected from a random source.
    for (int i = 0; i < 200; ++i) {
        const std::string name = randomRoomName();
        ASSERT_EQ(name.size(), 9u) << name;
        ASSERT_EQ(name.substr(0, 5), "ROOM ");
        const int number = std::stoi(name.substr(5));
        EXPECT_GE(number, 1000);
        EXPECT_LE(number, 9999);
        seen.insert(name);
    }
    EXPECT_GT(seen.size(), 150u);
}

TEST(RoomScreens, CreateRowOpensTheNamePromptWithARandomName) {
    Lobby lobby;
    lobby.openList();
    // Enter on the create row opens the name prompt, prefilled with a random name.
    lobby.frame(lobbyKeys("e"));
    EXPECT_TRUE(lobby.list().naming());
    EXPECT_EQ(lobby.list().newRoomName().substr(0, 5), "ROOM ");
    // Up and down do nothing while a prompt is open.
    lobby.frame(lobbyKeys("ud"));
    EXPECT_TRUE(lobby.list().naming());
    lobby.frame(lobbyKeys("x"));
    EXPECT_FALSE(lobby.list().naming());
    EXPECT_EQ(lobby.screens->mode(), 1);
}

TEST(RoomScreens, NamePromptRules) {
    Lobby lobby;
    lobby.openList();
    lobby.frame(lobbyKeys("e"));
    // Nine backspaces remove the whole of the nine-character random name.
    std::vector<LobbyEvent> clear(9, LobbyEvent{kLobbyBackspace, 0});
    lobby.frame(clear);
    EXPECT_EQ(lobby.list().newRoomName(), "");
    // Three spaces leave no name, so Enter is refused with a message and the prompt stays open.
    lobby.frame(typed("   "));
    lobby.frame(lobbyKeys("e"));
    EXPECT_EQ(lobby.list().message(), "GIVE THE ROOM A NAME");
    EXPECT_EQ(lobby.list().newRoomName(), "");
    EXPECT_TRUE(lobby.list().naming());
    // The '!' is dropped and the name stops at 15 characters: "My room_0123456".
    lobby.frame(typed("My room!_0123456789"));
    EXPECT_EQ(lobby.list().newRoomName(), "My room_0123456");
    // A valid name moves on to the password prompt, marked as creating, and clears the message.
    lobby.frame(lobbyKeys("e"));
    EXPECT_FALSE(lobby.list().naming());
    EXPECT_TRUE(lobby.list().asking());
    EXPECT_TRUE(lobby.list().forCreating());
    EXPECT_EQ(lobby.list().message(), "");
}

TEST(RoomScreens, NewRoomWithPasswordJoinsAsCreator) {
    Lobby lobby;
    lobby.openList();
    lobby.frame(lobbyKeys("e"));
    lobby.frame(std::vector<LobbyEvent>(9, LobbyEvent{kLobbyBackspace, 0}));
    // The two trailing spaces do not survive into the room name, which is started as "Den".
    lobby.frame(typed("Den  "));
    lobby.frame(lobbyKeys("e"));
    // Spaces are dropped from the password, so "a b~" becomes "ab~".
    lobby.frame(typed("a b~"));
    EXPECT_EQ(lobby.list().password(), "ab~");
    lobby.frame(lobbyKeys("e"));
    // Starting a room fills the settings from the menu's name and the lobby's servers, enables
    // online play, enters the waiting room (mode 2), closes the browser and stops the directory
    // once each.
    ASSERT_EQ(lobby.session.starts.size(), 1u);
    const OnlineSettings& s = lobby.session.starts[0];
    EXPECT_EQ(s.room, "Den");
    EXPECT_EQ(s.password, "ab~");
    EXPECT_EQ(s.name, "Ann");
    EXPECT_TRUE(s.enabled);
    EXPECT_EQ(s.rendezvous, "rv.example:27777");
    EXPECT_EQ(s.directory, "dir.example");
    EXPECT_TRUE(lobby.list().creating());
    EXPECT_EQ(lobby.screens->mode(), 2);
    EXPECT_EQ(lobby.list().waitingRoomName(), "Den");
    EXPECT_EQ(lobby.sources.browserCloses, 1);
    EXPECT_EQ(lobby.sources.directoryStops, 1);
}

TEST(RoomScreens, PasswordTakesFifteenCharacters) {
    Lobby lobby;
    lobby.openList();
    lobby.frame(lobbyKeys("e"));
    lobby.frame(lobbyKeys("e"));
    // The password stops at 15 characters.
    lobby.frame(typed("0123456789abcdefgh"));
    EXPECT_EQ(lobby.list().password(), "0123456789abcde");
    // The backspace edits the password and the escape cancels the prompt. No session is ever
    // started.
    lobby.frame(lobbyKeys("bx"));
    EXPECT_FALSE(lobby.list().asking());
    EXPECT_TRUE(lobby.session.starts.empty());
}

TEST(RoomScreens, LockedRoomAsksAndRefusesAnEmptyPassword) {
    Lobby lobby;
    lobby.sources.browsed = {browsed("Vault", 2, true)};
    lobby.openList();
    // Row 1 is the locked room. Enter asks for its password, not marked as creating.
    lobby.frame(lobbyKeys("de"));
    EXPECT_TRUE(lobby.list().asking());
    EXPECT_FALSE(lobby.list().forCreating());
    // An empty password is refused with a message and the prompt stays.
    lobby.frame(lobbyKeys("e"));
    EXPECT_EQ(lobby.list().message(), "TYPE THE PASSWORD");
    EXPECT_TRUE(lobby.list().asking());
    lobby.frame(typed("key"));
    lobby.frame(lobbyKeys("e"));
    ASSERT_EQ(lobby.session.starts.size(), 1u);
    EXPECT_EQ(lobby.session.starts[0].room, "Vault");
    EXPECT_EQ(lobby.session.starts[0].password, "key");
    EXPECT_FALSE(lobby.list().creating());
    EXPECT_EQ(lobby.list().message(), "");
}

// A room with two players and two member endpoints. The seeding case expects both endpoints among
// the join's seeds.
DirectoryRoom directoryRoom(const std::string& name, const std::string& rendezvous) {
    DirectoryRoom r;
    r.name = name;
    r.players = 2;
    r.rendezvous = rendezvous;
    r.members = {Endpoint{0x0100007Fu, 0x5E1Fu}, Endpoint{0x0401A8C0u, 0x611Eu}};
    return r;
}

// One row of the list to join, and what the session must be started with. The row counts from 0,
// the create row.
struct JoinCase {
    const char* name;
    bool local;
    std::string directory;           // the settings' lobby directory
    std::vector<DirectoryRoom> rooms;
    std::vector<DirectoryServer> servers;
    int row;
    std::string rendezvous;          // the session's
    std::vector<std::string> seeds;
    bool throughDirectory;
};

class RoomJoin : public testing::TestWithParam<JoinCase> {};

// The directory room has 2 players against the browsed room's 1, so it sorts to row 1 ahead of
// "Heard". The server row follows "Heard" at row 2.
TEST_P(RoomJoin, FillsTheSettings) {
    const JoinCase& c = GetParam();
    Lobby lobby("rv.example:27777", c.directory);
    lobby.sources.browsed = {browsed("Heard", 1)};
    lobby.sources.listed = c.rooms;
    lobby.sources.serverList = c.servers;
    lobby.openList(c.local);
    for (int i = 0; i < c.row; ++i) lobby.frame(lobbyKeys("d"));
    lobby.frame(lobbyKeys("e"));
    ASSERT_EQ(lobby.session.starts.size(), 1u);
    const OnlineSettings& s = lobby.session.starts[0];
    EXPECT_EQ(s.rendezvous, c.rendezvous);
    EXPECT_EQ(s.seeds, c.seeds);
    EXPECT_EQ(s.joinThroughDirectory, c.throughDirectory);
    EXPECT_EQ(s.directory, c.local ? "" : c.directory);
    EXPECT_EQ(s.password, "");
    EXPECT_FALSE(lobby.list().creating());
    EXPECT_EQ(lobby.screens->mode(), 2);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, RoomJoin,
    testing::Values(
        JoinCase{"LocalClearsServerAndDirectory", true, "dir.example", {}, {}, 1, "", {}, false},
        JoinCase{"HeardRoomUsesTheSettingsServer", false, "dir.example", {}, {}, 1, "rv.example:27777", {}, false},
        JoinCase{"DirectoryRoomWithRendezvousUsesOnlyThatServer", false, "dir.example",
                 {directoryRoom("Listed", "9.9.9.9:27777")}, {}, 1, "9.9.9.9:27777", {}, false},
        JoinCase{"DirectoryRoomWithoutRendezvousSeedsItsMembers", false, "dir.example",
                 {directoryRoom("Listed", "")}, {}, 1, "rv.example:27777",
                 {"127.0.0.1:8030", "192.168.1.4:7777"}, true},
        JoinCase{"ServerRowUsesItsAddress", false, "dir.example", {}, {server("EU", "5.6.7.8:27777")}, 2,
                 "5.6.7.8:27777", {}, false}),
    [](const testing::TestParamInfo<JoinCase>& info) { return std::string(info.param.name); });

// With no rendezvous in the settings, the join takes the first listed server's address.
TEST(RoomScreens, WithoutAServerTheFirstListedServerIsUsed) {
    Lobby lobby("", "dir.example");
    lobby.sources.browsed = {browsed("Heard", 1)};
    lobby.sources.serverList = {server("EU", "5.6.7.8:27777"), server("US", "1.1.1.1:27777")};
    lobby.openList();
    lobby.frame(lobbyKeys("de"));
    ASSERT_EQ(lobby.session.starts.size(), 1u);
    EXPECT_EQ(lobby.session.starts[0].rendezvous, "5.6.7.8:27777");
    EXPECT_EQ(lobby.session.starts[0].room, "Heard");
}

// A failed start keeps the list open with the session's error text and leaves the browser open.
TEST(RoomScreens, FailedStartKeepsTheListWithTheErrorText) {
    Lobby lobby;
    lobby.session.startError = "cannot create a UDP socket";
    lobby.sources.browsed = {browsed("Heard", 1)};
    lobby.openList();
    lobby.frame(lobbyKeys("de"));
    EXPECT_EQ(lobby.screens->mode(), 1);
    EXPECT_EQ(lobby.list().message(), "cannot create a UDP socket");
    EXPECT_EQ(lobby.sources.browserCloses, 0);
}

// Escape closes the browser but does not stop the directory, and the start menu comes back on the
// play-online row.
TEST(RoomScreens, EscapeGoesBackToTheStartScreen) {
    Lobby lobby;
    lobby.openList();
    lobby.frame(lobbyKeys("x"));
    EXPECT_EQ(lobby.screens->mode(), 0);
    EXPECT_EQ(lobby.sources.browserCloses, 1);
    EXPECT_EQ(lobby.sources.directoryStops, 0);
    EXPECT_EQ(lobby.screens->startMenu().selection(), kRowPlayOnline);
}

struct RefusalCase {
    const char* name;
    bool create;
    const char* message;
};

class RoomRefusal : public testing::TestWithParam<RefusalCase> {};

TEST_P(RoomRefusal, ReopensTheListWithTheMessage) {
    const RefusalCase& c = GetParam();
    Lobby lobby;
    lobby.sources.browsed = {browsed("Vault", 2, true)};
    lobby.openList();
    if (c.create) {
        // Create path: the first Enter opens the name prompt and the second accepts the random
        // name. Join path: Enter on the locked room at row 1.
        lobby.frame(lobbyKeys("ee"));
    } else {
        lobby.frame(lobbyKeys("de"));
    }
    lobby.frame(typed("guess"));
    lobby.frame(lobbyKeys("e"));
    ASSERT_EQ(lobby.screens->mode(), 2);
    lobby.frame();
    // One pump in the joining frame and one in this frame make 2.
    EXPECT_EQ(lobby.session.pumps, 2);  // the frame of the join pumps too
    // A rejected password makes the screen leave the session, reopen the sources (a second open)
    // and show the list with a message that depends on whether the room was being created.
    lobby.session.state.passwordRejected = true;
    lobby.frame();
    EXPECT_EQ(lobby.session.leaves, 1);
    EXPECT_EQ(lobby.screens->mode(), 1);
    EXPECT_EQ(lobby.list().message(), c.message);
    EXPECT_EQ(lobby.sources.opens.size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Rooms, RoomRefusal,
                         testing::Values(RefusalCase{"JoiningALockedRoom", false, "WRONG PASSWORD"},
                                         RefusalCase{"CreatingAnExistingRoom", true,
                                                     "THAT ROOM EXISTS - ANOTHER PASSWORD"}),
                         [](const testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

TEST(RoomScreens, WaitingRoomEnterPlaysOnlineAndEscapeLeaves) {
    Lobby lobby;
    lobby.sources.browsed = {browsed("Heard", 1)};
    lobby.openList();
    lobby.frame(lobbyKeys("de"));
    ASSERT_EQ(lobby.screens->mode(), 2);
    // Typed characters do nothing in the waiting room, and escape leaves the session.
    lobby.frame(typed("zz"));
    lobby.frame(lobbyKeys("x"));
    EXPECT_EQ(lobby.session.leaves, 1);
    EXPECT_EQ(lobby.screens->mode(), 1);
    lobby.frame(lobbyKeys("de"));
    ASSERT_EQ(lobby.screens->mode(), 2);
    lobby.settings.name = "changed";
    // Enter in the waiting room ends the menu with kPlayOnline and writes the menu's player name
    // and the joined room into the settings.
    EXPECT_EQ(lobby.frame(lobbyKeys("e")), std::optional<StartMenuResult>(StartMenuResult::kPlayOnline));
    EXPECT_EQ(lobby.settings.name, "Ann");
    EXPECT_EQ(lobby.settings.room, "Heard");
}

// Drawing: the screens' vertex lists hold the vertex lists of texts drawn directly.
class Drawn {
public:
    // Draws the whole current screen over the background into one renderer and checks the texts'
    // positions, labelled by which screen was drawn.
    explicit Drawn(Lobby& lobby) {
        EXPECT_TRUE(ui.bakeGlyphs());
        ui.drawBackground(0);
        lobby.screens->draw(ui, lobby.seconds);
        testsupport::expectTextsInPlace(ui, lobby.screens->mode() == 2 ? "waiting room" : "room list");
    }
    // Draws just one call into a fresh renderer and checks that its vertices appear as one
    // unbroken run inside the full screen's vertices.
    bool has(const std::function<void(UiRenderer&)>& draw) const {
        UiRenderer part;
        EXPECT_TRUE(part.bakeGlyphs());
        draw(part);
        const auto& all = ui.vertexList();
        const auto& piece = part.vertexList();
        return std::search(all.begin(), all.end(), piece.begin(), piece.end()) != all.end();
    }
    bool centred(const std::string& text, float y, float size, const UiColour& colour) const {
        return has([&](UiRenderer& p) { p.drawTextCenteredSolid(text, y, size, colour); });
    }
    UiRenderer ui;
};

TEST(RoomScreensDrawing, ListStatusLines) {
    // An empty directory means the build has no lobby service. The list then says so and shows
    // local rooms only.
    Lobby none("rv", "");
    none.openList();
    EXPECT_TRUE(Drawn(none).centred("NO LOBBY SERVICE IN THIS BUILD - SHOWING LOCAL ROOMS ONLY", 134, 16, kUiRed));
    EXPECT_TRUE(Drawn(none).centred("NO ROOMS YET - BE THE FIRST, CREATE ONE", 220, 17, kUiBlueGrey));
    EXPECT_TRUE(Drawn(none).centred("ROOMS OF THE AMERICAN (NTSC-U) RELEASE", 151, 14, kUiBlueGrey));
    Lobby local;
    local.openList(true);
    EXPECT_TRUE(Drawn(local).centred("THIS PC AND YOUR LOCAL NETWORK", 134, 16, kUiBlueGrey));
    EXPECT_TRUE(Drawn(local).centred("NO LOCAL ROOMS YET - CREATE ONE", 220, 17, kUiBlueGrey));
    Lobby online;
    online.openList();
    EXPECT_TRUE(Drawn(online).centred("CONNECTING...", 134, 16, kUiRed));
    // The status line follows directoryAlive: red while connecting, green once alive.
    online.sources.alive = true;
    EXPECT_TRUE(Drawn(online).centred("CONNECTED", 134, 16, kUiGreen));
    EXPECT_TRUE(Drawn(online).has([](UiRenderer& p) { p.drawKeyHints("UP DOWN  SELECT      ENTER  JOIN      ESC  BACK"); }));
}

TEST(RoomScreensDrawing, RowsPadlockAndScrollMarks) {
    Lobby lobby;
    lobby.sources.browsed = {browsed("Vault", 1, true)};
    for (const char* name : {"R1", "R2", "R3", "R4", "R5"}) lobby.sources.browsed.push_back(browsed(name, 0));
    lobby.sources.serverList = {server("eu", "5.6.7.8:27777", 4)};
    lobby.openList();
    // Selects row 1, the locked room. Rows start at y 172 and are 44 apart, so row 1 sits at 172 +
    // 44 = 216.
    lobby.frame(lobbyKeys("d"));
    {
        const Drawn d(lobby);
        // Row 1 at y 216, selected: name, players and padlock.
        EXPECT_TRUE(d.has([](UiRenderer& p) { p.drawText("VAULT", 146, 221, 26, kUiYellow, kUiOrange, true); }));
        // The player count is right-aligned at x 494, and the padlock sits 30 to the left of it.
        const float w = d.ui.textWidth("1 PLAYER", 22);
        EXPECT_TRUE(d.has([&](UiRenderer& p) {
            p.drawTextSolid("1 PLAYER", 494 - w, 224, 22, UiColour::fromBytes(255, 244, 200), true);
        }));
        EXPECT_TRUE(d.has([&](UiRenderer& p) { p.drawPadlock(494 - w - 30, 225, kUiYellow); }));
        // The down mark shows because rows lie below the five visible ones. The up mark is absent
        // at scroll 0.
        EXPECT_TRUE(d.has([](UiRenderer& p) { p.drawTriangle(320, 398, 308, 386, 332, 386, kUiYellow); }));
        EXPECT_FALSE(d.has([](UiRenderer& p) { p.drawTriangle(320, 166, 308, 178, 332, 178, kUiYellow); }));
        EXPECT_FALSE(d.centred("NO ROOMS YET - BE THE FIRST, CREATE ONE", 220, 17, kUiBlueGrey));
    }
    // Up twice goes 1 to 0, then wraps to the server row 7. That scrolls to 3, so the server shows
    // in visible slot 4.
    lobby.frame(lobbyKeys("uu"));  // the server row, last
    const Drawn d(lobby);
    const float y = 172 + 44 * 4;
    // The server's name is upper-cased, and its count is labelled SERVER.
    EXPECT_TRUE(d.has([&](UiRenderer& p) { p.drawText("EU", 146, y + 5, 26, kUiYellow, kUiOrange, true); }));
    const float w = d.ui.textWidth("SERVER 4", 20);
    EXPECT_TRUE(d.has([&](UiRenderer& p) {
        p.drawTextSolid("SERVER 4", 494 - w, y + 9, 20, UiColour::fromBytes(255, 244, 200), true);
    }));
    // At the bottom of the scroll the marks swap: up is shown and down is not.
    EXPECT_TRUE(d.has([](UiRenderer& p) { p.drawTriangle(320, 166, 308, 178, 332, 178, kUiYellow); }));
    EXPECT_FALSE(d.has([](UiRenderer& p) { p.drawTriangle(320, 398, 308, 386, 332, 386, kUiYellow); }));
}

TEST(RoomScreensDrawing, PromptsDrawOnlyThePrompt) {
    Lobby lobby;
    lobby.sources.browsed = {browsed("Vault", 1, true)};
    lobby.openList();
    lobby.frame(lobbyKeys("de"));
    lobby.frame(typed("ab"));
    // With a password typed, the first Enter joins. Escape then leaves back to the list.
    lobby.frame(lobbyKeys("e"));  // a password is there: joins
    lobby.frame(lobbyKeys("x"));  // back to the list
    lobby.frame(lobbyKeys("de"));
    // Enter with an empty password on the locked room's prompt is refused, so the prompt shows its
    // refusal line.
    lobby.frame(lobbyKeys("e"));
    const Drawn d(lobby);
    EXPECT_TRUE(d.centred("THIS ROOM NEEDS A PASSWORD", 166, 20, kUiCyan));
    EXPECT_TRUE(d.centred("ENTER  JOIN      ESC  CANCEL", 300, 20, kUiBlueGrey));
    EXPECT_TRUE(d.centred("TYPE THE PASSWORD", 350, 22, kUiRed));
    EXPECT_FALSE(d.has([](UiRenderer& p) { p.drawKeyHints("UP DOWN  SELECT      ENTER  JOIN      ESC  BACK"); }));
    lobby.frame(lobbyKeys("x"));
    // From row 1, up reaches the create row. The first Enter opens the name prompt, the second
    // accepts the random name, and the create-password prompt shows.
    lobby.frame(lobbyKeys("uee"));
    const Drawn created(lobby);
    EXPECT_TRUE(created.centred("PASSWORD  (LEAVE EMPTY FOR AN OPEN ROOM)", 166, 20, kUiCyan));
    EXPECT_TRUE(created.centred("ENTER  CREATE      ESC  CANCEL", 300, 20, kUiBlueGrey));
    EXPECT_TRUE(created.centred("ONLY PLAYERS WHO KNOW IT CAN JOIN", 326, 15, kUiBlueGrey));
    lobby.frame(lobbyKeys("x"));
    // Selection is still the create row, so Enter reopens the name prompt. The name is cleared and
    // Enter refused, leaving an empty field drawn as an underscore.
    lobby.frame(lobbyKeys("e"));
    lobby.frame(std::vector<LobbyEvent>(9, LobbyEvent{kLobbyBackspace, 0}));
    lobby.frame(lobbyKeys("e"));
    const Drawn named(lobby);
    EXPECT_TRUE(named.centred("NAME OF THE NEW ROOM", 166, 22, kUiCyan));
    EXPECT_TRUE(named.centred("GIVE THE ROOM A NAME", 340, 22, kUiRed));
    EXPECT_TRUE(named.has([](UiRenderer& p) { p.drawTextCentered("_", 208, 34, kUiYellow, kUiOrange); }));
}

// Joins the room "Den" at row 1, typing a password first when it is locked, and checks that the
// waiting room (mode 2) is showing.
Lobby& joined(Lobby& lobby, bool locked = false) {
    lobby.sources.browsed = {browsed("Den", 1, locked)};
    lobby.openList();
    lobby.frame(lobbyKeys("de"));
    if (locked) {
        lobby.frame(typed("pw"));
        lobby.frame(lobbyKeys("e"));
    }
    EXPECT_EQ(lobby.screens->mode(), 2);
    return lobby;
}

TEST(RoomScreensDrawing, WaitingRoomPlayersAndLines) {
    Lobby lobby;
    joined(lobby, true);
    {
        const Drawn d(lobby);
        // The room name is drawn upper-cased, with a padlock 14 past the right edge of the centred
        // name when the room is locked.
        EXPECT_TRUE(d.has([](UiRenderer& p) { p.drawTextCentered("DEN", 134, 34, kUiYellow, kUiOrange); }));
        EXPECT_TRUE(d.has([&](UiRenderer& p) { p.drawPadlock(320 + d.ui.textWidth("DEN", 34) / 2 + 14, 140, kUiYellow); }));
        EXPECT_TRUE(d.centred("THIS PC AND LOCAL NETWORK", 168, 15, kUiBlueGrey));
        // The player's own name is first at y 214, with a waiting line under it while nobody else
        // is there.
        EXPECT_TRUE(d.has([](UiRenderer& p) { p.drawText("ANN", 150, 214, 24, kUiYellow, kUiOrange, true); }));
        EXPECT_TRUE(d.has([](UiRenderer& p) { p.drawTextSolid("WAITING FOR OTHERS...", 150, 250, 20, kUiBlueGrey, false); }));
        EXPECT_TRUE(d.centred("NO HOST - LEAVE AND COME BACK ANY TIME", 410, 17, kUiBlueGrey));
        EXPECT_TRUE(d.has([](UiRenderer& p) { p.drawKeyHints("ENTER  START THE GAME      ESC  BACK"); }));
    }
    // Others follow 30 apart, from y 244. An empty name is drawn as "?", and level 0x1E as "LEVEL
    // 1E".
    lobby.session.players = {player("bo", 255), player("", 0x1E)};
    lobby.session.state.serverStatus = 2;
    lobby.session.state.directoryRunning = true;
    lobby.session.state.directoryAlive = true;
    {
        const Drawn d(lobby);
        EXPECT_TRUE(d.centred("SERVER CONNECTED", 168, 15, kUiGreen));
        EXPECT_TRUE(d.centred("FINDING YOUR PUBLIC ADDRESS...", 184, 15, kUiBlueGrey));
        EXPECT_TRUE(d.has([](UiRenderer& p) { p.drawText("BO", 150, 244, 24, kUiCream, kUiGrey, true); }));
        EXPECT_TRUE(d.has([](UiRenderer& p) { p.drawText("?", 150, 274, 24, kUiCream, kUiGrey, true); }));
        const float w = d.ui.textWidth("LEVEL 1E", 20);
        EXPECT_TRUE(d.has([&](UiRenderer& p) { p.drawTextSolid("LEVEL 1E", 490 - w, 277, 20, kUiCyan, true); }));
        EXPECT_FALSE(d.has([](UiRenderer& p) { p.drawTextSolid("WAITING FOR OTHERS...", 150, 250, 20, kUiBlueGrey, false); }));
    }
}

TEST(RoomScreensDrawing, WaitingRoomServerAndDirectoryLines) {
    Lobby lobby;
    joined(lobby);
    lobby.session.state.serverStatus = 1;
    EXPECT_TRUE(Drawn(lobby).centred("CONNECTING TO THE SERVER...", 168, 15, kUiRed));
    lobby.session.state.directoryRunning = true;
    // With the directory running but not alive, a second line shows it connecting.
    EXPECT_TRUE(Drawn(lobby).centred("CONNECTING...", 184, 15, kUiBlueGrey));
    lobby.session.state.serverStatus = 0;
    lobby.session.state.directoryAlive = true;
    // When the directory is alive and a public port is known, the first line says the room is
    // listed, whatever the server status is.
    lobby.session.state.publicPort = true;
    EXPECT_TRUE(Drawn(lobby).centred("YOUR ROOM IS LISTED - OTHERS CAN JOIN IT", 168, 15, kUiGreen));
    lobby.session.state.serverStatus = 1;
    // 400 frames at 0.016 s are 6.4 s. A server still connecting after that is reported as not
    // answering.
    for (int i = 0; i < 400; ++i) lobby.frame();  // more than 6 s in the waiting room
    EXPECT_TRUE(Drawn(lobby).centred("SERVER DOES NOT ANSWER - LOCAL PLAYERS STILL WORK", 168, 15, kUiRed));
}

TEST(RoomScreensDrawing, FirewallLinesAfterEightQuietSeconds) {
    Lobby lobby;
    joined(lobby);
    lobby.session.state.serverStatus = 1;
    // The firewall lines show when no peers have been heard for more than eight seconds. 9.5 - 1.0
    // = 8.5 s shows them, and the 8.5 s case below gives 7.5 s, which does not.
    lobby.session.state.firstUpdate = 1.0;
    lobby.session.state.now = 9.5;
    const std::string first = "NO ANSWER FROM THE INTERNET - A FIREWALL OR ANTIVIRUS MAY BLOCK ZORBO2";
    EXPECT_TRUE(Drawn(lobby).centred(first, 404, 14, kUiRed));
    EXPECT_TRUE(Drawn(lobby).centred(
        "ALLOW IT (KASPERSKY: PROTECTION - FIREWALL - APPLICATION RULES). SEE THE FAQ ON THE WEBSITE", 418, 13, kUiRed));
    // Having peers hides the firewall lines, and the usual no-host line shows again.
    lobby.session.state.hasPeers = true;
    EXPECT_FALSE(Drawn(lobby).centred(first, 404, 14, kUiRed));
    EXPECT_TRUE(Drawn(lobby).centred("NO HOST - LEAVE AND COME BACK ANY TIME", 410, 17, kUiBlueGrey));
    lobby.session.state.hasPeers = false;
    lobby.session.state.now = 8.5;
    EXPECT_FALSE(Drawn(lobby).centred(first, 404, 14, kUiRed));
}

TEST(RoomScreensDrawing, SixOtherPlayersListFive) {
    Lobby five;
    joined(five);
    Lobby six;
    joined(six);
    for (int i = 0; i < 5; ++i) five.session.players.push_back(player("p" + std::to_string(i), 255));
    six.session.players = five.session.players;
    six.session.players.push_back(player("extra", 255));
    // Adding a sixth other player leaves the drawing identical, so at most five others are listed.
    EXPECT_EQ(Drawn(five).ui.vertexList(), Drawn(six).ui.vertexList());
}

}  // namespace

namespace {

TEST(RoomScreens, NoLanSwitchLeavesOnlyTheServerToAsk) {
    // With ZT2_NOLAN unset the browser probes the local network. Any value turns probing off. The
    // variable is unset again at the end so other tests see the default.
    unsetenv("ZT2_NOLAN");
    EXPECT_TRUE(LobbyRoomSources().browser.lanProbes);
    setenv("ZT2_NOLAN", "1", 1);
    EXPECT_FALSE(LobbyRoomSources().browser.lanProbes);
    unsetenv("ZT2_NOLAN");
}

}  // namespace

namespace {

TEST(RoomScreens, LocalListLeavesOutTheDirectorysLastLists) {
    Lobby lobby;
    lobby.sources.browsed = {browsed("Heard", 1)};
    lobby.sources.listed = {directoryRoom("Listed", "")};
    lobby.sources.serverList = {server("EU", "5.6.7.8:27777")};
    lobby.openList();
    // Online: the create row, the listed room (2 players), the heard room (1 player) and the
    // server.
    EXPECT_EQ(lobby.list().rows().size(), 4u);
    lobby.frame(lobbyKeys("x"));
    lobby.openList(true);
    // The local list keeps only the create row and the browsed room. The directory's rooms and
    // servers from the earlier online list are left out.
    ASSERT_EQ(lobby.list().rows().size(), 2u);
    EXPECT_EQ(lobby.list().rows()[1].name, "Heard");
}

}  // namespace
