// Crates made through the game's create-object routine, written in guest code by the test.
#include <gtest/gtest.h>

#include <stdexcept>

#include "console/machine/platform.h"
#include "console/machine/release.h"
#include "render/prop_set.h"
#include "tests/support/mips.h"

namespace {

// Address of the player object; the fixture marks it live and points the release's player pointer
// at it.
constexpr u32 kPlayer = 0x80120000;
// Base of 40 guest objects, each 0x200 bytes apart; the create stub hands them out in order.
constexpr u32 kPool = 0x80140000;
// Guest word holding the next free pool address; the create stub reads it and moves it on by 0x200
// on each call.
constexpr u32 kPoolNext = 0x80001000;
// Descriptor shared by every pool object through the word at offset 12; its word at +4 is what
// isLiveCrate compares.
constexpr u32 kDescriptor = 0x80130000;

// Each test gets a fresh machine: a live player near the default placements, level 0x1E current,
// 40 live pool objects that look like game crates, and short guest routines standing in for the
// game's create and remove calls.
class Crates : public ::testing::Test {
protected:
    void SetUp() override {
        // Guest routines called from the prop code need a stack; this points it inside RAM.
        m.cpu.gpr[mips::sp] = 0x801FFF00;
        // PropSet reads its addresses through the current release, and TearDown sets it back to
        // nullptr so later tests start without one.
        psx::setCurrentRelease(&psx::kReleaseNtscU);
        const psx::GameRelease& r = psx::kReleaseNtscU;
        m.write32(r.currentLevel, 0x1E);
        live(kPlayer);
        m.write32(r.playerPointer, kPlayer);
            // The default placements sit around x 45024 (see DefaultCrates), so this puts several
            // of them within making range.
            place(45024, 387, 172400);
        // The word isLiveCrate checks at descriptor + 4; CrateObjectsByTheirDescriptor writes the
        // same value byte by byte.
        m.write32(kDescriptor + 4, 0x4AC42E4D);
        // Every pool object starts live and pointing at the descriptor, so the scan counts them as
        // the game's own crates.
        for (u32 k = 0; k < 40; ++k) {
            const u32 a = kPool + 0x200 * k;
            live(a);
            m.write32(a + 12, kDescriptor);
        }
        // The scan takes crateType from this word of the first game crate it finds;
        // ThreePerUpdateNearThePlayer expects 77.
        m.write32(kPool + 68, 77);  // the game's own crates were made with 77
        // The first create call therefore returns kPool, the next kPool + 0x200, and so on.
        m.write32(kPoolNext, kPool);
        // v0 = the next pool object; the pool pointer moves on by 0x200.
        const u32 code[] = {mips::lui(mips::t0, 0x8000), mips::i(35, mips::t0, mips::v0, 0x1000), mips::nop(),
                            mips::i(9, mips::v0, mips::t1, 0x200), mips::i(43, mips::t0, mips::t1, 0x1000),
                            mips::jr(mips::ra), mips::nop()};
        // lw, then a nop for the load delay, then addiu and sw move the pointer on; the final nop
        // fills the delay slot of jr.
        writeCode(r.createObject, code, 7);
        // The object's first word cleared.
        const u32 remove[] = {mips::jr(mips::ra), mips::i(43, mips::a0, mips::zero, 0)};
        // The store sits in the delay slot of jr ra, so it still runs before the return and leaves
        // the object failing the live check.
        writeCode(r.removeObject, remove, 2);
        // A new PropSet starts disabled, as ConstructsWithTheDefaults checks.
        props.enabled = true;
    }
    void TearDown() override { psx::setCurrentRelease(nullptr); }

    void writeCode(u32 at, const u32* code, int n) {
        for (int k = 0; k < n; ++k) m.write32(at + 4 * static_cast<u32>(k), code[k]);
    }
    // The three words isLiveObject checks: changing any one of them fails it, as LiveObjects
    // shows.
    void live(u32 a) {
        m.write32(a, 1);
        m.write32(a + 4, 3);
        m.write32(a + 64, a);
    }
    // Positions are 24.8 fixed point: 2600 is written as 665600; the cast truncates toward zero.
    void place(double x, double y, double z) {
        m.write32(kPlayer + 96, static_cast<u32>(static_cast<i32>(x * 256)));
        m.write32(kPlayer + 100, static_cast<u32>(static_cast<i32>(y * 256)));
        m.write32(kPlayer + 104, static_cast<u32>(static_cast<i32>(z * 256)));
    }
    // Frames until the first scan: the disc is quiet for 45 frames.
    void runFrames(u64 count) {
        // The frame counter moves before each update because scan timing and the every-few-frames
        // batches are read from it.
        for (u64 k = 0; k < count; ++k) {
            ++m.frameCount;
            props.updateCrates();
        }
    }

    // One placement of subtype 0 at x 0, made for the player 100 away: its object.
    u32 oneCrateMade() {
        CratePlacement one;
        one.level = 0x1E;
        props.placements = {one};
        place(100, 0, 0);
        // 46 frames reach the scan and 3 more give the first batch; the single placement 100 away
        // is always among the nearest.
        runFrames(46 + 3);
        return props.placements[0].object;
    }
    // The game makes a new player object at x 100.
    void newPlayer() {
        // A second object 0x1000 above the first, made live and placed at x 100 so it stays near
        // placement 0.
        const u32 second = kPlayer + 0x1000;
        live(second);
        m.write32(second + 96, 100 * 256);
        // Moving the player pointer to a different object is what updateCrates treats as a new
        // player.
        m.write32(psx::kReleaseNtscU.playerPointer, second);
    }

    psx::Platform m;
    PropSet props{m};
};

// Nothing is made before the scan; then each 3 frames make up to three crates until 20 are live,
// under the 24 default placements.
TEST_F(Crates, ThreePerUpdateNearThePlayer) {
    runFrames(46);
    EXPECT_TRUE(props.scanned);
    EXPECT_EQ(props.crateType, 77u);
    EXPECT_EQ(props.liveCrates, 0);
    runFrames(3);
    EXPECT_EQ(props.liveCrates, 3);
    size_t made = 0;
    for (size_t i = 0; i < props.placements.size(); ++i) {
        const CratePlacement& q = props.placements[i];
        if (q.object == 0) continue;
        ++made;
        // The tag's low bits are the placement index plus one, so placement 0 carries 1 and 0
        // never stands for an index.
        EXPECT_EQ(m.read32(q.object + 316), 0x43520000u | static_cast<u32>(i + 1));
        // The crate's x is written in the same 24.8 form as the player's.
        EXPECT_EQ(static_cast<i32>(m.read32(q.object + 96)), static_cast<i32>(q.x * 256));
    }
    EXPECT_EQ(made, 3u);
    runFrames(3 * 10);
    EXPECT_EQ(props.liveCrates, 20);
}

// The create stub jumps to itself, so the guarded call runs out of budget; the failed batch must
// leave RAM and the scratchpad byte for byte as before and give back the machine's budget.
TEST_F(Crates, AHungCreateRoutinePutsMemoryBack) {
    const u32 hang[] = {mips::j(psx::kReleaseNtscU.createObject), mips::nop()};
    writeCode(psx::kReleaseNtscU.createObject, hang, 2);
    runFrames(46);
    // Snapshot taken after the scan, so only what crate making changes is compared.
    const std::vector<u8> ram = m.ram;
    const std::vector<u8> pad(m.cpu.scratchpad, m.cpu.scratchpad + r3000::kScratchpadSize);
    testing::internal::CaptureStdout();
    runFrames(3);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("props: making crates failed (guest function called from a hook did not return)"),
              std::string::npos)
        << out;
    EXPECT_EQ(m.ram, ram);
    EXPECT_EQ(std::vector<u8>(m.cpu.scratchpad, m.cpu.scratchpad + r3000::kScratchpadSize), pad);
    EXPECT_EQ(m.guestCallBudget, 20000000u);
    EXPECT_FALSE(props.busy);
    size_t gone = 0;
    for (const auto& q : props.placements) gone += q.gone ? 1 : 0;
    // The three placements of the failed batch are marked gone, so they are not tried again every
    // few frames.
    EXPECT_EQ(gone, 3u);
}

TEST_F(Crates, WithoutGameCratesThePlayerTypeGives) {
    // With the descriptor word zeroed no pool object is a game crate, and crateType falls back to
    // playerType + 24.
    m.write32(kDescriptor + 4, 0);
    runFrames(46);
    EXPECT_EQ(props.crateType, psx::kReleaseNtscU.playerType + 24);
}

// Placement 0 at x 0 and placement 1 far off at 20000: 2600 away nothing is made, 2500 away it is;
// 5000 away a crate moved 61 from its spawn x is kept, one moved 59 is thrown away.
TEST_F(Crates, MadeBelow2600AndThrownBeyond3200UnlessPushed) {
    CratePlacement one;
    one.level = 0x1E, one.subtype = 2;
    props.placements = {one, one};
    props.placements[1].x = 20000;
    place(2600, 0, 0);
    runFrames(46 + 3);
    EXPECT_EQ(props.placements[0].object, 0u);
    place(2500, 0, 0);
    runFrames(3);
    const u32 crate = props.placements[0].object;
    ASSERT_NE(crate, 0u);
    place(5000, 0, 0);
    m.write32(crate + 96, 61 * 256);  // pushed 61 from its spawn x
    runFrames(3);
    EXPECT_EQ(props.placements[0].object, crate);
    m.write32(crate + 96, 59 * 256);
    runFrames(3);
    EXPECT_EQ(props.placements[0].object, 0u);
    // A crate thrown away for distance is not gone, so it can be made again when the player comes
    // back.
    EXPECT_FALSE(props.placements[0].gone);
    EXPECT_EQ(props.liveCrates, 0);
}

TEST_F(Crates, DestroyedCratesStayGoneUntilANewPlayer) {
    const u32 crate = oneCrateMade();
    ASSERT_NE(crate, 0u);
    // Clearing word 0 fails the live check, which is how updateCrates sees a destroyed crate.
    m.write32(crate, 0);  // the game destroys it
    runFrames(6);
    EXPECT_TRUE(props.placements[0].gone);
    EXPECT_EQ(props.placements[0].object, 0u);
    newPlayer();
    // One frame with the new player is enough to clear gone and drop the scan, so a rescan must
    // follow.
    runFrames(1);
    EXPECT_FALSE(props.placements[0].gone);
    EXPECT_FALSE(props.scanned);
}

// The pool object is live and its descriptor word matches; each case then moves the descriptor
// pointer and rewrites the word at descriptor + 4.
TEST_F(Crates, CrateObjectsByTheirDescriptor) {
    const u32 a = kPool;
    EXPECT_TRUE(props.isLiveCrate(a));
    struct Case {
        u32 descriptor;
        bool crate;
    };
    // 0x8000FFFC is refused and gets no bytes written; 0x801FFFEC is accepted while 0x801FFFF0 is
    // refused though its bytes are written; an address off a 4-byte boundary is accepted here.
    const Case cases[] = {{kDescriptor + 0x102, true}, {0x8000FFFC, false}, {0x801FFFEC, true}, {0x801FFFF0, false}};
    for (const Case& c : cases) {
        m.write32(a + 12, c.descriptor);
        if (c.descriptor >= 0x80010000) {
            // Bytes go in low first, so read32 at the descriptor sees the same word as in SetUp.
            for (int k = 0; k < 4; ++k) m.cpu.write8(c.descriptor + 4 + static_cast<u32>(k), 0x4AC42E4Du >> (8 * k) & 0xFF);
        }
        EXPECT_EQ(props.isLiveCrate(a), c.crate) << std::hex << c.descriptor;
    }
    m.write32(a + 12, kDescriptor);
    // A matching descriptor is not enough: the object must also pass the live check.
    m.write32(a + 4, 2);
    EXPECT_FALSE(props.isLiveCrate(a));
}

TEST_F(Crates, FarPlayerGetsNone) {
    // 4000 further along z than SetUp's spot leaves every default placement out of making range.
    place(45024, 387, 172400 + 2600 + 1400);
    runFrames(46 + 6);
    EXPECT_EQ(props.liveCrates, 0);
}

// Each disc read restarts the quiet count: the last read is at frame 10, 44 more frames do not
// scan and the 45th, frame 55, does.
TEST_F(Crates, NoScanUntilTheDiscHasBeenQuietFor45Frames) {
    for (int k = 0; k < 10; ++k) {
        m.cdrom.sectorsRead += 3;
        runFrames(1);
    }
    const u64 lastRead = m.frameCount;
    runFrames(44);
    EXPECT_FALSE(props.scanned);
    EXPECT_EQ(props.quietSince, lastRead);
    runFrames(1);
    EXPECT_TRUE(props.scanned);
}

// Placements in level 0x1E at the given distances along x from the player at 0, 0, 0.
std::vector<CratePlacement> atDistances(const std::vector<float>& distances) {
    std::vector<CratePlacement> list;
    for (float d : distances) {
        CratePlacement q;
        q.level = 0x1E;
        q.x = d;
        list.push_back(q);
    }
    return list;
}

// Distances 200, 100, 300, 100 and 50: the nearest three are 50 at index 4 and the two at 100,
// indices 1 and 3.
TEST_F(Crates, ThreeNearestFirstTiesToTheLowerIndex) {
    place(0, 0, 0);
    props.placements = atDistances({200, 100, 300, 100, 50});
    runFrames(45 + 3);
    std::vector<bool> made;
    for (const auto& q : props.placements) made.push_back(q.object != 0);
    EXPECT_EQ(made, (std::vector<bool>{false, true, false, true, true}));
}

TEST_F(Crates, WithEighteenLiveOnlyTwoOfFiveAreMade) {
    place(0, 0, 0);
    // 23 placements at the same distance, more than the 20 live crates allowed.
    props.placements = atDistances(std::vector<float>(23, 100));
    std::vector<i32> counts;
    for (int k = 0; k < 45 + 3 * 10; ++k) {
        runFrames(1);
        if (counts.empty() || counts.back() != props.liveCrates) counts.push_back(props.liveCrates);
    }
    // Batches of three up to 18, then only two more are made to reach 20.
    EXPECT_EQ(counts, (std::vector<i32>{0, 3, 6, 9, 12, 15, 18, 20}));
    size_t without = 0;
    for (const auto& q : props.placements) without += q.object == 0 ? 1 : 0;
    EXPECT_EQ(without, 3u);
}

// Every placement is too far to be made, so each attachment comes from the scan reading the tag at
// +316 and subtype at +180 of the pool objects 0 to 6.
TEST_F(Crates, OldAndStrangeTagsAreTakenAwayOnceAfterTheScan) {
    CratePlacement mine;
    mine.level = 0x1E, mine.subtype = 5, mine.x = 100000;  // too far to be made
    CratePlacement other = mine;
    other.level = 3;
    // Indices 0 and 2 are this level with subtype 5; index 1 is level 3, so tag 0x43520002 names
    // it.
    props.placements = {mine, other, mine};
    struct Case {
        u32 tag, subtype;
        bool taken;
    };
    const Case cases[] = {
        {0x50524F50, 0, true},         // earlier versions
        {0x32505250, 0, true},
        {0x43520002, 5, true},         // a placement of another level
        {0x43520003, 6, true},         // its subtype differs
        {0x43520009, 5, true},         // no such placement
        {0x43520001, 5, false},        // re-attached
        {0x12345678, 0, false},        // the game's own
    };
    for (size_t k = 0; k < std::size(cases); ++k) {
        const u32 a = kPool + 0x200 * static_cast<u32>(k);
        m.write32(a + 316, cases[k].tag);
        m.write32(a + 180, cases[k].subtype);
    }
    place(0, 0, 0);
    testing::internal::CaptureStdout();
    runFrames(46);
    const std::string out = testing::internal::GetCapturedStdout();
    // Five of the seven are taken away: the two older tag forms and three tags whose placement is
    // missing, of another level, or of another subtype.
    EXPECT_EQ(out, "props: 5 crates of an older version taken away\n");
    for (size_t k = 0; k < std::size(cases); ++k)
        EXPECT_EQ(props.isLiveObject(kPool + 0x200 * static_cast<u32>(k)), !cases[k].taken) << k;
    // Pool object 5 carries tag 1 with subtype 5 and is attached to placement 0.
    EXPECT_EQ(props.placements[0].object, kPool + 0x200 * 5);
    EXPECT_EQ(props.placements[2].object, 0u);
    // A second tagged crate for a placement that already has its object is old too.
    // A rescan re-attaches the first; a second crate with the same tag is old.
    props.placements[0].object = 0;
    // Pool object 7 gets the same tag and subtype as object 5.
    m.write32(kPool + 0x200 * 7 + 316, 0x43520001);
    m.write32(kPool + 0x200 * 7 + 180, 5);
    testing::internal::CaptureStdout();
    props.scanCrates(0x1E);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "props: 1 crates of an older version taken away\n");
    EXPECT_FALSE(props.isLiveObject(kPool + 0x200 * 7));
    // The rescan re-attaches object 5, the one found first, and removes object 7 as a duplicate.
    EXPECT_EQ(props.placements[0].object, kPool + 0x200 * 5);
}

// During the job busy is set and the budget is 600000; afterwards both return to their earlier
// values, whether the exception is rethrown or turned into false with a message.
TEST_F(Crates, GuardedJobsPutTheBudgetBackWhateverPassesThrough) {
    struct Quit {};
    m.guestCallBudget = 1234;
    EXPECT_THROW(props.runGuarded("quitting", [&] {
        EXPECT_TRUE(props.busy);
        EXPECT_EQ(m.guestCallBudget, 600000u);
        throw Quit{};
    }),
                 Quit);
    EXPECT_FALSE(props.busy);
    EXPECT_EQ(m.guestCallBudget, 1234u);
    testing::internal::CaptureStdout();
    // A std::runtime_error is caught: runGuarded returns false and prints the job's name and the
    // error text.
    EXPECT_FALSE(props.runGuarded("failing", [] { throw std::runtime_error("no"); }));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "props: failing failed (no); the game's memory was put back\n");
    EXPECT_FALSE(props.busy);
    EXPECT_EQ(m.guestCallBudget, 1234u);
}

TEST_F(Crates, AFailedThrowKeepsTheCrateAndMakesNoSecondOnTop) {
    const u32 crate = oneCrateMade();
    ASSERT_NE(crate, 0u);
    // The remove routine hangs: memory is put back, so the crate stays in the game.
    const u32 hang[] = {mips::j(psx::kReleaseNtscU.removeObject), mips::nop()};
    // The remove stub now jumps to itself, so throwing the crate away fails and guest memory is
    // restored.
    writeCode(psx::kReleaseNtscU.removeObject, hang, 2);
    place(5000, 0, 0);
    testing::internal::CaptureStdout();
    runFrames(3);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("props: throwing crates away failed ("), std::string::npos);
    EXPECT_TRUE(props.isLiveCrate(crate));
    EXPECT_EQ(props.placements[0].object, 0u);
    // The crate stays in the game but is detached and marked gone, so coming near again does not
    // make a second one on top of it.
    EXPECT_TRUE(props.placements[0].gone);
    EXPECT_EQ(props.liveCrates, 0);
    place(100, 0, 0);
    runFrames(6);
    EXPECT_EQ(props.placements[0].object, 0u);  // not made again on top of it
    // A new player object: the rescan finds the crate again by its tag.
    newPlayer();
    // One frame for the new player and 45 quiet frames for the rescan, which finds the crate by
    // its tag.
    runFrames(1 + 45);
    EXPECT_EQ(props.placements[0].object, crate);
    EXPECT_FALSE(props.placements[0].gone);
}

}  // namespace
