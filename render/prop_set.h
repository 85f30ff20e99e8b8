// PropSet: the props of the props file, their hooks in the game and their guest-memory view.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "contracts/prop_set_service.h"
#include "console/gte/gte_types.h"
#include "render/native_model.h"
#include "render/props_file.h"

namespace psx {
class Platform;
}

// ZT2_PROPLOG, read once.
bool propLogEnabled();

struct LevelBox {
    float originX = 0, originY = 0, originZ = 0;
    float scale = 1;
    float centreX = 0, centreY = 0, centreZ = 0;
    float halfX = 0, halfY = 0, halfZ = 0;
    i32 slot = 0;
    i32 bounceSpeed = 0;
    float squash = 0;
    float previousFeet = 0;
    bool previousKnown = false;
};

// A guest position word from a value already times 256: clamped to 32 bits, NaN gives 0.
u32 guestWord(double scaled);

// The box used when the props file has none.
BoxPlacement builtInBox();

class PropSet : public PropSetService {
public:
    explicit PropSet(psx::Platform& platform);
    ~PropSet() override;
    PropSet(const PropSet&) = delete;
    PropSet& operator=(const PropSet&) = delete;

    void installHooks() override;
    i32 loadFile(const std::string& path) override;
    void clearLevelBoxes() override { levelBoxes.clear(); }
    void modelSlot(psx::Gpu& gpu, i32 slot, const std::vector<u16>& atlas) override;
    void draw() override;

    void onObjectUpdate(psx::Platform& platform);
    void onAfterUpdate(psx::Platform& platform);
    void onDisplayList();

    u32 findPlayer();
    bool isLiveObject(u32 address);

    // Boxes: the model's slot 0..3 (-1 not available), the boxes of a level, the player's bounce.
    i32 modelSlot(const std::string& name);
    void selectLevel(i32 level);
    void bounce(u32 player);
    // Drawing: the camera captured from the GTE and the box's triangles, far ones first.
    bool readCamera();
    void buildPolygons(const LevelBox& box, std::vector<psx::GpuCmd>& out, float& deepest, float offsetX,
                       float offsetY, const psx::GpuCmd& pattern);
    // Crates: the once-per-frame update, the memory scan and the guarded jobs.
    void updateCrates();
    void scanCrates(i32 level);
    void makeCrates(const std::vector<size_t>& indices);
    void removeFarCrates(const std::vector<size_t>& indices);
    void removeListedObjects(const std::vector<u32>& objects);
    bool runGuarded(const char* name, const std::function<void()>& job);
    bool isLiveCrate(u32 address);
    // The level byte; PAL levels 45..48 count as level 2.
    i32 currentLevel();

    u64 bounceCount = 0;
    u64 drawCount = 0;
    psx::Platform& platform;
    std::vector<BoxPlacement> boxPlacements;
    std::vector<NativeModel> models;
    std::vector<u8> levelFileBytes;
    bool levelFileRead = false;
    std::vector<LevelBox> levelBoxes;
    bool cameraValid = false;
    float cameraRotation[9] = {};
    float cameraPosition[3] = {};
    float cameraDistance = 0;
    float screenOffsetX = 0, screenOffsetY = 0;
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
    std::vector<u8> ramSnapshot, scratchpadSnapshot;

private:
    std::function<void()> earlierDisplayList;
    u32 watchedPcs[3] = {};
    u64 dropStart = ~u64{0};
    bool dropped = false;
};

