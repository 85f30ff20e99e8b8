// Everything "zt2.cfg" can set, the game folders and the release chosen from them.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/trim_blanks.h"
#include "console/machine/release.h"
#include "protocol/lobby_directory.h"

struct Config {
    std::string game;
    std::string gamePal;
    std::string region = "auto";
    bool gameFolderGiven = false;  // "--game": only `game` is searched
    const psx::GameRelease* chosenRelease = nullptr;
    bool palFound = false;
    bool ntscFound = false;
    std::string ntscFolder;
    std::string palFolder;
    std::vector<std::string> mods;
    std::string card = "memcard0.mcr";
    std::int32_t scale = 4;
    std::int32_t ramMb = 2;
    std::int32_t volume = 100;
    std::int32_t filter = 2;
    bool nametags = true;
    std::map<std::string, std::string, std::less<>> keyBindingTexts;
    std::map<std::string, std::string, std::less<>> padBindingTexts;
    std::int32_t opacity = 100;
    bool roster = true;
    bool timer = true;
    bool smooth = false;
    std::int32_t textures = 0;
    std::int32_t discSpeed = 16;
    bool reverb = true;
    std::int32_t refreshRate = 0;
    bool perspective = false;
    bool nativeWorld = false;
    bool skipIntro = true;
    bool props = false;
    bool widescreen = false;
    bool vsync = true;
    bool update = true;
    bool lobby = true;
    std::string name;
    std::string room = "PUBLIC";
    std::string rendezvous;
    std::string directory = kDefaultDirectoryAddress;
    std::string loadedPath;  // the file that was read; empty when none was
    std::vector<std::string> lookedIn;  // the folders resolveGameFolders searched, absolute, in order

    // Reads "zt2.cfg" from the current directory, else from the program folder; false (and
    // the defaults kept) when neither can be read.
    bool load(const std::string& programFolder);

    // Writes "key = value" into the file read at start (else "zt2.cfg" in the program
    // folder): the first active line of the key is replaced, else the first commented one,
    // else the line is appended; every other line stays as it was. The file is replaced in
    // one step (never truncated in place). False, with nothing written, when the value holds
    // a line break, the existing file cannot be read, or the new file cannot be written.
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
