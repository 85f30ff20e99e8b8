// The Zorbo2-Server program itself: command line, start lines, serving a client, the first
// directory post through a fake curl, and a clean stop on Ctrl+C (SIGINT).
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

#include "tests/server/fake_curl.h"
#include "tests/server/server_test_util.h"
#include "tests/support/server_process.h"

using namespace ztest;
using testsupport::ServerProcess;
using testsupport::freePort;
using namespace std::chrono_literals;

// Starts the program on a free port with --no-announce and checks its exact start text. It then
// runs a check handshake, two registrations, a relay and a room-list request over real UDP, and
// finally expects exit status 0 after Ctrl+C.
TEST(ServerProgram, ServesAClientAndStopsOnCtrlC) {
    const std::uint16_t port = freePort();
    ServerProcess p({std::to_string(port), "--no-announce"});
    const std::string start = "Zorbo 2 rendezvous server listening on UDP port " + std::to_string(port) +
                              ". Players set  rendezvous = <this machine's address>:" + std::to_string(port) +
                              "  in zt2.cfg. Ctrl+C stops it.\n"
                              "Not listed in any lobby directory: players have to type this server's address "
                              "(--announce <url> lists it).\n";
    // Waiting for the tail of the second start line means both lines are written before out() is
    // compared whole; on a timeout the captured stdout and stderr are shown.
    ASSERT_TRUE(p.waitForOutput("lists it).\n")) << p.out() << p.err();
    EXPECT_EQ(p.out(), start);

    const Endpoint server = makeEndpoint(127, 0, 0, 1, port);
    Client a, b;
    // A first registration with a tag of the client's own gets the check value and nothing
    // else; with the value as its tag it is answered with the peer list, tagged the same.
    a.send(server, withCheck(registration("Lobby One", 1, "alice"), 0x600DF00D));
    // The answer must be exactly kCheckSize bytes of kind MsgCheck. It echoes the room id, the uid
    // and the client's own tag 0x600DF00D at kOffCheckEcho, and carries the server's check value
    // in the tag field.
    const std::optional<Bytes> check = a.receive(2000);
    ASSERT_TRUE(check);
    ASSERT_EQ(check->size(), kCheckSize);
    EXPECT_EQ((*check)[kOffKind], MsgCheck);
    EXPECT_EQ(readU32(check->data() + kOffRoomId), computeRoomId("Lobby One"));
    EXPECT_EQ(readU32(check->data() + kOffUid), 1u);
    EXPECT_EQ(readU32(check->data() + kOffCheckEcho), 0x600DF00Du);
    const std::uint32_t value = readU32(check->data() + kOffTag);
    // Repeating the same registration with that value as its tag is what earns the peer list, and
    // the answer's tag repeats the value.
    a.send(server, withCheck(registration("Lobby One", 1, "alice"), value));
    const std::optional<Bytes> first = a.receive(2000);
    ASSERT_TRUE(first);
    EXPECT_EQ((*first)[kOffKind], MsgPeerList);
    EXPECT_EQ(readU32(first->data() + kOffTag), value);
    // Bob's peer list must hold only alice, at the public endpoint the server saw her send from.
    b.sendChecked(server, registration("Lobby One", 2, "bob"));
    const std::optional<Bytes> list = b.receive(2000);
    ASSERT_TRUE(list);
    std::vector<PeerEntry> peers;
    ASSERT_TRUE(parsePeerList(list->data(), list->size(), peers));
    ASSERT_EQ(peers.size(), 1u);
    EXPECT_EQ(peers[0].publicEp, a.endpoint());

    PlayerState st;
    st.name = makeNameField("alice");
    // The relay from uid 1 to uid 2 carries alice's check value as its tag and must reach bob as
    // MsgRelayed.
    a.send(server, makeRelayDatagram(computeRoomId("Lobby One"), 1, 2, st, value));
    const std::optional<Bytes> relayed = b.receive(2000);
    ASSERT_TRUE(relayed);
    EXPECT_EQ((*relayed)[kOffKind], MsgRelayed);

    // The region-0 room list must hold the one room, counting both members.
    b.sendChecked(server, makePaddedDatagram(MsgRoomListRequest, 9));
    const std::optional<Bytes> rooms = b.receive(2000);
    ASSERT_TRUE(rooms);
    std::vector<RoomEntry> entries;
    ASSERT_TRUE(parseRoomList(rooms->data(), rooms->size(), entries));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].players, 2);

    // Without --quiet, joins are logged to stdout; a zero exit after interrupt() is the clean
    // stop.
    EXPECT_TRUE(p.waitForOutput("bob joined room \"Lobby One\" from 127.0.0.1:"));
    p.interrupt();
    EXPECT_EQ(p.waitExit(), 0);
}

// With no port argument the server listens on 7777 and tells players the address without a ":port"
// suffix. 7777 may be busy on the test machine, so either outcome passes: a start line, or exit 1
// with the in-use message.
TEST(ServerProgram, DefaultPortHasNoSuffix) {
    // Only the start line is looked at; the port may be taken by someone else.
    ServerProcess p({"--no-announce", "--quiet"});
    if (p.waitForOutput("Ctrl+C stops it.")) {
        EXPECT_NE(p.out().find("UDP port 7777. Players set  rendezvous = <this machine's address>  in zt2.cfg."),
                  std::string::npos);
        p.interrupt();
        EXPECT_EQ(p.waitExit(), 0);
    } else {
        EXPECT_EQ(p.waitExit(), 1);
        EXPECT_EQ(p.err(), "cannot listen on UDP port 7777 (already in use?)\n");
    }
}

// Each case runs the program and expects exit status 2, the exact message on stderr and nothing on
// stdout. Port and option errors append the usage text, but a bad --announce address does not.
// 4294967297 lies above the 32-bit range, so a wrapped parse would wrongly read it as 1.
TEST(ServerProgram, BadArguments) {
    const std::string usage =
        "usage: zt2_server [port] [--quiet] [--announce https://lobby.example.org | --no-announce] [--name \"My "
        "server\"] [--public-port N]\n";
    const std::string badAddress = "--announce needs an http(s) address with only letters, digits and . : / - _\n";
    const std::string badPort = "the port must be a number from 1 to 65535\n" + usage;
    const std::string badPublicPort = "--public-port needs a number from 0 to 65535 (0: the listening port)\n" + usage;
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"--bogus"}, "unknown option --bogus\n" + usage},
        {{"-x", "7000"}, "unknown option -x\n" + usage},
        {{"0"}, badPort},
        {{"65536"}, badPort},
        {{"99999"}, badPort},
        {{"4294967297"}, badPort},
        {{"abc"}, badPort},
        {{"--public-port", "65536"}, badPublicPort},
        {{"--public-port", "x"}, badPublicPort},
        {{"-5"}, badPort},
        {{"77x"}, badPort},
        {{"--name"}, "--name needs a value after it\n" + usage},
        {{"--announce"}, "--announce needs a value after it\n" + usage},
        {{"--no-announce", "--public-port"}, "--public-port needs a value after it\n" + usage},
        {{"--announce", "ftp://x"}, badAddress},
        {{"--announce", "http://x\"; rm -rf /"}, badAddress},
        {{"--announce", "http://a b"}, badAddress},
        {{"--announce", "https://" + std::string(192, 'a')}, badAddress},
    };
    for (const auto& c : cases) {
        ServerProcess p(c.args);
        // Only args[0] labels a failing case, so two-word cases show just their first word.
        EXPECT_EQ(p.waitExit(), 2) << c.args[0];
        EXPECT_EQ(p.err(), c.err) << c.args[0];
        EXPECT_EQ(p.out(), "") << c.args[0];
    }
}

// Calls parseServerArgs in-process, with "Zorbo2-Server" prepended so the list looks like argv.
TEST(ServerProgram, OptionParsing) {
    const auto parse = [](std::vector<const char*> args, ServerOptions& o) {
        args.insert(args.begin(), "Zorbo2-Server");
        return parseServerArgs(int(args.size()), args.data(), o);
    };
    ServerOptions o;
    // The name "My \"srv\"!<>|x" comes back as "My srvx": quotes, '!', '<', '>' and '|' are
    // dropped. With no --public-port, the public port equals the listening port.
    ASSERT_EQ(parse({"65535", "--name", "My \"srv\"!<>|x", "--announce", "http://127.0.0.1:9/"}, o), ArgsResult::Ok);
    EXPECT_EQ(o.port, 65535);
    EXPECT_EQ(o.name, "My srvx");
    EXPECT_EQ(o.publicPort, o.port);
    EXPECT_EQ(o.directory, "http://127.0.0.1:9/");

    // The port range is 1..65535, for the listening and the public port alike.
    const struct {
        std::vector<const char*> args;
        ArgsResult result;
        // The expected ports are only compared when the parse result is Ok.
        unsigned port, publicPort;
    } ports[] = {
        {{"1"}, ArgsResult::Ok, 1, 1},
        {{"65535"}, ArgsResult::Ok, 65535, 65535},
        {{"0"}, ArgsResult::Usage, 0, 0},
        {{"65536"}, ArgsResult::Usage, 0, 0},
        {{"99999"}, ArgsResult::Usage, 0, 0},
        {{"--public-port", "0"}, ArgsResult::Ok, 7777, 7777},
        {{"--public-port", "65535"}, ArgsResult::Ok, 7777, 65535},
        {{"--public-port", "65536"}, ArgsResult::Usage, 0, 0},
        {{"--public-port", "-1"}, ArgsResult::Usage, 0, 0},
    };
    for (const auto& c : ports) {
        ServerOptions p;
        const std::string shown = std::string(c.args[0]) + (c.args.size() > 1 ? std::string(" ") + c.args[1] : "");
        ASSERT_EQ(parse(c.args, p), c.result) << shown;
        if (c.result != ArgsResult::Ok) continue;
        EXPECT_EQ(p.port, c.port) << shown;
        EXPECT_EQ(p.publicPort, c.publicPort) << shown;
    }

    ServerOptions d;
    // A name that filters down to nothing ("!!!") falls back to "Zorbo 2 server".
    ASSERT_EQ(parse({"--public-port", "4000", "--name", "!!!"}, d), ArgsResult::Ok);
    EXPECT_EQ(d.port, 7777);
    EXPECT_EQ(d.publicPort, 4000u);
    EXPECT_EQ(d.name, "Zorbo 2 server");
    EXPECT_EQ(d.directory, "");  // no lobby directory unless one is given
    // Letters, digits, '-', '.', '_' and spaces survive the filter, and the result is cut to 15
    // characters.
    EXPECT_EQ(filterServerName("a-very.long_name with spaces"), "a-very.long_nam");

    // Left to right: the last of --announce / --no-announce wins.
    ServerOptions e;
    ASSERT_EQ(parse({"--announce", "http://x", "--no-announce"}, e), ArgsResult::Ok);
    EXPECT_EQ(e.directory, "");
    EXPECT_TRUE(directoryAddressOk("https://" + std::string(191, 'a')));   // 199 characters
    EXPECT_FALSE(directoryAddressOk("https://" + std::string(192, 'a')));  // 200
}

// "--help" and "-h" where an option stands: the usage text on standard output, exit 0.
TEST(ServerProgram, HelpPrintsTheUsage) {
    const std::string usage =
        "usage: zt2_server [port] [--quiet] [--announce https://lobby.example.org | --no-announce] [--name \"My "
        "server\"] [--public-port N]\n";
    // Help wins wherever it stands, even after an invalid port 0 or an unknown option, which would
    // otherwise exit 2.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--help"}, {"-h"}, {"7000", "--quiet", "-h"}, {"0", "--help"}, {"--bogus", "--help"}}) {
        ServerProcess p(args);
        EXPECT_EQ(p.waitExit(), 0) << args[0];
        EXPECT_EQ(p.out(), usage) << args[0];
        EXPECT_EQ(p.err(), "") << args[0];
    }
    // As the value of an option it is that value.
    ServerOptions o;
    // Right after --name, "-h" is taken as the name's value, not as a request for help.
    const char* const named[] = {"Zorbo2-Server", "--name", "-h"};
    EXPECT_EQ(parseServerArgs(3, named, o), ArgsResult::Ok);
    EXPECT_EQ(o.name, "-h");
}

// A server started with just a port lists itself nowhere: it says so and never runs curl.
TEST(ServerProgram, JustAPortAnnouncesNowhere) {
    // The fake curl's path is handed to the process, and calls() returns what each invocation
    // received.
    FakeCurl curl;
    const std::uint16_t port = freePort();
    ServerProcess p({std::to_string(port)}, curl.path());
    ASSERT_TRUE(p.waitForOutput("lists it).\n")) << p.out() << p.err();
    EXPECT_NE(p.out().find("\nNot listed in any lobby directory: players have to type this server's address "
                           "(--announce <url> lists it).\n"),
              std::string::npos)
        << p.out();
    // Served requests show the loop ran past its first announcement time.
    Client a;
    // Three answered requests 300 ms apart keep the process alive for about a second before curl's
    // calls are checked.
    for (int i = 0; i < 3; ++i) {
        a.send(makeEndpoint(127, 0, 0, 1, port), makePaddedDatagram(MsgRoomListRequest, 3));
        ASSERT_TRUE(a.receive(2000));
        std::this_thread::sleep_for(300ms);
    }
    EXPECT_TRUE(curl.calls().empty());
    EXPECT_EQ(p.out().find("cannot reach"), std::string::npos) << p.out();
    EXPECT_EQ(p.out().find("Listing this server"), std::string::npos) << p.out();
    p.interrupt();
    EXPECT_EQ(p.waitExit(), 0);
}

// Binding to port 0 lets the system pick a free port. The holder keeps it bound, so the server's
// own bind fails and it exits 1.
TEST(ServerProgram, PortInUse) {
    zt::UdpSocket holder;
    ASSERT_TRUE(holder.open() && holder.bind(0));
    const std::uint16_t port = holder.localPort();
    ServerProcess p({std::to_string(port), "--no-announce"});
    EXPECT_EQ(p.waitExit(), 1);
    EXPECT_EQ(p.err(), "cannot listen on UDP port " + std::to_string(port) + " (already in use?)\n");
}

// The fake curl exits 7. The server reports that status once, keeps serving, and still stops
// cleanly.
TEST(ServerProgram, AnnouncesThroughCurlAndSurvivesItsFailure) {
    FakeCurl curl;
    curl.setExitCode(7);
    const std::uint16_t port = freePort();
    // --quiet still prints the start and directory lines. "My server!" is announced as "My
    // server", and the public port 4000 replaces the listening port in both the text and the body.
    ServerProcess p({std::to_string(port), "--quiet", "--announce", "http://127.0.0.1:9/zt//", "--name", "My server!",
                     "--public-port", "4000"},
                    curl.path());
    ASSERT_TRUE(p.waitForOutput("will keep trying\n")) << p.out() << p.err();
    EXPECT_EQ(p.out(),
              "Zorbo 2 rendezvous server listening on UDP port " + std::to_string(port) +
                  ". Players set  rendezvous = <this machine's address>:" + std::to_string(port) +
                  "  in zt2.cfg. Ctrl+C stops it.\n"
                  "Listing this server in the lobby directory http://127.0.0.1:9/zt// as \"My server\" (public UDP "
                  "port 4000). Players only reach it if that port is open to the internet (forward UDP 4000 on your "
                  "router, or open it in the cloud firewall); --no-announce keeps the server private.\n"
                  "directory: cannot reach the directory (curl status 7); will keep trying\n");
    const std::vector<std::string> calls = curl.calls();
    ASSERT_EQ(calls.size(), 1u);
    // The trailing "//" of the directory address collapses to one slash before "announce" is
    // appended. The JSON body goes to curl on standard input through --data-binary @-, and players
    // is 0 because nobody has registered.
    EXPECT_EQ(calls[0],
              "args: -s -f -4 -m 8 -o /dev/null -X POST -H Content-Type: application/json --data-binary @- "
              "http://127.0.0.1:9/zt/announce\n"
              "body: {\"kind\":\"server\",\"name\":\"My server\",\"port\":4000,\"players\":0,\"version\":\"4\"}\n");

    // Still serving after the failed post.
    Client a;
    // An answered room-list request shows that the failed post did not stop the UDP loop.
    a.send(makeEndpoint(127, 0, 0, 1, port), makePaddedDatagram(MsgRoomListRequest, 3));
    ASSERT_TRUE(a.receive(2000));
    p.interrupt();
    EXPECT_EQ(p.waitExit(), 0);
}
