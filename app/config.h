// Everything "zt2.cfg" can set, the game folders and the release chosen from them.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "platform/trim_blanks.h"
#include "console/machine/release.h"
#include "contracts/settings_table.h"

// One "key = value" line of the file.
using SettingLine = std::pair<std::string, std::string>;

// The settings themselves (their fields and defaults come from the settings table) and what
// start-up learns about the game folders.
struct Config : StoredSettings {
    bool gameFolderGiven = false;  // "--game": only `game` is searched
    const psx::GameRelease* chosenRelease = nullptr;
    bool palFound = false;
    bool ntscFound = false;
    std::string ntscFolder;
    std::string palFolder;
    std::string loadedPath;  // the file that was read; empty when none was
    std::vector<std::string> lookedIn;  // the folders resolveGameFolders searched, absolute, in order

    // Reads "zt2.cfg" from the current directory, else from the program folder; false (and
    // the defaults kept) when neither can be read.
    bool load(const std::string& programFolder);

    // Writes the "key = value" lines into the file read at start (else "zt2.cfg" in the
    // program folder), in order: for each, the first active line of the key is replaced, else
    // the first commented one, else the line is appended; every other line stays as it was.
    // The file is read once and replaced once, in one step (never truncated in place). A line
    // whose key or value holds a line break is left out. False when a line was left out, and
    // with nothing written when the existing file cannot be read or the new file cannot be
    // written.
    bool setKeys(const std::string& programFolder, const std::vector<SettingLine>& lines) const;
    // The same for one line: false, with nothing written, when it holds a line break.
    bool setKey(const std::string& programFolder, const std::string& key, const std::string& value) const;

    // Resolves the American and European game folders and the mod folders against the
    // current directory and the program folder, and chooses the release by `region`.
    void resolveGameFolders(const std::string& programFolder);

    // Empty when a release was chosen, else the text telling the player what is missing and
    // where it was looked for (each folder searched, and whether it exists).
    std::string missingFilesMessage() const;
};

// The folder holds the American or the European boot file.
bool hasGameFiles(const std::string& folder);

// Whether `line` sets `key` ("key = ..."); with `commented`, whether it is such a line
// behind one "#".
bool matchesKeyLine(const std::string& key, const std::string& line, bool commented);

// The lines that store `row`'s value in the file: one for a single value, one per entry of a
// list or family (none when it is empty).
std::vector<SettingLine> settingLines(const SettingRow& row, const StoredSettings& values);
// The lines of the live rows in the table's order: the settings writer's keys without the bindings.
std::vector<SettingLine> liveSettingLines(const LiveSettings& values);
