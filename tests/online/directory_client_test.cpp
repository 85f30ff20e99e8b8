// The lobby directory client against a loopback HTTP stand-in, its texts and answer lines.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "app/json.h"
#include "online/directory_client.h"
#include "tests/online/http_stand_in.h"
#include "tests/online/online_test_util.h"
#include "tests/support/run_program.h"

using namespace onlinetest;
using namespace std::chrono_literals;

TEST(DirectoryTexts, KeepCharsAndSplitString) {
    // Characters outside the set are dropped and the result is cut to the limit: the two UTF-8
    // bytes of é and the '!' go.
    EXPECT_EQ(keepChars("Al!ce\xC3\xA9", kNameChars, 15), "Alce");
    EXPECT_EQ(keepChars("ABCDEFGHIJKLMNOPQRST", kNameChars, 15), "ABCDEFGHIJKLMNO");
    EXPECT_EQ(keepChars("1.2.3.4\"x", kAddressChars, 15), "1.2.3.4");
    EXPECT_EQ(keepChars("host:7777/\"", kRendezvousChars, 64), "host:7777");
    // Empty fields are kept, including one after a trailing separator.
    EXPECT_EQ(splitString("", '\t'), std::vector<std::string>{""});
    EXPECT_EQ(splitString("a\t", '\t'), (std::vector<std::string>{"a", ""}));
    EXPECT_EQ(splitString("a\t\tb", '\t'), (std::vector<std::string>{"a", "", "b"}));
    // Leading spaces and a sign are accepted and reading stops at the first non-digit. No digits
    // give 0, and values beyond the 32-bit range are clamped to it.
    EXPECT_EQ(leadingNumber(" +12x"), 12);
    EXPECT_EQ(leadingNumber("-3"), -3);
    EXPECT_EQ(leadingNumber("x"), 0);
    EXPECT_EQ(leadingNumber("99999999999999999999"), 2147483647);
    EXPECT_EQ(leadingNumber("-99999999999999999999"), -2147483647 - 1);
}

TEST(DirectoryTexts, BodiesAreCompactJsonInFixedOrder) {
    DirectoryMember m{"Room 1", "Al", "1.2.3.4", "host:7777", 4000000000u, 7777, true};
    const std::string body = memberBody(m, 'p');
    // The keys come in a fixed order. A uid above the signed 32-bit range is printed whole, and
    // the region is one character.
    EXPECT_EQ(body,
              "{\"kind\":\"member\",\"room\":\"Room 1\",\"uid\":4000000000,\"name\":\"Al\",\"port\":7777,"
              "\"ip\":\"1.2.3.4\",\"version\":\"4\",\"region\":\"p\",\"locked\":true,\"rendezvous\":\"host:7777\"}");
    // Parsing the body back checks that it is valid JSON with the expected types.
    zt::JsonParser p(body);
    const zt::JsonValue v = p.parseValue(0);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(v.stringMember("room"), "Room 1");
    EXPECT_EQ(v.member("uid")->number, 4000000000.0);
    EXPECT_EQ(v.member("locked")->kind, zt::JsonValue::Bool);
    EXPECT_EQ(joinBody("R", 80, "5.6.7.8", 'u'),
              "{\"room\":\"R\",\"port\":80,\"ip\":\"5.6.7.8\",\"version\":\"4\",\"region\":\"u\"}");
    // The leave body carries only room, port, ip and region.
    EXPECT_EQ(leaveBody(m, 'u'), "{\"room\":\"Room 1\",\"port\":7777,\"ip\":\"1.2.3.4\",\"region\":\"u\"}");
}

TEST(DirectoryLines, AnswerLineCases) {
    const DirectoryLines l = readDirectoryLines(
        "J\t1.2.3.4:5\nJ\t1.2.3.4:5\nJ\tbad\nE\t9.9.9.9:9\tmore\n"
        "R\tRoomA\t3\t1.1.1.1:1,nocolon,2.2.2.2:0\tx\t\t1\n"
        "R\tRoomB\t2\t\tx\tsrv:1\t1\r\n"
        "R\tShort\t1\t\tx\n"
        "S\tSrv\t+7z\t3.3.3.3:7777\tx\n"
        "S\tNamed\t1\thost:7777\tx\n"
        "S\tSix\t1\t4.4.4.4:1\tx\ty\n"
        "X\tOther\t1\t5.5.5.5:1\tx\ty\n"
        "\n\t\t\n",
        false);
    ASSERT_EQ(l.joiners.size(), 1u);
    EXPECT_EQ(l.joiners[0], makeEndpoint(1, 2, 3, 4, 5));
    ASSERT_EQ(l.endpoints.size(), 1u);
    ASSERT_EQ(l.rooms.size(), 2u);
    EXPECT_EQ(l.rooms[0].name, "RoomA");
    EXPECT_EQ(l.rooms[0].players, 3);
    ASSERT_EQ(l.rooms[0].members.size(), 1u);
    EXPECT_EQ(l.rooms[0].rendezvous, "");
    EXPECT_TRUE(l.rooms[0].locked);
    EXPECT_FALSE(l.rooms[1].locked);
    EXPECT_EQ(l.rooms[1].rendezvous, "srv:1");
    ASSERT_EQ(l.servers.size(), 2u);
    EXPECT_EQ(l.servers[0].players, 7);
    EXPECT_EQ(l.servers[0].address, "3.3.3.3:7777");
    EXPECT_EQ(l.servers[1].name, "Six");

    // A body cut at the size limit loses its unfinished last line.
    const DirectoryLines cut = readDirectoryLines("E\t1.1.1.1:1\nE\t2.2.2.2:77", true);
    ASSERT_EQ(cut.endpoints.size(), 1u);
    EXPECT_EQ(readDirectoryLines("E\t2.2.2.2:77", false).endpoints.size(), 1u);
}

namespace {

// A client on a stepped clock, talking to the stand-in under /api/.
class Directory : public ::testing::Test {
protected:
    void SetUp() override {
        quietEnvironment();
        // The worker reads time from now_, so the tests advance the clock by hand.
        client_.clock = [this] { return now_.load(); };
        client_.region = 'u';
    }
    // The trailing spaces check that start trims the base address.
    void start() { ASSERT_TRUE(client_.start(http_.base("/api/") + "  ")); }
    // Lets the worker make at least one pass at the current stepped time.
    void pass() {
        client_.wake();
        std::this_thread::sleep_for(400ms);
    }
    static std::string header(const SeenRequest& r, const std::string& name) {
        const std::size_t at = r.headers.find(name + ": ");
        if (at == std::string::npos) return "";
        // The value runs from after "Name: " to the next CRLF; an absent header gives an empty
        // text.
        return r.headers.substr(at + name.size() + 2, r.headers.find("\r\n", at) - at - name.size() - 2);
    }

    HttpStandIn http_;
    std::atomic<double> now_{100.0};
    DirectoryClient client_;
};

}  // namespace

TEST(DirectoryStart, BaseAddresses) {
    DirectoryClient c;
    EXPECT_FALSE(c.start("   "));
    EXPECT_FALSE(c.running);
    EXPECT_TRUE(c.start("127.0.0.1:1/x "));
    EXPECT_EQ(c.baseUrl, "https://127.0.0.1:1/x");
    c.stop();
    EXPECT_FALSE(c.running);
}

TEST_F(Directory, AnnouncesEveryFiveSecondsAndAtOnceOnChange) {
    http_.answer = [](const SeenRequest&) { return StandInAnswer{200, "J\t6.6.6.6:66\nJ\t6.6.6.6:66\n"}; };
    start();
    EXPECT_FALSE(client_.isAlive());
    client_.setMember("My Room!", 77, "Name??x", "1.2.3.4", 5000, "srv:7777", false);
    ASSERT_TRUE(http_.waitFor(1));
    const SeenRequest r = http_.seen()[0];
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.target, "/api/announce");
    EXPECT_EQ(header(r, "User-Agent"), "zt2-lobby/1");
    EXPECT_EQ(header(r, "Content-Type"), "application/json");
    EXPECT_EQ(r.body,
              "{\"kind\":\"member\",\"room\":\"My Room\",\"uid\":77,\"name\":\"Namex\",\"port\":5000,\"ip\":\"1.2.3.4\","
              "\"version\":\"4\",\"region\":\"u\",\"locked\":false,\"rendezvous\":\"srv:7777\"}");
    // Up to 30 s for the answer's joiners to arrive; an answer makes the client alive.
    for (int i = 0; i < 1500 && client_.takeJoiners().empty(); ++i) std::this_thread::sleep_for(20ms);
    EXPECT_TRUE(client_.isAlive());

    for (int i = 0; i < 4; ++i) {  // unchanged values every "frame" for 4.9 s
        // Four steps of 1.2 s keep the clock under five seconds since the announcement, so no
        // second request is made.
        now_ = now_ + 1.2;
        client_.setMember("My Room!", 77, "Name??x", "1.2.3.4", 5000, "srv:7777", false);
        pass();
    }
    EXPECT_EQ(http_.seen().size(), 1u);
    // The extra 0.3 s passes the five seconds, so the next pass announces again.
    now_ = now_ + 0.3;
    pass();
    EXPECT_TRUE(http_.waitFor(2));
    // A changed port is announced at once, without moving the clock.
    client_.setMember("My Room!", 77, "Name??x", "1.2.3.4", 5001, "srv:7777", false);
    EXPECT_TRUE(http_.waitFor(3));
    EXPECT_NE(http_.seen()[2].body.find("\"port\":5001"), std::string::npos);

    // The leave notice on stop, from the caller's thread.
    client_.stop();
    ASSERT_TRUE(http_.waitFor(4));
    const SeenRequest leave = http_.seen().back();
    EXPECT_EQ(leave.target, "/api/leave");
    // The leave notice uses the last announced port, 5001.
    EXPECT_EQ(leave.body, "{\"room\":\"My Room\",\"port\":5001,\"ip\":\"1.2.3.4\",\"region\":\"u\"}");

    // 20 s after the last answer: with the worker stopped, no announcement answers meanwhile.
    now_ = now_ + 20.0;
    EXPECT_FALSE(client_.isAlive());
}

// Port 0 was announced, so stopping sends nothing more.
TEST_F(Directory, NoLeaveNoticeWithoutAPort) {
    start();
    client_.setMember("R", 1, "N", "1.2.3.4", 0, "", true);
    ASSERT_TRUE(http_.waitFor(1));
    client_.stop();
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(http_.seen().size(), 1u);
}

TEST_F(Directory, JoinsOnceAndBrowses) {
    http_.answer = [](const SeenRequest& r) {
        if (r.target == "/api/join") return StandInAnswer{200, "E\t8.8.4.4:7777\nE\t8.8.4.4:7778\n"};
        return StandInAnswer{200, "R\tRoomA\t2\t1.1.1.1:1\tx\tsrv\t1\nS\tSrv\t3\t3.3.3.3:7777\tx\n"};
    };
    start();
    // The quote is dropped from the room name, as the body below shows.
    client_.requestJoin("Room\"A", "9.9.9.9", 1234);
    ASSERT_TRUE(http_.waitFor(1));
    EXPECT_EQ(http_.seen()[0].target, "/api/join");
    EXPECT_EQ(http_.seen()[0].body, "{\"room\":\"RoomA\",\"port\":1234,\"ip\":\"9.9.9.9\",\"version\":\"4\",\"region\":\"u\"}");
    std::vector<Endpoint> got;
    for (int i = 0; i < 3000 && got.empty(); ++i) {
        got = client_.takeEndpoints();
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(got.size(), 2u);
    // A later pass makes no second join.
    pass();
    EXPECT_EQ(http_.seen().size(), 1u);

    client_.startBrowsing();
    ASSERT_TRUE(http_.waitFor(2));
    EXPECT_EQ(http_.seen()[1].method, "GET");
    // Browsing sends version and region in the query, and the GET has no Content-Type.
    EXPECT_EQ(http_.seen()[1].target, "/api/rooms?version=4&region=u");
    EXPECT_EQ(header(http_.seen()[1], "Content-Type"), "");
    for (int i = 0; i < 3000 && client_.rooms().empty(); ++i) std::this_thread::sleep_for(10ms);
    ASSERT_EQ(client_.rooms().size(), 1u);
    ASSERT_EQ(client_.servers().size(), 1u);
    // Locked comes from the last field, "1".
    EXPECT_TRUE(client_.rooms()[0].locked);

    // A failed answer changes nothing; the next one is 3 s later.
    http_.answer = [](const SeenRequest&) { return StandInAnswer{500, "R\tOther\t1\t\tx\t\t\n"}; };
    pass();
    // Without moving the clock there is no new request yet.
    EXPECT_EQ(http_.seen().size(), 2u);
    now_ = now_ + 3.0;
    pass();
    ASSERT_TRUE(http_.waitFor(3));
    pass();
    EXPECT_EQ(client_.rooms().size(), 1u);
    // The 500 answer left the rooms from the earlier answer in place.
    EXPECT_EQ(client_.rooms()[0].name, "RoomA");
}

TEST_F(Directory, HostileAnswersAreBounded) {
    struct Case {
        const char* what;
        std::string body;
    };
    std::string nuls = "E\t1.1.1.1:1\n";
    nuls += std::string(1000, '\0') + "\nE\t2.2.2.2:2\0x\n";
    // Huge, unterminated, all-tab and NUL-filled bodies must stay within 128 KiB after reading and
    // within 64 rooms and endpoints together after parsing.
    const std::vector<Case> cases = {
        {"10 MiB", std::string(10 << 20, 'R')},
        {"no line feed", "R\t" + std::string(200000, 'a')},
        {"tabs", std::string(100000, '\t') + "\n"},
        {"nul bytes", nuls},
    };
    for (const Case& c : cases) {
        // The lambda holds c by reference; each iteration sets the answer before its own request.
        http_.answer = [&](const SeenRequest&) { return StandInAnswer{200, c.body}; };
        DirectoryClient d;
        d.baseUrl = http_.base();
        DirectoryReply reply;
        // request runs on the caller's thread, without the worker started.
        ASSERT_TRUE(d.request("GET", "/rooms", "", reply)) << c.what;
        EXPECT_EQ(reply.status, 200) << c.what;
        EXPECT_LE(reply.body.size(), 65536u + 65536u) << c.what;
        const DirectoryLines lines = readDirectoryLines(reply.body, reply.cut);
        EXPECT_LE(lines.rooms.size() + lines.endpoints.size(), 64u) << c.what;
    }
}

TEST_F(Directory, StopReturnsWhileARequestTrickles) {
    http_.answer = [](const SeenRequest&) {
        StandInAnswer a;
        a.body = std::string(100, 'x');
        // At one byte a second the 100-byte body would take 100 s, so stop must not wait for it.
        a.bytesPerSecond = 1;
        return a;
    };
    start();
    client_.startBrowsing();
    ASSERT_TRUE(http_.waitFor(1));
    std::this_thread::sleep_for(200ms);
    client_.stop();  // the worker's request ends at its next progress report
    EXPECT_FALSE(client_.running);
}

TEST_F(Directory, StopReturnsWhileARequestHangs) {
    http_.answer = [](const SeenRequest&) {
        StandInAnswer a;
        a.hang = true;
        return a;
    };
    start();
    client_.startBrowsing();
    ASSERT_TRUE(http_.waitFor(1));
    client_.stop();
    EXPECT_FALSE(client_.running);
}

namespace {

// A TLS stand-in: python3's HTTP server behind a throwaway certificate for 127.0.0.1.
class TlsStandIn {
public:
    TlsStandIn() {
        char tmpl[] = "/tmp/zt-tls-XXXXXX";
        // A private folder for the key, the certificate and the port file, removed by the
        // destructor.
        dir_ = mkdtemp(tmpl);
        const std::string d = dir_.string();
        const int made = std::system(("openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1"
                                      " -addext subjectAltName=IP:127.0.0.1 -keyout " + d + "/key.pem -out " + d +
                                      "/cert.pem >/dev/null 2>&1")
                                         .c_str());
        EXPECT_EQ(made, 0);
        const std::string script = std::string(ZT_SOURCE_DIR) + "/tests/online/tls_stand_in.py";
        pid_ = fork();
        if (pid_ == 0) {
            execlp("python3", "python3", script.c_str(), (d + "/cert.pem").c_str(), (d + "/key.pem").c_str(),
                   (d + "/port").c_str(), nullptr);
            // Leaves the child at once if exec fails, with status 127, so it does not go on
            // running the test.
            _exit(127);
        }
        // Polls for up to 30 s. The port is read only once the file ends in a newline, so a partly
        // written number is not taken.
        for (int i = 0; i < 1500 && port_ == 0; ++i) {
            const std::string p = testsupport::slurp(d + "/port");
            if (!p.empty() && p.back() == '\n') port_ = std::stoi(p);
            std::this_thread::sleep_for(20ms);
        }
    }
    ~TlsStandIn() {
        if (pid_ > 0) {
            // Kills and reaps the server before the folder is removed.
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        std::filesystem::remove_all(dir_);
    }
    int port() const { return port_; }
    std::string caFile() const { return (dir_ / "cert.pem").string(); }

private:
    std::filesystem::path dir_;
    pid_t pid_ = -1;
    int port_ = 0;
};

}  // namespace

TEST(DirectoryTls, RefusedWithoutTheCertificateAndAcceptedWithIt) {
    quietEnvironment();
    TlsStandIn tls;
    ASSERT_NE(tls.port(), 0);
    DirectoryClient d;
    d.baseUrl = "https://127.0.0.1:" + std::to_string(tls.port()) + "/api";
    DirectoryReply reply;
    EXPECT_FALSE(d.request("GET", "/rooms?version=4&region=u", "", reply));
    d.caFile = tls.caFile();
    ASSERT_TRUE(d.request("GET", "/rooms?version=4&region=u", "", reply));
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, "R\tTls\t1\t\tx\t\t\n");
}

TEST(DirectoryTls, ARedirectToPlainHttpIsRefused) {
    quietEnvironment();
    TlsStandIn tls;
    ASSERT_NE(tls.port(), 0);
    HttpStandIn plain;
    plain.answer = [](const SeenRequest&) { return StandInAnswer{200, "R\tPlain\t1\t\tx\t\t\n"}; };
    DirectoryClient d;
    d.baseUrl = "https://127.0.0.1:" + std::to_string(tls.port()) + "/api";
    d.caFile = tls.caFile();
    DirectoryReply reply;
    // Either a failed request or a non-200 reply passes; a 200 answer fetched over plain HTTP
    // would fail.
    EXPECT_FALSE(d.request("GET", "/moved?to=" + std::to_string(plain.port()), "", reply) && reply.status == 200);
    EXPECT_EQ(reply.body.find("Plain"), std::string::npos);
    std::this_thread::sleep_for(200ms);
    // The plain server must never have received the redirected request.
    EXPECT_TRUE(plain.seen().empty());
    // The same stand-in over https answers as before.
    ASSERT_TRUE(d.request("GET", "/rooms?version=4&region=u", "", reply));
    EXPECT_EQ(reply.status, 200);
}
