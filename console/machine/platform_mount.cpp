// Mounting the game files as the emulated disc.
#include "console/machine/platform.h"

namespace psx {

namespace {
// Both mount paths give the disc this same volume identifier.
constexpr const char* kVolumeIdentifier = "ZORBO2";
}

bool Platform::mountFolder(const std::string& gameFolder, const std::vector<std::string>& modFolders) {
    // Returns whatever the disc build reports.
    return disc.buildFromFolder(gameFolder, modFolders, kVolumeIdentifier);
}

bool Platform::mountBundle(const Bundle& bundle, const std::vector<BundleEntry>& entries,
                           const std::vector<std::string>& modFolders) {
    return disc.buildFromBundle(bundle, entries, modFolders, kVolumeIdentifier);
}

}  // namespace psx
