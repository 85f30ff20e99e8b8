// Online play as the main program drives it: owns the room's network session, decides the
// nickname, publishes the local player's state, hands out the others' states and shows the
// others as puppets (characters of the game itself) with name tags above them.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "contracts/online_session_service.h"
#include "console/gte/gte_types.h"
#include "online/net_session.h"
#include "online/player_colour.h"

namespace psx {
class Platform;
}

// Seconds on a steady clock since its first call in the process.
double onlineNow();

// "MPLY" read as big-endian ASCII, written at +316 of every puppet.
inline constexpr u32 kPuppetTag = 0x4D504C59;

// Guest object words that online play uses (byte offsets from the object's address).
namespace guest_object {
inline constexpr u32 kFirst = 0;
inline constexpr u32 kType = 4;
inline constexpr u32 kRecord = 8;
inline constexpr u32 kEntry = 12;
inline constexpr u32 kSelf = 64;
inline constexpr u32 kParent = 68;
inline constexpr u32 kField5 = 84;
inline constexpr u32 kPosition = 96;
inline constexpr u32 kRotation = 108;
inline constexpr u32 kScale = 120;
inline constexpr u32 kObjectWord = 168;
inline constexpr u32 kField29 = 180;
inline constexpr u32 kCleared = 200;  // three words zeroed before every pose write
inline constexpr u32 kGroup = 232;
inline constexpr u32 kFrame = 236;
inline constexpr u32 kTag = 316;
}  // namespace guest_object

// A remote player's character in guest memory.
struct Puppet {
    u32 object = 0;
    std::string name;
    bool hasPose = false;
    u32 createdFrame = 0;
    u32 lastNetGroup = 0;
    u32 goodGroup = 0;
    u32 goodFrame = 0;
    u32 rejectedGroup = 0;
    u64 rejectedUntil = 0;
    u64 lastUpdateFrame = 0;
    u32 index = 0;
    double columnLengths[3] = {0.0, 0.0, 0.0};
    bool hasColumnLengths = false;
};

// One run of captured vertices projected with the same rotation and translation.
struct ProjectedGroup {
    double rotation[9] = {};  // R11, R12, R13, R21, ...
    u32 count = 0;
    float topY = 1e9f;
    float medianX = 0.0f;
    float medianY = 0.0f;
    size_t first = 0;
    size_t end = 0;
};

// The GTE rotation matrix as stored, two signed 16-bit elements a word: R11R12, R13R21, ..., R33.
inline void unpackRotation(const u32* control, i16 out[9]) {
    for (int n = 0; n < 9; ++n) out[n] = i16(control[n / 2] >> (16 * (n % 2)) & 0xFFFF);
}

class OnlineSession : public OnlineSessionService {
public:
    explicit OnlineSession(psx::Platform& machine);
    ~OnlineSession() override;
    OnlineSession(const OnlineSession&) = delete;
    OnlineSession& operator=(const OnlineSession&) = delete;

    void setRunTimer(RunTimerService& timer) override { runTimer_ = &timer; }
    bool start(const OnlineSettings& settings, std::string& error) override;
    void installHooks() override;
    bool isActive() const override { return netSession.isOnline() || settings_.testGhosts != 0; }
    void pump() override;
    std::vector<PlayerState> remotePlayers() const override;
    size_t puppetCount() const override { return puppets.size(); }
    std::string statusText() const override;
    void holdOff(u64 frames) override;
    void resetLevel(u8 level) override;
    double placeNameTags() override;
    NetSessionService& net() override { return netSession; }

    // A level-only state (no pose) into the network session.
    void publishLevel(u32 level);

    // Object tests on guest words.
    bool isLiveObject(u32 a);
    bool isPlayerObject(u32 a);
    bool isPuppet(u32 a);
    bool isActivePuppet(u32 a);
    bool recordValid(u32 a);
    u8 poseType(u32 object);

    // Hook bodies and the per-frame work.
    void onObjectUpdate(u32 object);
    void afterUpdate();
    void skipLogic();
    void onLevelOpen();
    void managePuppets();
    u32 createPuppet();
    void removePuppet(u32 object);
    bool guestCreateObject(const char* action, u32 type, u32& result);
    bool guestRemoveObject(const char* action, u32 object);

    // Poses.
    void publishPose();
    void writePose(Puppet& puppet, const PlayerState& state);
    void onAnimationStep(psx::Platform& machine);

    // The vertices projected while puppets exist (the GTE's first capture slot).
    psx::ProjectedVertexList captured;
    std::map<u8, Puppet> puppets;
    std::vector<u32> pendingRemovals;

    u32 playerObject = 0;
    u32 lastPlayerObject = 0;
    u64 lastPlayerUpdateFrame = 0;
    u64 playerUpdateCount = 0;
    i64 lastManageFrame = -1;
    u64 lastSectorCount = 0;
    u64 sectorChangeFrame = 0;
    u64 busySince = 0;
    u64 nextCreateFrame = 0;
    u64 holdUntilFrame = 0;
    i32 createFailures = 0;
    u32 objectBeingUpdated = 0;
    Puppet* puppetBeingUpdated = nullptr;
    PlayerState lastPublished;
    bool published = false;

    NetSession netSession;

private:
    bool debug() const { return debug_; }
    u64 frame() const;
    void skipUpdate();
    void forgetPuppets();
    void pruneStep();
    void debugPlayerLine();
    void debugNoPlayer();
    void dumpGuestObject(const char* label, u32 a);
    u32 peek32(u32 address);
    u32 groupWord(u32 g);
    void fillRunFields(PlayerState& s) const;

    psx::Platform& machine_;
    RunTimerService* runTimer_ = nullptr;
    OnlineSettings settings_;
    std::vector<u8> ramBackup_;
    std::vector<u8> scratchpadBackup_;
    std::vector<ProjectedGroup> groups_;
    std::vector<float> xs_, ys_;
    u64 settle_ = 40;
    u64 budget_ = 400000;
    bool fault_ = false;
    bool debug_ = false;
    u64 tagDebugCounter_ = 0;
};
