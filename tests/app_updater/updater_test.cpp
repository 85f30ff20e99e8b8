// The updater: versions, then the release check, download and installation against a local
// HTTPS server of the test's own, with a certificate authority made for the test.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/updater.h"
#include "protocol/sha256.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using testsupport::slurp;

// Versions read as lists of numbers: a leading "v" or "V" is dropped, and reading stops at the
// first character that is neither a digit nor a dot, so "V1.2-beta+7" gives {1, 2}. A part with no
// digits counts as 0, and an empty string gives {0}.
TEST(UpdateVersions, ParseAndCompare) {
    EXPECT_EQ(zt::parseVersion("v0.8.6"), (std::vector<long>{0, 8, 6}));
    EXPECT_EQ(zt::parseVersion("V1.2-beta+7"), (std::vector<long>{1, 2}));
    EXPECT_EQ(zt::parseVersion(""), (std::vector<long>{0}));
    EXPECT_EQ(zt::parseVersion("x.3"), (std::vector<long>{0, 3}));
    struct Case {
        const char* offered;
        const char* current;
        bool newer;
    } cases[] = {
        {"0.9", "0.8.6", true},     {"v0.9", "0.8.6", true},   {"v0.8.6", "0.8.6", false},
        {"0.8.6-beta", "0.8.6", false}, {"1.0", "1.0.0", false}, {"0.8.10", "0.8.9", true},
        {"0.8.5", "0.8.6", false},
    };
    // Parts compare as numbers, not text, so "0.8.10" beats "0.8.9". Missing parts count as zero,
    // so "1.0" is not newer than "1.0.0". A "-beta" tail is ignored, so "0.8.6-beta" equals
    // "0.8.6".
    for (const Case& c : cases) EXPECT_EQ(zt::isNewerVersion(c.offered, c.current), c.newer) << c.offered;
    // The base must end in a slash. The repository and "/releases/download/" are appended to it,
    // so the same rule serves the test server and github.com.
    EXPECT_EQ(zt::downloadPrefix("https://web.test:8443/", "o/r"), "https://web.test:8443/o/r/releases/download/");
    EXPECT_EQ(zt::downloadPrefix("https://github.com/", "o/r"), "https://github.com/o/r/releases/download/");
}

// Lowercase hex of a SHA-256 digest, the form the release answer carries after "sha256:".
std::string hexDigest(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    // Each byte gives its high nibble and then its low one, so 0xa5 becomes "a5" and the 32 digest
    // bytes become 64 characters.
    for (const std::uint8_t b : Sha256::hash(bytes.data(), bytes.size())) {
        hex += digits[b >> 4];
        hex += digits[b & 15];
    }
    return hex;
}

// Creates missing parent folders first, so callers can write deep paths under the served root in
// one call.
void write(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // any reader looks at the file.
    std::ofstream(path, std::ios::binary) << bytes;
}

// The stand-in server and its certificate authority, for the whole suite.
class ReleaseServer : public ::testing::Test {
public:
    // Runs once for all tests of the suite, so the certificate authority, the server process and
    // the port are shared by every test.
    static void SetUpTestSuite() {
        folder = new testsupport::TempFolder("zt-release");
        const std::string f = folder->str();
        const std::string commands =
            "cd " + f + " && printf 'subjectAltName=IP:127.0.0.1\\n' > ext.cnf"
            " && openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout ca.key -out ca.pem"
            " -days 2 -subj /CN=zt-test-ca"
            " && openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout server.key"
            " -out server.csr -subj /CN=127.0.0.1"
            " && openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out server.pem -days 2"
            " -extfile ext.cnf";
        // If this assertion fails, the function returns before `base` is set, and SetUp then stops
        // every test on the empty base.
        const auto made = testsupport::runProgram(commands, f + "/openssl");
        ASSERT_EQ(made.exitCode, 0) << made.err;
        fs::create_directories(f + "/www");
        // The child runs the Python server and writes nothing to the test's output. It reports its
        // port through the "port" file and logs requests to server.log.
        pid = ::fork();
        if (pid == 0) {
            // The server's stdout and stderr go to /dev/null, so its chatter does not mix into the
            // test output. If execlp fails, exit code 127 ends the child at once.
            const int null = ::open("/dev/null", O_RDWR);
            ::dup2(null, 1);
            ::dup2(null, 2);
            ::execlp("python3", "python3", ZT_RELEASE_SERVER, (f + "/www").c_str(), (f + "/server.pem").c_str(),
                     (f + "/server.key").c_str(), (f + "/port").c_str(), (f + "/server.log").c_str(), nullptr);
            ::_exit(127);
        }
        // Polls for at most 600 × 50 ms = 30 s until the server has written its port.
        for (int i = 0; i < 600 && !fs::exists(f + "/port"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        base = "https://127.0.0.1:" + slurp(f + "/port");
    }
    // SIGKILL and then waitpid, so the server cannot outlive the suite and is reaped rather than
    // left as a zombie.
    static void TearDownTestSuite() {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        delete folder;
    }

    // Each test gets a fresh game folder holding an executable Zorbo2 with the old bytes. The
    // updater installs over this file.
    void SetUp() override {
        ASSERT_FALSE(base.empty());
        fs::create_directories(game.path());
        write(game.path("Zorbo2"), oldProgram);
        fs::permissions(game.path("Zorbo2"), fs::perms(0755));
    }

    // The same server stands as both the API base and the download site. Passing withCa = false
    // leaves the CA path empty, so the test authority is not trusted.
    zt::UpdateSettings settings(bool withCa = true) const {
        return zt::UpdateSettings{base, base + "/", withCa ? folder->str("ca.pem") : "", game.str("Zorbo2"), {}};
    }
    static fs::path www(const std::string& path) { return folder->path("www/" + path); }
    static std::string serverLog() { return slurp(folder->str("server.log")); }

    // Puts a release answer for `repo` in place; each asset is (name, url, digest, size).
    struct Asset {
        // `digest` is the full "sha256:<hex>" text. When it is empty, `publish` leaves the field
        // out of the JSON entirely.
        std::string name, url, digest;
        long size;
    };
    // Writes a file shaped like a GitHub "releases/latest" answer where the server serves that API
    // path. For example, tag "0.9" with one asset gives {"tag_name": "0.9", "assets": [{"name":
    // ..., "browser_download_url": ..., "digest": ..., "size": ...}]}.
    static void publish(const std::string& repo, const std::string& tag, const std::vector<Asset>& assets) {
        std::string json = "{\"tag_name\": \"" + tag + "\", \"assets\": [";
        for (std::size_t i = 0; i < assets.size(); ++i) {
            const Asset& a = assets[i];
            json += std::string(i ? ", " : "") + "{\"name\": \"" + a.name + "\", \"browser_download_url\": \"" + a.url +
                    "\"" + (a.digest.empty() ? "" : ", \"digest\": \"" + a.digest + "\"") +
                    ", \"size\": " + std::to_string(a.size) + "}";
        }
        write(www("repos/" + repo + "/releases/latest"), json + "]}");
    }
    // An asset file served under the repository's download path.
    static Asset asset(const std::string& repo, const std::string& name, const std::string& bytes,
                       const std::string& digestOf) {
        // Assets always sit under v0.9, whatever tag is published.
        write(www(repo + "/releases/download/v0.9/" + name), bytes);
        // The digest is taken from `digestOf`, not from `bytes`, so a case can announce a checksum
        // the served file will not match. The size is that of the bytes actually served.
        return Asset{name, base + "/" + repo + "/releases/download/v0.9/" + name, "sha256:" + hexDigest(digestOf),
                     long(bytes.size())};
    }

    // Waits up to 30 s for the updater's background work to leave `notState`. It returns false if
    // the state never moves.
    static bool waitFor(zt::Updater& u, int notState) {
        for (int i = 0; i < 600 && u.state.load() == notState; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return u.state.load() != notState;
    }

    // The check (which must offer the release), then the download to its end.
    static void checkAndDownload(zt::Updater& u, const std::string& repo, int expected) {
        // In these tests, state 1 is the check in progress and 3 is a newer release on offer.
        // After startDownload, 4 is the download in progress.
        u.startCheck(repo, "0.8.6");
        ASSERT_TRUE(waitFor(u, 1));
        ASSERT_EQ(u.state.load(), 3) << u.errorText();
        u.startDownload();
        ASSERT_TRUE(waitFor(u, 4));
        ASSERT_EQ(u.state.load(), expected) << u.errorText();
    }

    // The check, then a download that trickles until the updater goes away.
    void startDripping(const std::string& repo, std::unique_ptr<zt::Updater>& updater) {
        // An empty asset plus a ".drip" marker beside it makes the server trickle this download
        // without end, so the updater is caught mid-download.
        Asset a = asset(repo, "Zorbo2", "", "");
        write(www(repo + "/releases/download/v0.9/Zorbo2.drip"), "");
        publish(repo, "0.9", {a});
        updater = std::make_unique<zt::Updater>(settings());
        updater->startCheck(repo, "0.8.6");
        ASSERT_TRUE(waitFor(*updater, 1));
        ASSERT_EQ(updater->state.load(), 3) << updater->errorText();
        updater->startDownload();
    }

    // Suite-wide state set in SetUpTestSuite. It is static because the static helpers `www`,
    // `asset` and `publish` need it too.
    static inline testsupport::TempFolder* folder = nullptr;
    static inline pid_t pid = 0;
    static inline std::string base;
    // Each program's bytes begin with 0x7F 'E' 'L' 'F', the start of an ELF file. A download has
    // to start this way to be accepted, as the "wrong magic" case shows.
    const std::string oldProgram = std::string("\x7F" "ELF old program", 15);
    const std::string newProgram = std::string("\x7F" "ELF new program, a little longer", 32);
    const std::string newServer = std::string("\x7F" "ELF new server", 14);
    testsupport::TempFolder game{"zt-update-game"};
};

TEST_F(ReleaseServer, ReleaseCheck) {
    struct Case {
        const char* name;
        void (*prepare)(const std::string& repo, ReleaseServer& t);
        bool serverBeside;
        bool withCa;
        int state;
        const char* error;
        std::size_t assets;
    } cases[] = {
        {"up to date", [](const std::string& r, ReleaseServer& t) { publish(r, "v0.8.6", {asset(r, "Zorbo2", t.newProgram, t.newProgram)}); },
         false, true, 2, "", 0},
        {"newer with assets", [](const std::string& r, ReleaseServer& t) {
             // "notes.txt" is not counted, so only one asset is expected.
             publish(r, "v0.9", {asset(r, "notes.txt", "x", "y"), asset(r, "Zorbo2", t.newProgram, t.newProgram)});
         }, false, true, 3, "", 1},
        {"no Zorbo2", [](const std::string& r, ReleaseServer& t) { publish(r, "0.9", {asset(r, "Zorbo2-Server", t.newServer, t.newServer)}); },
         true, true, 6, "release has no Zorbo2", 0},
        {"server asset with its file", [](const std::string& r, ReleaseServer& t) {
             // A server file beside the program makes the updater take the Zorbo2-Server asset as
             // well, giving two assets.
             publish(r, "0.9", {asset(r, "Zorbo2", t.newProgram, t.newProgram), asset(r, "Zorbo2-Server", t.newServer, t.newServer)});
         }, true, true, 3, "", 2},
        {"server asset without its file needs no digest", [](const std::string& r, ReleaseServer& t) {
             // With no server file beside the program, the server asset is skipped, so its missing
             // digest does not fail the check.
             Asset server = asset(r, "Zorbo2-Server", t.newServer, t.newServer);
             server.digest.clear();
             publish(r, "0.9", {asset(r, "Zorbo2", t.newProgram, t.newProgram), server});
         }, false, true, 3, "", 1},
        {"no digest", [](const std::string& r, ReleaseServer& t) {
             Asset program = asset(r, "Zorbo2", t.newProgram, t.newProgram);
             program.digest.clear();
             publish(r, "0.9", {program});
         }, false, true, 6, "release has no checksum", 0},
        {"address outside the prefix", [](const std::string& r, ReleaseServer& t) {
             Asset program = asset(r, "Zorbo2", t.newProgram, t.newProgram);
             // An asset URL outside the download prefix is not taken, which leaves no asset with a
             // checksum.
             program.url = base + "/elsewhere/Zorbo2";
             publish(r, "0.9", {program});
         }, false, true, 6, "release has no checksum", 0},
        {"404", [](const std::string& r, ReleaseServer&) { write(www("repos/" + r + "/releases/latest.status"), "404"); },
         false, true, 6, "no release published yet", 0},
        {"2 MiB answer", [](const std::string& r, ReleaseServer&) {
             // 2 MiB of spaces before the JSON. An answer this long is reported as a failure to
             // reach the server, not as unreadable.
             write(www("repos/" + r + "/releases/latest"), std::string(0x200000, ' ') + "{\"tag_name\": \"0.9\"}");
         }, false, true, 6, "could not reach GitHub", 0},
        {"redirect to http", [](const std::string& r, ReleaseServer&) {
             // A ".redirect" file makes the server redirect, here to plain HTTP on port 9. The
             // check must not follow it.
             write(www("repos/" + r + "/releases/latest.redirect"), "http://127.0.0.1:9/repos/" + r + "/releases/latest");
         }, false, true, 6, "could not reach GitHub", 0},
        {"no ZT2_UPDATE_CA", [](const std::string& r, ReleaseServer& t) { publish(r, "0.9", {asset(r, "Zorbo2", t.newProgram, t.newProgram)}); },
         false, false, 6, "could not reach GitHub", 0},
        {"unreadable answer", [](const std::string& r, ReleaseServer&) { write(www("repos/" + r + "/releases/latest"), "[1, 2"); },
         false, true, 6, "unreadable answer from GitHub", 0},
    };
    // Each case gets its own repository path, so files published for one case cannot answer
    // another.
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string repo = "o/check" + std::to_string(number++);
        c.prepare(repo, *this);
        // The server file is removed each time, so `serverBeside` from an earlier case does not
        // carry over.
        fs::remove(game.path("Zorbo2-Server"));
        if (c.serverBeside) write(game.path("Zorbo2-Server"), "old server");
        zt::Updater updater(settings(c.withCa));
        updater.startCheck(repo, "0.8.6");
        ASSERT_TRUE(waitFor(updater, 1));
        EXPECT_EQ(updater.state.load(), c.state);
        EXPECT_EQ(updater.errorText(), c.error);
        EXPECT_EQ(updater.assets().size(), c.assets);
        if (c.state == 3) {
            // Both "v0.9" and "0.9" tags are offered as "0.9".
            EXPECT_EQ(updater.offeredVersion(), "0.9");
        }
    }
    // The first case's request must carry the updater's User-Agent and the GitHub JSON Accept
    // header, as the server logged them.
    EXPECT_NE(serverLog().find("GET /repos/o/check0/releases/latest agent=ZT2-Online-updater/1 "
                               "accept=application/vnd.github+json"),
              std::string::npos);
    zt::Updater bad(settings());
    // The space makes the repository name unusable in an address, so the check fails before any
    // request.
    bad.startCheck("o/bad repo", "0.8.6");
    ASSERT_TRUE(waitFor(bad, 1));
    EXPECT_EQ(bad.errorText(), "bad update address");
}

TEST_F(ReleaseServer, DownloadAndInstall) {
    const std::string repo = "o/install";
    publish(repo, "v0.9", {asset(repo, "Zorbo2", newProgram, newProgram)});
    {
        zt::Updater updater(settings());
        // Without a finished check there is nothing to fetch. The call leaves the updater in state
        // 0.
        updater.startDownload();  // nothing to download yet
        EXPECT_EQ(updater.state.load(), 0);
        ASSERT_NO_FATAL_FAILURE(checkAndDownload(updater, repo, 5));
        EXPECT_EQ(updater.progress.load(), 100);
        // A finished download (state 5) still leaves the installed program untouched.
        EXPECT_EQ(slurp(game.str("Zorbo2")), oldProgram);  // nothing replaced before apply
        std::string error;
        ASSERT_TRUE(updater.apply(error)) << error;
        EXPECT_EQ(slurp(game.str("Zorbo2")), newProgram);
        // Apply keeps the replaced program as Zorbo2.old, removes Zorbo2.new, and leaves the new
        // file with mode 0755.
        EXPECT_EQ(slurp(game.str("Zorbo2.old")), oldProgram);
        EXPECT_FALSE(fs::exists(game.path("Zorbo2.new")));
        EXPECT_EQ(fs::status(game.path("Zorbo2")).permissions() & fs::perms::all, fs::perms(0755));
    }
    // A stale Zorbo2.new, as a broken update could leave, that the next start must clear.
    write(game.path("Zorbo2.new"), "left");
    zt::Updater next(settings());
    next.removeUpdateLeftovers();
    EXPECT_FALSE(fs::exists(game.path("Zorbo2.old")));
    EXPECT_FALSE(fs::exists(game.path("Zorbo2.new")));
    EXPECT_TRUE(fs::exists(game.path("Zorbo2")));
    std::string error;
    // Apply on an updater that has downloaded nothing fails with this text and changes no files.
    EXPECT_FALSE(next.apply(error));
    EXPECT_EQ(error, "nothing downloaded");
}

TEST_F(ReleaseServer, DownloadFailures) {
    struct Case {
        const char* name;
        std::string served;
        std::string digestOf;
        long announced;  // -1: the served size
        const char* error;
    } cases[] = {
        {"digest mismatch", newProgram, "something else", -1, "download did not match its checksum"},
        {"wrong magic", "MZ a windows program", "MZ a windows program", -1, "download did not match its checksum"},
        {"oversize", std::string("\x7F" "ELF", 4) + std::string(0x200000, 'x'), "x", 10, "download failed"},
    };
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string repo = "o/download" + std::to_string(number++);
        // In the "oversize" case the server sends 4 + 2 MiB bytes while the release announces 10,
        // and the download fails.
        Asset a = asset(repo, "Zorbo2", c.served, c.digestOf);
        // "wrong magic" expects the checksum error even though its digest matches, because it
        // lacks the ELF start.
        if (c.announced >= 0) a.size = c.announced;
        publish(repo, "0.9", {a});
        zt::Updater updater(settings());
        ASSERT_NO_FATAL_FAILURE(checkAndDownload(updater, repo, 6));
        EXPECT_EQ(updater.errorText(), c.error);
        // After each failure, no partial download is left and the old program stays in place.
        EXPECT_FALSE(fs::exists(game.path("Zorbo2.new")));
        EXPECT_EQ(slurp(game.str("Zorbo2")), oldProgram);
    }
}

TEST_F(ReleaseServer, LeavingDuringADownloadCancelsIt) {
    const std::string repo = "o/drip";
    std::unique_ptr<zt::Updater> updater;
    ASSERT_NO_FATAL_FAILURE(startDripping(repo, updater));
    // Left once the first bytes are in the file, so the server is in its drip loop.
    const auto dripping = [&] {
        std::error_code error;
        // On error, file_size returns uintmax_t(-1), which is greater than 0, so the error check
        // is needed while the file does not exist yet.
        return fs::file_size(game.path("Zorbo2.new"), error) > 0 && !error;
    };
    for (int i = 0; i < 600 && !dripping(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(dripping()) << serverLog();
    // Destroying the updater mid-download must stop it, delete the partial file, and close the
    // connection.
    updater.reset();
    EXPECT_FALSE(fs::exists(game.path("Zorbo2.new")));
    EXPECT_EQ(slurp(game.str("Zorbo2")), oldProgram);
    const std::string closed = "closed early /" + repo + "/releases/download/v0.9/Zorbo2";
    // The server writes its log on its own schedule, so this polls for up to 30 s for the "closed
    // early" line.
    for (int i = 0; i < 600 && serverLog().find(closed) == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_NE(serverLog().find(closed), std::string::npos) << serverLog();
}

TEST_F(ReleaseServer, ASecondFailedInstallationPutsTheFirstBack) {
    const std::string repo = "o/rollback";
    write(game.path("Zorbo2-Server"), "old server");
    publish(repo, "0.9", {asset(repo, "Zorbo2", newProgram, newProgram), asset(repo, "Zorbo2-Server", newServer, newServer)});
    zt::Updater updater(settings());
    ASSERT_NO_FATAL_FAILURE(checkAndDownload(updater, repo, 5));
    // The old server cannot be kept: a folder with contents stands at its ".old" name.
    write(game.path("Zorbo2-Server.old/inside"), "x");
    std::string error;
    // The program is replaced first, and the server then cannot be moved aside. Apply must put the
    // old program back and leave both ".new" files for a later try.
    EXPECT_FALSE(updater.apply(error));
    EXPECT_EQ(error, "could not replace the old program");
    EXPECT_EQ(slurp(game.str("Zorbo2")), oldProgram);
    EXPECT_EQ(slurp(game.str("Zorbo2.new")), newProgram);
    EXPECT_EQ(slurp(game.str("Zorbo2-Server")), "old server");
    EXPECT_EQ(slurp(game.str("Zorbo2-Server.new")), newServer);
}

// A real program that starts, told apart by the bytes appended to it.
std::string startedProgram(const std::string& mark) { return slurp(ZT_STARTED_PROGRAM) + mark; }

bool programStarts(const fs::path& program, const testsupport::TempFolder& scratch) {
    // The path is wrapped in single quotes for the command line, so paths with spaces still run.
    const auto r = testsupport::runProgram("'" + program.string() + "'", scratch.str("run"));
    // It counts as started only if it exits with 0 and its output is exactly "started\n", what
    // puts writes.
    return r.exitCode == 0 && r.out == "started\n";
}

// A real, runnable old program here, so that after every cut download the test can also show that
// it still starts.
TEST_F(ReleaseServer, ACutDownloadLeavesTheOldProgram) {
    const std::string old = startedProgram("old");
    write(game.path("Zorbo2"), old);
    fs::permissions(game.path("Zorbo2"), fs::perms(0755));
    // One case for each cut point, 0 to 31 bytes of the 32-byte new program.
    for (std::size_t keep = 0; keep < newProgram.size(); ++keep) {
        SCOPED_TRACE(keep);
        const std::string repo = "o/cut" + std::to_string(keep);
        publish(repo, "0.9", {asset(repo, "Zorbo2", newProgram, newProgram)});
        // The ".cut" marker tells the server how many bytes to send before closing the connection.
        write(www(repo + "/releases/download/v0.9/Zorbo2.cut"), std::to_string(keep));
        zt::Updater updater(settings());
        ASSERT_NO_FATAL_FAILURE(checkAndDownload(updater, repo, 6));
        EXPECT_EQ(updater.errorText(), "download failed");
        EXPECT_FALSE(fs::exists(game.path("Zorbo2.new")));
    }
    EXPECT_EQ(slurp(game.str("Zorbo2")), old);
    EXPECT_TRUE(programStarts(game.path("Zorbo2"), game));
}

TEST_F(ReleaseServer, TheDownloadIsPrivateUntilChecked) {
    const std::string repo = "o/private";
    // A link planted at the download's name is replaced, never followed.
    write(game.path("victim"), "victim");
    fs::create_symlink(game.path("victim"), game.path("Zorbo2.new"));
    std::unique_ptr<zt::Updater> updater;
    ASSERT_NO_FATAL_FAILURE(startDripping(repo, updater));
    // symlink_status does not follow links, so this waits, up to 4 s, until the planted link has
    // been replaced by a regular file.
    for (int i = 0; i < 200 && !fs::is_regular_file(fs::symlink_status(game.path("Zorbo2.new"))); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const fs::file_status st = fs::symlink_status(game.path("Zorbo2.new"));
    ASSERT_TRUE(fs::is_regular_file(st));
    // While the download runs, the file is readable and writable by the owner only.
    EXPECT_EQ(st.permissions() & fs::perms::all, fs::perms(0600));
    updater.reset();
    EXPECT_EQ(slurp(game.str("victim")), "victim");
    // symlink_status here, so a link left behind would still count as present and fail this check.
    EXPECT_FALSE(fs::exists(fs::symlink_status(game.path("Zorbo2.new"))));
}

// The installation stops dead at each of its steps (a crash or a power cut: the child process
// ends there without another word); the next start then finds a program that starts.
TEST_F(ReleaseServer, ACrashBeforeOrAfterTheRenameLeavesAProgramThatStarts) {
    // Two runnable copies, told apart by their appended marks, so the test can see which one ended
    // up installed.
    const std::string old = startedProgram("old"), fresh = startedProgram("new");
    struct Case {
        const char* stopAt;  // nullptr: before the installation begins
        bool newInPlace;
    } cases[] = {{nullptr, false}, {"old kept", false}, {"new in place", true}};
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stopAt ? c.stopAt : "downloaded");
        write(game.path("Zorbo2"), old);
        fs::permissions(game.path("Zorbo2"), fs::perms(0755));
        const std::string repo = "o/crash" + std::to_string(number++);
        publish(repo, "0.9", {asset(repo, "Zorbo2", fresh, fresh)});
        // onStep is called with the name of each installation step as it is reached, which lets a
        // case stop at a named step.
        zt::UpdateSettings s = settings();
        const char* stopAt = c.stopAt;
        // _exit skips destructors and exit handlers, so the process stops at that step as it would
        // in a crash.
        s.onStep = [stopAt](const char* step) {
            if (stopAt && std::string(step) == stopAt) ::_exit(0);
        };
        {
            zt::Updater updater(s);
            ASSERT_NO_FATAL_FAILURE(checkAndDownload(updater, repo, 5));
            EXPECT_EQ(fs::status(game.path("Zorbo2.new")).permissions() & fs::perms::all, fs::perms(0755));
            // Apply runs in a child so the stop ends only the child. In the nullptr case the child
            // ends without starting the installation.
            const pid_t child = ::fork();
            if (child == 0) {
                std::string error;
                if (stopAt) updater.apply(error);
                ::_exit(0);
            }
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
        }
        // Only a stop at "new in place" leaves the new program. A stop at "old kept" still leaves
        // the old one at Zorbo2.
        EXPECT_EQ(slurp(game.str("Zorbo2")), c.newInPlace ? fresh : old);
        EXPECT_TRUE(programStarts(game.path("Zorbo2"), game));
        // The next start clears the leftovers and still finds a program that starts.
        zt::Updater next(settings());
        // After a stop at any of these points, clearing the leftovers must still leave a Zorbo2
        // that starts.
        next.removeUpdateLeftovers();
        EXPECT_FALSE(fs::exists(game.path("Zorbo2.new")));
        EXPECT_FALSE(fs::exists(game.path("Zorbo2.old")));
        EXPECT_TRUE(programStarts(game.path("Zorbo2"), game));
    }
}

}  // namespace
