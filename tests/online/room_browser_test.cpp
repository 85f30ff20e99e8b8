// The room browser with the real server and sessions answering on 127.0.0.1.
#include "online/room_browser.h"
#include "tests/online/online_test_util.h"
#include "tests/support/private_network.h"
#include "tests/support/server_process.h"

using namespace onlinetest;

namespace {

const BrowsedRoom* findRow(const std::vector<BrowsedRoom>& rows, const std::string& upperName) {
    for (const BrowsedRoom& r : rows) {
        std::string k = r.name;
        for (char& c : k)
            if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
        if (k == upperName) return &r;
    }
    return nullptr;
}

std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return s;
}

}  // namespace

TEST(RoomBrowser, MergesServerAndLocalRoomsByUpperCaseNameAndDropsStaleOnes) {
    // Its sessions need game ports, which a second test run on the machine may hold: in a
    // network of its own, where it may make one, the test has them all.
    const testsupport::PrivateNetwork network(0);
    if (network.left()) {
        ASSERT_TRUE(network.ready()) << network.reason();
    }
    quietEnvironment();
    const std::uint16_t port = testsupport::freePort();
    testsupport::ServerProcess server({std::to_string(port), "--no-announce"});
    ASSERT_TRUE(server.waitForOutput("lists it).\n"));

    // Room one: listed by the server (one member) and answering on this PC.
    const std::string listed = roomName("Listed");
    auto d = online(listed, "DELTA", serverText(port), "pw");
    // Room two, only on this PC: one session as "mixNNN" alone, two as "MIXNNN" together.
    const std::string mixed = roomName("mix");
    auto a = online(mixed, "ALPHA");
    auto b = online(upper(mixed), "BRAVO");
    auto c = online(upper(mixed), "CHARLIE", "", "", {serverText(b->localPort())});
    Stepper step(true);  // at the pace of the real server
    ASSERT_TRUE(step.run({a.get(), b.get(), c.get(), d.get()},
                         [&] { return directWith(*b, *c) && directWith(*c, *b) && d->serverStatus() == 2; }));

    RoomBrowser browser;
    browser.broadcastAddress = zt::loopbackAddress();
    ASSERT_TRUE(browser.open(" " + serverText(port) + " "));
    std::vector<BrowsedRoom> rows;
    const bool seen = step.run({a.get(), b.get(), c.get(), d.get()}, [&] {
        browser.poll(step.t);
        rows = browser.rooms();
        const BrowsedRoom* m = findRow(rows, upper(mixed));
        const BrowsedRoom* l = findRow(rows, upper(listed));
        return m && l && m->players == 2 && l->listedByServer;
    });
    ASSERT_TRUE(seen);
    const BrowsedRoom* m = findRow(rows, upper(mixed));
    const BrowsedRoom* l = findRow(rows, upper(listed));
    EXPECT_FALSE(m->listedByServer);
    EXPECT_FALSE(m->locked);
    EXPECT_TRUE(l->locked);
    EXPECT_EQ(l->players, 1);
    EXPECT_EQ(l->name, listed);
    int rowsOfMixed = 0;
    for (const BrowsedRoom& r : rows) rowsOfMixed += upper(r.name) == upper(mixed);
    EXPECT_EQ(rowsOfMixed, 1);
    for (std::size_t i = 1; i < rows.size(); ++i) {
        EXPECT_TRUE(rows[i - 1].players > rows[i].players ||
                    (rows[i - 1].players == rows[i].players && rows[i - 1].name <= rows[i].name));
    }

    // Everyone leaves: the rows go 6 s after the last answer.
    a->leave();
    b->leave();
    c->leave();
    d->leave();
    // The server answers from a room list built at most a second ago (its own clock).
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    const double gone = step.t;
    ASSERT_TRUE(step.run({}, [&] {
        browser.poll(step.t);
        rows = browser.rooms();
        return !findRow(rows, upper(mixed)) && !findRow(rows, upper(listed));
    }, 200, 0.1));
    EXPECT_GT(step.t - gone, 6.0);

    // The socket is the browser's own and can be closed.
    closeSocket(browser.socket());
    EXPECT_FALSE(browser.socket().isOpen());
    browser.poll(step.t + 1);
}
