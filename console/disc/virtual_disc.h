// psx::VirtualDisc: the emulated CD (Mode 2 Form 1, ISO 9660) built in memory from the
// game folder or the appended game data plus mod folders. File contents stay in their
// host files and are read on demand through a cache of 64 KiB blocks.
#pragma once
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "console/disc/bundle.h"
#include "console/disc/disc_cache_block.h"
#include "console/disc/disc_entry.h"
#include "console/types.h"

namespace psx {

class VirtualDisc {
public:
    static constexpr u32 kSectorSize = 2048;
    static constexpr u32 kRawSectorSize = 2352;
    static constexpr u32 kRawUserDataOffset = 24;
    static constexpr u32 kFirstDirectorySector = 20;
    static constexpr u32 kLeadOutSectors = 150;
    static constexpr u32 kBlockSize = 65536;
    static constexpr u32 kSectorsPerBlock = kBlockSize / kSectorSize;
    static constexpr size_t kCacheBlocks = 128;
    static constexpr size_t kMaxOpenFiles = 12;
    static constexpr u64 kWarmMinSize = 262144;
    static constexpr u64 kWarmMaxSize = 100663296;
    static constexpr int kMaxFolderDepth = 7;
    // Longest identifier a one-byte directory record length can hold.
    static constexpr size_t kMaxIdentifier = 221;
    // Largest file a directory record's 32-bit data length holds.
    static constexpr u64 kMaxFileSize = 0xFFFFFFFF;

    // Starts a warmer for a host file; the default runs prefetchFileThread detached.
    using WarmerLauncher = std::function<void(const std::string& path)>;

    VirtualDisc();
    ~VirtualDisc();
    VirtualDisc(const VirtualDisc&) = delete;
    VirtualDisc& operator=(const VirtualDisc&) = delete;

    // False when the game folder is not a folder or cannot be scanned (`buildError` says why);
    // the disc then stays as it was.
    bool buildFromFolder(const std::string& gameFolder, const std::vector<std::string>& modFolders,
                         const std::string& volumeIdentifier);
    // False when the bundle's file cannot be opened or the mod folders cannot be scanned.
    bool buildFromBundle(const Bundle& bundle, const std::vector<BundleEntry>& bundleEntries,
                         const std::vector<std::string>& modFolders, const std::string& volumeIdentifier);

    // Fills `output` (2352 bytes) with the raw sector; false past the end of the disc.
    bool readSector(u32 lba, u8* output);
    // Whole file by disc path ("S1\S000001E.KPX", any case, leading "\" optional).
    bool readFile(const std::string& path, std::vector<u8>& output);
    std::string sourceNameAt(u32 lba);
    i32 entryAt(u32 lba);
    DiscCacheBlock& cachedBlock(i32 file, u32 block);
    void startPrefetch(i32 file);

    // Writes the user data of every sector (2048 bytes each) to `path` through "<path>.part".
    bool writeIsoImage(const std::string& path, std::string& error);

    // ---- fields ----
    std::string programPath;
    std::ifstream programFile;
    std::vector<DiscCacheBlock> blockCache;
    std::map<i32, std::ifstream> openFiles;
    u64 useCounter = 0;
    std::set<i32> prefetched;
    std::vector<std::pair<u32, i32>> extentIndex;  // {first sector, entry index}
    std::vector<DiscEntry> entries;
    std::map<u32, std::vector<u8>> systemSectors;
    u32 sectorCount = 0;
    std::map<std::string, i32> pathIndex;  // "\S1\S000001E.KPX" -> entry (ASCII upper case)

    WarmerLauncher launchWarmer;
    // Why the last build failed, and what it left off or chose between.
    std::string buildError;
    std::vector<std::string> buildNotes;

private:
    void scanFolder(DiscFileMap& files, const std::filesystem::path& folder, const std::string& keyPrefix,
                    int depth, bool skipViewer);
    void scanModTree(DiscFileMap& files, const std::filesystem::path& folder);
    void putScanned(DiscFileMap& files, const std::string& key, DiscFileSource source);
    void addLayer(DiscFileMap& files, const DiscFileMap& layer);
    bool checkFits(DiscFileMap& files);
    bool buildImage(const DiscFileMap& files, const std::string& volumeIdentifier);
    void layOut();
    void writeSystemArea(const std::string& volumeIdentifier);
    void writeDirectorySectors(i32 directory);
    std::vector<i32> breadthFirstDirectories() const;
    std::vector<i32> childrenByIdentifier(i32 directory) const;
    static std::vector<u8> makeDirectoryRecord(const std::string& name, bool special, u8 specialName, u32 extent,
                                               u32 size, bool directory);
};

// Reads a file once in 1 MiB pieces so that the host's file cache holds it.
void prefetchFileThread(std::string path);

}  // namespace psx
