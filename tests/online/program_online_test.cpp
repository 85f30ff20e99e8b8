// Two copies of the game program meet in a room of the real rendezvous server on loopback.
#include <filesystem>
#include <thread>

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
