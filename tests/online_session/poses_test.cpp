// Poses: the remote state into a puppet, the own player into the published state.
#include <climits>

#include "tests/online_session/guest_fixture.h"

namespace go = guest_object;

namespace {

// Builds the player, one object for the puppet to drive, and a type 2 animation group at kGroupA;
// puppet is a local copy kept outside session->puppets unless a test puts it there.
class PosesTest : public GuestFixture {
protected:
    static constexpr u32 kPuppetObject = 0x80110000;
    static constexpr u32 kGroupA = 0x80130000;

    void SetUp() override {
        GuestFixture::SetUp();
        makePlayer();
        makeObject(kPuppetObject);
        makeGroup(kGroupA, 2);
        puppet.object = kPuppetObject;
    }
    // animGroup is sent as an offset from kEntry, so writePose turns it back into kGroupA.
    PlayerState state(i32 x, i32 y, i32 z) {
        PlayerState s;
        s.pos[0] = x;
        s.pos[1] = y;
        s.pos[2] = z;
        s.animGroup = kGroupA - kEntry;
        return s;
    }
    // Object words are read as signed, so negative coordinates compare directly.
    i32 word(u32 offset) { return i32(m.read32(kPuppetObject + offset)); }

    Puppet puppet;
};

TEST_F(PosesTest, PositionSnapsThenSmooths) {
    struct Case {
        i32 current, target;
        bool hasPose;
        i32 expected;
    };
    const Case cases[] = {
        {0, 1000, false, 1000},                    // first pose lands exactly
        {1000, 1100, true, 1050},                  // then half way
        {1000, 900, true, 950},
        {0, -3, true, -1},                         // truncating toward zero
        {0, 0x400000, true, 0x200000},             // at the limit: smoothed
        {0, 0x400001, true, 0x400001},             // beyond: taken at once
        {INT_MIN, INT_MAX, true, INT_MAX},         // any i32: no overflow
        {INT_MAX, INT_MAX - 10, true, INT_MAX - 5},
        {INT_MIN, INT_MIN + 10, true, INT_MIN + 5},
    };
    // Each case runs on all three axes with the other two zeroed. A first pose is taken as is;
    // later ones move half the way, truncated toward zero, when the gap is at most 0x400000, and
    // jump straight to the target beyond it. The gap from INT_MIN to INT_MAX is over the limit, so
    // the target is taken directly.
    for (const Case& c : cases) {
        for (u32 axis = 0; axis < 3; ++axis) {
            for (u32 i = 0; i < 3; ++i) m.write32(kPuppetObject + go::kPosition + 4 * i, 0);
            m.write32(kPuppetObject + go::kPosition + 4 * axis, u32(c.current));
            PlayerState s = state(0, 0, 0);
            s.pos[axis] = c.target;
            puppet.hasPose = c.hasPose;
            session->writePose(puppet, s);
            EXPECT_EQ(word(go::kPosition + 4 * axis), c.expected) << c.current << " -> " << c.target;
            // writePose marks the puppet as having a pose, whatever it was before.
            EXPECT_TRUE(puppet.hasPose);
        }
    }
}

TEST_F(PosesTest, YawTakesTheShortWayAndIsNotMasked) {
    const struct { i32 current, target, expected; } cases[] = {
        {4000, 100, 4098}, {100, 4000, 2}, {0, 100, 50}, {INT_MAX, INT_MIN, INT_MAX}, {INT_MIN, INT_MAX, INT_MIN - 0 + 0},
    };
    // Only the y rotation is smoothed, going half the shorter way round a 4096 circle without
    // masking: 4000 to 100 is +196 the short way, so it ends at 4098; 100 to 4000 is -196, ending
    // at 2. The x and z rotations are copied straight from the state.
    for (const auto& c : cases) {
        m.write32(kPuppetObject + go::kRotation + 4, u32(c.current));
        PlayerState s = state(0, 0, 0);
        s.rot[0] = 11;
        s.rot[1] = c.target;
        s.rot[2] = -7;
        puppet.hasPose = true;
        session->writePose(puppet, s);
        EXPECT_EQ(word(go::kRotation), 11);
        EXPECT_EQ(word(go::kRotation + 8), -7);
        if (c.current == INT_MIN) {
            // INT_MAX - INT_MIN is -1 modulo 4096: half of it truncates to 0.
            EXPECT_EQ(word(go::kRotation + 4), INT_MIN);
        } else if (c.current == INT_MAX) {
            // INT_MIN - INT_MAX wraps to 1, half of which truncates to 0, so the yaw stays put.
            EXPECT_EQ(word(go::kRotation + 4), INT_MAX);
        } else {
            EXPECT_EQ(word(go::kRotation + 4), c.expected) << c.current << " -> " << c.target;
        }
    }
}

TEST_F(PosesTest, ScaleGetsThePuppetsOffset) {
    const struct { u32 index; i32 remote, expected; } cases[] = {
        {0, 4096, 4112}, {1, 4096, 4128}, {7, 0, 128}, {0, INT_MAX, INT_MIN + 15}, {0, INT_MIN, INT_MIN + 16}};
    // Each scale word becomes the remote value plus 16 times (index + 1), with wraparound: index 0
    // gives 4096 + 16 = 4112, index 7 gives 0 + 128, and INT_MAX + 16 wraps to INT_MIN + 15.
    for (const auto& c : cases) {
        puppet.index = c.index;
        PlayerState s = state(0, 0, 0);
        for (i32& v : s.scale) v = c.remote;
        session->writePose(puppet, s);
        for (u32 i = 0; i < 3; ++i) EXPECT_EQ(word(go::kScale + 4 * i), c.expected) << c.remote;
    }
}

TEST_F(PosesTest, ClearsWordsAndClampsTypeOneFrames) {
    for (u32 i = 0; i < 3; ++i) m.write32(kPuppetObject + go::kCleared + 4 * i, 0xFFFFFFFF);
    const u32 groupB = 0x80130100;
    // groupB is a type 1 group with a count of 10; frame 0x0C80 comes back as 0x0980, while the
    // three cleared words go to zero and lastNetGroup records the group written.
    makeGroup(groupB, 1, 10);
    PlayerState s = state(0, 0, 0);
    s.animGroup = groupB - kEntry;
    s.animFrame = 0x0C80;
    session->writePose(puppet, s);
    for (u32 i = 0; i < 3; ++i) EXPECT_EQ(word(go::kCleared + 4 * i), 0);
    EXPECT_EQ(m.read32(kPuppetObject + go::kGroup), groupB);
    EXPECT_EQ(m.read32(kPuppetObject + go::kFrame), 0x0980u);
    EXPECT_EQ(puppet.lastNetGroup, groupB);
}

// A peer may name a group in the last bytes of RAM: its word is read without touching the
// CPU's bus-error flag, which would stop the game at its next instruction.
TEST_F(PosesTest, GroupAtTheEndOfRamDoesNotStopTheGame) {
    for (u32 g : {0x801FFFFDu, 0x801FFFFEu, 0x801FFFFFu}) {
        // The flag is cleared on each pass so each address is judged on its own.
        m.cpu.busError = false;
        // The last word is zeroed first, so only the type byte set next differs between passes.
        m.write32(0x801FFFFC, 0);
        m.ram[g & 0x1FFFFF] = 1;  // type 1 in the group's first byte
        PlayerState s = state(0, 0, 0);
        s.animGroup = g - kEntry;
        s.animFrame = 0x0340;
        session->writePose(puppet, s);
        EXPECT_FALSE(m.cpu.busError) << std::hex << g;
        EXPECT_EQ(m.read32(kPuppetObject + go::kGroup), g);
        EXPECT_EQ(m.read32(kPuppetObject + go::kFrame), 0x0340u) << "no frame count past the end of RAM";
    }
}

TEST_F(PosesTest, UnusableGroupFallsBackToTheGoodOne) {
    session->playerObject = kPlayer;
    const u32 playerGroup = 0x80130200;
    m.write32(kPlayer + go::kGroup, playerGroup);
    PlayerState s = state(0, 0, 0);
    s.animGroup = 0x7FFFFFFF;  // far outside RAM
    s.animFrame = 0x300;
    // With no good group yet, the player's own group is written and remembered as goodGroup, and
    // frame 0 goes with it.
    session->writePose(puppet, s);
    EXPECT_EQ(m.read32(kPuppetObject + go::kGroup), playerGroup) << "no fallback yet: the player's own group";
    EXPECT_EQ(puppet.goodGroup, playerGroup);
    EXPECT_EQ(m.read32(kPuppetObject + go::kFrame), 0u) << "the good frame";

    // A refused group is not written for 120 frames.
    m.frameCount = 500;
    puppet.goodGroup = 0x80130300;
    puppet.goodFrame = 0x44;
    puppet.rejectedGroup = kGroupA;
    // kGroupA is refused until frame 620, so at frame 500 the remembered good group and frame are
    // written instead.
    puppet.rejectedUntil = 620;
    s.animGroup = kGroupA - kEntry;
    session->writePose(puppet, s);
    EXPECT_EQ(m.read32(kPuppetObject + go::kGroup), 0x80130300u);
    EXPECT_EQ(m.read32(kPuppetObject + go::kFrame), 0x44u);
    // At frame 620 the refusal has run out: the refusal holds only while the frame is below
    // rejectedUntil.
    m.frameCount = 620;
    session->writePose(puppet, s);
    EXPECT_EQ(m.read32(kPuppetObject + go::kGroup), kGroupA);
}

TEST_F(PosesTest, AnimationStepRemembersGoodAndRefusedGroups) {
    // The puppet is copied into the session's map so puppetBeingUpdated points at the entry the
    // hook updates.
    session->puppets[1] = puppet;
    Puppet& p = session->puppets[1];
    session->puppetBeingUpdated = &p;
    p.lastNetGroup = kGroupA;
    m.write32(kPuppetObject + go::kGroup, kGroupA);
    m.write32(kPuppetObject + go::kFrame, 0x123);
    // Register 17 carries the object being animated; only the puppet being updated is acted on.
    m.cpu.gpr[17] = kPuppetObject;
    session->onAnimationStep(m);  // type 2: good
    EXPECT_EQ(p.goodGroup, kGroupA);
    EXPECT_EQ(p.goodFrame, 0x123u);

    const u32 groupB = 0x80130100;
    // groupB is type 1, and with the word at kRecord + 40 zeroed the step refuses it: the group is
    // remembered as refused until frame 50 + 120 = 170, and the object's group word is cleared.
    makeGroup(groupB, 1, 4);
    p.lastNetGroup = groupB;
    m.write32(kPuppetObject + go::kGroup, groupB);
    m.write32(kRecord + 40, 0);  // nothing the game can use for a type-1 group
    m.frameCount = 50;
    session->onAnimationStep(m);
    EXPECT_EQ(p.rejectedGroup, groupB);
    EXPECT_EQ(p.rejectedUntil, 170u);
    EXPECT_EQ(m.read32(kPuppetObject + go::kGroup), 0u);

    m.cpu.gpr[17] = kPlayer;  // another object: untouched
    m.write32(kPlayer + go::kGroup, groupB);
    session->onAnimationStep(m);
    EXPECT_EQ(m.read32(kPlayer + go::kGroup), groupB);
}

TEST_F(PosesTest, PublishReadsThePlayerObject) {
    session->nickname = "ME";
    session->playerObject = kPlayer;
    session->level = 4;
    // The group just below kEntry reads as type 0, which is not published; the output of this call
    // is captured and dropped.
    m.write32(kPlayer + go::kGroup, kEntry - 8);  // below the entry: the offset wraps around
    testing::internal::CaptureStdout();
    session->publishPose();
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(session->published) << "pose type 0 is not published";

    makeGroup(0x80030000, 2);
    m.write32(kPlayer + go::kGroup, 0x80030000);
    m.write32(kPlayer + go::kPosition, u32(INT_MIN));
    m.write32(kPlayer + go::kRotation + 4, u32(INT_MAX));
    m.write32(kPlayer + go::kFrame, 0x280);
    m.write32(kPlayer + go::kObjectWord, 0xABCD);
    // With a type 2 group, the position, yaw, frame and object word are copied unchanged, even at
    // the i32 limits.
    session->publishPose();
    ASSERT_TRUE(session->published);
    const PlayerState& s = session->lastPublished;
    EXPECT_EQ(s.level, 4);
    EXPECT_EQ(nameText(s.name), "ME");
    EXPECT_EQ(s.pos[0], INT_MIN);
    EXPECT_EQ(s.rot[1], INT_MAX);
    EXPECT_EQ(s.scale[2], 4096);
    EXPECT_EQ(s.animGroup, 0x80030000u - kEntry) << "wraps below zero";
    EXPECT_EQ(s.animFrame, 0x280u);
    EXPECT_EQ(s.objectWord, 0xABCDu);
    // The same state is handed to netSession as its local state.
    EXPECT_EQ(session->netSession.localState, s);

    // Types 1, 2 and 5 are published; 0, 3 and 6 are not.
    const struct { u32 type; bool published; } types[] = {{1, true}, {3, false}, {5, true}, {6, false}};
    for (const auto& t : types) {
        session->published = false;
        makeGroup(0x80030000, t.type);
        session->publishPose();
        EXPECT_EQ(session->published, t.published) << t.type;
    }
    // Level 255 means no level, and nothing is published even with a usable group.
    session->level = 255;
    session->published = false;
    makeGroup(0x80030000, 2);
    session->publishPose();
    EXPECT_FALSE(session->published) << "no level";
}

}  // namespace
