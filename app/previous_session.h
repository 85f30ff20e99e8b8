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

// The kept report files that exist, by name ("zarer-last.log, zarer-last.dmp").
std::string keptFileNames();
// The start menu's first message when the player has not been told of a kept report yet
// (no dialog program could ask); empty otherwise. Telling happens once: the mark goes.
std::string takeKeptReportNotice();

// Step 18 of an attended start: the question about a run that ended badly, then the lock file.
void reportPreviousSessionAndLock(const std::string& repository);

}  // namespace zt
