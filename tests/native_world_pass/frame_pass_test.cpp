/*
 * Tests NativeWorldFramePass against an emulated Platform and a stub renderer. SetUp writes a
 * folder with one good level file (1E) and one corrupt file (1F), builds the machine's disc from
 * it, then sets the current level and the camera words in emulated memory. frame() drives one
 * emulated frame in the order the pass expects: beforeFrames attaches captureB, projected vertices
 * go into it, game triangles go into the draw list, a display flip is counted, and afterFrames
 * runs. The tests then check the camera the pass located (live, current, previous), how many times
 * it read a level, and which draw commands it claimed.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/native_world_pass.h"
#include "render/native_world.h"
#include "tests/support/gl_context.h"
#include "tests/support/level_writer.h"
#include "tests/support/temp_folder.h"

using namespace testsupport;

namespace {

// The camera position the game's memory holds. frame() makes each vertex camera-relative as 16 ×
// level vertex − camera, e.g. x = 16 × (−13) − 1232 = −1440.
constexpr i32 kCamera[3] = {1232, -480, 2000};

// Initialises successfully, draws nothing and refuses in-between frames; the tests read only the
// nativeWorld and realCamera fields that the pass sets on it.
class StubRenderer final : public GlRendererService {
public:
    bool init(i32) override { return true; }
    void renderFrame(psx::Gpu&) override {}
    bool renderInBetween(const std::vector<psx::GpuCmd>&, const std::vector<std::string>&, i32, i32, i32,
                         i32) override {
        return false;
    }
    void readPixels(const psx::Gpu&, std::vector<u32>&, int&, int&, bool) override {}
};

// The modular formulas scatter 40 vertices off any grid, e.g. i = 1 gives (−13, −17, 53). The
// single colour 0x008000 is the green that the game test expects.
SectionSpec irregularSection() {
    SectionSpec s;
    s.colours = {0x008000};
    for (int i = 0; i < 40; ++i)
        s.vertices.push_back({(i * 37) % 101 - 50, (i * i * 13) % 67 - 30, (i * 53) % 89, 0});
    // Consecutive triples starting at 0, 3, …, 36 make 13 triangles; vertex 39 is left unused.
    for (std::uint32_t i = 0; i + 2 < 40; i += 3) s.triangles.push_back({{i, i + 1, i + 2, 0}, 0, false});
    return s;
}

void writeFile(const std::filesystem::path& path, const Bytes& bytes) {
    // The parent folders are created first, so S1/ exists before the file is opened.
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

class FramePass : public ::testing::Test {
protected:
    void SetUp() override {
        if (!glContextReady()) GTEST_SKIP() << "no OpenGL context";
        // File 1E holds one entry page with the irregular section; file 1F is 5000 filler bytes
        // that serve as the corrupt level.
        writeFile(folder.path("S1/S000001E.KPX"), levelFile({entryPage({worldSection(irregularSection())})}));
        writeFile(folder.path("S1/S000001F.KPX"), Bytes(5000, 0x77));
        ASSERT_TRUE(machine.disc.buildFromFolder(folder.str(), {}, "ZORBO2"));
        setLevel(0x1E);
        // The three camera coordinates go into consecutive 4-byte words starting at the release's
        // camera address.
        for (int a = 0; a < 3; ++a) machine.write32(release.cameraPosition + 4 * a, static_cast<u32>(kCamera[a]));
    }

    void setLevel(u32 level) { machine.write32(release.currentLevel, 0xAB00 | level); }

    // One emulated frame: the scenery of the section projected at pc, one game triangle per level
    // triangle at draw offset (0, 240), and a display flip.
    void frame(NativeWorldFramePass& pass, u32 pc, float depth = 900, bool halfOff = false) {
        // beforeFrames attaches captureB; the loop below stops early if the pass has detached it.
        pass.beforeFrames(true, &renderer);
        ++machine.frameCount;
        const SectionSpec s = irregularSection();
        machine.gpu.drawList.clear();
        // A draw offset of 240 on y: the triangles below are shifted by it, and the test expects
        // claimOffset[1] to be 240.
        machine.gpu.frameOffsets = {{0, 240}};
        for (std::size_t i = 0; i < s.vertices.size(); ++i) {
            if (machine.cpu.captureB == nullptr) break;
            psx::ProjectedVertex v;
            // Ones on control words 0, 2 and 4 become the rotation the pass reads, which is why
            // rotation[0] is 4096.
            v.control[0] = 0x1000;
            v.control[2] = 0x1000;
            v.control[4] = 0x1000;
            v.vx = static_cast<i16>(16 * s.vertices[i].x - kCamera[0]);
            v.vy = static_cast<i16>(16 * s.vertices[i].y - kCamera[1]);
            v.vz = static_cast<i16>(16 * s.vertices[i].z - kCamera[2]);
            // Shifting each odd vertex by 5 leaves exactly 20 of the 40 vertices matching the
            // level.
            if (halfOff && i % 2 == 1) v.vx = static_cast<i16>(v.vx + 5);  // off the level
            // The same screen formulas place the game triangles below, so each triangle lines up
            // with its projected vertices.
            v.screenX = static_cast<float>(10 + 7 * i);
            v.screenY = static_cast<float>(20 + 3 * i);
            // sz feeds the window of depths from which the far distance is derived.
            v.sz = depth;
            v.pc = pc;
            // 160 and 120 in 16.16 fixed point; the pass reports screenOffsetX as 160.
            v.ofx = 160 << 16;
            v.ofy = 120 << 16;
            // h becomes projectionDistance, 300.
            v.h = 300;
            machine.cpu.captureB->push_back(v);
        }
        for (const auto& t : s.triangles) {
            psx::GpuCmd cmd = psx::GpuCmd::blank(psx::GpuCmdKind::kTriangle);
            for (int k = 0; k < 3; ++k) {
                cmd.x[k] = static_cast<float>(10 + 7 * t.v[k]);
                cmd.y[k] = static_cast<float>(20 + 3 * t.v[k] + 240);
            }
            machine.gpu.drawList.push_back(cmd);
        }
        // A display-start change counts as the flip, on which afterFrames rolls the cameras.
        ++machine.gpu.displayStartChanges;
        pass.afterFrames(&renderer);
    }

    std::size_t replaced() const {
        std::size_t count = 0;
        // Claimed commands with a non-negative claimId are the ones the pass replaced.
        for (const psx::GpuCmd& cmd : machine.gpu.drawList) count += cmd.claimed && cmd.claimId >= 0;
        return count;
    }

    TempFolder folder;
    psx::Platform machine;
    const psx::GameRelease& release = psx::kReleaseNtscU;
    StubRenderer renderer;
};

}  // namespace

TEST_F(FramePass, LocatesTheGameCameraAndReplacesTheScenery) {
    NativeWorldFramePass pass(machine, release);
    frame(pass, release.sceneryProjection[0]);
    EXPECT_EQ(pass.levelReads, 1u);
    ASSERT_TRUE(pass.live.valid);
    for (int a = 0; a < 3; ++a) EXPECT_EQ(pass.live.position[a], static_cast<float>(kCamera[a])) << a;
    EXPECT_EQ(pass.live.rotation[0], 4096.0f);
    EXPECT_EQ(pass.live.projectionDistance, 300.0f);
    EXPECT_EQ(pass.live.screenOffsetX, 160.0f);
    // 1.15 × 900 = 1035 is below 6000, so 6000 is expected as the floor (see
    // FarWindowOfSixDepths).
    EXPECT_FLOAT_EQ(pass.live.farDistance, 6000.0f);
    // All 13 level triangles were claimed.
    EXPECT_EQ(replaced(), irregularSection().triangles.size());
    EXPECT_EQ(machine.gpu.drawList[0].claimOffset[1], 240);
    EXPECT_NE(renderer.nativeWorld, nullptr);
    EXPECT_EQ(renderer.realCamera.position[2], static_cast<float>(kCamera[2]));
    EXPECT_TRUE(pass.current.valid);  // the flip rolled the cameras
    EXPECT_FALSE(pass.previous.valid);

    frame(pass, release.sceneryProjection[0]);
    EXPECT_EQ(pass.levelReads, 1u);  // staying in the level reads nothing
    EXPECT_TRUE(pass.previous.valid);
    setLevel(0x20);                  // no such file: the game's scenery stays
    frame(pass, release.sceneryProjection[0]);
    // Changing level triggers a read even when the file is missing.
    EXPECT_EQ(pass.levelReads, 2u);
    EXPECT_FALSE(pass.live.valid);
    EXPECT_EQ(replaced(), 0u);
    setLevel(0x1F);                  // a corrupt file: the same
    frame(pass, release.sceneryProjection[0]);
    EXPECT_EQ(replaced(), 0u);
    setLevel(0x1E);                  // back again: read again
    frame(pass, release.sceneryProjection[0]);
    // Four reads in all: 1E, 20, 1F and then 1E again.
    EXPECT_EQ(pass.levelReads, 4u);
    EXPECT_EQ(replaced(), irregularSection().triangles.size());
}

TEST_F(FramePass, OnlyTheMaskedSceneryRoutinesCount) {
    {
        NativeWorldFramePass pass(machine, release);
        // A pc that is none of the release's scenery routines leaves the camera unlocated.
        frame(pass, 0x80010000);  // not a scenery routine
        EXPECT_FALSE(pass.live.valid);
        frame(pass, release.sceneryProjection[2]);
        EXPECT_TRUE(pass.live.valid);
    }
    // The variable is read when the pass is constructed and unset right after, so only the second
    // pass sees it; with it set to 1, entry 1 no longer counts but entry 0 does.
    setenv("ZT2_NWPC", "1", 1);
    NativeWorldFramePass pass(machine, release);
    unsetenv("ZT2_NWPC");
    frame(pass, release.sceneryProjection[1]);
    EXPECT_FALSE(pass.live.valid);
    frame(pass, release.sceneryProjection[0]);
    EXPECT_TRUE(pass.live.valid);
}

TEST_F(FramePass, TranslatedCodeOrNoRendererDetaches) {
    NativeWorldFramePass pass(machine, release);
    pass.beforeFrames(true, &renderer);
    EXPECT_NE(machine.cpu.captureB, nullptr);
    machine.nativeMode = true;
    // Any non-null pointer, so the test can see the pass clear it.
    renderer.nativeWorld = reinterpret_cast<NativeWorldService*>(&renderer);
    pass.beforeFrames(true, &renderer);
    EXPECT_EQ(machine.cpu.captureB, nullptr);
    EXPECT_EQ(renderer.nativeWorld, nullptr);
    EXPECT_EQ(pass.rendererWorld(), nullptr);
    machine.nativeMode = false;
    // Once detached, a later call with false does not attach captureB again.
    pass.beforeFrames(false, &renderer);
    EXPECT_EQ(machine.cpu.captureB, nullptr);
}

TEST_F(FramePass, GteDumpListAttachedAroundItsFrame) {
    NativeWorldFramePass pass(machine, release);
    // Dump frame 5, a watched pc and no session file.
    const GteSwitches dump{5, 0x80042420, std::nullopt};
    psx::ProjectedVertex v;
    machine.frameCount = 2;  // an iteration that will run past frame 5
    pass.beforeFrames(false, &renderer, dump);
    EXPECT_EQ(machine.cpu.captureA, &pass.dumpList());
    EXPECT_EQ(machine.cpu.gteWatchPc, 0x80042420u);
    machine.cpu.captureA->push_back(v);
    machine.frameCount = 4;  // the frame before: emptied again
    pass.beforeFrames(false, &renderer, dump);
    // Collection starts afresh on the frame before the dump frame.
    EXPECT_TRUE(pass.dumpList().empty());
    machine.cpu.captureA->push_back(v);
    machine.frameCount = 5;  // the dump frame: collected on
    pass.beforeFrames(false, &renderer, dump);
    EXPECT_EQ(pass.dumpList().size(), 1u);
    machine.cpu.captureA = nullptr;
    machine.frameCount = 6;
    pass.beforeFrames(false, &renderer, dump);
    // Past the dump frame the list is not attached again.
    EXPECT_EQ(machine.cpu.captureA, nullptr);
}

TEST_F(FramePass, SessionLinesPerFrame) {
    const std::string path = folder.str("session.txt");
    {
        NativeWorldFramePass pass(machine, release);
        pass.beforeFrames(false, &renderer, {std::nullopt, std::nullopt, path});
        ASSERT_NE(machine.cpu.captureA, nullptr);
        machine.frameCount = 7;
        psx::ProjectedVertex v;
        // Control word 0 is written as signed 16-bit halves, low half first: 0xFFFF1000 gives
        // "4096 -1". Control word 5 gives the -3 after T.
        v.control[0] = static_cast<i32>(0xFFFF1000u);
        v.control[5] = -3;
        v.pc = 0x80042420;
        for (int i = 0; i < 5; ++i) {
            v.vx = static_cast<i16>(i - 2);
            v.vy = static_cast<i16>(10 * i);
            v.vz = 4;
            machine.cpu.captureA->push_back(v);
        }
        v.pc = 0x80042424;  // a run of one: no line
        machine.cpu.captureA->push_back(v);
        pass.afterFrames(&renderer);
        // afterFrames writes the session lines and detaches captureA.
        EXPECT_EQ(machine.cpu.captureA, nullptr);
    }
    std::ifstream in(path);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // F is the frame and L the level (0x1E = 30), followed by the camera. The G line holds the pc,
    // the run length of 5, nine rotation halves, T and the V ranges: x from −2 to 2, y from 0 to
    // 40, z 4.
    EXPECT_EQ(text, "F 7 L 30 C 1232 -480 2000\n"
                    "G 80042420 5 4096 -1 0 0 0 0 0 0 0 T -3 0 0 V -2 2 0 40 4 4\n");
}

TEST_F(FramePass, FarWindowOfSixDepths) {
    NativeWorldFramePass pass(machine, release);
    // The window holds 500, 800 and 9000, so its maximum of 9000 sets the far distance to 1.15 ×
    // 9000.
    for (float depth : {500.0f, 800.0f, 9000.0f}) frame(pass, release.sceneryProjection[0], depth);
    EXPECT_FLOAT_EQ(pass.live.farDistance, 1.15f * 9000.0f);
    // Five frames more put 9000 and five 100s in the six-depth window, so 9000 still counts.
    for (int i = 0; i < 5; ++i) frame(pass, release.sceneryProjection[0], 100.0f);
    EXPECT_FLOAT_EQ(pass.live.farDistance, 1.15f * 9000.0f);
    frame(pass, release.sceneryProjection[0], 100.0f);  // the 9000 leaves the window
    // The window is now all 100s, and 1.15 × 100 falls below the 6000 floor.
    EXPECT_FLOAT_EQ(pass.live.farDistance, 6000.0f);
}

TEST_F(FramePass, ExactlyHalfLocatedFailsThePass) {
    NativeWorldFramePass pass(machine, release);
    // 20 of 40 vertices matching is not enough to locate the camera.
    frame(pass, release.sceneryProjection[0], 900, true);
    EXPECT_FALSE(pass.live.valid);
    EXPECT_EQ(replaced(), 0u);
    frame(pass, release.sceneryProjection[0]);
    EXPECT_TRUE(pass.live.valid);
    const WorldCamera located = pass.live;
    // After a failed match the last located camera is kept, but nothing is claimed.
    frame(pass, release.sceneryProjection[0], 900, true);  // keeps the camera, claims nothing
    EXPECT_TRUE(pass.live.valid);
    EXPECT_EQ(pass.live.position[0], located.position[0]);
    EXPECT_EQ(replaced(), 0u);
}
