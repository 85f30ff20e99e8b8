// The bouncy box: models in slots, the boxes of the level and the player's bounce.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "console/machine/platform.h"
#include "console/machine/release.h"
#include "render/prop_set.h"

namespace {

// Converts game units to the guest's fixed-point word with 8 fraction bits: 3.5 becomes
// round(896.0) = 896, and values past the 32-bit range are clamped by guestWord.
u32 positionWord(double v) { return guestWord(std::round(v * 256.0)); }

// Reads a signed fixed-point position word back into game units; the word 0xFFFFFF00 is -256 as
// i32 and gives -1.0.
float feet(psx::Platform& p, u32 address) { return static_cast<float>(static_cast<i32>(p.read32(address))) / 256.0f; }

}  // namespace

u32 guestWord(double scaled) {
    // NaN is the only value that is not equal to itself, so it is turned into 0 here, before the
    // clamp, which cannot order it.
    if (!(scaled == scaled)) return 0;
    // Clamping to the i32 range first keeps the double-to-int conversion defined, and the u32 cast
    // then keeps the two's-complement bits, so -256.0 becomes 0xFFFFFF00.
    return static_cast<u32>(static_cast<i32>(std::clamp(scaled, -2147483648.0, 2147483647.0)));
}

BoxPlacement builtInBox() {
    BoxPlacement b;
    // Level 2 box at x 1166, z 471 with its bottom at 112.5; scale, bounce speed and model name
    // stay at whatever BoxPlacement itself defaults to.
    b.level = 2, b.x = 1166, b.z = 471, b.bottom = 112.5f;
    return b;
}

// Returns -1 when no release is known, and callers then compare against -1 like any other level.
i32 PropSet::currentLevel() {
    const psx::GameRelease* release = psx::currentRelease();
    if (!release) return -1;
    // The level is a single byte, so the aligned word around its address is read and shifted by 8
    // times the byte offset; for an address ending in 2 the word at the address with its low bits
    // cleared is shifted right by 16.
    const i32 level = static_cast<i32>(platform.read32(release->currentLevel & ~3u) >> (8 * (release->currentLevel & 3)) & 0xFF);
    // For release id 1, levels 45 to 48 are reported as level 2, so boxes and crates placed for
    // level 2 also apply there.
    return release->id == 1 && level >= 45 && level <= 48 ? 2 : level;
}

// Models are keyed by the name plus ".V". A name seen before returns its slot again, or -1 if its
// build failed, so a failing model is tried and reported only once.
i32 PropSet::modelSlot(const std::string& name) {
    const std::string full = name + ".V";
    for (size_t i = 0; i < models.size(); ++i)
        if (models[i].name == full) return models[i].ok ? static_cast<i32>(i) : -1;
    // At most four models are kept, one for each 256-pixel column of the prop pixel sheet filled
    // by the other modelSlot overload.
    if (models.size() >= 4) {
        std::printf("props: more than four different crates in props.txt: %s is left out\n", name.c_str());
        return -1;
    }
    // The level file is read from disc at most once per PropSet. If the read fails the bytes are
    // cleared, and every later model is stored without a build attempt.
    if (!levelFileRead) {
        levelFileRead = true;
        const std::string path = "S1\\S000001E.KPX";
        if (!platform.disc.readFile(path, levelFileBytes)) {
            levelFileBytes.clear();
            std::printf("props: the level file %s is not on the disc\n", path.c_str());
        }
    }
    NativeModel model;
    // With no level file bytes no build is attempted, and the error message below is printed only
    // when one was.
    const bool tried = !levelFileBytes.empty();
    if (tried) model = buildNativeModel(levelFileBytes, full);
    model.name = full;
    models.push_back(std::move(model));
    // m refers into models. It stays valid because nothing else is pushed onto models before its
    // last use.
    const NativeModel& m = models.back();
    const i32 slot = static_cast<i32>(models.size() - 1);
    if (!m.ok) {
        if (tried) std::printf("props: %s is not available: %s\n", name.c_str(), m.error.c_str());
        return -1;
    }
    // Calls the Gpu overload, which copies the model's 256x256 atlas into column slot of the prop
    // pixel sheet; buildPolygons adds 256 per slot to u so that it matches.
    modelSlot(platform.gpu, slot, m.atlas);
    std::printf("props: the %s crate (%s, %zu polygons) read from the game's Mossy Hollow file\n", full.c_str(),
                m.modelName.c_str(), m.triangles.size());
    if (propLogEnabled())
        std::printf("[prop] model bounds x %.0f..%.0f  y %.0f..%.0f  z %.0f..%.0f (game units), closed %d\n",
                    m.boundsMin[0], m.boundsMax[0], m.boundsMin[1], m.boundsMax[1], m.boundsMin[2], m.boundsMax[2],
                    m.closed ? 1 : 0);
    return slot;
}

void PropSet::selectLevel(i32 level) {
    boxLevel = level;
    levelBoxes.clear();
    // When the props file gave no boxes, the one built-in box is used instead. Entries for other
    // levels, and those whose model is unavailable, are skipped.
    const std::vector<BoxPlacement> builtIn = {builtInBox()};
    const std::vector<BoxPlacement>& list = boxPlacements.empty() ? builtIn : boxPlacements;
    for (const BoxPlacement& p : list) {
        if (p.level != level) continue;
        const i32 slot = modelSlot(p.modelName);
        if (slot < 0) continue;
        const NativeModel& m = models[static_cast<size_t>(slot)];
        const float s = p.scale;
        LevelBox b;
        // originY lifts the model so its lowest point sits at p.bottom: with bottom 112.5, scale 2
        // and boundsMin y -50, originY is 112.5 + 100 = 212.5.
        b.originX = p.x, b.originY = p.bottom - s * m.boundsMin[1], b.originZ = p.z;
        b.scale = s;
        // Centre and half extents give the scaled model bounds as an axis-aligned box in world
        // space for bounce. Example: bounds x -100..300 at scale 2 with originX 1000 give centreX
        // 1200 and halfX 400.
        b.centreX = b.originX + s * (m.boundsMin[0] + m.boundsMax[0]) / 2;
        b.centreY = b.originY + s * (m.boundsMin[1] + m.boundsMax[1]) / 2;
        b.centreZ = b.originZ + s * (m.boundsMin[2] + m.boundsMax[2]) / 2;
        b.halfX = s * (m.boundsMax[0] - m.boundsMin[0]) / 2;
        b.halfY = s * (m.boundsMax[1] - m.boundsMin[1]) / 2;
        b.halfZ = s * (m.boundsMax[2] - m.boundsMin[2]) / 2;
        b.slot = slot;
        b.bounceSpeed = p.bounceSpeed;
        levelBoxes.push_back(b);
    }
    if (propLogEnabled()) std::printf("[prop] level %02X: %zu prop(s)\n", static_cast<unsigned>(level), levelBoxes.size());
}

// Called only for the player object, after its update. It re-selects boxes when the level has
// changed and then, for each box, either lands the player on top with an upward speed or pushes it
// out sideways.
void PropSet::bounce(u32 a) {
    const i32 level = currentLevel();
    if (level != boxLevel) selectLevel(level);
    if (levelBoxes.empty()) return;
    psx::Platform& p = platform;
    // Offsets 96, 100 and 104 hold the x, y and z position words; 132, 136 and 140 are the
    // matching velocity words used below.
    float x = feet(p, a + 96), y = feet(p, a + 100), z = feet(p, a + 104);
    const i32 vy = static_cast<i32>(p.read32(a + 136));
    if (propLogEnabled() && std::getenv("ZT2_PROPTRACE"))
        std::printf("[prop] f%llu feet %.0f %.0f %.0f vel %d %d %d squash %.2f\n",
                    static_cast<unsigned long long>(p.frameCount), x, y, z, static_cast<i32>(p.read32(a + 132)), vy,
                    static_cast<i32>(p.read32(a + 140)), levelBoxes[0].squash);
    // The ZT2_PROPDROP=n debug drop runs once per PropSet, n frames after the first call. It
    // places the player 350 units above the first box's top with zero velocity. A value that is
    // not a number parses to 0, so the drop happens on the first call.
    if (const char* drop = std::getenv("ZT2_PROPDROP"); drop && !dropped) {
        if (dropStart == ~u64{0}) dropStart = p.frameCount;
        const unsigned long long n = std::strtoull(drop, nullptr, 10);
        // After a rewind the frame count can lie before the start: no drop then.
        if (p.frameCount >= dropStart && p.frameCount - dropStart >= n) {
            const LevelBox& b = levelBoxes[0];
            dropped = true;
            // Positions are first cut to whole 1/256 steps, so the rounding in positionWord leaves
            // them unchanged.
            p.write32(a + 96, positionWord(std::trunc(b.centreX * 256.0) / 256.0));
            p.write32(a + 104, positionWord(std::trunc(b.centreZ * 256.0) / 256.0));
            p.write32(a + 100, positionWord(std::trunc((b.centreY + b.halfY + 350.0) * 256.0) / 256.0));
            p.write32(a + 136, 0), p.write32(a + 132, 0), p.write32(a + 140, 0);
            p.write32(a + 168, 0x20800);
            return;
        }
    }
    for (LevelBox& b : levelBoxes) {
        const float top = b.centreY + b.halfY, bottom = b.centreY - b.halfY;
        const float dx = x - b.centreX, dz = z - b.centreZ;
        // Squash decays by 0.12 on each call, so a full squash of 1 reaches 0 on the ninth call;
        // buildPolygons turns it into a height loss of up to 14%.
        b.squash = std::max(b.squash - 0.12f, 0.0f);
        // The footprint is widened by 70 units on each side, so a landing near an edge still
        // counts.
        const bool over = std::fabs(dx) < b.halfX + 70 && std::fabs(dz) < b.halfZ + 70;
        // On this box's last call the feet must have been no more than 25 below the top. Now they
        // must be at most 25 above the top and not below the bottom. The first call after
        // selectLevel never lands, because previousKnown starts false.
        const bool landing = b.previousKnown && b.previousFeet >= top - 25 && y <= top + 25 && y >= bottom;
        // Only a player whose vertical speed is zero or falling bounces; a rising one is not
        // bounced.
        if (over && landing && vy <= 0) {
            // The feet are snapped to the top, and the box's bounceSpeed, which is clamped to be
            // positive, is written as the new vertical speed, the opposite sign to the falling
            // test above.
            p.write32(a + 100, positionWord(top));
            p.write32(a + 136, static_cast<u32>(b.bounceSpeed));
            b.squash = 1;
            ++bounceCount;
            if (propLogEnabled())
                std::printf("[prop] frame %llu: bounce at %.0f %.0f %.0f (fell at %d)\n",
                            static_cast<unsigned long long>(p.frameCount), x, top, z, vy);
            // y is set to the top so that previousFeet records it, and the next call sees the
            // player as having been on top.
            y = top;
        } else if (y < top - 25 && y > bottom - 600) {
            // ex and ez are how deep the player is inside that widened footprint on each axis, and
            // the shallower one is the exit axis. Example: halfX 100 and dx 150 give ex 60, halfZ
            // 100 and dz -20 give ez 190, so x is set to centreX + 210.
            const float ex = b.halfX + 110 - std::fabs(dx), ez = b.halfZ + 110 - std::fabs(dz);
            if (ex > 0 && ez > 0) {
                if (ex < ez) {
                    x = b.centreX + (dx >= 0 ? 1 : -1) * (b.halfX + 110);
                    p.write32(a + 96, positionWord(x));
                    // Only the pushed axis has its velocity cleared; movement along the other axis
                    // is kept.
                    p.write32(a + 132, 0);
                } else {
                    z = b.centreZ + (dz >= 0 ? 1 : -1) * (b.halfZ + 110);
                    p.write32(a + 104, positionWord(z));
                    p.write32(a + 140, 0);
                }
            }
        }
        // Recorded for every box on every call, even for boxes far from the player, so a landing
        // always compares against the previous call's feet.
        b.previousFeet = y;
        b.previousKnown = true;
    }
}
