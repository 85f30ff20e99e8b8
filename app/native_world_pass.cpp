/*
 * Runs the native world's pass around each iteration's guest frames: beforeFrames hangs its vertex
 * lists on the CPU's two capture pointers, the frames fill them, and afterFrames rebuilds the
 * world on a level change, hands same-rotation scenery groups to the pass service, claims game
 * triangles from recent frames' screen vertices and commits the world picture. On each display
 * flip the live camera moves to current and current to previous, the two that inBetweenCamera
 * blends. captureA serves the session list or the dump list, each attaching only when it is free
 * or already its own.
 */
#include "app/native_world_pass.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/services/registry.h"

namespace {

// Emulated frames whose screen vertices stay triangle-claim candidates, oldest dropped first.
constexpr std::size_t kHistoryFrames = 3;
// Passes whose farthest scenery depth feeds the far-distance maximum.
constexpr std::size_t kFarWindow = 6;

// Compares only the first five control words, the ones writeSessionLines prints before its "T"
// fields; vertices differing only in later words stay in one group.
bool sameRotation(const psx::ProjectedVertex& a, const psx::ProjectedVertex& b) {
    return std::memcmp(a.control, b.control, 5 * sizeof a.control[0]) == 0;
}

}  // namespace

NativeWorldFramePass::NativeWorldFramePass(psx::Platform& machine, const psx::GameRelease& release,
                                           std::unique_ptr<NativeWorldService> world,
                                           std::unique_ptr<NativeWorldPassService> pass)
    : machine_(machine), release_(release), world_(std::move(world)), pass_(std::move(pass)) {
    // Null services fall back to the registry's. ZT2_NWPC is a decimal bit mask, bit i enabling
    // sceneryProjection[i] (default 7, all three); ZT2_NWFARMIN sets the far distance's floor.
    if (!world_) world_ = makeNativeWorld();
    if (!pass_) pass_ = makeNativeWorldPass();
    if (const char* mask = std::getenv("ZT2_NWPC")) sceneryMask_ = static_cast<unsigned>(std::strtoul(mask, nullptr, 10));
    if (const char* minimum = std::getenv("ZT2_NWFARMIN")) minFar_ = std::strtof(minimum, nullptr);
}

NativeWorldFramePass::~NativeWorldFramePass() {
    // A pointer is cleared only while it still points at this object's list, so the CPU never
    // keeps a freed list and another owner's attachment is left alone.
    if (machine_.cpu.captureB == &capture_) machine_.cpu.captureB = nullptr;
    if (machine_.cpu.captureA == &dumpList_ || machine_.cpu.captureA == &sessionList_) machine_.cpu.captureA = nullptr;
    if (session_ != nullptr) std::fclose(session_);
}

void NativeWorldFramePass::beforeFrames(bool nativeWorldOn, GlRendererService* renderer, const GteSwitches& gte) {
    // The scenery list attaches only when captureB is free and is emptied as it attaches; if
    // another list holds captureB, afterFrames skips the pass.
    active_ = nativeWorldOn && renderer != nullptr && !machine_.nativeMode && world_ && pass_;
    if (active_) {
        if (machine_.cpu.captureB == nullptr) {
            capture_.clear();
            machine_.cpu.captureB = &capture_;
        }
    } else {
        if (machine_.cpu.captureB == &capture_) machine_.cpu.captureB = nullptr;
        if (renderer != nullptr) renderer->nativeWorld = nullptr;
    }
    if (gte.sessionPath && !sessionOpened_) {
        // Tried once even if the open fails, so a bad path gives one message, not one per
        // iteration.
        sessionOpened_ = true;
        session_ = std::fopen(gte.sessionPath->c_str(), "w");
        if (session_ == nullptr) std::fprintf(stderr, "GTE session file %s not opened\n", gte.sessionPath->c_str());
    }
    // Checked before the dump, so while a session file is open it takes the free captureA each
    // iteration and the dump attaches only if it already holds it.
    if (session_ != nullptr && machine_.cpu.captureA == nullptr) {
        sessionList_.clear();
        machine_.cpu.captureA = &sessionList_;
    }
    const std::uint64_t frame = machine_.frameCount;
    // Attached from every iteration that starts at or before the dump frame, emptied until the
    // one before it, so an iteration that runs several frames across it is still collected.
    const bool dumpAttached = machine_.cpu.captureA == &dumpList_;
    // With dump frame 100: at 98 the list is cleared and attached, at 99 cleared again, at 100
    // kept and left attached, so frames an iteration runs across 100 are still collected.
    if (gte.dumpFrame && frame <= *gte.dumpFrame && (machine_.cpu.captureA == nullptr || dumpAttached)) {
        if (!dumpAttached || frame < *gte.dumpFrame) {
            if (gte.regPc) {
                machine_.cpu.gteWatchPc = *gte.regPc;
                machine_.cpu.gteWatchHits = 0;
                machine_.cpu.gteSnapshot.clear();
            }
            dumpList_.clear();
        }
        machine_.cpu.captureA = &dumpList_;
    }
}

void NativeWorldFramePass::changeLevel(int level) {
    lastLevel_ = level;
    char path[32];
    // Level 0x23 reads S2\S0000023.KPX: the high nibble names the folder, the whole byte the file.
    std::snprintf(path, sizeof path, "S%u\\S%07X.KPX", static_cast<unsigned>(level) >> 4, static_cast<unsigned>(level));
    std::vector<u8> bytes;
    ++levelReads;
    if (!machine_.disc.readFile(path, bytes) || !world_->build(bytes, level)) world_->release();
    // Cameras, history and far window are reset so nothing of the old level is claimed or blended.
    live = current = previous = WorldCamera{};
    history_.clear();
    farWindow_.clear();
}

void NativeWorldFramePass::groupScenery() {
    const auto cameraWord = [&](u32 offset) {
        return static_cast<float>(static_cast<i32>(machine_.read32(release_.cameraPosition + offset)));
    };
    // The game camera is three signed 32-bit words at cameraPosition.
    const std::array<float, 3> gameCamera = {cameraWord(0), cameraWord(4), cameraWord(8)};
    float groupFarthest = 0.0f;
    float passFarthest = 0.0f;
    const psx::ProjectedVertex* first = nullptr;
    const auto closeGroup = [&] {
        if (first == nullptr) return;
        pass_->logNativeWorldPass(*first, *world_, groupInputs_, groupScreen_, gameCamera, frameVertices_, failed_,
                                  live, screenCentre_, groupFarthest, passFarthest);
        first = nullptr;
    };
    for (const psx::ProjectedVertex& v : capture_) {
        bool scenery = false;
        for (int i = 0; i < 3; ++i) scenery |= (sceneryMask_ >> i & 1) && v.pc == release_.sceneryProjection[i];
        // Other vertices are skipped without ending a group; a group closes when the rotation
        // changes or the list ends.
        if (!scenery) continue;
        if (first != nullptr && !sameRotation(v, *first)) closeGroup();
        if (first == nullptr) first = &v;
        groupInputs_.push_back({v.vx, v.vy, v.vz});
        groupScreen_.push_back({v.screenX, v.screenY});
        groupFarthest = std::max(groupFarthest, v.sz);
    }
    closeGroup();
    if (passFarthest > 0.0f) {
        farWindow_.push_back(passFarthest);
        if (farWindow_.size() > kFarWindow) farWindow_.erase(farWindow_.begin());
    }
    // 1.15 times the largest depth of the last six passes, at least minFar_: a maximum of 8000
    // gives 9200, one of 4000 gives 4600, raised to 6000.
    if (!farWindow_.empty())
        live.farDistance = std::max(1.15f * *std::max_element(farWindow_.begin(), farWindow_.end()), minFar_);
}

void NativeWorldFramePass::afterFrames(GlRendererService* renderer) {
    if (active_ && machine_.cpu.captureB == &capture_) {
        psx::Gpu& gpu = machine_.gpu;
        pass_->emulatedFrame = machine_.frameCount;
        const int level = static_cast<int>(machine_.read32(release_.currentLevel) & 0xFF);
        if (level != lastLevel_) changeLevel(level);
        // One more than the display start changes: after 41 flips the picture is 42.
        const u32 picture = static_cast<u32>(gpu.displayStartChanges) + 1;
        frameVertices_.clear();
        failed_ = false;
        if (world_->isReady()) groupScenery();
        // History grows once per emulated frame count; lastFrame_ starts at the largest value, so
        // the first call always records.
        if (machine_.frameCount != lastFrame_) {
            lastFrame_ = machine_.frameCount;
            history_.push_back(std::move(frameVertices_));
            frameVertices_.clear();
            if (history_.size() > kHistoryFrames) history_.erase(history_.begin());
        }
        // Candidates are the history frames joined oldest first; passToken rises once per claim.
        if (live.valid && !failed_) {
            candidates_.clear();
            for (const auto& list : history_) candidates_.insert(candidates_.end(), list.begin(), list.end());
            pass_->passToken += 1;
            pass_->claimGameTriangles(gpu, candidates_, pass_->claimWorldTriangle(*world_, picture), &claimOffset_);
            world_->commitFrame(picture, true, live, live.farDistance);
            // Set after the commit; the renderer's realCamera below carries them.
            live.screenOffsetX = screenCentre_[0];
            live.screenOffsetY = screenCentre_[1];
        }
        if (std::getenv("ZT2_NWLOG") != nullptr) {
            std::size_t triangles = 0, scenery = 0, replaced = 0, flips = 0;
            for (const psx::GpuCmd& cmd : gpu.drawList) {
                if (cmd.kind == psx::GpuCmdKind::kDisplayStart) ++flips;
                if (cmd.kind != psx::GpuCmdKind::kTriangle) continue;
                ++triangles;
                if (cmd.claimed) ++scenery;
                if (cmd.claimed && cmd.claimId != -1) ++replaced;
            }
            std::printf("[nwpass] frame %llu: %zu triangles, %zu scenery, %zu replaced natively, %zu flips, newest %d "
                        "failed %d\n",
                        static_cast<unsigned long long>(machine_.frameCount), triangles, scenery, replaced, flips,
                        live.valid ? 1 : 0, failed_ ? 1 : 0);
        }
        // previous and current move only on a flip, whatever number of emulated frames ran between
        // flips.
        if (gpu.displayStartChanges != lastFlips_) {
            lastFlips_ = gpu.displayStartChanges;
            previous = current;
            current = live;
        }
        capture_.clear();
    }
    // Written whether or not the pass is active; the renderer gets a null world when inactive.
    if (machine_.cpu.captureA == &sessionList_) writeSessionLines();
    if (renderer != nullptr) {
        renderer->nativeWorld = rendererWorld();
        renderer->realCamera = live;
    }
}

// "F" for the frame, then one "G" line per run of 4 or more vertices with one transform and pc.
void NativeWorldFramePass::writeSessionLines() {
    // Detaching first means each call writes only what was captured since beforeFrames reattached
    // the emptied list.
    machine_.cpu.captureA = nullptr;
    const auto word = [&](u32 address) { return static_cast<int>(machine_.read32(address)); };
    std::fprintf(session_, "F %llu L %u C %d %d %d\n", static_cast<unsigned long long>(machine_.frameCount),
                 machine_.read32(release_.currentLevel) & 0xFF, word(release_.cameraPosition),
                 word(release_.cameraPosition + 4), word(release_.cameraPosition + 8));
    const auto half = [](i32 w, bool high) { return static_cast<int>(static_cast<i16>(high ? w >> 16 : w)); };
    for (std::size_t a = 0; a < sessionList_.size();) {
        const psx::ProjectedVertex& f = sessionList_[a];
        std::size_t b = a + 1;
        // A run needs the first vertex's pc and all its control words, stricter than sameRotation;
        // shorter than four it is not written.
        while (b < sessionList_.size() && sessionList_[b].pc == f.pc &&
               std::memcmp(sessionList_[b].control, f.control, sizeof f.control) == 0)
            ++b;
        if (b - a >= 4) {
            int lo[3] = {f.vx, f.vy, f.vz}, hi[3] = {f.vx, f.vy, f.vz};
            for (std::size_t i = a; i < b; ++i) {
                const int v[3] = {sessionList_[i].vx, sessionList_[i].vy, sessionList_[i].vz};
                for (int k = 0; k < 3; ++k) {
                    lo[k] = std::min(lo[k], v[k]);
                    hi[k] = std::max(hi[k], v[k]);
                }
            }
            // Nine rotation halves (only the low half of control[4]), control[5..7] after T, then
            // x, y and z ranges after V.
            std::fprintf(session_, "G %08x %zu %d %d %d %d %d %d %d %d %d T %d %d %d V %d %d %d %d %d %d\n", f.pc,
                         b - a, half(f.control[0], false), half(f.control[0], true), half(f.control[1], false),
                         half(f.control[1], true), half(f.control[2], false), half(f.control[2], true),
                         half(f.control[3], false), half(f.control[3], true), half(f.control[4], false),
                         f.control[5], f.control[6], f.control[7], lo[0], hi[0], lo[1], hi[1], lo[2], hi[2]);
        }
        a = b;
    }
    // Flushed per frame so the file holds every written frame even without a close.
    std::fflush(session_);
    sessionList_.clear();
}

WorldCamera NativeWorldFramePass::inBetweenCamera(float t) const {
    WorldCamera out;
    if (pass_) pass_->blendCamera(out, current, previous, t);
    return out;
}
