// Copying the game files out of the player's own disc image into a game folder.
#pragma once
#include <cstdint>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "contracts/import_result.h"
#include "console/machine/release.h"
#include "console/types.h"

// One entry of an ISO 9660 directory.
struct DiscDirEntry {
    std::string name;  // without ";1" and a trailing "."
    u32 sector = 0;
    u32 size = 0;
    bool directory = false;

    // False for "", ".", "..", and names holding a control character or one of "*/:<>?\|.
    bool hasValidName() const;
};

// Sector layout of an image: where the 2048 user bytes of each sector lie.
struct DiscLayout {
    u32 sectorSize = 2048;
    u32 dataOffset = 0;
};

// The four layouts in the order they are tried: 2048-byte ISO, raw Mode 1, raw Mode 2 Form 1,
// and Mode 2 without sync and header.
inline constexpr DiscLayout kDiscLayouts[] = {{2048, 0}, {2352, 16}, {2352, 24}, {2336, 8}};

inline constexpr u32 kDiscUserBytes = 2048;
inline constexpr u32 kDiscDirectoryMax = 4194304;

// An open disc image and its sector layout.
class DiscImage {
public:
    // True when the file opens and one layout shows the volume descriptor "\1CD001" at sector 16.
    bool open(const std::string& path);
    // False without reading when offset + length passes the end of the image.
    bool read(u64 offset, void* buffer, u64 length);
    // Offset of sector n's user data.
    u64 userDataOffset(u64 sector) const { return sector * layout_.sectorSize + layout_.dataOffset; }
    // True when sector n's 2048 user bytes lie inside the image.
    bool holdsSector(u64 sector) const { return userDataOffset(sector) + kDiscUserBytes <= size_; }
    // Reads and parses a whole directory of `size` bytes (1 to 4 MiB) from sector `sector` on.
    bool readDirectory(u32 sector, u32 size, std::vector<DiscDirEntry>& entries);

    u64 size() const { return size_; }
    const DiscLayout& layout() const { return layout_; }

private:
    std::ifstream file_;
    u64 size_ = 0;
    DiscLayout layout_;
};

// The file name's extension with its dot, as std::filesystem sees it, upper-cased; empty
// when there is none.
std::string upperExtension(std::string_view path);

// The data file a .cue sheet names, relative to the sheet's folder. A name that is absolute
// or leaves the sheet's folder is refused; "\" separates folders, and a name not found as
// written is looked up without letter case in its folder. False with `message` set.
bool findCueDataFile(const std::string& cuePath, std::string& dataFile, std::string& message);

using ImportProgress = std::function<void(u64 done, u64 total)>;

// Renames a file; false when it fails.
using RenameFile = std::function<bool(const std::string& from, const std::string& to)>;

// Moves the staged files (disc paths such as "S0\NAME") over their old copies in the existing
// game folder; other files there stay. The old copies wait in "<folder>.previous" until every
// file is in place; on a failure the files moved so far are taken out again and the old copies
// return, and `failed` names the file whose move failed. Should a return fail too, its old
// copy is left in "<folder>.previous".
bool replaceGameFiles(const std::string& staging, const std::string& folder, const std::vector<std::string>& discPaths,
                      const RenameFile& rename, std::string& failed);

// Copies the boot executable, SYSTEM.CNF and the files of S0..S3 from the image into the game
// folder of the release found on it. The files go to the sibling folder "<folder>.importing"
// first and take their places only when every one was written and flushed, so a failure
// leaves the game folder as it was. `progress` may be empty; `required` null accepts either
// release.
ImportResult importDiscImage(const std::string& image, const std::string& ntscFolder, const ImportProgress& progress,
                             const std::string& palFolder, const psx::GameRelease* required);
