// PropSet: the props of the props file, their hooks in the game and their guest-memory view.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "app/services/prop_set_service.h"
#include "console/gte/gte_types.h"
#include "render/props_file.h"

namespace psx {
class Platform;
}

// ZT2_PROPLOG, read once.
bool propLogEnabled();

class PropSet : public PropSetService {
public:
    explicit PropSet(psx::Platform& platform);
    ~PropSet() override;
    PropSet(const PropSet&) = delete;
    PropSet& operator=(const PropSet&) = delete;

    void installHooks() override;
    i32 loadFile(const std::string& path) override;
    void clearLevelBoxes() override {}
    void modelSlot(psx::Gpu& gpu, i32 slot, const std::vector<u16>& atlas) override;
    void draw() override {}

    void onObjectUpdate(psx::Platform& platform);
    void onAfterUpdate(psx::Platform& platform);
    void onDisplayList();

    u32 findPlayer();
    bool isLiveObject(u32 address);

    u64 bounceCount = 0;
    u64 drawCount = 0;
    psx::Platform& platform;
    std::vector<BoxPlacement> boxPlacements;
    bool cameraValid = false;
    psx::ProjectedVertex cameraCapture;
    u32 currentObject = 0;
    std::vector<CratePlacement> placements;
    u32 crateType = 0;
    u32 scanPlayer = 0;
    bool scanned = false;
    bool busy = false;
    i32 liveCrates = 0;
    u64 lastFrame = ~u64{0};
    u64 quietSince = 0;
    u64 lastSectorCount = ~u64{0};

private:
    std::function<void()> earlierDisplayList;
    u32 watchedPcs[3] = {};
};

// The live-object test shared with online play: an address in 0x80010000..0x801FFD7F, a
// multiple of 4, word 0 non-zero, word 64 the address itself and word 4 equal to 3.
bool isLiveGuestObject(psx::Platform& platform, u32 address);
