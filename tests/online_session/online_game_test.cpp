// The online session on the online test game, run by the interpreter: the hooks sit on the
// game's own routines, puppets are made and removed by the game's create and remove code.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "console/machine/platform.h"
#include "console/machine/release.h"
#include "online/online_session.h"

namespace {

namespace go = guest_object;

// ZT_BUILD_DIR comes from the build; the executable is loaded from this folder, which boot also
// mounts.
const std::string kFolder = ZT_BUILD_DIR "/test-game-online/data";
const std::string kGame = kFolder + "/KBNA_468.21";

// The game's memory (its README lists these).
constexpr u32 kPlayer = 0x80100000;
// The slot 0x200 bytes after the player's, where the game's create routine puts the first puppet.
constexpr u32 kSecond = 0x80100200;
// Start z is 2000 shifted left by 10, that is 2048000 in the game's position words.
constexpr i32 kStartZ = 2000 << 10;
// Words the test writes to steer the game: a nonzero kRemoveRefuses makes the game's remove
// refuse, kLevelWanted asks for a level to open, and kDiscReads is the number of frames in which a
// sector is read.
constexpr u32 kRemoveRefuses = 0x80130010;
constexpr u32 kLevelWanted = 0x80130014;
constexpr u32 kUpdateSkip = 0x80130018;  // bit n: slot n is not updated
constexpr u32 kDiscReads = 0x8013001C;
// Byte offset of the object's logic word; the tests expect 0xFFFFFF01 there for a puppet and 0 for
// the player.
constexpr u32 kLogicWord = 176;
// Pad bits are active low: 0xFFFF means no button, u16(~kRight) holds only right.
constexpr u16 kRight = 0x0020;

// An environment switch for the life of a test.
class Switch {
public:
    // Only the pointer is kept, so the name must outlive the switch, which the string literals
    // used here do.
    Switch(const char* name, const char* value) : name_(name) { setenv(name, value, 1); }
    ~Switch() { unsetenv(name_); }

private:
    const char* name_;
};

// A 64-bit xor-then-multiply hash over n bytes, used only to compare memory before and after a
// call.
u64 digest(const u8* p, size_t n) {
    u64 h = 1469598103934665603ull;
    for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
    return h;
}

class OnlineGame : public ::testing::Test {
protected:
    // The session is destroyed while the current release is still set.
    void TearDown() override {
        session.reset();
        psx::setCurrentRelease(nullptr);
    }

    // Boots the game with an online session in the given test-ghost mode.
    void boot(i32 ghosts) {
        // After loading, the machine's release must be the American one.
        ASSERT_TRUE(m.loadExecutableFile(kGame)) << kGame;
        ASSERT_TRUE(m.mountFolder(kFolder, {}));
        ASSERT_EQ(m.release, &psx::kReleaseNtscU);
        m.biosTty = false;
        session = std::make_unique<OnlineSession>(m);
        OnlineSettings s;
        // testGhosts picks a scripted ghost: mode 1 keeps one beside the player, and mode 2 makes
        // it vanish and come back.
        s.testGhosts = ghosts;
        std::string error;
        session->start(s, error);
        session->installHooks();
        // Whatever hook is already set is kept and called first; then each display list is counted
        // and its labels moved into `labels`, clearing the GPU's list so every frame's labels
        // stand apart.
        std::function<void()> chained = m.onDisplayList;
        m.onDisplayList = [this, chained] {
            chained();
            ++displayLists;
            labels.insert(labels.end(), m.gpu.labels.begin(), m.gpu.labels.end());
            m.gpu.labels.clear();
        };
    }
    // Boots the game with an online session in `room` (no server, no local network).
    void bootOnline(const std::string& room) {
        // Unlike boot, no folder is mounted, and start has to succeed.
        ASSERT_TRUE(m.loadExecutableFile(kGame)) << kGame;
        m.biosTty = false;
        session = std::make_unique<OnlineSession>(m);
        OnlineSettings s;
        s.enabled = true;
        s.room = room;
        s.name = "HOST";
        std::string error;
        ASSERT_TRUE(session->start(s, error)) << error;
        session->installHooks();
    }
    void runTo(u64 frame) {
        while (m.frameCount < frame) {
            // Runs in chunks of 5000 until the frame counter reaches `frame`; a non-empty result
            // is a stop reason and fails the test.
            const std::string stop = m.run(5000);
            ASSERT_EQ(stop, "") << "frame " << m.frameCount;
        }
    }
    // Runs frame by frame; the frames (of the session's per-frame work) in which `value` changed.
    std::vector<u64> changesUntil(u64 frame, const std::function<u64()>& value) {
        std::vector<u64> at;
        u64 last = value();
        while (m.frameCount < frame) {
            runTo(m.frameCount + 1);
            // Records the session's own lastManageFrame rather than the machine's frame count, so
            // gaps checked later are in the session's frames.
            if (value() != last) at.push_back(u64(session->lastManageFrame));
            last = value();
        }
        return at;
    }
    i32 word(u32 address) { return i32(m.read32(address)); }

    // From frame 70 the game reads a sector in each of `reads` frames; runs until the first
    // creation call or `limit`.
    struct DiscRun {
        u64 firstRead = 0, lastRead = 0, made = 0;
    };
    DiscRun readDiscUntilMade(u32 reads, u64 limit) {
        DiscRun r;
        runTo(70);
        m.write32(kDiscReads, reads);
        u64 sectors = m.cdrom.sectorsRead;
        while (m.frameCount < limit && session->createAttempts == 0) {
            runTo(m.frameCount + 1);
            if (m.cdrom.sectorsRead == sectors) continue;
            sectors = m.cdrom.sectorsRead;
            // runTo has already moved the counter past the frame that read, hence the minus one.
            if (r.firstRead == 0) r.firstRead = m.frameCount - 1;
            r.lastRead = m.frameCount - 1;
        }
        // made stays 0 when no creation call came before `limit`.
        if (session->createAttempts != 0) r.made = u64(session->lastManageFrame);
        return r;
    }

    psx::Platform m;
    std::unique_ptr<OnlineSession> session;
    std::vector<psx::GpuLabel> labels;
    u64 displayLists = 0;
};

TEST_F(OnlineGame, PlayerPointerOnlyOnceTheLevelOpens) {
    boot(0);
    runTo(59);
    // Before frame 60 no level is open: the player pointer is 0 and the session's level is 255.
    EXPECT_EQ(m.read32(psx::kReleaseNtscU.playerPointer), 0u);
    EXPECT_EQ(session->level, 255);
    runTo(62);
    EXPECT_EQ(m.read32(psx::kReleaseNtscU.playerPointer), kPlayer);
    EXPECT_EQ(session->level, 2) << "the open-level hook saw the game's call";
    EXPECT_EQ(m.read32(psx::kReleaseNtscU.currentLevel) & 0xFF, 2u);
    EXPECT_TRUE(session->isPlayerObject(kPlayer));
    EXPECT_EQ(word(kPlayer + go::kPosition + 8), kStartZ);
    EXPECT_GE(displayLists, 60u) << "a display list by DMA every frame";
    // The player moves only with the pad.
    runTo(80);
    // With no input from 62 to 80 x stays 0; holding right from 80 to 90 moves the player.
    EXPECT_EQ(word(kPlayer + go::kPosition), 0);
    m.padButtons = u16(~kRight);
    runTo(90);
    m.padButtons = 0xFFFF;
    runTo(92);
    EXPECT_GT(word(kPlayer + go::kPosition), 0);
    EXPECT_TRUE(session->puppets.empty());
    EXPECT_EQ(session->createAttempts, 0u);
}

TEST_F(OnlineGame, GhostIsAPuppetOfTheGameWithItsTag) {
    boot(1);
    runTo(100);
    // The ghost waits for the player to settle, so there is none at 100 and one by 110.
    ASSERT_EQ(session->puppets.size(), 0u) << "not settled yet";
    runTo(110);
    ASSERT_EQ(session->puppets.size(), 1u);
    const Puppet& p = session->puppets.begin()->second;
    EXPECT_EQ(session->puppets.begin()->first, 1);
    EXPECT_EQ(p.object, kSecond) << "made by the game's create routine in its next slot";
    EXPECT_EQ(p.name, "GHOST");
    EXPECT_EQ(session->createAttempts, 1u);
    EXPECT_EQ(m.read32(kSecond + go::kTag), kPuppetTag);
    for (u32 i = 0; i < 3; ++i) EXPECT_EQ(m.read32(kSecond + go::kCleared + 4 * i), 0u);
    // The ghost stands 0x40000 right of the player, with z 0x30000 below the start.
    EXPECT_EQ(word(kSecond + go::kPosition), word(kPlayer + go::kPosition) + 0x40000);
    EXPECT_EQ(word(kSecond + go::kPosition + 8), kStartZ - 0x30000);
    EXPECT_EQ(m.read32(kSecond + go::kScale), 4112u);
    EXPECT_EQ(m.read32(kSecond + kLogicWord), 0xFFFFFF01u) << "the puppet's logic returns at once";
    EXPECT_EQ(m.read32(kPlayer + kLogicWord), 0u);
    EXPECT_TRUE(p.hasColumnLengths);
    EXPECT_NEAR(p.columnLengths[0], 4112.0, 2.0) << "measured from the GTE after the game's update";

    // The name tag sits on the ghost's figure, right of the player's.
    labels.clear();
    runTo(112);
    ASSERT_FALSE(labels.empty());
    EXPECT_EQ(labels.back().text, "GHOST");
    EXPECT_EQ(labels.back().color, 0x60E060u);
    // Right of the player's figure, left of the 8-pixel right margin (320 - 8), and not above the
    // top clamp of 14.
    EXPECT_GT(labels.back().x, 170.0f);
    EXPECT_LT(labels.back().x, 312.0f);
    EXPECT_GE(labels.back().y, 14.0f);

    // See-through at 50 %: the ghost's vertices get keys, the player's do not; no tags when off.
    session->nameTagOpacity = 50;
    session->nameTagsOn = false;
    m.gpu.remoteVertexKeys.clear();
    labels.clear();
    runTo(114);
    // 50 percent gives byte 127 as in the name tag tests, and keys are made even with tags off.
    EXPECT_EQ(m.gpu.labelOpacity, 127);
    EXPECT_TRUE(labels.empty());
    EXPECT_GE(m.gpu.remoteVertexKeys.size(), 100u);
    EXPECT_LE(m.gpu.remoteVertexKeys.size(), 2u * 216u) << "one figure, drawn into each of the two buffers";
    session->nameTagOpacity = 100;
    session->nameTagsOn = true;

    // The player walks right; the ghost follows, the pad does not move it.
    m.padButtons = u16(~kRight);
    runTo(122);
    m.padButtons = 0xFFFF;
    runTo(160);
    // The ghost has kept its 0x40000 offset after the player moved, with no new create or remove.
    EXPECT_NEAR(word(kSecond + go::kPosition), word(kPlayer + go::kPosition) + 0x40000, 1);
    EXPECT_EQ(session->createAttempts, 1u);
    EXPECT_EQ(session->removeAttempts, 0u);
}

TEST_F(OnlineGame, BlinkingGhostGoesThroughTheGamesRemoveAndComesBack) {
    boot(2);
    // Mode 2 removes the ghost by frame 362 and brings it back by 722 with a second create in the
    // same slot.
    runTo(359);
    ASSERT_EQ(session->puppets.size(), 1u);
    runTo(362);
    EXPECT_TRUE(session->puppets.empty());
    EXPECT_EQ(session->removeAttempts, 1u);
    EXPECT_EQ(m.read32(kSecond + go::kFirst), 0u) << "the game's remove routine ended the object";
    EXPECT_TRUE(session->pendingRemovals.empty());
    runTo(719);
    EXPECT_TRUE(session->puppets.empty());
    runTo(722);
    ASSERT_EQ(session->puppets.size(), 1u);
    EXPECT_EQ(session->createAttempts, 2u);
    EXPECT_EQ(session->puppets.begin()->second.object, kSecond);
}

TEST_F(OnlineGame, FaultingCreateIsUndoneAndBacksOff) {
    Switch fault("ZT2_MPFAULT", "1");
    boot(1);
    testing::internal::CaptureStdout();
    // With ZT2_MPFAULT set the first two creations fault inside the game; the gaps of 120 then 240
    // frames show the wait doubling.
    const std::vector<u64> attempts = changesUntil(600, [this] { return session->createAttempts; });
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(attempts.size(), 3u) << out;
    EXPECT_EQ(attempts[1] - attempts[0], 120u);
    EXPECT_EQ(attempts[2] - attempts[1], 240u);
    ASSERT_EQ(session->puppets.size(), 1u) << "the third call passes the player's kind";
    EXPECT_EQ(session->puppets.begin()->second.object, kSecond);
    EXPECT_NE(out.find("creating a player's Zorbo failed inside the game (access to unmapped address fffffff0"),
              std::string::npos)
        << out;

    // The guarded call leaves RAM and the scratchpad as they were.
    const u64 ram = digest(m.ram.data(), m.ram.size());
    const u64 pad = digest(m.cpu.scratchpad, sizeof m.cpu.scratchpad);
    u32 made = 1;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(session->guestCreateObject("test", 0xFFFFFFF0u, made));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(digest(m.ram.data(), m.ram.size()), ram);
    EXPECT_EQ(digest(m.cpu.scratchpad, sizeof m.cpu.scratchpad), pad);
    runTo(m.frameCount + 5);
    EXPECT_EQ(session->puppets.size(), 1u) << "the game runs on";
}

TEST_F(OnlineGame, RefusedRemovalIsRetriedUntilTheGameRemoves) {
    boot(2);
    runTo(350);
    ASSERT_EQ(session->puppets.size(), 1u);
    // From here the game refuses removal, so the disappearance near frame 360 leaves the object
    // pending.
    m.write32(kRemoveRefuses, 1);
    runTo(362);
    EXPECT_TRUE(session->puppets.empty());
    ASSERT_EQ(session->pendingRemovals.size(), 1u);
    EXPECT_EQ(session->pendingRemovals[0], kSecond);
    // The tagged object stands still: the game's update of it is skipped.
    const i32 x = word(kSecond + go::kPosition);
    // Retries fall on multiples of 30 and come 30 frames apart, two before 430; the unchanged x
    // shows the pending object's update is skipped meanwhile.
    const std::vector<u64> retries = changesUntil(430, [this] { return session->removeAttempts; });
    ASSERT_EQ(retries.size(), 2u);
    EXPECT_EQ(retries[0] % 30, 0u);
    EXPECT_EQ(retries[1], retries[0] + 30);
    EXPECT_EQ(word(kSecond + go::kPosition), x);
    // Once the game accepts, the next retry ends the object.
    m.write32(kRemoveRefuses, 0);
    runTo(481);
    EXPECT_TRUE(session->pendingRemovals.empty());
    EXPECT_EQ(m.read32(kSecond + go::kFirst), 0u);
}

TEST_F(OnlineGame, LevelOpenForgetsPuppetsWithoutRemoving) {
    boot(1);
    runTo(110);
    ASSERT_EQ(session->puppets.size(), 1u);
    // Asking for level 3 makes the game open it; the session drops its puppets without calling
    // remove, and captureA is cleared.
    m.write32(kLevelWanted, 3);
    runTo(113);
    EXPECT_EQ(session->level, 3);
    EXPECT_TRUE(session->puppets.empty());
    EXPECT_EQ(session->removeAttempts, 0u);
    EXPECT_EQ(m.cpu.captureA, nullptr);
    // The new level's player settles again before the ghost is made.
    runTo(150);
    EXPECT_TRUE(session->puppets.empty());
    runTo(160);
    EXPECT_EQ(session->puppets.size(), 1u);
}

// The disc is busy while sectors were read within 30 frames, for at most 300 frames in a row.
TEST_F(OnlineGame, NoPuppetIsMadeUntilTheDiscIsQuiet) {
    boot(1);
    // Sixty reading frames from frame 70 run past 120; the puppet follows 29 to 31 frames after
    // the last read.
    const DiscRun r = readDiscUntilMade(60, 400);
    ASSERT_GT(r.made, 0u);
    EXPECT_GT(r.lastRead, 120u) << "the reading went on past the settle frames";
    EXPECT_GE(r.made + 1, r.lastRead + 30);
    EXPECT_LE(r.made, r.lastRead + 31);
}

TEST_F(OnlineGame, ThreeHundredFramesOfReadingNoLongerHoldPuppetsBack) {
    boot(1);
    // 400 reading frames outlast the 300-frame cap, so the puppet is made 299 to 301 frames after
    // the first read while reads still go on.
    const DiscRun r = readDiscUntilMade(400, 500);
    ASSERT_GT(r.made, 0u);
    EXPECT_GE(r.made + 1, r.firstRead + 300);
    EXPECT_LE(r.made, r.firstRead + 301);
    EXPECT_GE(r.lastRead + 1, r.made) << "still reading";
}

TEST_F(OnlineGame, PuppetTheGameStopsUpdatingIsRemovedAfter91Frames) {
    Switch debug("ZT2_MPDEBUG", "1");
    boot(1);
    runTo(110);
    ASSERT_EQ(session->puppets.size(), 1u);
    // Clears only bit 0, so every slot but the player's is skipped.
    m.write32(kUpdateSkip, ~1u);  // only the player from now on
    runTo(112);
    const u64 last = session->puppets.begin()->second.lastUpdateFrame;
    testing::internal::CaptureStdout();
    const std::vector<u64> removed = changesUntil(220, [this] { return session->removeAttempts; });
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(removed.size(), 1u) << out;
    // Removal comes exactly 91 frames after the puppet's last update, and ZT2_MPDEBUG makes the
    // reason print.
    EXPECT_EQ(removed[0], last + 91);
    EXPECT_NE(out.find("removing puppet 80100200 (not updated by the game)"), std::string::npos) << out;
}

TEST_F(OnlineGame, GarbagePlayerPointerWithDiagnosticsRunsOn) {
    Switch debug("ZT2_MPDEBUG", "1");
    boot(1);
    runTo(100);
    // Neither a pointer into the middle of the player object nor one outside RAM is taken as a
    // player; with diagnostics on each is reported and playerObject stays 0.
    m.write32(psx::kReleaseNtscU.playerPointer, 0x80100004);  // inside an object, not one
    testing::internal::CaptureStdout();
    runTo(200);
    m.write32(psx::kReleaseNtscU.playerPointer, 0x1F800010);  // outside RAM
    runTo(300);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("no player yet (level 02): global 80100004"), std::string::npos) << out;
    EXPECT_NE(out.find("no player yet (level 02): global 1f800010"), std::string::npos) << out;
    EXPECT_EQ(session->playerObject, 0u);
}

// Other players on loopback, each its own session (its own uid) in the room.
class Peers {
public:
    // Each peer is its own NetSession with no STUN server, seeded with the host's loopback port,
    // standing in level 2, spaced 0x20000 apart in x and 0x40000 beyond the start z.
    Peers(const std::string& room, std::uint16_t hostPort, int count) {
        for (int i = 0; i < count; ++i) {
            auto p = std::make_unique<NetSession>();
            p->stunServer.clear();
            SessionParams params;
            params.room = room;
            params.nickname = "P" + std::to_string(i + 1);
            params.seeds = {"127.0.0.1:" + std::to_string(hostPort)};
            std::string error;
            EXPECT_TRUE(p->goOnline(params, error)) << error;
            p->localState.level = 2;
            p->localState.name = makeNameField(params.nickname);
            p->localState.animGroup = 0x100;  // the standing group
            p->localState.pos[0] = i * 0x20000;
            p->localState.pos[2] = kStartZ + 0x40000;
            sessions.push_back(std::move(p));
        }
    }
    void update() {
        for (auto& p : sessions) p->update(onlineNow());
    }
    std::vector<std::unique_ptr<NetSession>> sessions;
};

class OnlineGameWithPeers : public OnlineGame {
protected:
    void join(int count) {
        // The process id goes into the room name, so runs in different processes use different
        // rooms.
        const std::string room = "Peers" + std::to_string(getpid() % 100000);
        bootOnline(room);
        peers = std::make_unique<Peers>(room, session->netSession.localPort(), count);
    }
    // One emulated frame, then the host session and every peer are pumped once.
    void frame() {
        runTo(m.frameCount + 1);
        session->pump();
        peers->update();
    }
    // Members are set when the fixture is built, so these switches are in place before join and
    // for the whole test.
    Switch noStun{"ZT2_NOSTUN", "1"};
    Switch noLan{"ZT2_NOLAN", "1"};
    std::unique_ptr<Peers> peers;
};

TEST_F(OnlineGameWithPeers, NinthPlayerWaitsForAFreePuppet) {
    join(9);
    while (m.frameCount < 1500 && session->puppets.size() < 8) frame();
    ASSERT_EQ(session->puppets.size(), 8u) << "frame " << m.frameCount;
    for (int i = 0; i < 60; ++i) frame();
    EXPECT_EQ(session->puppets.size(), 8u);
    EXPECT_EQ(session->othersInLevel, 9);
    EXPECT_EQ(session->createAttempts, 8u) << "the ninth waits without a call";
    u32 indexes = 0;
    // Each puppet has its own index from 0 to 7, so the bits fill 0xFF.
    for (const auto& [slot, p] : session->puppets) indexes |= 1u << p.index;
    EXPECT_EQ(indexes, 0xFFu);

    // A player leaves: its puppet goes through the game's remove, the ninth gets one.
    const std::string left = "P1";
    peers->sessions[0]->leave();
    // Waits for the departed peer's puppet to go through the game's remove; the waiting ninth peer
    // gets its puppet in the next frame.
    for (int i = 0; i < 3000 && session->removeAttempts == 0; ++i) frame();
    ASSERT_EQ(session->removeAttempts, 1u);
    frame();
    EXPECT_EQ(session->puppets.size(), 8u);
    EXPECT_EQ(session->createAttempts, 9u);
    for (const auto& [slot, p] : session->puppets) EXPECT_NE(p.name, left);
}

TEST_F(OnlineGameWithPeers, PalSecondLevelNumbersArriveAsTwo) {
    join(1);
    // Level 46 is sent; remotePlayers reports 46 under the American release and 2 once the current
    // release is PAL.
    peers->sessions[0]->localState.level = 46;
    const double until = onlineNow() + 20.0;
    // Waits in real time, up to 20 seconds, without running frames.
    while (session->remotePlayers().empty() && onlineNow() < until) {
        session->pump();
        peers->update();
        usleep(1000);
    }
    ASSERT_EQ(session->remotePlayers().size(), 1u);
    EXPECT_EQ(session->remotePlayers()[0].level, 46) << "the American release keeps the number";
    psx::setCurrentRelease(&psx::kReleasePal);
    EXPECT_EQ(session->remotePlayers()[0].level, 2);
}

// A puppet the game stops updating goes stale only while the own player runs.
TEST_F(OnlineGameWithPeers, PuppetIsStaleOnlyWhileThePlayerRuns) {
    join(2);
    while (m.frameCount < 1500 && session->puppets.size() < 2) frame();
    ASSERT_EQ(session->puppets.size(), 2u) << "frame " << m.frameCount;
    ASSERT_EQ(session->puppets.begin()->second.object, kSecond);
    // Neither the player nor the first puppet is updated: the player does not run.
    m.write32(kUpdateSkip, 0x3);
    for (int i = 0; i < 200; ++i) frame();
    EXPECT_EQ(session->puppets.size(), 2u);
    EXPECT_EQ(session->removeAttempts, 0u);
    // The player runs again: the first puppet is long stale.
    m.write32(kUpdateSkip, 0x2);
    for (int i = 0; i < 5; ++i) frame();
    EXPECT_EQ(session->removeAttempts, 1u);
    EXPECT_EQ(session->createAttempts, 3u) << "the player is still wanted: made again at once";
    EXPECT_EQ(session->puppets.size(), 2u);
}

}  // namespace
