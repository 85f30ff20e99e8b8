// Puppets made, kept and removed through small guest routines at the release's addresses.
#include "tests/online_session/guest_fixture.h"
#include "tests/support/mips.h"

namespace go = guest_object;
using namespace mips;

namespace {

class PuppetsTest : public GuestFixture {
protected:
    static constexpr u32 kMade = 0x80110000;
    static constexpr u32 kGroup = 0x80130000;

    void SetUp() override {
        GuestFixture::SetUp();
        makePlayer();
        makeGroup(kGroup, 2);
        m.write32(kPlayer + go::kGroup, kGroup);
        // Create: v0 = kMade, which becomes a live object set going.
        makeObject(kMade);
        m.write32(kMade + go::kFirst, 0);
        m.write32(kMade + go::kField29, 1);
        const u32 create = psx::kReleaseNtscU.createObject;
        const u32 words[] = {lui(v0, 0x8011), addiu(t0, zero, 1), jr(ra), sw(t0, v0, 0)};
        for (u32 n = 0; n < 4; ++n) m.write32(create + 4 * n, words[n]);
        setRemoveRefuses(false);
        OnlineSettings s;
        s.testGhosts = 1;
        std::string error;
        session->start(s, error);
        session->level = 5;
    }
    // Remove clears the object's first word, or does nothing.
    void setRemoveRefuses(bool refuse) {
        const u32 remove = psx::kReleaseNtscU.removeObject;
        m.write32(remove, jr(ra));
        m.write32(remove + 4, refuse ? nop() : sw(zero, a0, 0));
    }
    // One frame of the game: the player is updated, then the puppet when there is one.
    void frame(u64 f, bool puppetToo = true) {
        m.frameCount = f;
        session->onObjectUpdate(kPlayer);
        session->afterUpdate();
        if (puppetToo && !session->puppets.empty()) {
            session->onObjectUpdate(kMade);
            session->afterUpdate();
        }
    }
};

TEST_F(PuppetsTest, GhostPuppetAfterTheSettleCount) {
    m.write32(kPlayer + go::kPosition, 1000);
    u64 f = 1;
    for (; f <= 40; ++f) frame(f);
    EXPECT_TRUE(session->puppets.empty()) << "not settled";
    frame(f++);
    ASSERT_EQ(session->puppets.size(), 1u);
    const Puppet& p = session->puppets.begin()->second;
    EXPECT_EQ(session->puppets.begin()->first, 1);
    EXPECT_EQ(p.object, kMade);
    EXPECT_EQ(p.name, "GHOST");
    EXPECT_EQ(m.read32(kMade + go::kTag), kPuppetTag);
    EXPECT_EQ(session->createAttempts, 1u);
    EXPECT_EQ(m.cpu.captureA, &session->captured);
    EXPECT_EQ(session->othersInLevel, 1);
    frame(f++);
    EXPECT_EQ(i32(m.read32(kMade + go::kPosition)), 1000 + 0x40000) << "the ghost's offset";
    EXPECT_EQ(i32(m.read32(kMade + go::kPosition + 8)), -0x30000);
    for (u32 i = 0; i < 3; ++i) EXPECT_EQ(m.read32(kMade + go::kCleared + 4 * i), 0u);
    EXPECT_EQ(m.read32(kMade + go::kScale), 4112u);

    // The logic routine of the puppet returns at once while puppets exist.
    m.cpu.gpr[a0] = kMade;
    m.cpu.gpr[ra] = 0x80050000;
    session->skipLogic();
    EXPECT_EQ(m.cpu.gpr[v0], 0xFFFFFF01u);
    EXPECT_EQ(m.cpu.pc, 0x80050000u);

    // The ghost goes away: the puppet is removed through the game.
    session->published = false;
    session->lastPublished = PlayerState{};
    m.write32(kPlayer + go::kGroup, 0);  // nothing to publish any more
    frame(f++, false);
    EXPECT_TRUE(session->puppets.empty());
    EXPECT_EQ(session->removeAttempts, 1u);
    EXPECT_FALSE(session->isLiveObject(kMade));
    EXPECT_TRUE(session->pendingRemovals.empty());
}

TEST_F(PuppetsTest, RefusedRemovalIsRetriedOnlyOnAPuppet) {
    u64 f = 1;
    for (; f <= 42; ++f) frame(f);
    ASSERT_EQ(session->puppets.size(), 1u);
    setRemoveRefuses(true);
    session->published = false;
    m.write32(kPlayer + go::kGroup, 0);
    frame(f++, false);
    EXPECT_TRUE(session->puppets.empty());
    ASSERT_EQ(session->pendingRemovals.size(), 1u);
    // The game reuses the address for an object of its own: never removed by us.
    m.write32(kMade + go::kTag, 0);
    for (; f % 30 != 0; ++f) frame(f, false);
    frame(f++, false);
    EXPECT_TRUE(session->pendingRemovals.empty());
    EXPECT_EQ(session->removeAttempts, 1u);
    EXPECT_TRUE(session->isLiveObject(kMade));
}

TEST_F(PuppetsTest, PuppetBeingUpdatedIsRemovedLater) {
    u64 f = 1;
    for (; f <= 42; ++f) frame(f);
    ASSERT_EQ(session->puppets.size(), 1u);
    session->published = false;
    m.write32(kPlayer + go::kGroup, 0);
    // The puppet is the first object updated in the frame.
    m.frameCount = f;
    session->onObjectUpdate(kMade);
    EXPECT_TRUE(session->puppets.empty());
    EXPECT_EQ(session->removeAttempts, 0u);
    ASSERT_EQ(session->pendingRemovals.size(), 1u);
    session->afterUpdate();
    // A retry frame whose first update is the tagged object again: it waits in the list.
    m.frameCount = 60;
    session->onObjectUpdate(kMade);
    session->afterUpdate();
    EXPECT_EQ(session->removeAttempts, 0u);
    ASSERT_EQ(session->pendingRemovals.size(), 1u);
    EXPECT_TRUE(session->isLiveObject(kMade));
    frame(90, false);
    EXPECT_EQ(session->removeAttempts, 1u);
    EXPECT_TRUE(session->pendingRemovals.empty());
    EXPECT_FALSE(session->isLiveObject(kMade));
}

TEST_F(PuppetsTest, LogicOfATaggedObjectRunsWhileNoPuppetExists) {
    m.write32(kMade + go::kFirst, 1);
    m.write32(kMade + go::kTag, kPuppetTag);
    ASSERT_TRUE(session->isPuppet(kMade));
    m.cpu.gpr[a0] = kMade;
    m.cpu.gpr[v0] = 7;
    m.cpu.gpr[ra] = 0x80050000;
    m.cpu.pc = 0x80060000;
    session->skipLogic();
    EXPECT_EQ(m.cpu.gpr[v0], 7u);
    EXPECT_EQ(m.cpu.pc, 0x80060000u);
}

TEST_F(PuppetsTest, LevelOpenForgetsWithoutRemoving) {
    u64 f = 1;
    for (; f <= 42; ++f) frame(f);
    ASSERT_EQ(session->puppets.size(), 1u);
    m.cpu.gpr[a0] = 1;
    m.cpu.gpr[a1] = 9;
    session->onLevelOpen();
    EXPECT_EQ(session->level, 5) << "a0 not 0 changes nothing";
    EXPECT_EQ(session->puppets.size(), 1u);
    m.cpu.gpr[a0] = 0;
    session->onLevelOpen();
    EXPECT_EQ(session->level, 9);
    EXPECT_TRUE(session->puppets.empty());
    EXPECT_EQ(session->removeAttempts, 0u);
    EXPECT_EQ(m.cpu.captureA, nullptr);
    // The tagged object that no puppet owns stands still.
    m.cpu.gpr[ra] = 0x80050000;
    m.cpu.pc = 0;
    session->onObjectUpdate(kMade);
    EXPECT_EQ(m.cpu.pc, 0x80050000u);
}

TEST_F(PuppetsTest, StaleOnlyWhileRunning) {
    u64 f = 1;
    for (; f <= 42; ++f) frame(f);
    ASSERT_EQ(session->puppets.size(), 1u);
    const u64 last = f - 1;
    for (; f <= last + 90; ++f) frame(f, false);
    EXPECT_EQ(session->removeAttempts, 0u) << "90 frames";
    frame(f++, false);
    EXPECT_EQ(session->removeAttempts, 1u) << "91 frames";
    EXPECT_EQ(session->createAttempts, 2u) << "made again at once";

    // The own player stops: no puppet goes stale.
    const u64 stop = f;
    for (; f <= stop + 200; ++f) {
        m.frameCount = f;
        session->managePuppets();  // nothing of the game is updated
    }
    EXPECT_EQ(session->removeAttempts, 1u);
    EXPECT_EQ(session->puppets.size(), 1u);
}

}  // namespace
