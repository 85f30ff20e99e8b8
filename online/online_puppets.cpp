// Puppets: the object tests, the hooks on the game's object routines, the once-per-frame
// reconciliation with the remote players and the guarded calls of the game's routines.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>

#include "console/machine/platform.h"
#include "console/machine/release.h"
#include "online/online_session.h"

namespace {

namespace go = guest_object;

// This caps the number of puppets; creating stops once the cap is reached.
constexpr size_t kMostPuppets = 8;
// The player counts as running only when it was updated within this many frames and at least
// settle_ times since it became the player object.
constexpr u64 kRunningWithin = 3;
// After the disc's sector count changes, the disc counts as busy for this many frames.
constexpr u64 kDiscQuietFrames = 30;
// A busy stretch lasts at most this many frames from busySince, so continuous reading cannot hold
// off creation and removal for ever.
constexpr u64 kDiscBusyLongest = 300;
// Pending removals are retried on frames that are multiples of this.
constexpr u64 kRemovalRetryEvery = 30;
// While running, a puppet that the game has not updated for this many frames counts as stale.
constexpr u64 kStaleAfter = 90;
// An active puppet whose record is still invalid this many frames after creation counts as stale.
constexpr u64 kNoRecordAfter = 120;
// After the nth failure in a row, creating waits n times this many frames.
constexpr u64 kBackOffStep = 120;
constexpr i32 kFailuresBeforePause = 4;
// After kFailuresBeforePause failures in a row, creating is held for this many frames.
constexpr u64 kFailurePause = 1800;
constexpr u64 kManageFailurePause = 600;
// With fault_ set, the first two create attempts use this type instead of the player type.
constexpr u32 kFaultType = 0xFFFFFFF0;
// These are the MIPS register numbers for a0 to a3, v0 and ra.
constexpr int kA0 = 4, kA1 = 5, kA2 = 6, kA3 = 7, kV0 = 2, kRa = 31;

bool inRecordRange(u32 a) { return a >= 0x80010000u && a <= 0x801FFFBFu; }

const psx::GameRelease& release() {
    // A default-constructed release is used when none is current, so callers always get a
    // reference.
    static const psx::GameRelease kNone{};
    const psx::GameRelease* r = psx::currentRelease();
    return r ? *r : kNone;
}

unsigned long long ull(u64 v) { return static_cast<unsigned long long>(v); }

double msSince(std::chrono::steady_clock::time_point t0) {
    return double(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - t0)
                      .count()) /
           1e6;
}

}  // namespace

u64 OnlineSession::frame() const { return machine_.frameCount; }

u32 OnlineSession::peek32(u32 address) {
    const u32 p = address & 0x1FFFFFFFu;
    // Returns 0 for an unaligned address or one whose four bytes run past RAM, so the debug dumps
    // can follow any pointer.
    if ((address & 3) != 0 || u64(p) + 4 > machine_.ram.size()) return 0;
    u32 v;
    std::memcpy(&v, machine_.ram.data() + p, 4);
    return v;
}

bool OnlineSession::isLiveObject(u32 a) { return psx::isLiveGameObject(machine_, a); }

bool OnlineSession::isPlayerObject(u32 a) {
    if (a == 0 || !isLiveObject(a)) return false;
    // A live object is the player when its field5 points to itself or when the release's player
    // pointer holds it.
    return machine_.read32(a + go::kField5) == a || machine_.read32(release().playerPointer) == a;
}

bool OnlineSession::isPuppet(u32 a) {
    // Only the tag and the parent type are checked; isActivePuppet adds the stricter tests.
    return isLiveObject(a) && machine_.read32(a + go::kTag) == kPuppetTag &&
           machine_.read32(a + go::kParent) == release().playerType;
}

bool OnlineSession::isActivePuppet(u32 a) {
    // An active puppet must also differ from the player, have field29 equal to 1 and share the
    // player object's entry. With no player, no puppet is active.
    if (a == 0 || playerObject == 0 || a == playerObject || !isLiveObject(a)) return false;
    return machine_.read32(a + go::kTag) == kPuppetTag && machine_.read32(a + go::kField29) == 1 &&
           machine_.read32(a + go::kEntry) == machine_.read32(playerObject + go::kEntry) &&
           machine_.read32(a + go::kParent) == release().playerType;
}

bool OnlineSession::recordValid(u32 a) { return inRecordRange(machine_.read32(a + go::kRecord)); }

void OnlineSession::installHooks() {
    // With no known release, no hook is installed and the session never acts inside the guest.
    if (!psx::currentRelease()) return;
    const psx::GameRelease& r = release();
    machine_.addHook(r.objectUpdate, [this](psx::Platform& m) { onObjectUpdate(m.cpu.gpr[kA0]); });
    machine_.addHook(r.afterObjectUpdate, [this](psx::Platform&) { afterUpdate(); });
    machine_.addHook(r.animationStep, [this](psx::Platform& m) { onAnimationStep(m); });
    // The previous display-list handler is kept and runs first, then the name tags run and their
    // time is added to tagsMs.
    std::function<void()> before = std::move(machine_.onDisplayList);
    machine_.onDisplayList = [this, before = std::move(before)] {
        if (before) before();
        tagsMs += placeNameTags();
    };
    machine_.addHook(r.objectLogic, [this](psx::Platform&) { skipLogic(); });
    machine_.addHook(r.openLevel, [this](psx::Platform&) { onLevelOpen(); });
}

void OnlineSession::skipUpdate() {
    // Makes the hooked routine return at once with v0 = 0 by jumping to ra, with nextPc one
    // instruction after it.
    machine_.cpu.gpr[kV0] = 0;
    machine_.cpu.pc = machine_.cpu.gpr[kRa];
    machine_.cpu.nextPc = machine_.cpu.pc + 4;
    objectBeingUpdated = 0;
}

void OnlineSession::skipLogic() {
    if (puppets.empty() || !isPuppet(machine_.cpu.gpr[kA0])) return;
    // A puppet returns 0xFFFFFF01 from the object logic without running that logic.
    machine_.cpu.gpr[kV0] = 0xFFFFFF01u;
    machine_.cpu.pc = machine_.cpu.gpr[kRa];
    machine_.cpu.nextPc = machine_.cpu.pc + 4;
}

void OnlineSession::onObjectUpdate(u32 obj) {
    const u64 f = frame();
    // The player's updates are counted at most once per frame, and this count feeds the running
    // test.
    if (obj != 0 && obj == playerObject && f != lastPlayerUpdateFrame) {
        lastPlayerUpdateFrame = f;
        ++playerUpdateCount;
    }
    objectBeingUpdated = obj;
    puppetBeingUpdated = nullptr;
    // The first object update of each frame runs managePuppets. If it throws, creating is held for
    // kManageFailurePause frames and the game carries on.
    if (i64(f) != lastManageFrame) {
        lastManageFrame = i64(f);
        const auto t0 = std::chrono::steady_clock::now();
        try {
            managePuppets();
        } catch (const std::exception& e) {
            holdUntilFrame = f + kManageFailurePause;
            std::printf("[mp] frame %llu: online update failed (%s); paused for ten seconds\n", ull(f), e.what());
            std::fflush(stdout);
        }
        manageMs += msSince(t0);
        // objectBeingUpdated is set back to obj afterwards, so nothing that ran during
        // managePuppets can leave another object marked.
        objectBeingUpdated = obj;
    }
    for (auto& [slot, puppet] : puppets) {
        if (puppet.object != obj || !isActivePuppet(obj)) continue;
        // An active puppet whose record is invalid is not updated at all.
        if (!recordValid(obj)) {
            skipUpdate();
            return;
        }
        // Marks the puppet so that onAnimationStep and afterUpdate act on it, then writes the
        // first remote state for its slot before the game's update runs.
        puppetBeingUpdated = &puppet;
        puppet.lastUpdateFrame = f;
        for (const PlayerState& s : remotePlayers()) {
            if (s.slot != slot) continue;
            writePose(puppet, s);
            break;
        }
        return;
    }
    // Only words inside RAM are looked at: a0 may hold anything.
    if (obj >= 0x80010000u && obj <= 0x801FFD7Fu && machine_.read32(obj + go::kTag) == kPuppetTag &&
        machine_.read32(obj + go::kParent) == release().playerType &&
        machine_.read32(obj + go::kType) == 3) {
        // A type 3 object carrying the puppet tag and the player type, which no tracked active
        // puppet owns, is kept from updating.
        skipUpdate();
    }
}

void OnlineSession::afterUpdate() {
    // Runs after the game's object update. For the player it publishes the pose. For a puppet it
    // stores the column lengths of the GTE rotation the update left behind, which placeNameTags
    // matches against.
    Puppet* puppet = puppetBeingUpdated;
    const u32 obj = objectBeingUpdated;
    objectBeingUpdated = 0;
    if (!puppet) {
        if (obj != 0 && obj == playerObject) publishPose();
        return;
    }
    puppetBeingUpdated = nullptr;
    i16 r[9];
    unpackRotation(machine_.cpu.gteControl, r);
    for (int j = 0; j < 3; ++j) {
        const double a = r[j], b = r[3 + j], d = r[6 + j];
        puppet->columnLengths[j] = std::sqrt(a * a + b * b + d * d);
    }
    puppet->hasColumnLengths = true;
}

void OnlineSession::pruneStep() {
    for (auto it = puppets.begin(); it != puppets.end();) {
        // Drops each puppet whose object is no longer a puppet. puppetBeingUpdated is cleared
        // before the erase so it never points at a removed entry.
        if (isPuppet(it->second.object)) {
            ++it;
            continue;
        }
        if (puppetBeingUpdated == &it->second) puppetBeingUpdated = nullptr;
        it = puppets.erase(it);
    }
}

void OnlineSession::managePuppets() {
    const u64 f = frame();
    const u32 p = machine_.read32(release().playerPointer);
    // With no player or on level 255 or 60, puppets are only pruned; nothing is created or removed
    // in the guest.
    if (!isPlayerObject(p)) {
        playerObject = 0;
        if (debug() && f % 60 == 0) debugNoPlayer();
        pruneStep();
        return;
    }
    playerObject = p;
    if (debug() && f % 30 == 0) debugPlayerLine();
    if (level == 255 || level == 60) {
        pruneStep();
        return;
    }
    // Pending removals act only on objects that are still puppets; the one being updated
    // waits for a later frame.
    for (auto it = pendingRemovals.begin(); it != pendingRemovals.end();) {
        const u32 a = *it;
        if (!isPuppet(a)) {
            it = pendingRemovals.erase(it);
            continue;
        }
        if (a == objectBeingUpdated) {
            ++it;
            continue;
        }
        // A live pending object is removed again only on frames that are multiples of
        // kRemovalRetryEvery.
        if (isLiveObject(a) && f % kRemovalRetryEvery == 0) {
            // The position is kept as an index because removePuppet may push onto pendingRemovals,
            // which can invalidate the iterator.
            const size_t at = size_t(it - pendingRemovals.begin());
            removePuppet(a);
            it = pendingRemovals.begin() + ptrdiff_t(at);
        }
        if (!isLiveObject(a)) {
            it = pendingRemovals.erase(it);
        } else {
            ++it;
        }
    }
    // A new player object restarts the update count, so running waits for settle_ fresh updates.
    if (playerObject != lastPlayerObject) {
        lastPlayerObject = playerObject;
        playerUpdateCount = 0;
    }
    const bool running = lastPlayerUpdateFrame + kRunningWithin >= f && playerUpdateCount >= settle_;

    const std::vector<PlayerState> others = remotePlayers();
    std::map<u8, const PlayerState*> wanted;
    for (const PlayerState& s : others) {
        // Only the first state per slot that is on this level and has a nonzero group is wanted.
        if (s.level == u8(level) && s.animGroup != 0 && !wanted.count(s.slot)) wanted[s.slot] = &s;
    }
    othersInLevel = i32(wanted.size());

    const u64 c = machine_.cdrom.sectorsRead;
    if (c != lastSectorCount) {
        lastSectorCount = c;
        sectorChangeFrame = f;
    }
    bool busy = false;
    // If sectors change at frame 1000, the disc is busy through frame 1029. If they keep changing,
    // busySince stays put and busy ends at busySince + 300.
    if (f < sectorChangeFrame + kDiscQuietFrames) {
        if (busySince == 0) busySince = f;
        busy = f < busySince + kDiscBusyLongest;
    } else {
        busySince = 0;
    }

    for (auto it = puppets.begin(); it != puppets.end();) {
        Puppet& pp = it->second;
        const bool active = isActivePuppet(pp.object);
        // A puppet is stale when it is active but its record is still invalid 120 frames after
        // creation. While the player is running, it is also stale after 90 frames without an
        // update.
        bool stale = active && !recordValid(pp.object) && f > u64(pp.createdFrame) + kNoRecordAfter;
        if (!stale && running) stale = f > std::max<u64>(pp.createdFrame, pp.lastUpdateFrame) + kStaleAfter;
        const bool hasState = wanted.count(it->first) != 0;
        // A puppet is kept when it is wanted, fresh and active. While the disc is busy, any active
        // puppet is kept regardless.
        if ((hasState && !stale && active) || (busy && active)) {
            ++it;
            continue;
        }
        if (debug()) {
            const char* reason = !hasState ? "player left" : stale ? "not updated by the game" : "object vanished";
            std::printf("[mp] frame %llu: removing puppet %08x (%s)\n", ull(f), pp.object, reason);
        }
        const u32 obj = pp.object;
        if (isLiveObject(obj) && machine_.read32(obj + go::kTag) == kPuppetTag) {
            // The object being updated is not removed during its own update but queued instead.
            if (obj != objectBeingUpdated) {
                removePuppet(obj);
            } else if (std::find(pendingRemovals.begin(), pendingRemovals.end(), obj) == pendingRemovals.end()) {
                pendingRemovals.push_back(obj);  // removed once its update is over
            }
        }
        if (puppetBeingUpdated == &pp) puppetBeingUpdated = nullptr;
        it = puppets.erase(it);
    }

    for (const auto& [slot, state] : wanted) {
        auto found = puppets.find(slot);
        if (found != puppets.end()) {
            found->second.name = nameText(state->name);
            continue;
        }
        // Existing puppets only get their names refreshed. Creating needs a running player, a
        // quiet disc and no back-off or hold.
        if (!running || busy || f < nextCreateFrame || f < holdUntilFrame) continue;
        // Reaching the cap ends the loop, since no further slot can be added.
        if (puppets.size() >= kMostPuppets) break;
        const u32 obj = createPuppet();
        if (obj == 0) continue;
        const std::string name = nameText(state->name);
        if (debug()) {
            std::printf("[mp] frame %llu: puppet %08x for player %d \"%s\" at (%d,%d,%d) fgrp +%x\n", ull(f), obj,
                        int(slot), name.c_str(), state->pos[0], state->pos[1], state->pos[2], state->animGroup);
            std::fflush(stdout);
        }
        // The tag makes isPuppet recognise the new object, and its three cleared words are zeroed.
        machine_.write32(obj + go::kTag, kPuppetTag);
        for (u32 i = 0; i < 3; ++i) machine_.write32(obj + go::kCleared + 4 * i, 0);
        u32 index = 0;
        // Finds the smallest index no puppet uses. With 0 and 2 in use it picks 1.
        for (bool used = true; used; ++index) {
            used = false;
            for (const auto& [s, other] : puppets) used = used || other.index == index;
            if (!used) break;
        }
        Puppet pp;
        pp.object = obj;
        pp.name = name;
        pp.createdFrame = u32(f);
        pp.lastUpdateFrame = f;
        pp.index = index;
        puppets.emplace(slot, std::move(pp));
    }
    // Vertices are captured only while puppets exist.
    machine_.cpu.captureA = puppets.empty() ? nullptr : &captured;
}

u32 OnlineSession::createPuppet() {
    ++createAttempts;
    const u64 f = frame();
    // With fault_, the first two attempts use kFaultType.
    const u32 type = fault_ && createAttempts <= 2 ? kFaultType : release().playerType;
    u32 obj = 0;
    if (!guestCreateObject("creating a player's Zorbo", type, obj)) {
        ++createFailures;
        // After the second failure in a row, the next attempt waits 240 frames. The fourth failure
        // also holds creating for 1800 frames. A success resets the count.
        nextCreateFrame = f + kBackOffStep * u64(createFailures);
        if (createFailures >= kFailuresBeforePause) holdUntilFrame = f + kFailurePause;
        return 0;
    }
    createFailures = 0;
    if (debug()) {
        std::printf("[mp] frame %llu: creating a Zorbo took %llu guest instructions\n", ull(f),
                    ull(machine_.lastGuestCallCost));
    }
    // Returns 0 when the result is not a live object or is the player itself.
    return isLiveObject(obj) && obj != playerObject ? obj : 0;
}

void OnlineSession::removePuppet(u32 obj) {
    ++removeAttempts;
    guestRemoveObject("removing a player's Zorbo", obj);
    // An object that survives the guest call is queued, so managePuppets retries it.
    if (isLiveObject(obj) && std::find(pendingRemovals.begin(), pendingRemovals.end(), obj) == pendingRemovals.end()) {
        pendingRemovals.push_back(obj);
    }
}

namespace {

// Runs one guest call with the lowered budget; RAM and scratchpad come back when it fails.
template <typename Call>
bool guardedCall(psx::Platform& m, u64 budget, std::vector<u8>& ram, std::vector<u8>& pad, const char* action,
                 Call&& call) {
    const u64 saved = m.guestCallBudget;
    m.guestCallBudget = budget;
    // The whole of RAM and the scratchpad are copied before every call, so a throw can put both
    // back. The budget is restored in either case.
    ram.assign(m.ram.begin(), m.ram.end());
    pad.assign(m.cpu.scratchpad, m.cpu.scratchpad + sizeof m.cpu.scratchpad);
    bool ok = true;
    try {
        call();
    } catch (const std::exception& e) {
        std::copy(ram.begin(), ram.end(), m.ram.begin());
        std::copy(pad.begin(), pad.end(), m.cpu.scratchpad);
        std::printf("[mp] frame %llu: %s failed inside the game (%s); online play carries on\n", ull(m.frameCount),
                    action, e.what());
        std::fflush(stdout);
        ok = false;
    }
    m.guestCallBudget = saved;
    return ok;
}

}  // namespace

bool OnlineSession::guestCreateObject(const char* action, u32 type, u32& result) {
    return guardedCall(machine_, budget_, ramBackup_, scratchpadBackup_, action, [&] {
        result = machine_.callGuest(release().createObject, {type, 0, 1, 0}, {0, 0});
    });
}

bool OnlineSession::guestRemoveObject(const char* action, u32 object) {
    return guardedCall(machine_, budget_, ramBackup_, scratchpadBackup_, action,
                       [&] { machine_.callGuest(release().removeObject, {object, 0}); });
}

void OnlineSession::onLevelOpen() {
    const u32* g = machine_.cpu.gpr;
    const u64 f = frame();
    if (debug()) {
        std::printf("[mp] frame %llu: open-level call a0=%08x a1=%08x a2=%08x a3=%08x ra=%08x\n", ull(f), g[kA0],
                    g[kA1], g[kA2], g[kA3], g[kRa]);
    }
    // Only calls with a0 = 0 count; the level is the low byte of a1.
    if (g[kA0] != 0) return;
    u32 lvl = g[kA1] & 0xFF;
    if (debug()) std::printf("[mp] frame %llu: level %02X opened\n", ull(f), lvl);
    const psx::GameRelease* r = psx::currentRelease();
    // For release id 1, levels 45 to 48 are treated as level 2.
    if (r && r->id == 1 && lvl >= 45 && lvl <= 48) lvl = 2;
    level = i32(lvl);
    publishLevel(lvl);
    // The player and all puppets are forgotten, so the next managePuppets starts fresh on the new
    // level.
    playerObject = 0;
    playerUpdateCount = 0;
    forgetPuppets();
}

void OnlineSession::dumpGuestObject(const char* label, u32 a) {
    // Every read goes through peek32, so any address can be dumped. The type byte is taken from
    // the aligned word, shifted by g & 3: a g whose low bits are 2 reads bits 16 to 23.
    const u32 g = peek32(a + go::kGroup);
    std::printf("[mp]   %s %08x: first %08x type %08x record %08x entry %08x parent %08x pos %d,%d,%d fgrp "
                "%08x(type %u) f5 %08x f29 %08x f63 %08x\n",
                label, a, peek32(a), peek32(a + go::kType), peek32(a + go::kRecord), peek32(a + go::kEntry),
                peek32(a + go::kParent), i32(peek32(a + 96)), i32(peek32(a + 100)), i32(peek32(a + 104)), g,
                peek32(g & ~3u) >> (8 * (g & 3)) & 0xFF, peek32(a + go::kField5), peek32(a + go::kField29),
                peek32(a + go::kTag));
}

void OnlineSession::debugNoPlayer() {
    // Uses peek32 because the global pointer may hold anything while there is no player.
    const u32 global = peek32(release().playerPointer);
    if (global != 0) {
        dumpGuestObject("global", global);
        dumpGuestObject("its field5", peek32(global + go::kField5));
    }
    std::printf("[mp] frame %llu: no player yet (level %02X): global %08x isObject %d first %08x self %08x type "
                "%08x field5 %08x\n",
                ull(frame()), unsigned(level) & 0xFF, global, int(isLiveObject(global)), peek32(global),
                peek32(global + go::kSelf), peek32(global + go::kType), peek32(global + go::kField5));
    std::fflush(stdout);
}

void OnlineSession::debugPlayerLine() {
    const u64 f = frame();
    const u32 global = machine_.read32(release().playerPointer);
    // This running flag leaves out the settle_ count, so it can read 1 while managePuppets still
    // treats the player as not running.
    const bool running = lastPlayerUpdateFrame + kRunningWithin >= f;
    std::printf("[mp] frame %llu: global %08x player %08x (isPlayer %d, pose type %u, record ok %d, field5 %08x) "
                "level %02X steps %llu running %d | puppets:",
                ull(f), global, playerObject, int(isPlayerObject(playerObject)), unsigned(poseType(playerObject)),
                int(recordValid(playerObject)), machine_.read32(playerObject + go::kField5), unsigned(level) & 0xFF,
                ull(playerUpdateCount), int(running));
    for (const auto& [slot, pp] : puppets) {
        std::printf(" [%u obj %08x isPuppet %d lastStep %llu pos %d,%d,%d]", unsigned(slot), pp.object,
                    int(isActivePuppet(pp.object)), ull(pp.lastUpdateFrame), i32(machine_.read32(pp.object + 96)),
                    i32(machine_.read32(pp.object + 100)), i32(machine_.read32(pp.object + 104)));
    }
    std::printf("\n");
    // Every 300 frames a summary also counts the remote players on this level.
    if (f % 300 == 0) {
        const std::vector<PlayerState> others = remotePlayers();
        size_t here = 0;
        for (const PlayerState& s : others) here += s.level == u8(level) ? 1 : 0;
        std::printf("[mp] frame %llu: level %02X, player %08x updated %llu frames, running %d, others %zu (%zu "
                    "here), puppets %zu\n",
                    ull(f), unsigned(level) & 0xFF, playerObject, ull(playerUpdateCount), int(running),
                    others.size(), here, puppets.size());
    }
    std::fflush(stdout);
}
