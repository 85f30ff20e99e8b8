// The directory announcer against a fake curl on PATH that records its arguments and input
// and exits with a chosen code. Nothing leaves this machine.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "server/announcer.h"
#include "server/server_loop.h"
#include "tests/server/fake_curl.h"
#include "tests/server/server_test_util.h"

using namespace std::chrono_literals;

namespace {

// Polls busy() up to 1000 times at 10 ms, about ten seconds, before asserting that the post
// finished; a failed ASSERT here returns only from this helper, and the test still counts as
// failed.
void waitIdle(const DirectoryAnnouncer& a) {
    for (int i = 0; i < 1000 && a.busy(); ++i) std::this_thread::sleep_for(10ms);
    ASSERT_FALSE(a.busy());
}

}  // namespace

TEST(Announcer, BodyAndCommand) {
    DirectoryAnnouncer a;
    // The expected URL ends in "/lobby/announce", so trailing slashes of the address are cut down
    // to one before "announce" is appended.
    a.address = "http://127.0.0.1:9/lobby//";
    a.name = "My server";
    a.publicPort = 4000;
    // The player count comes only from the argument; the name, port and version "4" come from the
    // fields.
    EXPECT_EQ(a.body(3), "{\"kind\":\"server\",\"name\":\"My server\",\"port\":4000,\"players\":3,\"version\":\"4\"}");
    // "@-" makes curl read the body from its standard input, -f turns an HTTP error into a
    // non-zero exit, -m 8 caps a post at eight seconds, and -4 keeps it to IPv4.
    const std::vector<std::string> expected = {
        "curl", "-s", "-f", "-4", "-m", "8", "-o", "/dev/null", "-X", "POST", "-H", "Content-Type: application/json",
        "--data-binary", "@-", "http://127.0.0.1:9/lobby/announce"};
    EXPECT_EQ(a.command(), expected);
}

TEST(Announcer, ReportsOnlyChangesOfReachability) {
    FakeCurl curl;
    curl.installOnPath();
    std::FILE* out = std::tmpfile();
    DirectoryAnnouncer a;
    a.address = "http://127.0.0.1:9";
    a.name = "srv";
    a.publicPort = 7777;
    a.setOutput(out);

    // Only changes are printed: the first 0 is silent, 7 reports the failure, 22 is silent because
    // the directory is still unreachable, the next 0 reports the recovery, and the last 0 is
    // silent.
    const int codes[] = {0, 7, 22, 0, 0};
    for (int i = 0; i < 5; ++i) {
        curl.setExitCode(codes[i]);
        // The loop index is the player count, so the fifth call carries "players":4.
        ASSERT_TRUE(a.announce(i));
        // Without this wait the next announce could find the worker busy and skip.
        waitIdle(a);
    }
    EXPECT_EQ(readAll(out),
              "directory: cannot reach the directory (curl status 7); will keep trying\n"
              "directory: announcing again\n");
    std::fclose(out);

    const std::vector<std::string> calls = curl.calls();
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(calls[0],
              "args: -s -f -4 -m 8 -o /dev/null -X POST -H Content-Type: application/json --data-binary @- "
              "http://127.0.0.1:9/announce\n"
              "body: {\"kind\":\"server\",\"name\":\"srv\",\"port\":7777,\"players\":0,\"version\":\"4\"}\n");
    EXPECT_NE(calls[4].find("\"players\":4"), std::string::npos);
}

TEST(Announcer, MissingCurlAndBusyWorker) {
    FakeCurl curl;
    std::FILE* out = std::tmpfile();
    DirectoryAnnouncer a;
    a.address = "http://127.0.0.1:9";
    a.setOutput(out);

    // No curl anywhere on PATH: status -1, and the process goes on.
    setenv("PATH", curl.emptyDir().c_str(), 1);
    ASSERT_TRUE(a.announce(1));
    waitIdle(a);
    EXPECT_EQ(readAll(out), "directory: cannot reach the directory (curl status -1); will keep trying\n");
    EXPECT_FALSE(a.reachable());

    // A post that is still running makes the next one skip, not queue.
    curl.installOnPath();
    curl.setExitCode(0);
    // While the sleep flag exists the script waits, so the first post is still running when the
    // second announce is made and returns false.
    curl.setSleep(true);
    ASSERT_TRUE(a.announce(1));
    EXPECT_FALSE(a.announce(2));
    curl.setSleep(false);
    waitIdle(a);
    // There is one call: the skipped announce was dropped, not queued, and the run with no curl on
    // PATH left no record.
    EXPECT_EQ(curl.calls().size(), 1u);
    EXPECT_TRUE(a.reachable());
    std::fclose(out);
}

TEST(Announcer, CurlThatDoesNotReadItsInput) {
    FakeCurl curl;
    curl.installOnPath();
    // The script exits without reading the body; the reported status is still its exit code 3.
    curl.setIgnoreInput(true);
    DirectoryAnnouncer a;
    a.address = "http://127.0.0.1:9";
    std::FILE* out = std::tmpfile();
    a.setOutput(out);
    a.name = std::string(15, 'n');
    curl.setExitCode(3);
    ASSERT_TRUE(a.announce(1));
    waitIdle(a);
    EXPECT_EQ(readAll(out), "directory: cannot reach the directory (curl status 3); will keep trying\n");
    std::fclose(out);
}

TEST(Announcer, LoopAnnouncesEveryFifteenSecondsWithAllMembers) {
    FakeCurl curl;
    curl.installOnPath();
    ServerOptions o;
    o.port = 0;
    o.directory = "http://127.0.0.1:9/";
    o.quiet = true;
    o.publicPort = 1234;
    o.name = "loop";
    std::FILE* out = std::tmpfile();
    ServerLoop loop(o, out);
    ASSERT_EQ(loop.open(makeEndpoint(127, 0, 0, 1, 1).addr), 0);

    // Two members, one of them silent for 6 s (still counted).
    const std::vector<std::uint8_t> r1 = makeRegisterDatagram(computeRoomId("r"), 1, "r", "a", {}, 0);
    const std::vector<std::uint8_t> r2 = makeRegisterDatagram(computeRoomId("r"), 2, "r", "b", {}, 0);
    ztest::handleChecked(loop.core(), r1, makeEndpoint(127, 0, 0, 1, 1000), 0.0);
    ztest::handleChecked(loop.core(), r2, makeEndpoint(127, 0, 0, 1, 1001), 6.0);

    // The first announce comes at the first periodic call (6.0). 20.9 is under 15 s later and
    // posts nothing, 21.0 posts, and 36.0 posts again: three calls in all.
    const double times[] = {6.0, 10.0, 20.9, 21.0, 36.0};
    for (double t : times) {
        loop.periodic(t);
        waitIdle(loop.announcer());
    }
    const std::vector<std::string> calls = curl.calls();
    ASSERT_EQ(calls.size(), 3u);  // at 6.0 (the first at once), 21.0 and 36.0
    EXPECT_NE(calls[0].find("\"port\":1234,\"players\":2,"), std::string::npos) << calls[0];
    EXPECT_NE(calls[0].find("http://127.0.0.1:9/announce\n"), std::string::npos) << calls[0];
    // By 21.0 the member last heard at 0 and the one last heard at 6 have both timed out.
    EXPECT_NE(calls[1].find("\"players\":0,"), std::string::npos) << calls[1];  // both timed out by then
    std::fclose(out);
}
