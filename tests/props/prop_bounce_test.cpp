// The box's bounce on a machine whose RAM holds a player object, one call per player update.
#include <gtest/gtest.h>

#include <cstdlib>

#include "console/machine/platform.h"
#include "console/machine/release.h"
#include "render/prop_set.h"

namespace {

// Player fields are read and written at fixed offsets from this address: position at 96, 100 and
// 104, and velocities at 132, 136 and 140.
constexpr u32 kPlayer = 0x80120000;

class Bounce : public ::testing::Test {
protected:
    void SetUp() override { use(psx::kReleaseNtscU, 2); }
    // The current release is global, so it is cleared to keep one test's release from reaching the
    // next.
    void TearDown() override { psx::setCurrentRelease(nullptr); }

    // Writes the level number into the release's current-level word. It then gives the props one
    // model, Bp10.V, whose bounds span ±100 in x and z and 0 to 200 in y.
    void use(const psx::GameRelease& release, u32 level) {
        psx::setCurrentRelease(&release);
        m.write32(release.currentLevel, level);
        NativeModel model;
        model.name = "Bp10.V";
        model.ok = true;
        model.boundsMin[0] = model.boundsMin[2] = -100;
        model.boundsMax[0] = model.boundsMax[2] = 100;
        model.boundsMax[1] = 200;
        props.models = {model};
    }
    // Positions are fixed point × 256: y 332.5 becomes 85120.
    void place(double x, double y, double z, i32 vy) {
        m.write32(kPlayer + 96, static_cast<u32>(static_cast<i32>(x * 256)));
        m.write32(kPlayer + 100, static_cast<u32>(static_cast<i32>(y * 256)));
        m.write32(kPlayer + 104, static_cast<u32>(static_cast<i32>(z * 256)));
        m.write32(kPlayer + 136, static_cast<u32>(vy));
    }
    i32 word(u32 offset) { return static_cast<i32>(m.read32(kPlayer + offset)); }

    psx::Platform m;
    PropSet props{m};
};

TEST_F(Bounce, LandingOnTheBuiltInBox) {
    place(1166, 332.5, 471, 0);
    // The first update only builds the level's boxes. The player stays at 85120, which is 332.5 ×
    // 256.
    props.bounce(kPlayer);  // the first update after the level's selection
    ASSERT_EQ(props.levelBoxes.size(), 1u);
    EXPECT_FLOAT_EQ(props.levelBoxes[0].centreY + props.levelBoxes[0].halfY, 312.5f);
    EXPECT_EQ(word(100), 85120);
    EXPECT_EQ(props.bounceCount, 0u);
    props.bounce(kPlayer);
    // The player is set on the box top: 312.5 × 256 = 80000.
    EXPECT_EQ(word(100), 80000);
    EXPECT_EQ(word(136), 1200000);
    EXPECT_EQ(props.bounceCount, 1u);
    EXPECT_FLOAT_EQ(props.levelBoxes[0].squash, 1);
    for (int i = 1; i <= 8; ++i) {
        place(1166, 900, 471, 1000);
        props.bounce(kPlayer);
        // The squash falls by 0.12 per update while the player is away, reaching 1 - 0.96 = 0.04
        // after eight updates.
        EXPECT_NEAR(props.levelBoxes[0].squash, 1 - 0.12 * i, 1e-6);
    }
    props.bounce(kPlayer);
    // A ninth step would reach -0.08, but the squash stops at 0.
    EXPECT_EQ(props.levelBoxes[0].squash, 0.0f);
}

TEST_F(Bounce, RisingPlayerGoesThrough) {
    // A positive vertical velocity passes up through the box with no bounce and keeps its value.
    place(1166, 332.5, 471, 5000);
    props.bounce(kPlayer);
    props.bounce(kPlayer);
    EXPECT_EQ(props.bounceCount, 0u);
    EXPECT_EQ(word(136), 5000);
}

TEST_F(Bounce, PushedOutAlongTheSmallerOverlap) {
    struct Case {
        double x, y, z;
        u32 movedWord, zeroedVelocity;
        double moved;
    };
    const Case cases[] = {
        {1366, 282.5, 471, 96, 132, 1376},         // beside the +x side
        {966, 282.5, 500, 96, 132, 956},           // beside the -x side
        {1366, 282.5, 671, 104, 140, 681},         // equal overlaps: along z
    };
    // The box spans x 1066..1266 and z 371..571. Each push leaves the player 110 beyond the side
    // it overlaps, for example 1266 + 110 = 1376, and zeroes the velocity on that axis.
    for (const Case& c : cases) {
        props.boxLevel = -1;
        place(c.x, c.y, c.z, 0);
        // Both horizontal velocities are seeded with 77, so the zeroed one can be seen.
        m.write32(kPlayer + 132, 77);
        m.write32(kPlayer + 140, 77);
        props.bounce(kPlayer);
        EXPECT_EQ(word(c.movedWord), static_cast<i32>(c.moved * 256)) << c.x;
        EXPECT_EQ(word(c.zeroedVelocity), 0);
    }
}

TEST_F(Bounce, FarBelowIsNotPushed) {
    // At y -587.5 the player is far below the box and is not moved sideways.
    place(1366, 112.5 - 700, 471, 0);
    props.bounce(kPlayer);
    EXPECT_EQ(word(96), 1366 * 256);
}

TEST_F(Bounce, PalLevelsCountAsLevelTwo) {
    // The boxes stay from update to update: the second one lands.
    for (u32 level : {45u, 48u}) {
        props.boxLevel = -1;
        props.bounceCount = 0;
        use(psx::kReleasePal, level);
        place(1166, 332.5, 471, 0);
        props.bounce(kPlayer);
        EXPECT_EQ(props.boxLevel, 2);
        ASSERT_EQ(props.levelBoxes.size(), 1u);
        props.bounce(kPlayer);
        EXPECT_EQ(props.bounceCount, 1u) << level;
    }
    use(psx::kReleaseNtscU, 45);
    place(1166, 332.5, 471, 0);
    props.bounce(kPlayer);
    // For the NTSC-U release level 45 has no boxes; only the PAL levels 45 and 48 count as level
    // 2.
    EXPECT_TRUE(props.levelBoxes.empty());
}

TEST_F(Bounce, FifthModelIsRefused) {
    props.models.clear();
    // Each of the first four names also gives -1, yet each is added to `models`.
    for (const char* name : {"Aa10", "Ab10", "Ac10", "Ad10"}) EXPECT_EQ(props.modelSlot(name), -1);
    EXPECT_EQ(props.models.size(), 4u);
    testing::internal::CaptureStdout();
    EXPECT_EQ(props.modelSlot("Ae10"), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "props: more than four different crates in props.txt: Ae10 is left out\n");
}

TEST_F(Bounce, DropComesOnceAtStartPlusN) {
    setenv("ZT2_PROPDROP", "5", 1);
    m.frameCount = 10;
    place(1500, 900, 900, 1000);
    // The first sight of the player records frame 10 as the start, and the drop is due at 10 + 5 =
    // 15.
    props.bounce(kPlayer);  // first sight: the start frame
    m.frameCount = 14;
    props.bounce(kPlayer);
    EXPECT_EQ(word(96), 1500 * 256);
    m.frameCount = 3;  // rewound to before the start frame
    // Going back to frame 3 does not trigger the drop.
    props.bounce(kPlayer);
    EXPECT_EQ(word(96), 1500 * 256);
    m.write32(kPlayer + 132, 5);
    m.write32(kPlayer + 140, 6);
    m.frameCount = 15;
    props.bounce(kPlayer);
    EXPECT_EQ(word(96), 1166 * 256);
    EXPECT_EQ(word(104), 471 * 256);
    // The player is placed over the box centre, 312.5 + 350 = 662.5 high, which is 169600 in fixed
    // point.
    EXPECT_EQ(word(100), 169600);  // 350 above the top, 312.5
    EXPECT_EQ(word(132), 0);
    EXPECT_EQ(word(136), 0);
    EXPECT_EQ(word(140), 0);
    EXPECT_EQ(m.read32(kPlayer + 168), 0x20800u);
    place(1500, 900, 900, 1000);
    m.frameCount = 40;
    props.bounce(kPlayer);
    // At frame 40 the drop does not happen again.
    EXPECT_EQ(word(96), 1500 * 256);
    unsetenv("ZT2_PROPDROP");
}

}  // namespace
