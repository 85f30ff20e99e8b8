// A session announced to and joined through a loopback directory stand-in; the browser's
// bound; the online session's start rules.
#include "console/machine/platform.h"
#include "online/online_session.h"
#include "online/room_browser.h"
#include "tests/online/http_stand_in.h"
#include "tests/online/online_test_util.h"

using namespace onlinetest;

TEST(SessionDirectory, AnnouncesItselfAndMeetsTheMembersTheDirectoryNames) {
    quietEnvironment();
    // With this set, the session is expected to take its own loopback endpoint as its public
    // endpoint, as checked below.
    setenv("ZT2_FAKE_PUBLIC", "1", 1);
    const std::string room = roomName("Dir");
    auto b = online(room, "BRAVO");
    HttpStandIn http;
    http.answer = [&](const SeenRequest& r) {
        if (r.target == "/join") return StandInAnswer{200, "E\t" + serverText(b->localPort()) + "\n"};
        return StandInAnswer{200, ""};
    };
    auto a = std::make_unique<NetSession>();
    a->stunServer.clear();
    SessionParams p;
    p.room = room;
    p.nickname = "ALPHA";
    p.directory = http.base();
    p.join = true;
    std::string error;
    ASSERT_TRUE(a->goOnline(p, error)) << error;
    EXPECT_EQ(a->publicEndpoint, loopback(a->localPort()));
    Stepper step;
    // Up to 600 steps for each session to reach the other by a direct path; nothing here sends
    // BRAVO's address except the join answer.
    ASSERT_TRUE(step.run({a.get(), b.get()}, [&] { return directWith(*a, *b) && directWith(*b, *a); }, 600));
    ASSERT_TRUE(http.waitFor(2));
    bool announced = false, joined = false;
    for (const SeenRequest& r : http.seen()) {
        if (r.target == "/announce") {
            announced = true;
            // The body is matched as plain text, so the key order matters: room directly followed
            // by uid, and port directly followed by ip.
            EXPECT_NE(r.body.find("\"room\":\"" + room + "\",\"uid\":" + std::to_string(a->uid())), std::string::npos);
            EXPECT_NE(r.body.find("\"port\":" + std::to_string(a->localPort()) + ",\"ip\":\"127.0.0.1\""),
                      std::string::npos);
        }
        if (r.target == "/join") {
            // A second /join among the seen requests fails this check.
            EXPECT_FALSE(joined) << "one join per session";
            joined = true;
        }
    }
    EXPECT_TRUE(announced);
    EXPECT_TRUE(joined);
    a->leave();
    EXPECT_FALSE(a->directory.running);
    // Leaving stops the directory work, and its last request is the /leave.
    EXPECT_EQ(http.seen().back().target, "/leave");
    quietEnvironment();
}

TEST(RoomBrowserBound, LocalAnswersFromAnyoneStayBounded) {
    quietEnvironment();
    RoomBrowser browser;
    browser.broadcastAddress = zt::loopbackAddress();
    ASSERT_TRUE(browser.open(""));
    Client x;
    const Endpoint to = loopback(browser.socket().localPort());
    // All 300 answers come from one client, each with its own id and room name; after five polls
    // 0.1 s apart the browser holds exactly kMaxBrowsedOthers rows.
    for (int i = 0; i < 300; ++i)
        x.send(to, makeLanAnswerDatagram(0x10 + std::uint32_t(i), "ROOM" + std::to_string(i), 1, false));
    for (int i = 0; i < 5; ++i) {
        browser.poll(10.0 + i * 0.1);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(browser.rooms().size(), kMaxBrowsedOthers);
}

// Four starts: test ghosts without the switch, neither ghosts nor the switch, the switch with no
// user name in the environment, and a name longer than the field.
TEST(OnlineSessionStart, NicknameGhostsAndTheOnlineSwitch) {
    quietEnvironment();
    psx::Platform machine;
    {
        OnlineSession s(machine);
        OnlineSettings settings;
        settings.testGhosts = 1;
        std::string error;
        EXPECT_TRUE(s.start(settings, error));
        EXPECT_EQ(s.nickname, "GHOST");
        EXPECT_TRUE(s.isActive());
        // Ghosts make the session active without the net session going online.
        EXPECT_FALSE(s.netSession.isOnline());
        EXPECT_EQ(s.statusText(), "test ghost (waiting for a level)");
    }
    {
        OnlineSession s(machine);
        OnlineSettings settings;
        std::string error;
        EXPECT_FALSE(s.start(settings, error));
        EXPECT_EQ(error, "online play is not switched on");
        EXPECT_EQ(s.statusText(), "offline");
        EXPECT_FALSE(s.isActive());
        // A session that failed to start does not count a pump.
        s.pump();
        EXPECT_EQ(s.pumpCalls, 0u);
    }
    {
        // With both unset the nickname falls back to ZORBO.
        unsetenv("USERNAME");
        unsetenv("USER");
        OnlineSession s(machine);
        s.netSession.stunServer.clear();
        OnlineSettings settings;
        settings.enabled = true;
        settings.room = roomName("Os");
        std::string error;
        ASSERT_TRUE(s.start(settings, error)) << error;
        EXPECT_EQ(s.nickname, "ZORBO");
        EXPECT_TRUE(s.isActive());
        EXPECT_EQ(s.statusText(), "room " + settings.room + ", 0 other players (waiting for a level)");
        // Level 255 stands for no level yet, matching the status text's "waiting for a level".
        EXPECT_EQ(s.netSession.localState.level, 255);
        EXPECT_EQ(nameText(s.netSession.localState.name), "ZORBO");
        s.pump();
        EXPECT_EQ(s.pumpCalls, 1u);
        // Leaving the net session is enough to make the online session inactive.
        s.net().leave();
        EXPECT_FALSE(s.isActive());
    }
    {
        OnlineSession s(machine);
        OnlineSettings settings;
        settings.testGhosts = 2;
        settings.name = "ABCDEFGHIJKLMNOPQRST";
        std::string error;
        EXPECT_TRUE(s.start(settings, error));
        // The 20-letter name keeps only its first 15 letters.
        EXPECT_EQ(s.nickname, "ABCDEFGHIJKLMNO");
    }
}
