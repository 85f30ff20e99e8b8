// importDiscImage: the game files out of a disc image, into a staging folder, then into place.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "console/disc/virtual_disc.h"
#include "platform/files.h"
#include "platform/upper_ascii.h"
#include "ui/disc_import.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kNotADisc = "this does not look like a PlayStation disc image (.cue/.bin or .iso)";
// Progress is reported on each file's sectors 0, 256, 512 and so on; a final call in
// importDiscImage reports completion.
constexpr u64 kProgressSectors = 256;
// A disc whose S0..S3 folders yield fewer than 8 usable files is refused as the wrong game.
constexpr std::size_t kLevelFilesMin = 8;

// One file to copy: its disc path ("S0\NAME" or "NAME"), extent and size.
struct CopyItem {
    std::string path;
    u32 sector = 0;
    u32 size = 0;
};

const char* releaseName(const psx::GameRelease* release) {
    // Any pointer other than the PAL release, including null, is named as the NTSC-U release.
    return release == &psx::kReleasePal ? "EUROPEAN (PAL)" : "AMERICAN (NTSC-U)";
}

// The disc path as a relative host path: "\" separates the folder from the file.
fs::path hostPath(const std::string& discPath) {
    fs::path result;
    std::size_t start = 0;
    // Each backslash closes one path component: "S0\NAME" gives "S0" / "NAME", and a name without
    // a backslash is returned alone.
    for (std::size_t slash = discPath.find('\\'); slash != std::string::npos; slash = discPath.find('\\', start)) {
        result /= discPath.substr(start, slash - start);
        start = slash + 1;
    }
    return result / discPath.substr(start);
}

// Level files are stored as two-character folder, backslash, name, such as "S0\X". Root files such
// as "SYSTEM.CNF" have no backslash at index 2.
bool isLevelFile(const std::string& path) { return path.size() > 3 && path[2] == '\\'; }

bool entryExists(const fs::path& path) {
    std::error_code error;
    // symlink_status counts a dangling symlink as present. A status error yields a not-found
    // status, so this returns false.
    return fs::exists(fs::symlink_status(path, error));
}

// Removes the staging folder unless it became the game folder.
struct StagingFolder {
    fs::path path;
    bool kept = false;
    ~StagingFolder() {
        // kept is set only when install renames the staging folder into place. Every other return
        // from importDiscImage deletes the staging folder here.
        if (kept || path.empty()) return;
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

class Importer {
public:
    Importer(DiscImage& disc, const ImportProgress& progress, ImportResult& result)
        : disc_(disc), progress_(progress), result_(result) {}

    // Always returns false, so callers can write "return fail(...)". A later call overwrites the
    // message.
    bool fail(std::string message) {
        result_.ok = false;
        result_.message = std::move(message);
        return false;
    }

    // Every file's sectors lie inside the image, and together they fit in its user data.
    bool checkExtents(const std::vector<CopyItem>& items) {
        u64 sum = 0;
        for (const CopyItem& item : items) {
            if (item.size == 0) continue;
            // Example: 4096 bytes at sector 100 end in sector 100 + 4095 / 2048 = 101. Zero-size
            // files occupy no sector and are skipped.
            const u64 last = static_cast<u64>(item.sector) + (item.size - 1) / kDiscUserBytes;
            if (!disc_.holdsSector(last)) {
                return fail("the disc image ends early (" + item.path + "): the file is incomplete");
            }
            sum += item.size;
        }
        // Counts only whole sectors of the image, times 2048. A total file size above this cannot
        // be backed by distinct sectors.
        const u64 userBytes = disc_.size() / disc_.layout().sectorSize * kDiscUserBytes;
        if (sum > userBytes) return fail("the disc image is damaged");
        return true;
    }

    // Nothing in the game folder stands where a folder or a file of the copy must go.
    bool checkGameFolder(const fs::path& folder, const std::vector<CopyItem>& items) {
        std::error_code error;
        // A missing folder is fine; only a non-directory standing at the folder's path blocks the
        // copy.
        if (entryExists(folder) && !fs::is_directory(folder, error)) {
            return fail("cannot write to " + folder.string() + " (is the folder writable?)");
        }
        for (const CopyItem& item : items) {
            const fs::path target = folder / hostPath(item.path);
            const fs::path parent = target.parent_path();
            // Checks only the immediate parent, such as <folder>/S0. The folder itself was checked
            // above.
            if (parent != folder && entryExists(parent) && !fs::is_directory(parent, error)) {
                return fail("cannot write to " + parent.string() + " (is the folder writable?)");
            }
            if (entryExists(target) && fs::is_directory(target, error)) return fail("cannot create " + item.path);
        }
        return true;
    }

    bool copy(const CopyItem& item, const fs::path& staging, const fs::path& folder, u64 total,
              std::vector<unsigned char>& buffer) {
        const fs::path relative = hostPath(item.path);
        const fs::path target = staging / relative;
        std::error_code error;
        // The error is not checked here; if the folders could not be made, fopen fails next and
        // reports it.
        fs::create_directories(target.parent_path(), error);
        std::FILE* out = std::fopen(target.c_str(), "wb");
        if (out == nullptr) {
            // The message names the game folder rather than the staging sibling, which is what the
            // user chose.
            return fail("cannot write to " + (folder / relative).parent_path().string() + " (is the folder writable?)");
        }
        bool written = true;
        u64 remaining = item.size;
        // Whole sectors are read, but only the bytes the file still needs are written. Example:
        // 5000 bytes are written as 2048, 2048, then 904.
        for (u64 k = 0; remaining > 0; ++k) {
            if (!disc_.read(disc_.userDataOffset(item.sector + k), buffer.data(), kDiscUserBytes)) {
                std::fclose(out);
                return fail("the disc image ends early (" + item.path + "): the file is incomplete");
            }
            const u64 part = remaining < kDiscUserBytes ? remaining : kDiscUserBytes;
            // After a failed write, later sectors are still read and counted. That keeps read
            // errors and progress reporting intact, while the failure is reported once the file
            // ends.
            if (written && std::fwrite(buffer.data(), 1, part, out) != part) written = false;
            remaining -= part;
            // done_ runs across all files, so the progress reported is cumulative over the whole
            // import.
            done_ += part;
            if (progress_ && k % kProgressSectors == 0) progress_(done_, total);
        }
        if (std::fflush(out) != 0 || std::ferror(out) != 0) written = false;
        if (std::fclose(out) != 0) written = false;
        // Any write, flush, close or sync failure is reported as lack of space.
        if (!written || !zt::syncToDisk(target.string())) return fail("no room to write " + item.path);
        ++result_.files;
        return true;
    }

    // The staging folder becomes the game folder, or its files replace their old copies.
    bool install(const fs::path& staging, const fs::path& folder, const std::vector<CopyItem>& items,
                 StagingFolder& guard) {
        std::error_code error;
        if (!entryExists(folder)) {
            // The game folder does not exist, so the whole staging folder becomes it in one
            // rename. Setting guard.kept stops the destructor from deleting it.
            fs::rename(staging, folder, error);
            if (error) return fail("cannot create " + folder.string());
            guard.kept = true;
            // Syncs the parent folder so the rename itself is durable; a bare folder name has an
            // empty parent, so "." is used.
            zt::syncToDisk(folder.parent_path().empty() ? "." : folder.parent_path().string());
            return true;
        }
        // The game folder exists, so files are replaced one by one and other files there remain.
        // The guard then removes the emptied staging folder.
        std::vector<std::string> paths;
        for (const CopyItem& item : items) paths.push_back(item.path);
        std::string failed;
        const RenameFile renameFile = [](const std::string& from, const std::string& to) {
            std::error_code renameError;
            fs::rename(from, to, renameError);
            return !renameError;
        };
        if (!replaceGameFiles(staging.string(), folder.string(), paths, renameFile, failed)) {
            return fail("cannot create " + failed);
        }
        return true;
    }

private:
    DiscImage& disc_;
    const ImportProgress& progress_;
    ImportResult& result_;
    u64 done_ = 0;
};

}  // namespace

bool replaceGameFiles(const std::string& staging, const std::string& folder, const std::vector<std::string>& discPaths,
                      const RenameFile& rename, std::string& failed) {
    const fs::path root(folder);
    const fs::path previous(folder + ".previous");
    std::error_code error;
    // Clears any "<folder>.previous" left by an earlier run, so only this run's old copies are put
    // back.
    fs::remove_all(previous, error);
    struct Moved {
        fs::path relative;
        bool hadOld = false;
    };
    std::vector<Moved> moved;
    std::vector<fs::path> madeFolders;  // in the order made, parents first
    // Takes every moved file out again and puts the old copies back.
    const auto undo = [&] {
        bool restored = true;
        std::error_code ignored;
        for (auto it = moved.rbegin(); it != moved.rend(); ++it) {
            const fs::path target = root / it->relative;
            if (it->hadOld) {
                if (!rename((previous / it->relative).string(), target.string())) restored = false;
            } else {
                fs::remove(target, ignored);
            }
        }
        for (auto it = madeFolders.rbegin(); it != madeFolders.rend(); ++it) fs::remove(*it, ignored);
        if (restored) fs::remove_all(previous, ignored);
        return false;
    };
    for (const std::string& discPath : discPaths) {
        // Set before every step, so on failure it names the file being moved.
        failed = discPath;
        const fs::path relative = hostPath(discPath);
        const fs::path target = root / relative;
        std::vector<fs::path> missing;
        // Walks up from the target's parent until reaching root or an existing folder. Inserting
        // at the front orders the missing folders parents first, so each create_directory call has
        // its parent in place.
        for (fs::path parent = target.parent_path(); !parent.empty() && parent != root && !entryExists(parent);
             parent = parent.parent_path()) {
            missing.insert(missing.begin(), parent);
        }
        for (const fs::path& made : missing) {
            // create_directory returns false on an error, and also when the folder already exists;
            // both undo the moves.
            if (!fs::create_directory(made, error)) return undo();
            madeFolders.push_back(made);
        }
        const bool hadOld = entryExists(target);
        if (hadOld) {
            fs::create_directories((previous / relative).parent_path(), error);
            if (!rename(target.string(), (previous / relative).string())) return undo();
        }
        // Recorded before the staging rename, so a failed rename still lets undo return the old
        // copy or remove the target.
        moved.push_back({relative, hadOld});
        if (!rename((fs::path(staging) / relative).string(), target.string())) return undo();
    }
    failed.clear();
    std::vector<std::string> synced;
    // Each distinct parent folder is synced once; S0 holding many files is synced one time.
    for (const std::string& discPath : discPaths) {
        const std::string parent = (root / hostPath(discPath)).parent_path().string();
        if (std::find(synced.begin(), synced.end(), parent) != synced.end()) continue;
        zt::syncToDisk(parent);
        synced.push_back(parent);
    }
    // The old copies are deleted only after every file is in place and synced.
    fs::remove_all(previous, error);
    return true;
}

ImportResult importDiscImage(const std::string& image, const std::string& ntscFolder, const ImportProgress& progress,
                             const std::string& palFolder, const psx::GameRelease* required) {
    ImportResult result;
    DiscImage disc;
    Importer importer(disc, progress, result);
    const auto refuse = [&](std::string message) {
        importer.fail(std::move(message));
        // Returns a copy of result with ok false and the message set by fail.
        return result;
    };
    std::string path = image;
    // A cue sheet is swapped for the data file it names, and all checks below apply to that file.
    if (upperExtension(path) == ".CUE") {
        std::string dataFile;
        std::string message;
        if (!findCueDataFile(path, dataFile, message)) return refuse(message);
        path = dataFile;
    }
    std::error_code error;
    if (!fs::exists(path, error)) return refuse("the disc file was not found: " + path);
    const std::string extension = upperExtension(path);
    // Compressed formats are recognised by extension only.
    if (extension == ".CHD" || extension == ".ECM" || extension == ".PBP") {
        return refuse("compressed images are not supported: use a .cue/.bin or .iso image");
    }
    // Only a regular file: a named pipe or a device would block or never end.
    if (!fs::is_regular_file(path, error) || !disc.open(path)) return refuse(kNotADisc);

    std::vector<unsigned char> buffer(kDiscUserBytes);
    // Sector 16 holds the volume descriptor that open() already matched.
    if (!disc.read(disc.userDataOffset(16), buffer.data(), kDiscUserBytes)) {
        return refuse("the disc image is damaged");
    }
    const auto u32At = [&buffer](std::size_t at) {
        return static_cast<u32>(buffer[at]) | static_cast<u32>(buffer[at + 1]) << 8 |
               static_cast<u32>(buffer[at + 2]) << 16 | static_cast<u32>(buffer[at + 3]) << 24;
    };
    std::vector<DiscDirEntry> root;
    // Bytes 158 and 166 of the descriptor hold the extent and size of the root directory record
    // (ISO 9660), read little-endian as in readU32.
    if (!disc.readDirectory(u32At(158), u32At(166), root)) {
        return refuse("the disc image is damaged (cannot read its file list)");
    }

    std::vector<CopyItem> items;
    bool ntscBoot = false;
    bool palBoot = false;
    for (const DiscDirEntry& entry : root) {
        // Names are upper-cased before matching. Only S0..S3 are descended into, one level deep;
        // subfolders inside them are skipped.
        const std::string name = upperAscii(entry.name);
        if (entry.directory) {
            if (name != "S0" && name != "S1" && name != "S2" && name != "S3") continue;
            std::vector<DiscDirEntry> level;
            if (!disc.readDirectory(entry.sector, entry.size, level)) {
                return refuse("the disc image is damaged (folder " + name + ")");
            }
            for (const DiscDirEntry& file : level) {
                if (file.directory || !file.hasValidName()) continue;
                items.push_back({name + "\\" + upperAscii(file.name), file.sector, file.size});
            }
            continue;
        }
        if (!entry.hasValidName()) continue;
        if (name == psx::kReleaseNtscU.bootFile) ntscBoot = true;
        if (name == psx::kReleasePal.bootFile) palBoot = true;
        // From the root, only the two boot files and SYSTEM.CNF are copied; other root files are
        // ignored.
        if (name == psx::kReleaseNtscU.bootFile || name == psx::kReleasePal.bootFile || name == "SYSTEM.CNF") {
            items.push_back({name, entry.sector, entry.size});
        }
    }
    if (!ntscBoot && !palBoot) {
        return refuse("this is not Zorbo Tumbleroo 2 (NTSC-U KBNA-46821 or PAL KBNE-73508): neither "
                             "KBNA_468.21 nor KBNE_735.08 is on the disc");
    }
    // If both boot files are present, the disc is taken as PAL.
    const psx::GameRelease* release = palBoot ? &psx::kReleasePal : &psx::kReleaseNtscU;
    result.release = release;
    if (required != nullptr && required != release) {
        return refuse(std::string("this disc is the ") + releaseName(release) + " release, but you chose the " +
                             releaseName(required) +
                             " one. Go back and choose the other release, or pick the other disc image.");
    }
    // PAL goes to palFolder unless that is empty; otherwise, and for NTSC-U, ntscFolder is used.
    result.folder = (release == &psx::kReleasePal && !palFolder.empty()) ? palFolder : ntscFolder;
    u64 total = 0;
    std::size_t levelFiles = 0;
    for (const CopyItem& item : items) {
        total += item.size;
        if (isLevelFile(item.path)) ++levelFiles;
    }
    // Files already filtered by directory flag and name validity do not count.
    if (levelFiles < kLevelFilesMin) {
        return refuse("this disc does not contain the level files (S0..S3); is it the right game?");
    }
    if (!importer.checkExtents(items)) return result;
    const fs::path folder(result.folder);
    if (!importer.checkGameFolder(folder, items)) return result;

    // The staging folder is a sibling "<folder>.importing". Removing it first clears leftovers, so
    // create_directories makes a fresh folder and returns true.
    StagingFolder staging{fs::path(result.folder + ".importing")};
    fs::remove_all(staging.path, error);
    if (error || !fs::create_directories(staging.path, error)) {
        return refuse("cannot write to " + result.folder + " (is the folder writable?)");
    }
    for (const CopyItem& item : items) {
        // Stops at the first failed file. The message is already in result, and the guard deletes
        // the staging folder.
        if (!importer.copy(item, staging.path, folder, total, buffer)) return result;
    }
    if (!importer.install(staging.path, folder, items, staging)) return result;
    // Per-file reports happen only every 256th sector, so this final call shows completion.
    if (progress) progress(total, total);
    result.totalBytes = total;
    result.ok = true;
    result.message.clear();
    return result;
}
