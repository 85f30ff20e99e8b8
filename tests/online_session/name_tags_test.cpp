// Name tags on hand-built capture runs.
#include <cmath>

#include "tests/online_session/guest_fixture.h"

namespace {

// Feeds hand-built vertices into session->captured, calls placeNameTags, and reads the labels,
// opacity byte and vertex keys it leaves on the machine's GPU.
class NameTagsTest : public GuestFixture {
protected:
    // A run of `count` vertices projected with a diagonal rotation of `scale` (x translation
    // `tag` keeps runs apart), spread around (x, y).
    void addRun(u32 count, i32 scale, i32 tag, float x, float y, float spread = 10.0f) {
        // With spread 10, x steps over n % 11 tenths of the spread and y over n % 7 sixths, each
        // shifted back by half the spread, so a run covers x-5..x+5 and y-5..y+5; a run at y 100
        // has its top at 95.
        for (u32 n = 0; n < count; ++n) {
            psx::ProjectedVertex v;
            // Elements 0, 2 and 4 carry R11, R22 and R33 in their low halves, as the turned test
            // below spells out, so the rotation is the scale on the diagonal and zero elsewhere.
            v.control[0] = scale & 0xFFFF;
            v.control[2] = scale & 0xFFFF;
            v.control[4] = scale & 0xFFFF;
            v.control[5] = tag;
            v.screenX = x + spread * float(n % 11) / 10.0f - spread / 2;
            v.screenY = y + spread * float(n % 7) / 6.0f - spread / 2;
            v.sz = 100.0f;
            session->captured.push_back(v);
        }
    }
    // Every column length is set to `length`, so the puppet goes with runs whose diagonal scale
    // equals it, such as the 4112 runs below.
    Puppet& addPuppet(u8 slot, const char* name, double length) {
        Puppet& p = session->puppets[slot];
        p.name = name;
        p.hasColumnLengths = true;
        for (double& l : p.columnLengths) l = length;
        return p;
    }
    psx::Gpu& gpu() { return m.gpu; }
};

TEST_F(NameTagsTest, OpacityByteKeysAndLabels) {
    // Expected bytes: 100 gives 255, 50 gives 127 and 60 gives 153, which is 255 times the
    // percentage truncated, while 5 gives 25. Each case below 100 makes keys; only cases with tags
    // on make labels.
    const struct { i32 opacity; bool tagsOn; u8 byte; bool keys; size_t labels; } cases[] = {
        {100, true, 255, false, 1}, {5, true, 25, true, 1}, {50, true, 127, true, 1}, {60, false, 153, true, 0}};
    for (const auto& c : cases) {
        session->puppets.clear();
        gpu().labels.clear();
        gpu().remoteVertexKeys.clear();
        addPuppet(0, "ANNA", 4112.0);
        addRun(1200, 4096, 0, 160, 120);
        addRun(300, 4112, 1, 100, 100);
        session->nameTagOpacity = c.opacity;
        session->nameTagsOn = c.tagsOn;
        session->placeNameTags();
        EXPECT_EQ(gpu().labelOpacity, c.byte) << c.opacity;
        EXPECT_EQ(!gpu().remoteVertexKeys.empty(), c.keys) << c.opacity;
        ASSERT_EQ(gpu().labels.size(), c.labels) << c.opacity;
        // placeNameTags empties the capture whether or not it places a label.
        EXPECT_TRUE(session->captured.empty());
        if (c.labels == 0) continue;
        const psx::GpuLabel& l = gpu().labels[0];
        EXPECT_EQ(l.text, "ANNA");
        EXPECT_EQ(l.color, 0xFFC060u) << "0x60C0FF with red in the low byte";
        // The label sits at the run's centre x of 100 and 3 above its top edge of 95.
        EXPECT_NEAR(l.x, 100.0f, 1.0f);
        EXPECT_NEAR(l.y, 95.0f - 3.0f, 0.01f);
    }
}

TEST_F(NameTagsTest, KeyFormulaUsesTheDrawingOffset) {
    addPuppet(0, "ANNA", 4112.0);
    addRun(1000, 4096, 0, 160, 120);
    addRun(200, 4112, 1, 100.3f, 100, 0.0f);
    gpu().drawOffsetX = 16;
    gpu().drawOffsetY = -4;
    session->nameTagOpacity = 50;
    session->placeNameTags();
    // Worked: (16 + 100.3) * 8 + 0.5 + 65536 truncates to 66466 for x, and (-4 + 100) * 8 + 0.5 +
    // 65536 to 66304 for y; x goes in the upper 32 bits. Spread 0 puts all 200 vertices on one
    // point, hence a single key.
    const u64 kx = u32(i32((16.0f + 100.3f) * 8.0f + 0.5f + 65536.0f));
    const u64 ky = u32(i32((-4.0f + 100.0f) * 8.0f + 0.5f + 65536.0f));
    ASSERT_EQ(gpu().remoteVertexKeys.size(), 1u);
    EXPECT_EQ(*gpu().remoteVertexKeys.begin(), kx << 32 | ky);
    ASSERT_EQ(gpu().labels.size(), 1u);
    EXPECT_EQ(gpu().labels[0].originX, 16);
    EXPECT_EQ(gpu().labels[0].originY, -4);
}

TEST_F(NameTagsTest, PlacementRules) {
    struct Case {
        const char* what;
        u32 worldCount;
        float x, y;
        size_t labels;
        float labelY;
    };
    // With spread 10 the left case spans x 2..12 and gets no label while 8..18 does; the right
    // case spans 308..318. A 999-vertex world run gives no label where 1000 does, and a run whose
    // top is at 7 gets its label at 14, not 4.
    const Case cases[] = {
        {"999 world vertices", 999, 100, 100, 0, 0},
        {"left margin", 1000, 7, 100, 0, 0},
        {"right margin", 1000, 320 - 7, 100, 0, 0},
        {"at the margin", 1000, 8 + 5, 100, 1, 92},
        {"near the top", 1000, 100, 12, 1, 14},
    };
    for (const Case& c : cases) {
        session->puppets.clear();
        gpu().labels.clear();
        addPuppet(2, "BO", 4112.0);
        addRun(c.worldCount, 4096, 0, 160, 120);
        addRun(250, 4112, 1, c.x, c.y);
        session->placeNameTags();
        ASSERT_EQ(gpu().labels.size(), c.labels) << c.what;
        if (c.labels) {
            EXPECT_NEAR(gpu().labels[0].y, c.labelY, 0.01f) << c.what;
        }
    }
}

TEST_F(NameTagsTest, TwoPuppetsOfTheSameRemoteScaleGetTheirOwnFigure) {
    addPuppet(0, "ANNA", 4112.0);
    addPuppet(1, "BO", 4128.0);
    addRun(2000, 4096, 0, 160, 120);
    addRun(300, 4128, 1, 200, 150);
    addRun(300, 4112, 2, 60, 80);
    addRun(199, 4112, 3, 250, 200);  // too small to be a figure
    session->placeNameTags();
    // ANNA's label is on the 300-vertex run at x 60, not on the 199-vertex run of the same scale
    // at x 250.
    ASSERT_EQ(gpu().labels.size(), 2u);
    EXPECT_EQ(gpu().labels[0].text, "ANNA");
    EXPECT_NEAR(gpu().labels[0].x, 60.0f, 1.0f);
    EXPECT_EQ(gpu().labels[1].text, "BO");
    EXPECT_NEAR(gpu().labels[1].x, 200.0f, 1.0f);
    EXPECT_EQ(gpu().labels[1].color, 0x60E060u);
}

TEST_F(NameTagsTest, WorldRotationIsTakenOut) {
    // The world turned by 90 degrees about y; the figure turned the same way at scale 4112.
    const auto addTurned = [&](u32 count, i32 s, i32 tag, float x) {
        for (u32 n = 0; n < count; ++n) {
            psx::ProjectedVertex v;
            v.control[0] = 0;                                // R11 0, R12 0
            v.control[1] = i32(u32(s) & 0xFFFF);             // R13 s, R21 0
            v.control[2] = s & 0xFFFF;                       // R22 s, R23 0
            v.control[3] = i32(u32(-s) & 0xFFFF);            // R31 -s, R32 0
            v.control[4] = 0;                                // R33 0
            v.control[5] = tag;
            v.screenX = x + float(n % 5);
            v.screenY = 100 + float(n % 9);
            v.sz = 10.0f;
            session->captured.push_back(v);
        }
    };
    addPuppet(0, "ANNA", 4112.0);
    addTurned(1500, 4096, 0, 150);
    addTurned(400, 4112, 1, 90);
    session->placeNameTags();
    ASSERT_EQ(gpu().labels.size(), 1u);
    // The turned figure's vertices span x 90..94, so its label lands at the centre, 92.
    EXPECT_NEAR(gpu().labels[0].x, 92.0f, 1.0f);
}

TEST_F(NameTagsTest, NothingWithoutPuppetsOrCaptures) {
    addRun(1200, 4096, 0, 160, 120);
    // A marker value: with no puppet, placeNameTags leaves the opacity byte alone but still
    // empties the capture.
    gpu().labelOpacity = 7;
    session->placeNameTags();
    EXPECT_TRUE(session->captured.empty());
    EXPECT_EQ(gpu().labelOpacity, 7) << "not written";
}

}  // namespace
