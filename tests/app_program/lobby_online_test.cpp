// Two game programs meet through their start menus in a locked room of the real rendezvous
// server on loopback: a wrong password is refused, the right one joins.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/gpu/gpu_png.h"
#include "tests/support/run_program.h"
#include "tests/support/server_process.h"
#include "tests/support/temp_folder.h"
#include "ui/ui_renderer.h"

namespace {

namespace fs = std::filesystem;

bool near(const unsigned char* p, const UiColour& c, int tolerance) {
    const int want[3] = {static_cast<int>(c.r * 255 + 0.5f), static_cast<int>(c.g * 255 + 0.5f),
                         static_cast<int>(c.b * 255 + 0.5f)};
    for (int i = 0; i < 3; ++i) {
        if (std::abs(p[i] - want[i]) > tolerance) return false;
    }
    return true;
}

// Pixels of about this colour inside the rectangle.
int countNear(const gputest::Picture& p, int x0, int y0, int x1, int y1, const UiColour& c) {
    int count = 0;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) count += near(p.at(x, y), c, 3) ? 1 : 0;
    }
    return count;
}

// Room-list rows whose inner pointer is drawn.
std::vector<int> pointedRows(const gputest::Picture& p) {
    std::vector<int> rows;
    for (int row = 0; row < 5; ++row) {
        if (near(p.at(107, 172 + 44 * row + 19), UiColour::fromBytes(255, 120, 20), 0)) rows.push_back(row);
    }
    return rows;
}

TEST(LobbyOnline, WrongPasswordIsRefusedAndTheRightOneJoinsTheLockedRoom) {
    const std::uint16_t port = testsupport::freePort();
    testsupport::ServerProcess server({std::to_string(port), "--no-announce"});
    ASSERT_TRUE(server.waitForOutput("lists it).\n")) << server.err();
    testsupport::TempFolder folder("zt-lobby-online");
    const std::string room = ("VAULT" + std::to_string(getpid() % 100000)).substr(0, 15);
    const std::string rendezvous = "127.0.0.1:" + std::to_string(port);
    // Both copies exist before either program starts (a copy open for writing would be
    // inherited by the other's child).
    for (const char* name : {"alice", "bob"}) {
        fs::create_directories(folder.path(name));
        fs::copy_file(std::string(ZT_BUILD_DIR) + "/Zorbo2", folder.path(std::string(name) + "/Zorbo2"));
        std::ofstream(folder.path(std::string(name) + "/zt2.cfg"))
            << "name = " << name << "\nrendezvous = " << rendezvous << "\ndirectory =\nupdate = off\n";
    }
    const auto command = [&](const std::string& name, const std::string& rest) {
        return "cd " + folder.str(name) + " && exec env -u USERNAME ZT2_NOSTUN=1 ZT2_NOLAN=1 ./Zorbo2 " +
               ZT_BUILD_DIR + "/test-game/data --hidden --lobby --window 640x480 " + rest;
    };
    // Both scripts count frames, which a loaded machine makes slow: the programs are bounded by
    // the processor time they use, not by the clock. Bob's script takes about 25 s of it, and
    // alice waits in the room for as long as he runs.
    const testsupport::WorkBound bobsBound{120}, alicesBound{240};
    // Alice creates the locked room and waits in it until the test ends her run.
    std::string erase;
    for (int i = 0; i < 9; ++i) erase += "back,";
    testsupport::ProgramRun alice(command("alice", "--lobby-shot a --lobby-script enter,wait:20,enter," + erase +
                                                       "text:" + room + ",enter,text:pw4,enter,wait:20,shot,wait:20000,exit"),
                                  folder.str("alice/run"), alicesBound);
    const bool aliceWaits =
        alice.waitUntil([&] { return alice.out().find("lobby picture saved to a_0.png") != std::string::npos; });
    // Bob's waits are counted in his own frames; each is some seconds long, so that the server
    // and alice, on a loaded machine too, have answered before the screen it ends is taken.
    // Each screen stays as it is once reached.
    testsupport::ProgramResult bob;
    if (aliceWaits) {
        bob = testsupport::runProgram(
            command("bob",
                    "--capture 60:game.png --lobby-shot b --lobby-script "
                    "enter,wait:300,shot,down,enter,text:bad,enter,wait:300,shot,wait:40,down,enter,text:pw4,enter,"
                    "wait:300,shot,enter"),
            folder.str("bob/run"), bobsBound);
    }
    alice.signal(SIGTERM);
    const testsupport::ProgramResult aliceRun = alice.finish();
    ASSERT_TRUE(aliceWaits) << aliceRun.out << aliceRun.err;
    ASSERT_EQ(bob.exitCode, 0) << bob.out << bob.err;
    EXPECT_NE(bob.out.find("lobby picture saved to b_0.png\nlobby picture saved to b_1.png\n"
                           "lobby picture saved to b_2.png\n"),
              std::string::npos)
        << bob.out;
    EXPECT_NE(bob.out.find("online play: room " + room + ", server " + rendezvous + "\n"), std::string::npos)
        << bob.out;
    const std::string config = testsupport::slurp(folder.str("bob/zt2.cfg"));
    for (const std::string& line : std::vector<std::string>{"name = bob", "room = " + room, "rendezvous = " + rendezvous, "directory = "}) {
        EXPECT_NE(config.find(line + "\n"), std::string::npos) << config;
    }

    UiRenderer ui;
    ASSERT_TRUE(ui.bakeGlyphs());
    gputest::Picture list, refused, waiting;
    ASSERT_TRUE(gputest::readPng(folder.str("bob/b_0.png"), list));
    ASSERT_TRUE(gputest::readPng(folder.str("bob/b_1.png"), refused));
    ASSERT_TRUE(gputest::readPng(folder.str("bob/b_2.png"), waiting));
    // The list: the create row selected, the room below it with a grey padlock.
    EXPECT_EQ(pointedRows(list), std::vector<int>{0});
    const int lockX = static_cast<int>(494 - ui.textWidth("1 PLAYER", 22) - 30);
    EXPECT_TRUE(near(list.at(lockX + 3, 216 + 9 + 14), kUiGrey, 0));
    // Refused: back on the list, "WRONG PASSWORD" in red under the rows.
    const int half = static_cast<int>(ui.textWidth("WRONG PASSWORD", 22) / 2);
    EXPECT_EQ(countNear(list, 320 - half, 410, 320 + half, 436, kUiRed), 0);
    EXPECT_GT(countNear(refused, 320 - half, 410, 320 + half, 436, kUiRed), 40);
    EXPECT_EQ(pointedRows(refused), std::vector<int>{0});
    // Joined: alice on the first line of others, "IN THE MENU" in cyan at its right.
    const int menuX = static_cast<int>(490 - ui.textWidth("IN THE MENU", 20));
    EXPECT_GT(countNear(waiting, menuX, 247, 490, 270, kUiCyan), 40);
    EXPECT_EQ(countNear(refused, menuX, 247, 490, 270, kUiCyan), 0);
    // The session's server status: "SERVER CONNECTED" in green under the room name.
    const int status = static_cast<int>(ui.textWidth("SERVER CONNECTED", 15) / 2);
    EXPECT_GT(countNear(waiting, 320 - status, 168, 320 + status, 186, kUiGreen), 20);
}

}  // namespace
