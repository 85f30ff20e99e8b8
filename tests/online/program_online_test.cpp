// Two copies of the game program meet in a room of the real rendezvous server on loopback.
#include <filesystem>
#include <thread>

#include "tests/app_program/label_pixels.h"
#include "tests/online/online_test_util.h"
#include "tests/support/run_program.h"
#include "tests/support/server_process.h"
#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;

TEST(OnlineProgram, TwoPlayersListEachOtherWithADirectPath) {
    const std::uint16_t port = testsupport::freePort();
    testsupport::ServerProcess server({std::to_string(port), "--no-announce"});
    ASSERT_TRUE(server.waitForOutput("lists it).\n"));
    testsupport::TempFolder folder("zt-online-program");
    const std::string room = onlinetest::roomName("Prog");
    // Both copies are made before either program starts: a copy still open for writing in
    // one thread would be inherited by the other's child and make its start fail.
    for (const char* name : {"A", "B"}) {
        fs::create_directories(folder.path(name));
        fs::copy_file(std::string(ZT_BUILD_DIR) + "/Zorbo2", folder.str(std::string(name) + "/Zorbo2"));
    }
    auto run = [&](const std::string& name, testsupport::ProgramResult& result) {
        const std::string program = folder.str(name + "/Zorbo2");
        result = testsupport::runProgram(
            "cd " + folder.str(name) + " && env ZT2_NOSTUN=1 ZT2_NOLAN=1 ZT2_NETDEBUG=1 " + program + " " +
                ZT_BUILD_DIR + "/test-game/data --hidden --room " + room + " --name " + name +
                " --rendezvous 127.0.0.1:" + std::to_string(port) + " --directory '' --capture 600:shot.png "
                "--pace-from 1",
            folder.str(name + "/run"));
    };
    testsupport::ProgramResult a, b;
    std::thread ta([&] { run("A", a); });
    std::thread tb([&] { run("B", b); });
    ta.join();
    tb.join();
    EXPECT_EQ(a.exitCode, 0) << a.err;
    EXPECT_EQ(b.exitCode, 0) << b.err;
    EXPECT_NE(a.out.find(" B(state chosen 127.0.0.1:"), std::string::npos) << a.out;
    EXPECT_NE(b.out.find(" A(state chosen 127.0.0.1:"), std::string::npos) << b.out;
    EXPECT_NE(a.out.find("online play: room " + room + ", server 127.0.0.1:"), std::string::npos) << a.out;
}

// A "[mp]" line of a puppet made for the player `name`.
bool hasPuppetOf(const std::string& out, const std::string& name) {
    const std::string start = ": puppet 80100200 for player ";
    for (size_t at = out.find(start); at != std::string::npos; at = out.find(start, at + 1)) {
        size_t after = at + start.size();
        while (after < out.size() && out[after] >= '0' && out[after] <= '9') ++after;
        if (out.compare(after, name.size() + 7, " \"" + name + "\" at ") == 0) return true;
    }
    return false;
}

// Two copies on the online test game in one room: each makes a puppet of the other; A moves its
// player far away with a poke, B's puppet of A jumps there, and A's picture shows B's figure
// under its name.
TEST(OnlineProgram, TwoPlayersSeeEachOthersPuppetOnTheOnlineGame) {
    const std::uint16_t port = testsupport::freePort();
    testsupport::ServerProcess server({std::to_string(port), "--no-announce"});
    ASSERT_TRUE(server.waitForOutput("lists it).\n"));
    testsupport::TempFolder folder("zt-online-puppets");
    const std::string room = onlinetest::roomName("Pup");
    for (const char* name : {"A", "B"}) {
        fs::create_directories(folder.path(name));
        fs::copy_file(std::string(ZT_BUILD_DIR) + "/Zorbo2", folder.str(std::string(name) + "/Zorbo2"));
    }
    // A's player x (+96 of the player object at 0x80100000) becomes 0x500000 at frame 200. B
    // captures much later, so that it is still in the room when A takes its picture even when A
    // runs slower.
    const std::string aOptions = " --poke 200:80100060:500000 --capture 300:shot.png";
    auto run = [&](const std::string& name, const std::string& extra, testsupport::ProgramResult& result) {
        result = testsupport::runProgram(
            "cd " + folder.str(name) + " && env ZT2_NOSTUN=1 ZT2_NOLAN=1 ZT2_MPDEBUG=1 timeout 180 ./Zorbo2 " +
                ZT_BUILD_DIR + "/test-game-online/data --hidden --scale 2 --room " + room + " --name " + name +
                " --rendezvous 127.0.0.1:" + std::to_string(port) +
                " --directory '' --pace-from 1 --capture-after-puppet 60" + extra,
            folder.str(name + "/run"));
    };
    testsupport::ProgramResult a, b;
    std::thread ta([&] { run("A", aOptions, a); });
    std::thread tb([&] { run("B", " --capture 700:shot.png", b); });
    ta.join();
    tb.join();
    ASSERT_EQ(a.exitCode, 0) << a.err;
    ASSERT_EQ(b.exitCode, 0) << b.err;
    EXPECT_TRUE(hasPuppetOf(a.out, "B")) << a.out;
    EXPECT_TRUE(hasPuppetOf(b.out, "A")) << b.out;
    for (const char* name : {"A", "B"}) {
        const std::string log = testsupport::slurp(folder.str(std::string(name) + "/zt2-session.log"));
        EXPECT_NE(log.find("] online: 1 other player(s) in this level (room " + room + ")\r\n"), std::string::npos)
            << log;
    }

    // B's thirty-frame lines show its puppet of A at exactly the poked x: a jump is not smoothed.
    const std::string entry = " obj 80100200 isPuppet 1 lastStep ";
    bool jumped = false;
    for (size_t at = b.out.find(entry); at != std::string::npos; at = b.out.find(entry, at + 1)) {
        const size_t pos = b.out.find(" pos ", at);
        ASSERT_NE(pos, std::string::npos);
        const long x = std::stol(b.out.substr(pos + 5));
        if (x == 0) continue;
        EXPECT_EQ(x, 0x500000) << b.out.substr(at, 80);
        jumped = true;
    }
    EXPECT_TRUE(jumped) << b.out;

    gputest::Picture picture;
    ASSERT_TRUE(gputest::readPng(folder.str("A/shot.png"), picture));
    const labeltest::Box label = labeltest::boxOf(picture, labeltest::isLabelGreen);
    ASSERT_GT(label.count, 10) << "B's label in the colour of slot 1";
    const labeltest::Box below = labeltest::boxOf(picture, labeltest::isFigure, label.left, label.bottom,
                                                  label.right + 1, picture.height);
    EXPECT_GT(below.count, 200) << "B's figure under its label";
    EXPECT_LT(below.top - label.bottom, 20);
}
