// Collecting the disc's files: game folder or appended game data, then mod folders.
#include <algorithm>
#include <set>

#include "console/disc/virtual_disc.h"
#include "platform/upper_ascii.h"

namespace psx {

namespace fs = std::filesystem;

// Within one scanned folder tree a key seen twice comes from host names that differ only in case.
void VirtualDisc::putScanned(DiscFileMap& files, const std::string& key, DiscFileSource source) {
    // A second key replaces the first and is recorded in buildNotes, not treated as an error.
    auto found = files.find(key);
    if (found == files.end()) {
        files.emplace(key, std::move(source));
        return;
    }
    buildNotes.push_back(key + ": " + source.source + " is taken over " + found->second.source +
                         " (names differ only in case)");
    found->second = std::move(source);
}

// One level of a folder, in byte order of the host names: names that differ only in case
// land on the same key, and the one that sorts last (lower case first differing letter) wins
// on every run.
void VirtualDisc::scanFolder(DiscFileMap& files, const fs::path& folder, const std::string& keyPrefix, int depth,
                             bool skipViewer) {
    // Sorting by the host's native name bytes makes the collision winner the same on every run.
    std::vector<fs::directory_entry> items{fs::directory_iterator(folder), fs::directory_iterator()};
    std::sort(items.begin(), items.end(), [](const fs::directory_entry& a, const fs::directory_entry& b) {
        return a.path().filename().native() < b.path().filename().native();
    });
    for (const fs::directory_entry& item : items) {
        // Keys are upper-case ASCII, so "a.bin" and "A.BIN" collide here.
        const std::string name = upperAscii(item.path().filename().string());
        const fs::file_status status = item.status();  // links followed
        if (fs::is_directory(status)) {
            // Folders past kMaxFolderDepth are skipped silently, as are dot folders. ZT2-VIEWER is
            // skipped only at the top level, because recursion passes skipViewer false.
            if (depth >= kMaxFolderDepth) continue;
            if (!name.empty() && name[0] == '.') continue;
            if (skipViewer && name == "ZT2-VIEWER") continue;
            scanFolder(files, item.path(), keyPrefix + name + "\\", depth + 1, false);
        } else if (fs::is_regular_file(status)) {
            // The size is taken at scan time; scanned files have no bundle offset.
            putScanned(files, keyPrefix + name, {item.path().string(), fs::file_size(item.path()), 0, false});
        }
    }
}

// A mod folder of a bundle build: any depth, dot folders too, no folder skipped,
// links to folders not followed.
void VirtualDisc::scanModTree(DiscFileMap& files, const fs::path& folder) {
    // The mod folder is resolved once, so relative paths are taken from the real root even when
    // the folder itself is a link.
    const fs::path root = fs::canonical(folder);
    std::vector<std::pair<std::string, fs::directory_entry>> found;
    // With the default options the iterator does not descend into linked folders, while
    // is_regular_file follows a link to a file.
    for (const fs::directory_entry& item : fs::recursive_directory_iterator(root)) {
        if (!item.is_regular_file()) continue;
        found.emplace_back(item.path().lexically_relative(root).native(), item);
    }
    // Sorting by relative path makes collision winners fixed from run to run.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [relative, item] : found) {
        std::string key;
        // Components are rejoined with backslashes and upper-cased: "sub/a.bin" becomes
        // "SUB\A.BIN".
        for (const fs::path& component : fs::path(relative)) {
            if (!key.empty()) key += '\\';
            key += upperAscii(component.string());
        }
        putScanned(files, key, {item.path().string(), fs::file_size(item.path()), 0, false});
    }
}

// Later layers replace files of the same key.
void VirtualDisc::addLayer(DiscFileMap& files, const DiscFileMap& layer) {
    for (const auto& [key, source] : layer) files[key] = source;
}

// Leaves off files whose names cannot stand in a directory record, and refuses a file
// too large for a record's 32-bit length, a disc with more sectors than a 32-bit address
// reaches, and a tree whose path table does not fit its one sector.
bool VirtualDisc::checkFits(DiscFileMap& files) {
    std::set<std::string> directories;
    // Each further directory adds 8 bytes plus its name, padded to even: "S1" adds 10 and "ABC"
    // adds 12.
    u64 pathTableBytes = 10;  // the root's record
    // Far above what the directories take: every record is at most 255 bytes.
    u64 sectors = kFirstDirectorySector + kLeadOutSectors + 1 + files.size();
    for (auto it = files.begin(); it != files.end();) {
        const std::string& key = it->first;
        bool fits = true;
        size_t start = 0;
        // Each folder component must fit kMaxIdentifier. The last name gets 2 more for the ";1"
        // that buildImage appends.
        for (size_t separator; (separator = key.find('\\', start)) != std::string::npos; start = separator + 1) {
            if (separator - start > kMaxIdentifier) fits = false;
        }
        if (key.size() - start + 2 > kMaxIdentifier) fits = false;
        if (!fits) {
            buildNotes.push_back("left off " + it->second.source + ": a name longer than " +
                                 std::to_string(kMaxIdentifier) + " bytes does not fit a directory record");
            // A name that is too long drops only that file, with a note; the build goes on.
            it = files.erase(it);
            continue;
        }
        const u64 size = it->second.size;
        if (size > kMaxFileSize) {
            buildError = it->second.source + " is " + std::to_string(size) + " bytes; a file on the disc holds at most " +
                         std::to_string(kMaxFileSize);
            return false;
        }
        // Sizes round up to whole sectors: one byte more than a sector takes two.
        sectors += (size + kSectorSize - 1) / kSectorSize;
        start = 0;
        for (size_t separator; (separator = key.find('\\', start)) != std::string::npos; start = separator + 1) {
            // The set counts each directory prefix once: "A\B\C.BIN" adds "A\" and "A\B\" unless
            // they were seen before.
            if (directories.insert(key.substr(0, separator + 1)).second) {
                const u64 length = separator - start;
                pathTableBytes += 8 + length + (length & 1);
            }
        }
        ++it;
    }
    // Each directory is counted as one more sector.
    sectors += directories.size();
    if (sectors > 0xFFFFFFFFull) {
        buildError = "the files need " + std::to_string(sectors) + " sectors; a disc holds at most 4294967295";
        return false;
    }
    if (pathTableBytes > kSectorSize) {
        buildError = "the folders need a path table of " + std::to_string(pathTableBytes) + " bytes; its sector holds " +
                     std::to_string(kSectorSize);
        return false;
    }
    return true;
}

bool VirtualDisc::buildFromFolder(const std::string& gameFolder, const std::vector<std::string>& modFolders,
                                  const std::string& volumeIdentifier) {
    buildError.clear();
    buildNotes.clear();
    DiscFileMap files;
    try {
        // fs::status throws no error for a missing path, which lands here as "not a folder"; other
        // failures in the scans throw filesystem_error, caught below.
        if (!fs::is_directory(fs::status(gameFolder))) {
            buildError = "not a folder";
            return false;
        }
        scanFolder(files, gameFolder, "", 0, true);
        for (const std::string& mod : modFolders) {
            if (!fs::is_directory(fs::status(mod))) continue;
            DiscFileMap layer;
            scanFolder(layer, mod, "", 0, false);
            // A mod layer replaces game files with the same key; collisions within one layer were
            // already settled by putScanned.
            addLayer(files, layer);
        }
    } catch (const fs::filesystem_error& e) {
        buildError = e.what();
        return false;
    }
    if (!checkFits(files)) return false;
    // A folder build reads host files only, so any open program file is dropped.
    programFile.close();
    programPath.clear();
    return buildImage(files, volumeIdentifier);
}

bool VirtualDisc::buildFromBundle(const Bundle& bundle, const std::vector<BundleEntry>& bundleEntries,
                                  const std::vector<std::string>& modFolders, const std::string& volumeIdentifier) {
    buildError.clear();
    buildNotes.clear();
    DiscFileMap files;
    for (const BundleEntry& entry : bundleEntries) {
        // Bundle keys keep their stored case, unlike scanned keys.
        files[entry.name] = DiscFileSource{"bundle:" + entry.name, entry.size, entry.offset, true};
    }
    // Mod keys are upper case; they replace a bundle entry whatever its stored case.
    std::multimap<std::string, std::string> bundleKeys;
    // A multimap, because several stored names can upper-case to one key: "a.bin" and "A.bin" both
    // file under "A.BIN".
    for (const auto& [key, source] : files) bundleKeys.emplace(upperAscii(key), key);
    try {
        for (const std::string& mod : modFolders) {
            if (!fs::is_directory(fs::status(mod))) continue;
            DiscFileMap layer;
            scanModTree(layer, mod);
            for (const auto& [key, source] : layer) {
                auto [first, last] = bundleKeys.equal_range(key);
                for (auto it = first; it != last; ++it) {
                    // Differently-cased bundle keys are erased; an identical key is left for
                    // addLayer to overwrite. Erasing a key already removed does nothing.
                    if (it->second != key) files.erase(it->second);
                }
            }
            addLayer(files, layer);
        }
    } catch (const fs::filesystem_error& e) {
        buildError = e.what();
        return false;
    }
    if (!checkFits(files)) return false;

    // The program file is kept open in programFile, from which bundle entries are read later.
    std::ifstream file(bundle.path, std::ios::binary);
    if (!file.is_open()) {
        buildError = "cannot open " + bundle.path;
        return false;
    }
    programFile = std::move(file);
    programPath = bundle.path;
    return buildImage(files, volumeIdentifier);
}

bool VirtualDisc::buildImage(const DiscFileMap& files, const std::string& volumeIdentifier) {
    // Every derived table is cleared so that nothing from an earlier disc survives a rebuild.
    entries.clear();
    systemSectors.clear();
    pathIndex.clear();
    blockCache.clear();
    openFiles.clear();
    extentIndex.clear();

    DiscEntry root;
    root.isDirectory = true;
    entries.push_back(std::move(root));
    // Each directory path with its trailing backslash maps to its index in entries; the root is ""
    // at index 0.
    std::map<std::string, i32> directories{{"", 0}};
    for (const auto& [key, value] : files) {
        i32 current = 0;
        std::string directoryPath;
        size_t start = 0;
        // Each missing folder on the way is created once under its parent. files is a sorted map,
        // so children are added in key order.
        for (size_t separator; (separator = key.find('\\', start)) != std::string::npos; start = separator + 1) {
            const std::string component = key.substr(start, separator - start);
            directoryPath += component + "\\";
            auto known = directories.find(directoryPath);
            if (known != directories.end()) {
                current = known->second;
                continue;
            }
            DiscEntry directory;
            directory.name = component;
            directory.isDirectory = true;
            directory.parent = current;
            const i32 index = static_cast<i32>(entries.size());
            entries.push_back(std::move(directory));
            entries[current].children.push_back(index);
            directories.emplace(directoryPath, index);
            current = index;
        }
        DiscEntry file;
        file.name = key.substr(start) + ";1";
        file.source = value.source;
        file.parent = current;
        // The cast keeps the whole size because checkFits refused any file larger than
        // kMaxFileSize.
        file.size = static_cast<u32>(value.size);
        file.inBundle = value.inBundle;
        file.bundleOffset = value.bundleOffset;
        const i32 index = static_cast<i32>(entries.size());
        entries.push_back(std::move(file));
        entries[current].children.push_back(index);
    }

    layOut();
    writeSystemArea(volumeIdentifier);
    for (size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].isDirectory) writeDirectorySectors(static_cast<i32>(i));
    }
    return true;
}

}  // namespace psx
