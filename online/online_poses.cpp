// Poses between guest memory and the network: the own player's into the published state,
// the remote ones into the puppets, and the watch over the puppets' animation step.
#include <cstdio>

#include "console/machine/platform.h"
#include "online/online_session.h"

namespace {

namespace go = guest_object;

// If any axis differs by more than this, or the puppet has no pose yet, writePose jumps straight
// to the target instead of closing half the gap.
constexpr i64 kSnapDistance = 0x400000;
// This is how many frames a group stays refused after onAnimationStep rejects it.
constexpr u64 kRejectFrames = 120;

bool inGroupRange(u32 g) { return g >= 0x80010000u && g <= 0x801FFFFFu; }
bool inRecordRange(u32 g) { return g >= 0x80010000u && g <= 0x801FFFBFu; }
// These are the group types that writePose accepts from the network.
bool usableType(u32 t) { return t == 1 || t == 2 || t == 4 || t == 5; }

// Half the way from `current` to `target`, truncating toward zero, without overflow.
i32 halfway(i32 current, i64 difference) { return i32(u32(i64(current) + difference / 2)); }

}  // namespace

// A group's first word, byte by byte: the bytes past the end of RAM read as 0 instead of
// setting the CPU's bus-error flag (a peer may name a group in the last bytes of RAM).
u32 OnlineSession::groupWord(u32 g) {
    u32 word = 0;
    for (u32 i = 0; i < 4; ++i) {
        // The address is masked with 0x1FFFFFFF to index RAM, and the bytes are assembled low byte
        // first.
        const u64 p = u64(g & 0x1FFFFFFFu) + i;
        if (p < machine_.ram.size()) word |= u32(machine_.ram[p]) << (8 * i);
    }
    return word;
}

// Returns 0 when the group pointer lies outside the record range. Otherwise it returns the low
// byte of the group's first word.
u8 OnlineSession::poseType(u32 object) {
    const u32 g = machine_.read32(object + go::kGroup);
    if (!inRecordRange(g)) return 0;
    return u8(machine_.read32(g) & 0xFF);
}

void OnlineSession::publishPose() {
    const u64 f = frame();
    // This runs from afterUpdate after the player's own update. Nothing is published unless the
    // player object, the level and the record all check out.
    if (!isPlayerObject(playerObject) || level == 255 || !recordValid(playerObject)) {
        if (debug() && f % 30 == 0) {
            std::printf("[mp] frame %llu: publish skipped (player/level/record)\n", (unsigned long long)f);
        }
        return;
    }
    const u32 t = poseType(playerObject);
    // Pose types 0, 3 and 6 or above are not published, and the previous state stays in
    // netSession.localState.
    if (t == 0 || t == 3 || t >= 6) {
        if (debug() && f % 30 == 0) {
            std::printf("[mp] frame %llu: publish skipped (pose type %u)\n", (unsigned long long)f, t);
        }
        return;
    }
    const u32 o = playerObject;
    PlayerState s;
    s.slot = 0;
    s.level = u8(level);
    s.name = makeNameField(nickname);
    for (u32 i = 0; i < 3; ++i) {
        s.pos[i] = i32(machine_.read32(o + go::kPosition + 4 * i));
        s.rot[i] = i32(machine_.read32(o + go::kRotation + 4 * i));
        s.scale[i] = i32(machine_.read32(o + go::kScale + 4 * i));
    }
    // The group is sent relative to the object's entry, so the receiver adds its puppet's own
    // entry in writePose.
    s.animGroup = machine_.read32(o + go::kGroup) - machine_.read32(o + go::kEntry);
    s.animFrame = machine_.read32(o + go::kFrame);
    s.objectWord = machine_.read32(o + go::kObjectWord);
    fillRunFields(s);
    if (!published && debug()) {
        std::printf("[mp] frame %llu: player object %08x, level %02X\n", (unsigned long long)f, o,
                    unsigned(level) & 0xFF);
    }
    lastPublished = s;
    published = true;
    netSession.localState = s;
}

void OnlineSession::writePose(Puppet& puppet, const PlayerState& state) {
    const u32 o = puppet.object;
    // The three cleared words are zeroed on every pose write, before anything else is written.
    for (u32 i = 0; i < 3; ++i) machine_.write32(o + go::kCleared + 4 * i, 0);

    bool snap = !puppet.hasPose;
    i32 current[3];
    for (u32 i = 0; i < 3; ++i) {
        current[i] = i32(machine_.read32(o + go::kPosition + 4 * i));
        const i64 d = i64(state.pos[i]) - i64(current[i]);
        if (d > kSnapDistance || d < -kSnapDistance) snap = true;
    }
    // Without a snap, each frame covers half the remaining gap. A difference of 0x1000 moves
    // 0x800, then 0x400 on the next frame.
    for (u32 i = 0; i < 3; ++i) {
        const i32 v = snap ? state.pos[i] : halfway(current[i], i64(state.pos[i]) - i64(current[i]));
        machine_.write32(o + go::kPosition + 4 * i, u32(v));
    }

    const i32 yaw = i32(machine_.read32(o + go::kRotation + 4));
    machine_.write32(o + go::kRotation, u32(state.rot[0]));
    // The yaw difference is wrapped into -0x800..0x7FF on a 0x1000 circle so the puppet turns the
    // short way. From 0xFF0 toward 0x010, d is +0x20 and yaw becomes 0x1000. The other two angles
    // are copied unchanged.
    const i64 d = i64((u32(state.rot[1]) - u32(yaw) - 0x800u) & 0xFFFu) - 0x800;
    machine_.write32(o + go::kRotation + 4, u32(snap ? state.rot[1] : halfway(yaw, d)));
    machine_.write32(o + go::kRotation + 8, u32(state.rot[2]));

    // Each puppet index adds its own scale offset: index 0 adds 16 and index 1 adds 32. This lets
    // placeNameTags tell figures apart by column length.
    const u32 offset = 16u * (puppet.index + 1);
    for (u32 i = 0; i < 3; ++i) machine_.write32(o + go::kScale + 4 * i, u32(state.scale[i]) + offset);

    // The absolute group is this puppet's entry plus the relative group in the state.
    const u32 g = machine_.read32(o + go::kEntry) + state.animGroup;
    const u32 first = inGroupRange(g) ? groupWord(g) : 0;
    const u32 type = first & 0xFF;
    // A group that onAnimationStep rejected is refused until rejectedUntil, even if the network
    // keeps sending it.
    const bool refused = g == puppet.rejectedGroup && frame() < puppet.rejectedUntil;
    const bool usable = inGroupRange(g) && usableType(type) && !refused;
    u32 group = g;
    if (usable) {
        puppet.lastNetGroup = g;
    } else {
        // An unusable group falls back to the last good group. Failing that, it uses the local
        // player's group, which is stored as goodGroup only when a player exists.
        group = puppet.goodGroup;
        if (group == 0) {
            group = playerObject != 0 ? machine_.read32(playerObject + go::kGroup) : 0;
            if (playerObject != 0) puppet.goodGroup = group;
        }
    }
    machine_.write32(o + go::kGroup, group);

    u32 f = state.animFrame;
    if (type == 1) {
        // For type 1, the high 16 bits of the group's first word count the frames, and f >> 8 is
        // the frame index. With a count of 10, f = 0x0C40 is clamped to 0x0940.
        const u32 count = first >> 16;
        if (count != 0 && (f >> 8) >= count) f = ((count - 1) << 8) | (f & 0xFF);
    }
    // When the fallback group is used, the stored goodFrame replaces the frame from the network.
    if (!usable && group == puppet.goodGroup) f = puppet.goodFrame;
    machine_.write32(o + go::kFrame, f);
    puppet.hasPose = true;
}

void OnlineSession::onAnimationStep(psx::Platform& machine) {
    // Register 17 holds the object being stepped. Only the puppet that onObjectUpdate marked is
    // acted on.
    const u32 s = machine.cpu.gpr[17];
    if (!puppetBeingUpdated || puppetBeingUpdated->object != s) return;
    Puppet& p = *puppetBeingUpdated;
    const u32 g = machine.read32(s + go::kGroup);
    const bool valid = recordValid(s);
    const u8 t = poseType(s);
    const bool good =
        valid && (t == 2 || t == 5 || inRecordRange(machine.read32(machine.read32(s + go::kRecord) + 40)));
    if (good) {
        // Only a group that came from the network is remembered as good, together with the frame
        // the game left in it.
        if (g == p.lastNetGroup) {
            p.goodGroup = g;
            p.goodFrame = machine.read32(s + go::kFrame);
        }
        return;
    }
    // A failing network group is refused for kRejectFrames, so writePose falls back to another
    // group meanwhile.
    if (g == p.lastNetGroup) {
        p.rejectedGroup = g;
        p.rejectedUntil = frame() + kRejectFrames;
    }
    // The group is cleared only when it is a type 1 group or the record is invalid. Other failing
    // groups stay in place.
    if ((inRecordRange(g) && (machine.read32(g) & 0xFF) == 1) || !valid) machine.write32(s + go::kGroup, 0);
}
