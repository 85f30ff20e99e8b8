// The two releases of the game and the guest addresses the system uses in each.
#pragma once
#include "console/types.h"

namespace psx {

struct GameRelease {
    u8 id;
    const char* key;
    const char* label;
    const char* bootFile;
    const char* dataFolder;
    u32 entryPc;
    u64 cyclesPerFrame;
    double frameRate;
    u32 objectUpdate;
    u32 afterObjectUpdate;
    u32 animationStep;
    u32 objectLogic;
    u32 createObject;
    u32 removeObject;
    u32 openLevel;
    u32 levelRequest;
    u32 pageAllocator;
    u32 sceneryProjection[3];
    u32 vsyncWait;
    u32 delayLoop;
    u32 returnZeroRoutines[3];
    u32 playerPointer;
    u32 playerType;
    u32 currentLevel;
    u32 cameraPosition;
    u32 vsyncCounter;
    u32 ramSizeVariable;
    u32 skipIntroSite;
    u32 pageTable;
};

extern const GameRelease kReleaseNtscU;
extern const GameRelease kReleasePal;

class Platform;

// Whether a game object lives at the address: in 0x80010000..0x801FFD7F, a multiple of 4, its
// first word non-zero, its word at 4 equal to 3 and its word at 64 the address itself.
bool isLiveGameObject(Platform& machine, u32 address);

}  // namespace psx
