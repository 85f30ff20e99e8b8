// The props: extra objects drawn into the game's pictures.
#pragma once
#include <string>
#include <vector>

#include "console/gpu/gpu.h"
#include "console/types.h"

class PropSetService {
public:
    virtual ~PropSetService() = default;

    bool enabled = false;  // written by the main loop every iteration
    // Reset after a state load or rewind, with clearLevelBoxes.
    i32 boxLevel = -1;
    i32 crateLevel = -1;
    u32 player = 0;
    u64 cameraStamp = ~u64{0};

    // Empties the current level's box list.
    virtual void clearLevelBoxes() = 0;
    // Guest hooks and the display-list step.
    virtual void installHooks() = 0;
    // Reads the props file; the count of props read, 0 when missing or empty.
    virtual i32 loadFile(const std::string& path) = 0;
    // Copies a 256 x 256 atlas into the GPU's prop pixels at columns slot * 256.
    virtual void modelSlot(psx::Gpu& gpu, i32 slot, const std::vector<u16>& atlas) = 0;
    // The display-list step: inserts the props' triangles into the draw list.
    virtual void draw() = 0;
};
