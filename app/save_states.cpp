// StateKeeper: slot paths, save, load and the resync after a load or rewind.
#include "app/save_states.h"

#include <cstdio>
#include <filesystem>

#include "app/freeze_watchdog.h"
#include "app/services/registry.h"

// Example: release 1, slot 3 gives programFolder/states/pal-slot3.zt2state.
std::string stateSlotPath(const std::string& programFolder, int releaseId, int slot) {
    const std::string name = (releaseId == 1 ? "pal-slot" : "slot") + std::to_string(slot) + ".zt2state";
    return (std::filesystem::path(programFolder) / "states" / name).string();
}

StateResult StateKeeper::saveState(const std::string& path) {
    StateResult result;
    // Without a run timer, an empty blob is saved next to the machine state.
    const std::vector<u8> blob = runTimer_ ? runTimer_->saveRunState() : std::vector<u8>{};
    std::error_code ignored;
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    // Folder creation errors are ignored; if the folder is missing, the save itself reports the
    // failure.
    if (!folder.empty()) std::filesystem::create_directories(folder, ignored);
    result.ok = machine_.saveStateFile(path, blob, result.error);
    if (!result.ok) std::fprintf(stderr, "save state: %s\n", result.error.c_str());
    return result;
}

StateResult StateKeeper::loadState(const std::string& path) {
    StateResult result;
    std::vector<u8> blob;
    result.ok = machine_.loadStateFile(path, blob, result.error);
    if (!result.ok) {
        std::fprintf(stderr, "load state: %s\n", result.error.c_str());
        return result;
    }
    // The resync runs only after a successful load. The rewind snapshots are then forgotten,
    // because they belong to the timeline left behind.
    resyncAfterStateLoad(blob);
    if (watchdog_) watchdog_->forgetSnapshots();
    return result;
}

void StateKeeper::resyncAfterStateLoad(const std::vector<u8>& blob) {
    // The first blob byte counts only when the blob has at least 4 bytes. An empty blob, saved
    // without a run timer, gives 255.
    if (online_) online_->resetLevel(blob.size() >= 4 ? blob[0] : 255);
    if (props_) {
        props_->clearLevelBoxes();
        props_->boxLevel = -1;
        props_->crateLevel = -1;
        props_->player = 0;
        // The prop boxes are cleared, and the levels, player and camera stamp go back to their -1,
        // 0 and all-ones values.
        props_->cameraStamp = ~u64{0};
    }
    if (runTimer_) runTimer_->restoreRunState(blob);
    // Each callback runs only if the main loop has set it. The watchdog resyncs last, with the
    // frame count of the loaded machine.
    if (resetInBetween) resetInBetween();
    if (restartPacing) restartPacing();
    if (armReleaseLatch) armReleaseLatch();
    if (watchdog_) watchdog_->resyncAfterStateLoad(machine_.frameCount);
}
