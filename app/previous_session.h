// Lock files of attended runs, the check for a run that ended badly, and the bug-report page.
#pragma once
#include <string>

namespace zt {

// The project's repository (owner/name), the code-hosting service's REST base and web base;
// ZT2_UPDATE_REPO, ZT2_UPDATE_API and ZT2_UPDATE_WEB replace them for tests.
struct ServiceAddresses {
    std::string repository;
    std::string apiBase;  // "https://host[:port]", no trailing "/"
    std::string webBase;  // ends with "/"
    std::string caFile;   // ZT2_UPDATE_CA: trusted in place of the system's authorities
};
ServiceAddresses serviceAddresses();

void createLockFile();
void refreshLockFile();
void endSessionCleanly();
bool anyLockFileExists();
bool checkPreviousSession(std::string& details);

bool askYesNo(const std::string& caption, const std::string& text);
std::string readTextFile(const std::string& path, std::size_t limit);
std::string buildBugReportBody(const std::string& details);
std::string percentEncode(const std::string& text);
// The new-issue address, shortened as needed.
std::string bugReportAddress(const std::string& webBase, const std::string& repository, const std::string& title,
                             std::string body);
bool openBugReportPage(const std::string& repository, const std::string& title, const std::string& body);
void showInExplorer();

// The new-issue page as a player types it: "<web base><repository>/issues/new".
std::string issuePageAddress(const std::string& webBase, const std::string& repository);
// The files a report should carry: zt2-session.log and the kept ones that exist.
std::string reportFileNames();
// What a player without a browser is shown: the new-issue page without its scheme and the
// files to attach, in capitals as the menus write them.
struct BrowserlessReport {
    std::string page;   // "GITHUB.COM/OWNER/NAME/ISSUES/NEW"
    std::string files;  // "ZT2-SESSION.LOG, ZARER-LAST.LOG"
    // The in-game menu's two lines.
    std::string menuNotice() const { return "CANNOT OPEN THE BROWSER - REPORT AT " + page + "\nATTACH " + files; }
    // The start menu's two small lines.
    std::string startMenuNotice() const { return "NO BROWSER: REPORT AT " + page + "\nATTACH " + files; }
};
// The browser could not be started: standard error and the session log get the page, the
// prepared address with the details and the files to attach (`files`, by name) with their
// folder.
BrowserlessReport reportWithoutBrowser(const std::string& repository, const std::string& title,
                                       const std::string& body, const std::string& files);

// The kept report files that exist, by name ("zarer-last.log, zarer-last.dmp").
std::string keptFileNames();
// The start menu's first message when the player has not been told of a kept report yet
// (no dialog program could ask); empty otherwise. Telling happens once: the mark goes.
std::string takeKeptReportNotice();

// For an attended run, after the window exists: asks about an earlier run that ended badly
// (a zarer report, a dump or the lock file of a process that is gone), then creates this run's
// lock file. Returns the notice for the start menu when the player said yes but no browser
// could be started (reportWithoutBrowser), else nothing.
std::string reportPreviousSessionAndLock(const std::string& repository);

}  // namespace zt
