// Where the game files are: the American and European folders, the mods, the release.
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "app/config.h"

namespace {

namespace fs = std::filesystem;

// Any kind of directory entry of that name counts; an entry the file system cannot tell
// about counts as absent.
bool entryExists(const fs::path& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

bool holds(const std::string& folder, const char* name) { return entryExists(fs::path(folder) / name); }

// A relative folder without game files here but with them in the program folder becomes the
// joined path; an empty one falls back to `fallback` in the program folder, then here. The
// places searched go to `lookedIn`.
void resolveFolder(std::string& folder, const std::string& programFolder, const char* fallback,
                   std::vector<std::string>& lookedIn) {
    const fs::path inProgram = fs::path(programFolder) / (folder.empty() ? fallback : folder);
    const auto searched = [&lookedIn](const fs::path& place) {
        std::error_code ec;
        const fs::path full = fs::absolute(place, ec).lexically_normal();
        lookedIn.push_back(ec ? place.string() : full.string());
    };
    if (folder.empty()) {
        searched(inProgram);
        searched(fallback);
    } else {
        searched(folder);
        if (fs::path(folder).is_relative()) searched(inProgram);
    }
    if (folder.empty()) {
        if (hasGameFiles(inProgram.string())) {
            folder = inProgram.string();
        } else if (hasGameFiles(fallback)) {
            folder = fallback;
        }
        return;
    }
    if (fs::path(folder).is_relative() && !hasGameFiles(folder) && hasGameFiles(inProgram.string())) {
        folder = inProgram.string();
    }
}

// "Looked in:" and one line per place, each once, with what is wrong with it: nothing there,
// or a file where a folder belongs.
std::string placesText(const std::vector<std::string>& places) {
    std::string text;
    std::vector<std::string> seen;
    for (const std::string& place : places) {
        if (std::find(seen.begin(), seen.end(), place) != seen.end()) continue;
        seen.push_back(place);
        std::error_code ec;
        const fs::file_status status = fs::status(place, ec);
        const char* note = !fs::exists(status) ? " (does not exist)"
                           : !fs::is_directory(status) ? " (a file, not a folder)"
                                                       : "";
        text += "  " + place + note + "\n";
    }
    return text.empty() ? text : "Looked in:\n" + text;
}

}  // namespace

bool hasGameFiles(const std::string& folder) {
    return holds(folder, psx::kReleaseNtscU.bootFile) || holds(folder, psx::kReleasePal.bootFile);
}

void Config::resolveGameFolders(const std::string& programFolder) {
    lookedIn.clear();
    resolveFolder(game, programFolder, psx::kReleaseNtscU.dataFolder, lookedIn);
    if (gameFolderGiven) {
        gamePal.clear();
    } else {
        resolveFolder(gamePal, programFolder, psx::kReleasePal.dataFolder, lookedIn);
    }

    for (std::string& mod : mods) {
        const fs::path inProgram = fs::path(programFolder) / mod;
        std::error_code ec;
        if (fs::path(mod).is_relative() && !fs::exists(mod, ec) && fs::exists(inProgram, ec)) {
            mod = inProgram.string();
        }
    }

    palFound = ntscFound = false;
    ntscFolder.clear();
    palFolder.clear();
    for (const std::string* folder : {&game, &gamePal}) {
        if (folder->empty()) continue;
        if (!ntscFound && holds(*folder, psx::kReleaseNtscU.bootFile)) {
            ntscFound = true;
            ntscFolder = *folder;
        }
        if (!palFound && holds(*folder, psx::kReleasePal.bootFile)) {
            palFound = true;
            palFolder = *folder;
        }
    }

    const bool preferNtsc = region == "ntsc";
    chosenRelease = nullptr;
    if (ntscFound && (preferNtsc || !palFound)) {
        chosenRelease = &psx::kReleaseNtscU;
        game = ntscFolder;
    } else if (palFound) {
        chosenRelease = &psx::kReleasePal;
        game = palFolder;
    }
}

std::string Config::missingFilesMessage() const {
    if (chosenRelease) return {};
    return "No game files found (looked for KBNA_468.21 and KBNE_735.08).\n" + placesText(lookedIn) + "\n"
           "This program does not include the game. Copy the files of your own Zorbo Tumbleroo 2 disc "
           "(KBNA_468.21 for the American release, or KBNE_735.08 for the European one, SYSTEM.CNF and the "
           "S0, S1, S2, S3 folders) into the 'data' (American) or 'data-pal' (European) folder next to "
           "Zorbo2, or start the game and choose the disc image; then start it again.";
}
