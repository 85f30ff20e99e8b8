// The level drawn from its own files in place of the game's scenery.
#pragma once
#include <vector>

#include "contracts/world_camera.h"
#include "console/types.h"

class NativeWorld;

class NativeWorldService {
public:
    virtual ~NativeWorldService() = default;

    // The level mesh is built and its program exists.
    virtual bool isReady() const = 0;
    // Builds the level mesh from a level file; on false the caller calls release.
    virtual bool build(const std::vector<u8>& levelFile, i32 levelId) = 0;
    // Deletes the mesh's OpenGL objects and empties its tables.
    virtual void release() = 0;
    // Builds the frame's extra level triangles. frameId = display-flip count + 1.
    virtual void commitFrame(u32 frameId, bool commit, const WorldCamera& camera, float farDepth) = 0;
    // The mesh the renderer and the frame pass work with.
    virtual NativeWorld* mesh() = 0;
};
