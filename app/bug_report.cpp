// The check for a run that ended badly, the question, and the prepared bug-report page.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/previous_session.h"
#include "app/session_log.h"
#include "app/startup.h"
#include "app/zarer.h"
#include "platform/desktop.h"
#include "platform/dialog.h"
#include "platform/upper_ascii.h"

namespace zt {

namespace fs = std::filesystem;

namespace {

constexpr char kCaption[] = "Zorbo Tumbleroo 2";
constexpr char kQuestion[] =
    "The game closed unexpectedly last time.\n\nOpen a bug report in your browser? The page opens with the details "
    "filled in; nothing is sent until you press Submit.";
constexpr char kKilledRun[] =
    "The game ended without a clean exit and without an error report (the process was killed, or the graphics "
    "driver or the system stopped it).\nLast known state:\n";

// Present while the player has not yet been told of a kept report (no dialog program could
// ask); the start menu tells and removes it.
constexpr char kUntoldMarker[] = "zarer-last.untold";
// The names checkPreviousSession moves or copies reports to. keptFileNames lists the ones present,
// in this order.
constexpr const char* kKeptFiles[] = {"zarer-last.log", "zarer-last.dmp", "hang-last.dmp", "zarer-last-session.log"};

std::string inFolder(const char* name) { return (fs::path(zarerContext.folder) / name).string(); }

// Does nothing when `from` is missing. Otherwise it deletes the old target first, then renames;
// every error is swallowed by the error_code.
void moveReplacing(const std::string& from, const std::string& to) {
    std::error_code ignored;
    if (!fs::exists(from, ignored)) return;
    fs::remove(to, ignored);
    fs::rename(from, to, ignored);
}

// An unset variable and an empty one both give the fallback.
std::string environmentOr(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    return value && *value ? value : fallback;
}

// The buffer is sized to the maximum and then shrunk to the byte count readFileTail reports.
std::string tailOf(const std::string& path, std::size_t size) {
    std::string buffer(size, '\0');
    buffer.resize(readFileTail(path.c_str(), buffer.data(), size));
    return buffer;
}

// Bold heading, then the text inside a fenced code block.
std::string section(const char* heading, const std::string& text) {
    return std::string("\n**") + heading + "**\n```\n" + text + "\n```\n";
}

}  // namespace

// Each value can be overridden by an environment variable. webBase is made to end in '/' so that
// the repository can be appended directly; an empty base becomes "/".
ServiceAddresses serviceAddresses() {
    ServiceAddresses a;
    a.repository = environmentOr("ZT2_UPDATE_REPO", kUpdateRepository);
    a.apiBase = environmentOr("ZT2_UPDATE_API", kUpdateApiBase);
    a.webBase = environmentOr("ZT2_UPDATE_WEB", kUpdateWebBase);
    if (a.webBase.empty() || a.webBase.back() != '/') a.webBase += '/';
    a.caFile = environmentOr("ZT2_UPDATE_CA", "");
    return a;
}

// Two signs of a bad end: a zarer.log, whose text becomes details (cut at 16000 chars), or a
// leftover lock file. With neither it returns false and touches nothing; otherwise it copies the
// previous session log, moves the dumps aside and removes stale locks.
bool checkPreviousSession(std::string& details) {
    bool result = false;
    std::error_code ignored;
    const std::string zarerLog = inFolder("zarer.log");
    if (fs::exists(zarerLog, ignored)) {
        details = readTextFile(zarerLog, 16000);
        moveReplacing(zarerLog, inFolder("zarer-last.log"));
        result = true;
    } else if (!anyLockFileExists()) {
        return false;
    }
    fs::copy_file(inFolder("zt2-session-previous.log"), inFolder("zarer-last-session.log"),
                  fs::copy_options::overwrite_existing, ignored);
    moveReplacing(inFolder("zarer.dmp"), inFolder("zarer-last.dmp"));
    moveReplacing(inFolder("hang.dmp"), inFolder("hang-last.dmp"));
    const unsigned long self = ownProcessId();
    for (const auto& entry : fs::directory_iterator(zarerContext.folder, ignored)) {
        const std::string name = entry.path().filename().string();
        // Only "running-<id>.lock" names pass. 13 is the length of "running-" (8) plus ".lock"
        // (5).
        if (name.size() < 13 || name.rfind("running-", 0) != 0 || !name.ends_with(".lock")) continue;
        const unsigned long id = std::strtoul(name.c_str() + 8, nullptr, 10);
        // Locks of this process or of a process still running are kept. Any other lock is removed,
        // but only the first such lock supplies details, and only when no zarer.log was found.
        if (id == self || processIsRunning(id)) continue;
        if (!result) {
            // The details are the killed-run text, up to 2000 chars of the lock file's contents,
            // and the last 6000 bytes of the previous session log.
            details = kKilledRun + readTextFile(entry.path().string(), 2000) + "\nLast events of that session:\n" +
                      tailOf(inFolder("zt2-session-previous.log"), 6000);
            result = true;
        }
        fs::remove(entry.path(), ignored);
    }
    return result;
}

// "zarer-last.log, zarer-last.dmp, ..." of the kept files that exist.
std::string keptFileNames() {
    std::string names;
    std::error_code ignored;
    for (const char* name : kKeptFiles)
        if (fs::exists(inFolder(name), ignored)) names += (names.empty() ? "" : ", ") + std::string(name);
    return names;
}

namespace {

// No dialog program could ask: the report stays offered until the start menu has told the
// player once, instead of counting the unseen question as a no.
void keepReportUntilTold() {
    // The marker file holds the kept names. takeKeptReportNotice later uses its presence, not its
    // text.
    const std::string names = keptFileNames();
    std::ofstream(inFolder(kUntoldMarker)) << names << "\n";
    std::fprintf(stderr,
                 "The game closed unexpectedly last time. A report of that session is kept in %s: %s.\n"
                 "REPORT A BUG in the in-game menu opens a prepared bug report; see docs/ZARERS.md.\n",
                 zarerContext.folder, names.c_str());
    sessionLog("no dialog program to ask about the last session; its report is kept (%s)", names.c_str());
}

}  // namespace

// A failed remove means there was no marker, so each marker yields at most one notice. If no kept
// files remain once it is removed, the notice is empty.
std::string takeKeptReportNotice() {
    std::error_code ignored;
    if (!fs::remove(inFolder(kUntoldMarker), ignored)) return {};
    const std::string names = keptFileNames();
    if (names.empty()) return {};
    sessionLog("start menu: the player is told of the kept report (%s)", names.c_str());
    return "A REPORT OF THE LAST SESSION IS KEPT: " + names;
}

bool askYesNo(const std::string& caption, const std::string& text) {
    const int answer = askQuestionDialog(caption, text);
    // A negative answer means no dialog program could ask. Then the question is printed and logged
    // and treated as no; 1 is yes and any other answer is no.
    if (answer >= 0) return answer == 1;
    std::fprintf(stderr, "%s: %s\n(no dialog program: answered no)\n", caption.c_str(), text.c_str());
    sessionLog("question without a dialog program, answered no: %s", text.c_str());
    return false;
}

// A missing or unreadable file gives an empty string. A longer text is cut to `limit` and "\n..."
// is appended, so a 20000-byte file at limit 16000 returns 16004 chars.
std::string readTextFile(const std::string& path, std::size_t limit) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (text.size() > limit) text = text.substr(0, limit) + "\n...";
    return text;
}

std::string buildBugReportBody(const std::string& details) {
    ZarerContext& z = zarerContext;
    char phase[64], graphics[160], settings[256], online[64], system[160], state[200];
    z.phase.read(phase, sizeof phase);
    z.graphicsLine.read(graphics, sizeof graphics);
    z.settingsLine.read(settings, sizeof settings);
    z.onlineLine.read(online, sizeof online);
    describeSystem(system, sizeof system);
    // The level is printed as the hex value of its low byte.
    std::snprintf(state, sizeof state, "%s, level %X, frame %llu", phase, unsigned(z.level.load() & 0xFF),
                  static_cast<unsigned long long>(z.frame.load()));
    std::string body = "**What happened**\n(please describe what you were doing)\n\n";
    body += std::string("**Version:** ") + z.version + "\n";
    body += std::string("**System:** ") + system + "\n";
    body += std::string("**Graphics:** ") + graphics + "\n";
    body += std::string("**Settings:** ") + settings + "\n";
    body += std::string("**State:** ") + state;
    if (online[0]) body += std::string(", online ") + online;
    body += "\n";
    std::string lastZarer, recent;
    // Adds at most one extra section, in this priority: the caller's details, then zarer-last.log
    // (6000 chars), then the last 3501 bytes of this session's log.
    if (!details.empty()) {
        body += section("Zarer details", details);
    } else if (!(lastZarer = readTextFile(inFolder("zarer-last.log"), 6000)).empty()) {
        body += section("Last zarer on this machine (may be unrelated)", lastZarer);
    } else if (!(recent = tailOf(z.sessionLogPath, 3501)).empty()) {
        body += section("Recent events of this session", recent);
    }
    body += "\n_Files next to the game that help (zip them and drag the zip into this issue): `zarer-last.log`, "
            "`zarer-last-session.log`, `zt2-session.log`, `zarer-last.dmp` / `hang-last.dmp`._\n";
    return body;
}

// Keeps ASCII letters, digits and - . _ ~. Every other byte becomes %XX with uppercase hex: a
// space gives %20, and UTF-8 "é" (bytes C3 A9) gives %C3%A9.
std::string percentEncode(const std::string& text) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (const unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~') {
            out += char(c);
        } else {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    }
    return out;
}

std::string bugReportAddress(const std::string& webBase, const std::string& repository, const std::string& title,
                             std::string body) {
    const auto build = [&] {
        return webBase + repository + "/issues/new?title=" + percentEncode(title) + "&body=" + percentEncode(body);
    };
    std::string address = build();
    // While the address exceeds 7000 chars and the body has at least 400 bytes, the body is cut to
    // 80% (5000 bytes to 4000) and a note is appended. The loop stops at a short body even if the
    // address is still long; the title is never shortened.
    while (address.size() > 7000 && body.size() >= 400) {
        std::size_t cut = body.size() * 8 / 10;
        while (cut > 0 && (static_cast<unsigned char>(body[cut]) & 0xC0) == 0x80) --cut;  // a whole character
        body = body.substr(0, cut) + "\n...(shortened: zarer-last.log next to the game has the full text)";
        address = build();
    }
    return address;
}

bool openBugReportPage(const std::string& repository, const std::string& title, const std::string& body) {
    // Only the web base comes from serviceAddresses. The repository is whatever the caller passes.
    return openWithDesktop(bugReportAddress(serviceAddresses().webBase, repository, title, body));
}

std::string issuePageAddress(const std::string& webBase, const std::string& repository) {
    return webBase + repository + "/issues/new";
}

std::string reportFileNames() {
    const std::string kept = keptFileNames();
    // zt2-session.log always comes first, followed by whatever kept files exist.
    return kept.empty() ? "zt2-session.log" : "zt2-session.log, " + kept;
}

// Prints the bare issue page and the full prefilled address on standard error, and logs them. It
// returns the page without its scheme and the file list, both passed through upperAscii, for the
// start menu.
BrowserlessReport reportWithoutBrowser(const std::string& repository, const std::string& title,
                                       const std::string& body, const std::string& files) {
    const std::string webBase = serviceAddresses().webBase;
    const std::string page = issuePageAddress(webBase, repository);
    std::fprintf(stderr,
                 "cannot open the browser (xdg-open is missing or failed): report the bug at %s and attach %s "
                 "from %s\nthe page with the details filled in: %s\n",
                 page.c_str(), files.c_str(), zarerContext.folder,
                 bugReportAddress(webBase, repository, title, body).c_str());
    sessionLog("cannot open the browser for the bug report; told the player %s and %s", page.c_str(), files.c_str());
    const std::size_t scheme = page.find("://");
    BrowserlessReport shown{scheme == std::string::npos ? page : page.substr(scheme + 3), files};
    for (std::string* text : {&shown.page, &shown.files}) *text = upperAscii(*text);
    return shown;
}

void showInExplorer() {
    std::error_code ignored;
    const std::string last = inFolder("zarer-last.log");
    // Opens the folder of zarer-last.log when that file exists, otherwise zarerContext.folder.
    openWithDesktop(fs::exists(last, ignored) ? fs::path(last).parent_path().string() : std::string(zarerContext.folder));
}

std::string reportPreviousSessionAndLock(const std::string& repository) {
    std::string details, notice;
    if (checkPreviousSession(details)) {
        const int answer = askQuestionDialog(kCaption, kQuestion);
        std::error_code ignored;
        // With no dialog program the marker keeps the report offered. Any real answer removes the
        // marker, including no.
        if (answer < 0) {
            keepReportUntilTold();
        } else {
            fs::remove(inFolder(kUntoldMarker), ignored);  // the player has been asked now
        }
        if (answer == 1) {
            setPhase("reporting");
            const std::string body = buildBugReportBody(details);
            const char* title = "The game closed unexpectedly";
            // When the browser cannot open, the kept file names (or reportFileNames when none are
            // kept) go into the returned start-menu notice. showInExplorer runs after a yes either
            // way.
            if (!openBugReportPage(repository, title, body)) {
                const std::string kept = keptFileNames();
                notice = reportWithoutBrowser(repository, title, body, kept.empty() ? reportFileNames() : kept)
                             .startMenuNotice();
            }
            showInExplorer();
        }
    }
    // The lock is created only after the check, because anyLockFileExists would otherwise find
    // this run's own lock.
    createLockFile();
    return notice;
}

}  // namespace zt
