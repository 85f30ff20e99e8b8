// The level mesh of render/ behind the native world seam.
#include <memory>

#include "app/services/registry.h"
#include "contracts/native_world_service.h"
#include "render/native_world.h"

namespace {

// Calls are forwarded to the owned mesh. commitFrame passes only the camera's position, and mesh
// returns the owned world, valid while the adapter lives.
class NativeWorldAdapter final : public NativeWorldService {
public:
    bool isReady() const override { return world_.isReady(); }
    bool build(const std::vector<u8>& levelFile, i32 levelId) override { return world_.build(levelFile, levelId); }
    void release() override { world_.release(); }
    void commitFrame(u32 frameId, bool commit, const WorldCamera& camera, float farDepth) override {
        world_.commitFrame(frameId, commit, camera.position, farDepth);
    }
    NativeWorld* mesh() override { return &world_; }

private:
    NativeWorld world_;
};

}  // namespace

std::unique_ptr<NativeWorldService> makeNativeWorld() { return std::make_unique<NativeWorldAdapter>(); }
