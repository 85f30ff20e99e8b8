// The session's life cycle, the test ghost, object tests and guarded guest calls.
#include <cstdlib>
#include <string>

#include "contracts/run_timer_service.h"
#include "tests/online_session/guest_fixture.h"
#include "tests/support/mips.h"

namespace go = guest_object;

namespace {

// Adds nothing to GuestFixture; each test works through its session and the emulated machine m.
class OnlineSessionTest : public GuestFixture {};

TEST_F(OnlineSessionTest, GhostNameAndStatusWithoutSocket) {
    // One test ghost is enough for start to succeed with no socket open, so the session is active
    // while netSession stays offline.
    OnlineSettings s;
    s.testGhosts = 1;
    std::string error;
    ASSERT_TRUE(session->start(s, error));
    EXPECT_EQ(session->nickname, "GHOST");
    EXPECT_FALSE(session->netSession.isOnline());
    EXPECT_TRUE(session->isActive());
    // The ghost's status text follows session->level: before any level it is waiting, and once
    // level 3 is set it reports that no Zorbo is there.
    EXPECT_EQ(session->statusText(), "test ghost (waiting for a level)");
    session->level = 3;
    EXPECT_EQ(session->statusText(), "test ghost (no Zorbo here)");
}

TEST_F(OnlineSessionTest, NicknameFallbacksAndCut) {
    // USERNAME and USER are copied into strings before being removed, since setenv and unsetenv
    // may invalidate pointers that getenv returned; they are put back at the end so later tests
    // see the same environment.
    const char* savedName = std::getenv("USERNAME");
    const std::string keepName = savedName ? savedName : "";
    const char* savedUser = std::getenv("USER");
    const std::string keepUser = savedUser ? savedUser : "";
    ::unsetenv("USERNAME");
    ::unsetenv("USER");
    OnlineSettings s;
    std::string error;
    // Default settings leave online play off, so start fails with that message, yet it still picks
    // a nickname: with neither variable set it falls back to ZORBO.
    EXPECT_FALSE(session->start(s, error));
    EXPECT_EQ(error, "online play is not switched on");
    EXPECT_EQ(session->nickname, "ZORBO");
    ::setenv("USER", "linuxname", 1);
    session->start(s, error);
    EXPECT_EQ(session->nickname, "linuxname");
    // A 20-letter name is cut to its first 15 letters.
    s.name = "ABCDEFGHIJKLMNOPQRST";
    session->start(s, error);
    EXPECT_EQ(session->nickname, "ABCDEFGHIJKLMNO");
    // USER is removed again if it was unset before, so the environment ends as it began.
    if (savedName) ::setenv("USERNAME", keepName.c_str(), 1);
    if (savedUser) ::setenv("USER", keepUser.c_str(), 1); else ::unsetenv("USER");
    // The last start failed, so the session reports offline.
    EXPECT_EQ(session->statusText(), "offline");
}

TEST_F(OnlineSessionTest, GhostFollowsThePublishedPoseAndBlinks) {
    OnlineSettings s;
    // Even with two test ghosts configured, a single ghost is listed, in slot 1.
    s.testGhosts = 2;
    std::string error;
    ASSERT_TRUE(session->start(s, error));
    session->level = 5;
    // remotePlayers lists nothing until published is set.
    EXPECT_TRUE(session->remotePlayers().empty()) << "nothing published yet";
    session->published = true;
    // Extreme coordinates show the ghost's offset is added in unsigned arithmetic: x gains 0x40000
    // and z loses 0x30000, wrapping past the i32 limits instead of overflowing.
    session->lastPublished.pos[0] = INT32_MAX;
    session->lastPublished.pos[2] = INT32_MIN;
    // The ghost is listed at frames 0 and 359, missing at 360 and 719, and back at 720, so it
    // shows and hides in turns of 360 frames.
    const struct { u64 frame; bool listed; } cases[] = {{0, true}, {359, true}, {360, false}, {719, false}, {720, true}};
    for (const auto& c : cases) {
        m.frameCount = c.frame;
        const auto players = session->remotePlayers();
        ASSERT_EQ(players.size(), c.listed ? 1u : 0u) << c.frame;
        if (!c.listed) continue;
        EXPECT_EQ(players[0].slot, 1);
        EXPECT_EQ(nameText(players[0].name), "GHOST");
        EXPECT_EQ(players[0].pos[0], i32(u32(INT32_MAX) + 0x40000u));
        EXPECT_EQ(players[0].pos[2], i32(u32(INT32_MIN) - 0x30000u));
    }
}

TEST_F(OnlineSessionTest, HoldOffKeepsTheLaterFrame) {
    m.frameCount = 100;
    // At frame 100 the two calls aim at frames 5100 and 1300; the later target stays even though
    // the shorter hold-off comes second.
    session->holdOff(5000);
    session->holdOff(1200);
    EXPECT_EQ(session->holdUntilFrame, 5100u);
}

TEST_F(OnlineSessionTest, ResetLevelForgetsPuppetsWithoutPublishing) {
    session->puppets[3].object = 0x80110000;
    session->pendingRemovals.push_back(0x80110000);
    // Pointing captureA at the session's capture lets the test see resetLevel detach it.
    m.cpu.captureA = &session->captured;
    session->resetLevel(7);
    EXPECT_EQ(session->level, 7);
    EXPECT_TRUE(session->puppets.empty());
    EXPECT_TRUE(session->pendingRemovals.empty());
    EXPECT_EQ(m.cpu.captureA, nullptr);
    // No socket is open, so the local state sent to peers keeps its default level rather than 7.
    EXPECT_EQ(session->netSession.localState.level, PlayerState{}.level) << "socket closed: nothing published";
}

TEST_F(OnlineSessionTest, ObjectTests) {
    makePlayer();
    const u32 puppet = 0x80110000;
    makeObject(puppet);
    m.write32(puppet + go::kTag, kPuppetTag);
    m.write32(puppet + go::kField29, 1);
    session->playerObject = kPlayer;
    struct Case {
        const char* what;
        u32 offset;
        u32 value;
        bool live, puppetTest, active;
    };
    // Each case changes one word of the built puppet. The table shows isLiveObject looking at the
    // first word, type and self word; isPuppet also needing the tag and parent; and isActivePuppet
    // also needing field 29 and the entry.
    const Case cases[] = {
        {"as built", go::kTag, kPuppetTag, true, true, true},
        {"first word 0", go::kFirst, 0, false, false, false},
        {"type 2", go::kType, 2, false, false, false},
        {"self word wrong", go::kSelf, puppet + 4, false, false, false},
        {"no tag", go::kTag, 0, true, false, false},
        {"other parent", go::kParent, 1234, true, false, false},
        {"not set going", go::kField29, 0, true, true, false},
        {"other entry", go::kEntry, kEntry + 4, true, true, false},
    };
    for (const Case& c : cases) {
        // The word is put back after each case, so every case differs from the built object in one
        // word only.
        const u32 before = m.read32(puppet + c.offset);
        m.write32(puppet + c.offset, c.value);
        EXPECT_EQ(session->isLiveObject(puppet), c.live) << c.what;
        EXPECT_EQ(session->isPuppet(puppet), c.puppetTest) << c.what;
        EXPECT_EQ(session->isActivePuppet(puppet), c.active) << c.what;
        m.write32(puppet + c.offset, before);
    }
    // The player object is recognised through playerObject and is not an active puppet.
    EXPECT_TRUE(session->isPlayerObject(kPlayer));
    EXPECT_FALSE(session->isActivePuppet(kPlayer));
    // Addresses refused as objects: one below 0x80010000, one high in RAM, one not word aligned,
    // and zero.
    const u32 bounds[] = {0x8000FFF0, 0x801FFD80, 0x80100002, 0};
    for (u32 a : bounds) EXPECT_FALSE(session->isLiveObject(a)) << std::hex << a;
    // The record pointer is valid from 0x80010000 through 0x801FFFBF; one past either end, and
    // zero, is refused.
    const struct { u32 record; bool valid; } records[] = {
        {0x80010000, true}, {0x801FFFBF, true}, {0x801FFFC0, false}, {0x8000FFFF, false}, {0, false}};
    for (const auto& r : records) {
        m.write32(puppet + go::kRecord, r.record);
        EXPECT_EQ(session->recordValid(puppet), r.valid) << std::hex << r.record;
    }
}

TEST_F(OnlineSessionTest, FailedCreationPutsMemoryBackAndBacksOff) {
    using namespace mips;
    // A create routine that scribbles on RAM and scratchpad, then never returns.
    const u32 fn = psx::kReleaseNtscU.createObject;
    // j(fn + 16) is the fifth word, so after the two stores the routine jumps to itself with the
    // nop as delay slot and never returns.
    const u32 code[] = {lui(t0, 0x8015), sw(a0, t0, 0), lui(t1, 0x1F80), sw(a0, t1, 0x10), j(fn + 16), nop()};
    for (u32 n = 0; n < 6; ++n) m.write32(fn + 4 * n, code[n]);
    // Known values are planted where the routine writes, so the test can see both writes undone
    // after the failed calls.
    m.write32(0x80150000, 0x11111111);
    m.write32(0x1F800010, 0x22222222);
    m.frameCount = 1000;
    testing::internal::CaptureStdout();
    EXPECT_EQ(session->createPuppet(), 0u);
    EXPECT_EQ(session->createPuppet(), 0u);
    const std::string out = testing::internal::GetCapturedStdout();
    // Each failure is reported on stdout with the frame number and the reason.
    EXPECT_NE(out.find("[mp] frame 1000: creating a player's Zorbo failed inside the game (guest function called "
                       "from a hook did not return); online play carries on\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(m.read32(0x80150000), 0x11111111u);
    EXPECT_EQ(m.read32(0x1F800010), 0x22222222u);
    // The guest call budget reads 20000000 after the two runaway calls.
    EXPECT_EQ(m.guestCallBudget, 20000000u);
    // Two failures at frame 1000 push the next creation try to frame 1240.
    EXPECT_EQ(session->nextCreateFrame, 1240u);
    // Both later calls also happen at frame 1000 and still count as attempts, so four attempts end
    // with a hold 1800 frames ahead.
    session->createPuppet();
    session->createPuppet();
    EXPECT_EQ(session->holdUntilFrame, 2800u) << "the fourth failure holds creation";
    EXPECT_EQ(session->createAttempts, 4u);
}

// A level timer with a fixed last result; level 5's best is 61000 ms.
class FixedTimer : public RunTimerService {
public:
    // Hooks, events and saved run state do nothing; only bestMs and the lastLevel, lastMs and
    // lastValid fields set by the test feed publishLevel.
    void installHooks() override {}
    void onLevelRequest(i32) override {}
    void takeEvents(std::vector<RunEvent>&) override {}
    std::vector<u8> saveRunState() const override { return {}; }
    void restoreRunState(const std::vector<u8>&) override {}
    u32 bestMs(i32 level) const override { return level == 5 ? 61000 : 0; }
    u32 currentRunMs() const override { return 0; }
};

TEST_F(OnlineSessionTest, PublishedRunFieldsComeFromTheLevelTimerOnly) {
    struct Case {
        const char* what;
        bool timer;
        i32 lastLevel;
        u32 lastMs;
        bool finished;
        u8 level;
        PlayerState expected;  // only the run fields are compared
    };
    // Builds an expected state holding only the run fields that the loop compares.
    const auto run = [](u32 best, u32 ms, u8 lvl, u8 finished, u8 counter) {
        PlayerState s;
        s.bestTimeMs = best;
        s.lastRunMs = ms;
        s.lastRunLevel = lvl;
        s.finished = finished;
        s.runCounter = counter;
        return s;
    };
    // Without a timer the run fields stay at defaults, including runCounter 0 although the
    // session's counter is 3. With one, bestTimeMs comes from bestMs of the published level (61000
    // for 5, 0 for 8), lastRunMs and lastRunLevel come from the timer's last run even when it
    // failed, and finished comes from lastValid.
    const Case cases[] = {
        {"no level timer", false, 0, 0, false, 5, run(0, 0, 255, 0, 0)},
        {"no run yet", true, 255, 0, false, 5, run(61000, 0, 255, 0, 3)},
        {"finished run", true, 5, 65432, true, 5, run(61000, 65432, 5, 1, 3)},
        {"failed run", true, 7, 1234, false, 8, run(0, 1234, 7, 0, 3)},
    };
    for (const Case& c : cases) {
        FixedTimer timer;
        timer.lastLevel = c.lastLevel;
        timer.lastMs = c.lastMs;
        timer.lastValid = c.finished;
        // A fresh session for each case, so no timer from an earlier case is attached; it is reset
        // at the end of the pass while timer still exists.
        session = std::make_unique<OnlineSession>(m);
        if (c.timer) session->setRunTimer(timer);
        session->nickname = "ME";
        session->runCounter = 3;
        session->publishLevel(c.level);
        const PlayerState& s = session->netSession.localState;
        EXPECT_EQ(s.level, c.level) << c.what;
        EXPECT_EQ(nameText(s.name), "ME") << c.what;
        EXPECT_EQ(s.bestTimeMs, c.expected.bestTimeMs) << c.what;
        EXPECT_EQ(s.lastRunMs, c.expected.lastRunMs) << c.what;
        EXPECT_EQ(s.lastRunLevel, c.expected.lastRunLevel) << c.what;
        EXPECT_EQ(s.finished, c.expected.finished) << c.what;
        EXPECT_EQ(s.runCounter, c.expected.runCounter) << c.what;
        session.reset();
    }
}

TEST_F(OnlineSessionTest, PalLevelsOfTheSecondLevelBecomeTwo) {
    struct Case {
        const psx::GameRelease* release;
        u8 level, expected;
    };
    // Under PAL, levels 45, 46 and 48 are stored as 2 while 44 and 49 stay; NTSC-U keeps 46.
    const Case cases[] = {{&psx::kReleasePal, 46, 2},     {&psx::kReleasePal, 45, 2}, {&psx::kReleasePal, 48, 2},
                          {&psx::kReleasePal, 49, 49},    {&psx::kReleasePal, 44, 44},
                          {&psx::kReleaseNtscU, 46, 46}};
    for (const Case& c : cases) {
        // The release is global state, and the last case leaves NTSC-U selected.
        psx::setCurrentRelease(c.release);
        session->resetLevel(c.level);
        EXPECT_EQ(session->level, c.expected) << int(c.level);
    }
}

TEST(PlayerColour, TableWrapsBothWays) {
    // Index 5 gives the same colour as index 0, and -1 gives 0xF0F0F0, so negative indices wrap
    // into the table too.
    EXPECT_EQ(playerColour(0), 0x60C0FFu);
    EXPECT_EQ(playerColour(5), 0x60C0FFu);
    EXPECT_EQ(playerColour(-1), 0xF0F0F0u);
}

}  // namespace
