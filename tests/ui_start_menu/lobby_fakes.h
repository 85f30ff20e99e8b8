// The start menu's screens over fake room sources and a fake session, driven frame by frame.
#pragma once
#include "contracts/updater_service.h"
#include "tests/ui_start_menu/lobby_keys.h"
#include "ui/lobby_screens.h"

#include <memory>
#include <string>
#include <vector>

namespace testsupport {

// No check or update ever succeeds here. Only startDownload is counted, and the version and error
// text are fixed.
class FakeUpdater : public UpdaterService {
public:
    void removeUpdateLeftovers() override {}
    void startCheck(const std::string&, const std::string&) override {}
    void startDownload() override { ++downloads; }
    bool apply(std::string&) override { return false; }
    std::string offeredVersion() const override { return "1.4.0-beta"; }
    std::string errorText() const override { return "disk full"; }
    int downloads = 0;
};

// Returns whatever the test puts in the public vectors and counts or records each call, so tests
// can check what the room list asked of its sources.
class FakeSources : public RoomSources {
public:
    void open(const std::string& server, const std::string& directory) override {
        // Stored as server|directory so one string shows both arguments. A local list is recorded
        // as just "|", both empty.
        opens.push_back(server + "|" + directory);
    }
    // The elapsed time is ignored. Only the number of polls matters, and the room list polls on
    // the frame after it opens.
    void poll(double) override { ++polls; }
    std::vector<BrowsedRoom> browsedRooms() const override { return browsed; }
    std::vector<DirectoryRoom> directoryRooms() const override { return listed; }
    std::vector<DirectoryServer> servers() const override { return serverList; }
    // False until a test sets it, which the list draws as connecting.
    bool directoryAlive() const override { return alive; }
    void closeBrowser() override { ++browserCloses; }
    void stopDirectory() override { ++directoryStops; }

    std::vector<BrowsedRoom> browsed;
    std::vector<DirectoryRoom> listed;
    std::vector<DirectoryServer> serverList;
    bool alive = false;
    std::vector<std::string> opens;
    int polls = 0, browserCloses = 0, directoryStops = 0;
};

// Records each OnlineSettings passed to start. A non-empty startError makes start fail and copies
// that text to `error`.
class FakeSession : public WaitingRoomSession {
public:
    bool start(const OnlineSettings& settings, std::string& error) override {
        starts.push_back(settings);
        if (!startError.empty()) error = startError;
        return startError.empty();
    }
    // Counted so tests can check that the waiting room pumps the session on every frame, including
    // the frame of the join.
    void pump() override { ++pumps; }
    std::vector<PlayerState> remotePlayers() const override { return players; }
    void leave() override { ++leaves; }
    // Returns the public state, which tests change directly between frames.
    WaitingRoomStatus status() const override { return state; }

    std::string startError;
    std::vector<OnlineSettings> starts;
    std::vector<PlayerState> players;
    WaitingRoomStatus state;
    int pumps = 0, leaves = 0;
};

inline BrowsedRoom browsed(const std::string& name, int players, bool locked = false) {
    BrowsedRoom r;
    r.name = name;
    r.players = players;
    r.locked = locked;
    return r;
}

// Three players unless a test gives another count.
inline DirectoryServer server(const std::string& name, const std::string& address, int players = 3) {
    DirectoryServer s;
    s.name = name;
    s.address = address;
    s.players = players;
    return s;
}

// The name goes through makeNameField. The level is cast to std::uint8_t, so only values 0 to 255
// survive unchanged.
inline PlayerState player(const std::string& name, int level) {
    PlayerState p;
    p.name = makeNameField(name);
    p.level = static_cast<std::uint8_t>(level);
    return p;
}

// One character event per byte, so a multibyte character becomes several events.
inline std::vector<LobbyEvent> typed(const std::string& text) {
    std::vector<LobbyEvent> list;
    for (char c : text) list.push_back({kLobbyCharacter, c});
    return list;
}

// Owns the fakes and the settings that LobbyScreens reaches through the pointers in
// RoomList::Setup. They are declared before screens, so screens is destroyed first and never
// outlives them.
class Lobby {
public:
    explicit Lobby(const std::string& rendezvous = "rv.example:27777", const std::string& directory = "dir.example",
                   const std::string& name = "Ann")
        : Lobby(namedMenu(name), rendezvous, directory) {}
    // The start screen as `menu` sets it up.
    Lobby(StartMenu::Setup menu, const std::string& rendezvous, const std::string& directory) {
        // The name starts as "old". Playing online copies the menu's player name over it, which
        // the waiting-room test checks.
        settings.rendezvous = rendezvous;
        settings.directory = directory;
        settings.name = "old";
        RoomList::Setup rooms;
        rooms.sources = &sources;
        rooms.session = &session;
        rooms.settings = &settings;
        screens = std::make_unique<LobbyScreens>(std::move(menu), std::move(rooms));
    }
    // One frame with these events; the frame's result.
    std::optional<StartMenuResult> frame(const std::vector<LobbyEvent>& events = {}) {
        // Adds 0.016 s per frame, so 400 frames are 6.4 s of lobby time.
        seconds += 0.016;
        return screens->frame(events, seconds);
    }
    // PLAY ONLINE (or LOCAL), then a frame that builds the rows.
    void openList(bool local = false) {
        // Enter on the first row opens the online list. Up then Enter, moving from the first row
        // to the row above it, opens the local one. The extra frame polls the sources and builds
        // the rows.
        frame(local ? lobbyKeys("ue") : lobbyKeys("e"));
        frame();
    }
    RoomList& list() { return screens->rooms(); }

    // These three members must stay declared before screens. They are destroyed after it because
    // the screens hold pointers to them.
    FakeSources sources;
    FakeSession session;
    OnlineSettings settings;
    std::unique_ptr<LobbyScreens> screens;
    double seconds = 0.0;

private:
    static StartMenu::Setup namedMenu(const std::string& name) {
        StartMenu::Setup menu;
        menu.playerName = name;
        return menu;
    }
};

}  // namespace testsupport
