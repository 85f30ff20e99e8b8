// Two copies of the game program meet in a room of the real rendezvous server on loopback.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <thread>

#include "tests/app_program/label_pixels.h"
#include "tests/online/online_test_util.h"
#include "tests/support/run_program.h"
#include "tests/support/server_process.h"
#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

// Copies of the game program in `folder`/A and /B, both made before either program starts: a
// copy still open for writing in one thread would be inherited by the other's child.
void copyPrograms(const testsupport::TempFolder& folder) {
    for (const char* name : {"A", "B"}) {
        fs::create_directories(folder.path(name));
        fs::copy_file(std::string(ZT_BUILD_DIR) + "/Zorbo2", folder.str(std::string(name) + "/Zorbo2"));
    }
}

// A and B on the test game in `room` of the server at `port`, with their network lines, until
// they capture frame `frames` (paced: a second per 60 frames); `meanwhile` runs on this thread
// until both have ended.
void playBoth(const testsupport::TempFolder& folder, const std::string& room, std::uint16_t port, int frames,
              testsupport::ProgramResult& a, testsupport::ProgramResult& b,
              const std::function<void(const std::atomic<bool>& done)>& meanwhile = nullptr) {
    copyPrograms(folder);
    auto run = [&](const std::string& name, testsupport::ProgramResult& result) {
        const std::string program = folder.str(name + "/Zorbo2");
        result = testsupport::runProgram(
            "cd " + folder.str(name) + " && env ZT2_NOSTUN=1 ZT2_NOLAN=1 ZT2_NETDEBUG=1 " + program + " " +
                ZT_BUILD_DIR + "/test-game/data --hidden --room " + room + " --name " + name +
                " --rendezvous 127.0.0.1:" + std::to_string(port) + " --directory '' --capture " +
                std::to_string(frames) + ":shot.png --pace-from 1",
            folder.str(name + "/run"));
    };
    std::atomic<int> running{2};
    std::atomic<bool> done{false};
    std::thread ta([&] {
        run("A", a);
        if (--running == 0) done = true;
    });
    std::thread tb([&] {
        run("B", b);
        if (--running == 0) done = true;
    });
    if (meanwhile) meanwhile(done);
    ta.join();
    tb.join();
}

}  // namespace

TEST(OnlineProgram, TwoPlayersListEachOtherWithADirectPath) {
    const std::uint16_t port = testsupport::freePort();
    testsupport::ServerProcess server({std::to_string(port), "--no-announce"});
    ASSERT_TRUE(server.waitForOutput("lists it).\n"));
    testsupport::TempFolder folder("zt-online-program");
    const std::string room = onlinetest::roomName("Prog");
    testsupport::ProgramResult a, b;
    playBoth(folder, room, port, 600, a, b);
    EXPECT_EQ(a.exitCode, 0) << a.err;
    EXPECT_EQ(b.exitCode, 0) << b.err;
    EXPECT_NE(a.out.find(" B(state chosen 127.0.0.1:"), std::string::npos) << a.out;
    EXPECT_NE(b.out.find(" A(state chosen 127.0.0.1:"), std::string::npos) << b.out;
    EXPECT_NE(a.out.find("online play: room " + room + ", server 127.0.0.1:"), std::string::npos) << a.out;
}

// Two programs play in a room with a member registered under a third address (the victim's own
// socket stands in for the forged source) and a player that reaches A only through the
// server's relay: whatever the path, the victim gets about a probe a second from each program.
TEST(OnlineProgram, ASilentMemberGetsAProbeASecondWhileTheProgramsPlay) {
    using Clock = std::chrono::steady_clock;
    const std::uint16_t port = testsupport::freePort();
    testsupport::ServerProcess server({std::to_string(port), "--no-announce"});
    ASSERT_TRUE(server.waitForOutput("lists it).\n"));
    testsupport::TempFolder folder("zt-online-silent");
    const std::string room = onlinetest::roomName("Amp");
    const std::uint32_t roomId = computeRoomId(room);
    const Endpoint toServer = onlinetest::loopback(port);
    ztest::Client victim(3), relayed(4);
    struct Seen {
        std::uint16_t port;
        std::uint8_t kind;
        std::uint32_t uid;
        std::size_t size;
    };
    std::vector<Seen> atVictim, atRelayed;
    std::map<std::string, PeerEntry> players;  // by nickname, from the server's lists
    const auto take = [&](ztest::Client& c, std::vector<Seen>& seen) {
        std::uint8_t buf[kReceiveBufferSize];
        for (;;) {
            const zt::RecvResult r = c.socket().receive(buf, sizeof buf);
            if (r.status != zt::RecvStatus::Datagram) break;
            std::vector<PeerEntry> entries;
            if (r.size < kHeaderSize) continue;
            if (buf[kOffKind] == MsgPeerList && parsePeerList(buf, r.size, entries)) {
                for (const PeerEntry& e : entries) players[nameText(e.name)] = e;
                continue;
            }
            seen.push_back({endpointPortHost(Endpoint{r.addr, r.port}), buf[kOffKind], readU32(buf + kOffUid), r.size});
        }
    };
    int relays = 0;
    double seconds = 0;
    testsupport::ProgramResult a, b;
    playBoth(folder, room, port, 600, a, b, [&](const std::atomic<bool>& done) {
        const auto start = Clock::now();
        double lastRegistration = -1;
        for (int i = 0; !done; ++i) {
            seconds = std::chrono::duration<double>(Clock::now() - start).count();
            if (seconds - lastRegistration >= 1.0) {
                lastRegistration = seconds;
                victim.sendChecked(toServer, ztest::registration(room, 0x8001, "GHOST"));
                relayed.sendChecked(toServer, ztest::registration(room, 0xC001, "CHARLIE"));
            }
            take(victim, atVictim);
            take(relayed, atRelayed);
            if (players.count("A") && i % 3 == 0) {  // about 30 a second
                PlayerState s = onlinetest::namedState("CHARLIE", i);
                relayed.sendChecked(toServer, makeRelayDatagram(roomId, 0xC001, players["A"].uid, s));
                ++relays;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    ASSERT_EQ(a.exitCode, 0) << a.err;
    ASSERT_EQ(b.exitCode, 0) << b.err;
    ASSERT_TRUE(players.count("A") && players.count("B")) << "listed by the server";
    const auto fromProgram = [&](const std::vector<Seen>& seen, const PeerEntry& p, std::size_t* bytes = nullptr) {
        int n = 0;
        for (const Seen& s : seen) {
            const bool direct = s.port == endpointPortHost(p.publicEp);
            const bool viaServer = s.port == port && s.kind == MsgRelayed && s.uid == p.uid;
            if (!direct && !viaServer) continue;
            ++n;
            if (bytes) *bytes += s.size;
        }
        return n;
    };
    std::size_t bytesToRelayed = 0;
    const int fromA = fromProgram(atRelayed, players["A"], &bytesToRelayed);
    int relayedFromA = 0;
    for (const Seen& s : atRelayed) relayedFromA += s.kind == MsgRelayed && s.uid == players["A"].uid;
    const int victimFromA = fromProgram(atVictim, players["A"]), victimFromB = fromProgram(atVictim, players["B"]);
    std::printf("in %.1f s the silent member got %d datagrams from A and %d from B; the relayed player sent %d "
                "relays and got %d from A (%d relayed)\n",
                seconds, victimFromA, victimFromB, relays, fromA, relayedFromA);
    EXPECT_LE(victimFromA, int(seconds) + 2) << "about a probe a second by any path";
    EXPECT_LE(victimFromB, int(seconds) + 2) << "about a probe a second by any path";
    EXPECT_GE(victimFromA, 3) << "probed";
    EXPECT_LE(bytesToRelayed, 3 * std::size_t(relays) * kRelayedSize + std::size_t(seconds + 1) * kStateSize);
    // A's 600 frames make at least 300 state rounds, whatever the machine's speed; probes would
    // be one a second.
    EXPECT_GE(relayedFromA, 100) << "the relayed player gets A's states back";
    EXPECT_GT(relayedFromA, 2 * (int(seconds) + 2)) << "more than probes";
    EXPECT_NE(a.out.find(" B(state chosen 127.0.0.1:"), std::string::npos) << a.out;
    EXPECT_NE(b.out.find(" A(state chosen 127.0.0.1:"), std::string::npos) << b.out;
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
    copyPrograms(folder);
    // A's player x (+96 of the player object at 0x80100000) becomes 0x500000 at frame 200. B
    // captures much later, so that it is still in the room when A takes its picture even when A
    // runs slower.
    const std::string aOptions = " --poke 200:80100060:500000 --capture 300:shot.png";
    auto run = [&](const std::string& name, const std::string& extra, testsupport::ProgramResult& result) {
        result = testsupport::runProgram(
            "cd " + folder.str(name) + " && env ZT2_NOSTUN=1 ZT2_NOLAN=1 ZT2_MPDEBUG=1 ./Zorbo2 " +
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
