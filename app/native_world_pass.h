// The native world's frame pass of the main loop: level loading, scenery groups, camera,
// triangle claim and camera roll, plus the GTE dump's capture list.
#pragma once
#include <array>
#include <cstdio>
#include <string>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "contracts/gl_renderer_service.h"
#include "contracts/native_world_pass_service.h"
#include "contracts/native_world_service.h"
#include "console/gte/gte_types.h"
#include "console/machine/platform.h"
#include "console/machine/release.h"

// The GTE diagnostics that share the pass's capture: ZT2_GTEDUMP, ZT2_REGPC, ZT2_SESSION.
struct GteSwitches {
    std::optional<std::uint64_t> dumpFrame;
    std::optional<std::uint32_t> regPc;
    std::optional<std::string> sessionPath;
};

class NativeWorldFramePass {
public:
    // The services default to the registry's; tests hand their own.
    NativeWorldFramePass(psx::Platform& machine, const psx::GameRelease& release,
                         std::unique_ptr<NativeWorldService> world = nullptr,
                         std::unique_ptr<NativeWorldPassService> pass = nullptr);
    ~NativeWorldFramePass();
    NativeWorldFramePass(const NativeWorldFramePass&) = delete;
    NativeWorldFramePass& operator=(const NativeWorldFramePass&) = delete;

    // Before the guest frames: attaches or detaches the capture lists.
    void beforeFrames(bool nativeWorldOn, GlRendererService* renderer, const GteSwitches& gte = {});
    // After the guest frames: the pass, when its list is attached.
    void afterFrames(GlRendererService* renderer);
    // The world the renderer draws with this iteration, or none.
    NativeWorldService* rendererWorld() const { return active_ ? world_.get() : nullptr; }
    // The camera of an in-between picture at phase t (1 shows the previous picture).
    WorldCamera inBetweenCamera(float t) const;

    // Vertices the GTE dump collected.
    const psx::ProjectedVertexList& dumpList() const { return dumpList_; }

    // ---- state ----
    WorldCamera live;
    WorldCamera current;
    WorldCamera previous;
    std::uint64_t levelReads = 0;

private:
    void changeLevel(int level);
    void groupScenery();
    void writeSessionLines();

    psx::Platform& machine_;
    const psx::GameRelease& release_;
    std::unique_ptr<NativeWorldService> world_;
    std::unique_ptr<NativeWorldPassService> pass_;
    bool active_ = false;
    psx::ProjectedVertexList capture_;
    psx::ProjectedVertexList dumpList_;
    psx::ProjectedVertexList sessionList_;
    std::FILE* session_ = nullptr;
    bool sessionOpened_ = false;
    int lastLevel_ = -1;
    std::vector<ScreenVertex> frameVertices_;
    std::vector<std::vector<ScreenVertex>> history_;
    std::vector<float> farWindow_;
    std::array<float, 2> screenCentre_{256.0f, 120.0f};
    std::uint64_t lastFrame_ = ~std::uint64_t{0};
    std::uint64_t lastFlips_ = 0;
    bool failed_ = false;
    std::pair<i32, i32> claimOffset_{0, 0};
    std::vector<std::array<i32, 3>> groupInputs_;
    std::vector<std::array<float, 2>> groupScreen_;
    std::vector<ScreenVertex> candidates_;
    unsigned sceneryMask_ = 7;
    float minFar_ = 6000.0f;
};
