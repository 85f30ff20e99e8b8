// The start menu's own room sources against a lobby directory stand-in on 127.0.0.1: the
// directory's rooms and servers reach the list, and a local list stops the directory.
#include "online/lobby_room_sources.h"
#include "tests/online/http_stand_in.h"
#include "tests/ui_start_menu/lobby_keys.h"
#include "ui/lobby_screens.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

// A waiting-room session that never starts: start fails with the error "offline" and the other
// calls do nothing or return empty values, so only the directory can put rooms into the list.
class NoSession : public WaitingRoomSession {
public:
    bool start(const OnlineSettings&, std::string& error) override {
        error = "offline";
        return false;
    }
    void pump() override {}
    std::vector<PlayerState> remotePlayers() const override { return {}; }
    void leave() override {}
    WaitingRoomStatus status() const override { return {}; }
};

TEST(RoomSources, DirectoryRoomsAndServersReachTheListAndALocalListStopsTheDirectory) {
    setenv("no_proxy", "127.0.0.1,localhost", 1);
    // This variable is set only while the sources are constructed just below, and removed right
    // after, so it is in the environment during that construction alone.
    setenv("ZT2_NOLAN", "1", 1);
    onlinetest::HttpStandIn http;
    // Only the rooms query gets a body: one R line and one S line, tab separated, carrying the
    // names, player counts and addresses that the row checks below expect. Any other request gets
    // a default answer.
    http.answer = [](const onlinetest::SeenRequest& r) {
        onlinetest::StandInAnswer a;
        if (r.target.rfind("/api/rooms?", 0) == 0) {
            a.body = "R\tDen\t2\t127.0.0.1:7777\tx\t\t1\nS\tEU one\t4\t127.0.0.1:27777\tx\n";
        }
        return a;
    };
    LobbyRoomSources sources;
    unsetenv("ZT2_NOLAN");
    NoSession session;
    OnlineSettings settings;
    settings.rendezvous = "";
    settings.directory = http.base("/api");
    RoomList::Setup rooms;
    rooms.sources = &sources;
    rooms.session = &session;
    rooms.settings = &settings;
    StartMenu::Setup menu;
    menu.playerName = "Ann";
    LobbyScreens screens(std::move(menu), std::move(rooms));

    double seconds = 0;
    screens.frame(lobbyKeys("e"), seconds);
    ASSERT_TRUE(http.waitFor(1));
    EXPECT_EQ(http.seen()[0].target, "/api/rooms?version=4&region=u");
    // Polls up to 500 times with 10 ms sleeps, advancing the frame clock by 0.016 s each time,
    // until the create row, the room and the server are all listed.
    for (int i = 0; i < 500 && screens.rooms().rows().size() < 3; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        screens.frame({}, seconds += 0.016);
    }
    // Row 0 is the create row, so the room comes second and the server, kind 2, comes third.
    const std::vector<RoomListEntry>& rows = screens.rooms().rows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1].name, "Den");
    EXPECT_TRUE(rows[1].listed);
    EXPECT_TRUE(rows[1].locked);
    EXPECT_EQ(rows[1].players, 2);
    ASSERT_EQ(rows[1].endpoints.size(), 1u);
    EXPECT_EQ(formatEndpoint(rows[1].endpoints[0]), "127.0.0.1:7777");
    EXPECT_EQ(rows[2].kind, 2u);
    EXPECT_EQ(rows[2].serverAddress, "127.0.0.1:27777");
    // The directory is still alive and browsing after the list has been filled.
    EXPECT_TRUE(sources.directoryAlive());
    EXPECT_TRUE(sources.directory.browsing.load());

    // Back, then PLAY LOCAL: the directory stops and the list holds the create row only.
    screens.frame(lobbyKeys("xue"), seconds += 0.016);
    EXPECT_TRUE(screens.rooms().local());
    EXPECT_FALSE(sources.directory.running.load());
    // The rows are checked only after one more frame, when they hold just the create row.
    screens.frame({}, seconds += 0.016);
    EXPECT_EQ(screens.rooms().rows().size(), 1u);
}

}  // namespace
