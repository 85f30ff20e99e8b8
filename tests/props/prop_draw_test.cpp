// The box in hand-built draw lists: depths, the insertion point and one drawing per camera.
#include <gtest/gtest.h>

#include "console/machine/platform.h"
#include "console/machine/release.h"
#include "render/prop_set.h"
#include "tests/support/model_writer.h"

namespace {

// Each test starts with level 2 current, the host renderer on, a one-triangle model named Bp10.V,
// and the captured camera 2000 in front of the box at x 1166, z 471.
class Draw : public ::testing::Test {
protected:
    void SetUp() override {
        psx::setCurrentRelease(&psx::kReleaseNtscU);
        m.write32(psx::kReleaseNtscU.currentLevel, 2);
        m.gpu.hostRenderer = true;
        props.enabled = true;
        NativeModel model;
        model.name = "Bp10.V";
        model.ok = true;
        ModelTriangle t;
        const float corners[3][3] = {{-100, 0, 0}, {100, 0, 0}, {0, 200, 0}};
        for (int c = 0; c < 3; ++c)
            for (int a = 0; a < 3; ++a) t.position[c][a] = corners[c][a];
        model.triangles = {t};
        model.boundsMin[0] = -100, model.boundsMax[0] = 100, model.boundsMax[1] = 200;
        props.models = {model};
        // Identity rotation, h 256, camera 2000 in front of the built-in box.
        i32* control = props.cameraCapture.control;
        // Diagonal entries of 4096 on the captured rotation.
        control[0] = 4096, control[2] = 4096, control[4] = 4096;
        props.cameraCapture.h = 256;
        const u32 camera = psx::kReleaseNtscU.cameraPosition;
        m.write32(camera, 1166);
        m.write32(camera + 4, 212);
        // Only z moves: the camera sits cameraDistance in front of the box along z.
        m.write32(camera + 8, static_cast<u32>(471 - cameraDistance));
        // draw adds one drawing per captured camera: with the hit count unchanged a second call
        // adds nothing.
        m.cpu.watchedVertexHits = 1;
    }
    void TearDown() override { psx::setCurrentRelease(nullptr); }

    // The crate model as a cube 200 a side, x and z -100..100, y 0..200.
    void useCube(bool closed) {
        using namespace testsupport;
        const u32 id = nameId("Bp10.M");
        NativeModel cube = buildNativeModel(
            levelFile({entryPage({cubeAnimation(id, {200, 200, 200}, {-100, 0, -100}), cubeModel(outwardCube(), id)})}),
            "Bp10.V");
        ASSERT_TRUE(cube.ok) << cube.error;
        ASSERT_TRUE(cube.closed);
        cube.closed = closed;
        props.models = {cube};
    }

    // Each triangle has all three depths equal, so its depth is clear.
    void addTriangles(size_t count, float depth) {
        for (size_t i = 0; i < count; ++i) {
            psx::GpuCmd c = psx::GpuCmd::blank(psx::GpuCmdKind::kTriangle);
            c.w[0] = c.w[1] = c.w[2] = depth;
            m.gpu.drawList.push_back(c);
        }
    }

    // Read in SetUp, so NearCornersLeaveTheTriangleOut changes it and calls SetUp again.
    i32 cameraDistance = 2000;
    psx::Platform m;
    PropSet props{m};
};

// The single triangle lies flat at the box's z, so its depth is 2000; index 100 puts it after
// every 3000 triangle and before every 1000 one, with no depth on the wrong side.
TEST_F(Draw, GoesWhereTheFewestDepthsAreOnTheWrongSide) {
    addTriangles(100, 3000);
    addTriangles(20, 1000);
    props.draw();
    ASSERT_EQ(m.gpu.drawList.size(), 121u);
    EXPECT_EQ(m.gpu.drawList[100].w[0], 2000);
    EXPECT_EQ(m.gpu.drawList[100].opacity, 255);
    EXPECT_EQ(m.gpu.drawList[100].claimId, -1);
    EXPECT_EQ(props.drawCount, 1u);
    // One drawing per captured camera.
    props.draw();
    EXPECT_EQ(m.gpu.drawList.size(), 121u);
    m.cpu.watchedVertexHits = 2;
    props.draw();
    // A new camera hit lets a second drawing go in.
    EXPECT_EQ(m.gpu.drawList.size(), 122u);
}

TEST_F(Draw, FewKnownDepthsGoToTheEnd) {
    addTriangles(100, 3000);
    addTriangles(20, 1000);
    // With 71 of the 120 triangles carrying a zero depth, the box goes to the end of the list.
    for (size_t i = 0; i < 71; ++i) m.gpu.drawList[i].w[1] = 0;
    props.draw();
    ASSERT_EQ(m.gpu.drawList.size(), 121u);
    EXPECT_EQ(m.gpu.drawList[120].w[0], 2000);
}

TEST_F(Draw, NothingUnderAHundredTriangles) {
    // One short of the 100 triangles that RecentFrames and FewKnownDepths reach.
    addTriangles(99, 3000);
    props.draw();
    EXPECT_EQ(m.gpu.drawList.size(), 99u);
}

TEST_F(Draw, OnlyTheFrameAfterTheLastDisplayStartCounts) {
    addTriangles(150, 3000);
    // Everything before this marker belongs to an earlier frame and is not counted.
    m.gpu.drawList.push_back(psx::GpuCmd::blank(psx::GpuCmdKind::kDisplayStart));
    addTriangles(99, 3000);
    props.draw();
    // 150 + 1 marker + 99 commands, unchanged.
    EXPECT_EQ(m.gpu.drawList.size(), 250u);  // 99 triangles in the frame: too few
    addTriangles(1, 1000);
    props.draw();
    // The 100th triangle in the frame lets the box in: 251 commands plus the box.
    ASSERT_EQ(m.gpu.drawList.size(), 252u);
    EXPECT_EQ(m.gpu.drawList[249].w[0], 3000);
    EXPECT_EQ(m.gpu.drawList[250].w[0], 2000);  // after the frame's 99 deeper triangles
    EXPECT_EQ(m.gpu.drawList[251].w[0], 1000);
}

TEST_F(Draw, NearCornersLeaveTheTriangleOut) {
    // 200 from the box, closer than its corners, so nothing is drawn.
    cameraDistance = 200;
    SetUp();
    addTriangles(120, 3000);
    props.draw();
    EXPECT_EQ(m.gpu.drawList.size(), 120u);
}

TEST_F(Draw, SquashedRightAfterABounce) {
    props.selectLevel(2);
    props.levelBoxes[0].squash = 1;
    std::vector<psx::GpuCmd> out;
    float deepest = 0;
    // buildPolygons uses the camera that readCamera fills, so it must succeed first.
    ASSERT_TRUE(props.readCamera());
    props.buildPolygons(props.levelBoxes[0], out, deepest, 0, 0, psx::GpuCmd::blank(psx::GpuCmdKind::kTriangle));
    ASSERT_EQ(out.size(), 1u);
    // The apex stands at 0.86 of the height: 112.5 + 172 = 284.5, 72.5 above the camera's 212.
    EXPECT_NEAR(out[0].y[2], 72.5f * 256 / 2000, 1e-3);
}

TEST_F(Draw, ClosedBoxShowsOnlyTheFacesTowardTheCamera) {
    for (bool closed : {true, false}) {
        useCube(closed);
        // Set back to its constructed value before selectLevel on each pass.
        props.boxLevel = -1;
        props.selectLevel(2);
        ASSERT_TRUE(props.readCamera());
        std::vector<psx::GpuCmd> out;
        float deepest = 0;
        props.buildPolygons(props.levelBoxes[0], out, deepest, 0, 0, psx::GpuCmd::blank(psx::GpuCmdKind::kTriangle));
        // Seen straight from the front, only the two triangles of the near face turn towards it.
        EXPECT_EQ(out.size(), closed ? 2u : 12u) << closed;
        // The cube's near face is at z -100, depth 2000 - 100 = 1900; open, the far face at 2100
        // is the deepest.
        EXPECT_FLOAT_EQ(deepest, closed ? 1900 : 2100);
        if (closed) {
            for (const psx::GpuCmd& c : out) EXPECT_FLOAT_EQ(c.w[0], 1900);
        }
    }
}

TEST_F(Draw, FarTrianglesFirstKeepingTheModelsOrderAmongEquals) {
    useCube(false);
    // Each triangle's index goes in its first colour byte, so the output order can be read back.
    for (size_t i = 0; i < props.models[0].triangles.size(); ++i) props.models[0].triangles[i].colour[0][0] = u8(i);
    props.selectLevel(2);
    ASSERT_TRUE(props.readCamera());
    std::vector<psx::GpuCmd> out;
    float deepest = 0;
    props.buildPolygons(props.levelBoxes[0], out, deepest, 0, 0, psx::GpuCmd::blank(psx::GpuCmdKind::kTriangle));
    ASSERT_EQ(out.size(), 12u);
    // Identity rotation: a corner's depth is its z less the camera's.
    const NativeModel& cube = props.models[0];
    std::vector<std::pair<float, size_t>> keys;
    for (size_t i = 0; i < 12; ++i) {
        float sum = 0;
        for (int c = 0; c < 3; ++c) sum += cube.triangles[i].position[c][2] + 2000;
        keys.emplace_back(sum / 3, i);
    }
    // Expected order: mean depth from far to near, equal means keeping model order.
    std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (size_t k = 0; k < 12; ++k) EXPECT_EQ(out[k].color[0][0], keys[k].second) << k;
}

TEST_F(Draw, SecondBoxSeesTheFirst) {
    useCube(true);
    BoxPlacement nearer = builtInBox();
    // 200 nearer than the built-in box at 471, so its near face is at depth 1700.
    nearer.z = 271;
    props.boxPlacements = {builtInBox(), nearer};
    addTriangles(100, 3000);
    addTriangles(20, 1000);
    props.draw();
    // 120 triangles plus the two front-face triangles of each closed box.
    ASSERT_EQ(m.gpu.drawList.size(), 124u);
    // The first box (deepest 1900) after the far wall; the nearer one (1700) after the first.
    for (size_t k = 100; k < 102; ++k) EXPECT_FLOAT_EQ(m.gpu.drawList[k].w[0], 1900) << k;
    for (size_t k = 102; k < 104; ++k) EXPECT_FLOAT_EQ(m.gpu.drawList[k].w[0], 1700) << k;
    EXPECT_FLOAT_EQ(m.gpu.drawList[104].w[0], 1000);
}

}  // namespace
