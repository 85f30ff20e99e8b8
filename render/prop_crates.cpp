// Crates made as the game's own objects in level 0x1E.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>

#include "console/machine/platform.h"
#include "console/machine/release.h"
#include "render/prop_set.h"

namespace {

// Crates are spawned and managed only in this level; placements for other levels are kept but
// never made.
constexpr i32 kCrateLevel = 0x1E;
// Made crates are marked by writing this high half, plus the placement index + 1 as the low half,
// into word 316 of the object, so a scan can match objects back to placements.
constexpr u32 kTagHigh = 0x43520000;
// Objects carrying either of these tag words in word 316 are removed when the level is scanned.
constexpr u32 kOldTags[2] = {0x50524F50, 0x32505250};
// The guest call budget for each guarded job; runGuarded puts the previous budget back afterward.
constexpr u64 kGuardedBudget = 600000;

float wordPosition(psx::Platform& p, u32 address) { return static_cast<float>(static_cast<i32>(p.read32(address))) / 256.0f; }

}  // namespace

// An object counts as a crate when it is live and the pointer at offset 12 lies in the checked RAM
// range and points to a descriptor whose word at offset 4 holds this exact value.
bool PropSet::isLiveCrate(u32 a) {
    if (!isLiveObject(a)) return false;
    const u32 descriptor = platform.read32(a + 12);
    return descriptor >= 0x80010000u && descriptor <= 0x801FFFEFu && platform.read32(descriptor + 4) == 0x4AC42E4D;
}

// While the job runs, the call budget is fixed and busy is set, so updateCrates returns at once if
// it is reached. If the job throws, RAM and the scratchpad are restored from the snapshots and
// false is returned. Restore's destructor puts back the budget and clears busy on both paths.
bool PropSet::runGuarded(const char* name, const std::function<void()>& job) {
    struct Restore {
        PropSet& set;
        u64 budget;
        ~Restore() {
            set.platform.guestCallBudget = budget;
            set.busy = false;
        }
    } restore{*this, platform.guestCallBudget};
    busy = true;
    platform.guestCallBudget = kGuardedBudget;
    // The snapshot is taken before the job, so a throw part way through leaves no half-made
    // objects in guest memory.
    ramSnapshot = platform.ram;
    scratchpadSnapshot.assign(platform.cpu.scratchpad, platform.cpu.scratchpad + r3000::kScratchpadSize);
    try {
        job();
        return true;
    } catch (const std::exception& e) {
        platform.ram = ramSnapshot;
        std::memcpy(platform.cpu.scratchpad, scratchpadSnapshot.data(), scratchpadSnapshot.size());
        std::printf("props: %s failed (%s); the game's memory was put back\n", name, e.what());
        return false;
    }
}

// Creates one guest object per listed placement through the release's create routine. A creation
// that gives no live object marks the placement gone, so it is not retried in this level. Each
// made crate gets its fixed-point position, its tag, and a spawn point for the moved-crate test.
void PropSet::makeCrates(const std::vector<size_t>& indices) {
    const psx::GameRelease* release = psx::currentRelease();
    for (size_t i : indices) {
        CratePlacement& q = placements[i];
        const u32 e = platform.callGuest(release->createObject, {crateType, 34, static_cast<u32>(q.subtype), 0}, {0, 0});
        if (!isLiveObject(e)) {
            q.gone = true;
            continue;
        }
        platform.write32(e + 96, guestWord(std::trunc(256.0 * q.x)));
        platform.write32(e + 100, guestWord(std::trunc(256.0 * q.y)));
        platform.write32(e + 104, guestWord(std::trunc(256.0 * q.z)));
        // The index + 1 keeps the low half nonzero; scanCrates subtracts 1 to get the index back.
        platform.write32(e + 316, kTagHigh | static_cast<u32>(i + 1));
        q.spawnX = q.x, q.spawnY = q.y, q.spawnZ = q.z;
        q.object = e;
        ++liveCrates;
    }
}

// No liveness check is made here: updateCrates lists only objects it has just found live and
// carrying the right tag.
void PropSet::removeFarCrates(const std::vector<size_t>& indices) {
    const psx::GameRelease* release = psx::currentRelease();
    for (size_t i : indices) platform.callGuest(release->removeObject, {placements[i].object, 0});
}

// Each object is checked for liveness at the moment of its removal, not when it was listed.
void PropSet::removeListedObjects(const std::vector<u32>& objects) {
    const psx::GameRelease* release = psx::currentRelease();
    for (u32 a : objects)
        if (isLiveObject(a)) platform.callGuest(release->removeObject, {a, 0});
}

// Walks guest RAM in 4-byte steps. A tagged object is bound back to a placement when that
// placement is of this level and not yet bound, the subtype at word 180 matches, and it is a
// crate; its current position becomes the spawn point. Other tagged objects and objects with old
// tags are removed. The first untagged live crate gives the type used for new crates.
void PropSet::scanCrates(i32 level) {
    scanned = true;
    u32 gameCrate = 0;
    std::vector<u32> old;
    for (u32 a = 0x80010000; a < 0x801FFD80; a += 4) {
        if (!isLiveObject(a)) continue;
        const u32 tag = platform.read32(a + 316);
        if ((tag >> 16) == (kTagHigh >> 16)) {
            // A low half of 0 wraps to the largest u64 through the subtraction, so it fails the
            // size test and the object is removed.
            const u64 n = static_cast<u64>(tag & 0xFFFF) - 1;
            if (n < placements.size() && placements[n].level == level && placements[n].object == 0 &&
                static_cast<i32>(platform.read32(a + 180)) == placements[n].subtype && isLiveCrate(a)) {
                CratePlacement& q = placements[n];
                q.object = a;
                q.spawnX = wordPosition(platform, a + 96);
                q.spawnY = wordPosition(platform, a + 100);
                q.spawnZ = wordPosition(platform, a + 104);
            } else {
                old.push_back(a);
            }
        } else if (tag == kOldTags[0] || tag == kOldTags[1]) {
            old.push_back(a);
        } else if (gameCrate == 0 && isLiveCrate(a)) {
            gameCrate = a;
        }
    }
    const psx::GameRelease* release = psx::currentRelease();
    // When no game crate is in memory, the type falls back to the release's player type plus 24.
    crateType = gameCrate ? platform.read32(gameCrate + 68) : release->playerType + 24;
    if (!old.empty()) {
        runGuarded("taking away old crates", [&] { removeListedObjects(old); });
        std::printf("props: %zu crates of an older version taken away\n", old.size());
    }
}

// Called at most once per frame from the object-update hook. It resets per-level state on a level
// change, waits for disc reads to settle before scanning, and rescans when the player object
// changes. On every third frame it removes far, unmoved crates and makes up to three nearby
// missing ones.
void PropSet::updateCrates() {
    const psx::GameRelease* release = psx::currentRelease();
    if (busy || !release) return;
    const i32 level = currentLevel();
    if (level != crateLevel) {
        crateLevel = level;
        for (CratePlacement& q : placements) q.object = 0, q.gone = false;
        scanned = false, quietSince = 0, scanPlayer = 0, liveCrates = 0;
    }
    if (level != kCrateLevel ||
        std::none_of(placements.begin(), placements.end(), [&](const CratePlacement& q) { return q.level == level; }))
        return;
    const u32 P = platform.read32(release->playerPointer);
    if (P == 0 || !isLiveObject(P)) {
        player = 0;
        return;
    }
    player = P;
    const u64 frame = platform.frameCount;
    if (!scanned) {
        // The scan waits until the disc sector count has stayed the same for 45 frames, and each
        // change restarts the wait. lastSectorCount starts at all ones, so the first call always
        // starts the wait.
        if (platform.cdrom.sectorsRead != lastSectorCount) {
            lastSectorCount = platform.cdrom.sectorsRead;
            quietSince = frame;
        } else if (frame >= quietSince + 45) {
            scanCrates(kCrateLevel);
            scanPlayer = P;
        }
        return;
    }
    // On a new player object, bindings to crates that are still live are dropped so the rescan can
    // rebind them by tag, and every gone mark is cleared.
    if (P != scanPlayer) {
        scanPlayer = P;
        for (CratePlacement& q : placements) {
            if (q.level == kCrateLevel && q.object != 0 && isLiveCrate(q.object)) q.object = 0;
            q.gone = false;
        }
        scanned = false;
        return;
    }
    // The distance work runs only on every third frame.
    if (frame % 3 != 0) return;
    const float px = wordPosition(platform, P + 96), py = wordPosition(platform, P + 100), pz = wordPosition(platform, P + 104);
    std::vector<std::pair<double, size_t>> candidates;
    std::vector<size_t> throwList;
    i32 live = 0;
    for (size_t i = 0; i < placements.size(); ++i) {
        CratePlacement& q = placements[i];
        if (q.level != kCrateLevel) continue;
        // Distance is measured on the ground plane; height is checked separately for spawning.
        const double d = std::sqrt(double(q.x - px) * (q.x - px) + double(q.z - pz) * (q.z - pz));
        if (q.object != 0) {
            // A bound object must still be a live crate carrying this placement's own tag.
            // Otherwise the placement is marked gone and is not made again in this level.
            if (isLiveCrate(q.object) && platform.read32(q.object + 316) == (kTagHigh | static_cast<u32>(i + 1))) {
                ++live;
                const float ox = wordPosition(platform, q.object + 96), oy = wordPosition(platform, q.object + 100),
                            oz = wordPosition(platform, q.object + 104);
                // A crate within 60 units of its spawn on x and z and 100 on y counts as unmoved.
                // Only unmoved crates more than 3200 away are removed, so a displaced crate stays
                // where it is.
                const bool unmoved = std::fabs(ox - q.spawnX) < 60 && std::fabs(oy - q.spawnY) < 100 &&
                                     std::fabs(oz - q.spawnZ) < 60;
                if (d > 3200 && unmoved) throwList.push_back(i);
            } else {
                q.object = 0;
                q.gone = true;
                if (propLogEnabled()) std::printf("[crate] %zu (subtype %d) is gone\n", i, q.subtype);
            }
        } else if (!q.gone && d < 2600 && std::fabs(q.y - py) < 2500) {
            candidates.emplace_back(d, i);
        }
    }
    liveCrates = live;
    if (!throwList.empty()) {
        const bool ok = runGuarded("throwing crates away", [&] { removeFarCrates(throwList); });
        for (size_t i : throwList) {
            placements[i].object = 0;
            if (!ok) placements[i].gone = true;  // still in the game: not made again on top
            --liveCrates;
        }
    }
    std::sort(candidates.begin(), candidates.end());
    // At most 20 crates are live at once, and at most 3 are made per pass, nearest first: with 19
    // live and 5 candidates, only the nearest one is made.
    const size_t room = static_cast<size_t>(std::max(20 - liveCrates, 0));
    candidates.resize(std::min({candidates.size(), room, size_t{3}}));
    if (candidates.empty()) return;
    std::vector<size_t> indices;
    for (const auto& c : candidates) indices.push_back(c.second);
    const bool ok = runGuarded("making crates", [&] { makeCrates(indices); });
    // A failed job rolled guest memory back, so no crate of the batch exists. They are marked gone
    // so the batch is not retried every third frame.
    if (!ok)
        for (size_t i : indices) placements[i].object = 0, placements[i].gone = true;
    if (propLogEnabled())
        std::printf("[crate] frame %llu: made %zu (ok %d), %d live of %zu placed\n", static_cast<unsigned long long>(frame),
                    indices.size(), ok ? 1 : 0, liveCrates, placements.size());
}
