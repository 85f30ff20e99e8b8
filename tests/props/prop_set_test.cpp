// The prop set on a machine: the props file, live objects, the player and the display-list chain.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include <fstream>

#include "console/machine/platform.h"
#include "console/machine/release.h"
#include "render/prop_set.h"
#include "tests/support/model_writer.h"
#include "tests/support/temp_folder.h"

namespace {

void writeText(const std::string& path, const std::string& text) {
    // Binary mode keeps the text's line endings, such as the \r\n in crate.txt.
    std::ofstream(path, std::ios::binary) << text;
}

// The three words isLiveObject checks, the same as the crates fixture's live().
void makeLive(psx::Platform& m, u32 address) {
    m.write32(address, 1);
    m.write32(address + 4, 3);
    m.write32(address + 64, address);
}

TEST(PropSet, ConstructsWithTheDefaults) {
    psx::Platform m;
    PropSet props(m);
    // The 24 default crate placements with no level chosen and lastFrame at all ones.
    EXPECT_EQ(props.placements.size(), 24u);
    EXPECT_EQ(props.boxLevel, -1);
    EXPECT_EQ(props.crateLevel, -1);
    EXPECT_EQ(props.lastFrame, ~u64{0});
    EXPECT_FALSE(props.enabled);
}

TEST(PropSet, LoadFile) {
    testsupport::TempFolder folder;
    psx::Platform m;
    PropSet props(m);
    // A missing file loads nothing and leaves the default placements.
    EXPECT_EQ(props.loadFile(folder.str("missing.txt")), 0);
    EXPECT_EQ(props.placements.size(), 24u);
    std::filesystem::create_directories(folder.path("folder.txt"));
    props.boxPlacements = {builtInBox()};
    props.boxLevel = 2;
    // A folder loads nothing and keeps the boxes and boxLevel already set.
    EXPECT_EQ(props.loadFile(folder.str("folder.txt")), 0);
    EXPECT_EQ(props.boxPlacements.size(), 1u);
    EXPECT_EQ(props.boxLevel, 2);

    writeText(folder.str("boxes.txt"), "box 2 1166 471 112.5\nbox 1e 0 0 0\n");
    props.crateLevel = 5;
    EXPECT_EQ(props.loadFile(folder.str("boxes.txt")), 2);
    EXPECT_EQ(props.boxPlacements.size(), 2u);
    // A file with only boxes keeps the crate placements and crateLevel.
    EXPECT_EQ(props.placements.size(), 24u);
    EXPECT_EQ(props.crateLevel, 5);

    writeText(folder.str("crate.txt"), "crate 1e 45024 -13 172400 2\r\n");
    props.boxLevel = 2;
    EXPECT_EQ(props.loadFile(folder.str("crate.txt")), 1);
    EXPECT_TRUE(props.boxPlacements.empty());
    EXPECT_EQ(props.placements.size(), 1u);
    EXPECT_EQ(props.crateLevel, -1);
    // A file with only crates replaces the placements, empties the boxes and resets both levels to
    // -1.
    EXPECT_EQ(props.boxLevel, -1);
}

TEST(PropSet, LiveObjects) {
    psx::Platform m;
    PropSet props(m);
    makeLive(m, 0x80100000);
    EXPECT_TRUE(props.isLiveObject(0x80100000));

    struct Case {
        u32 address;
        u32 offset;
        u32 value;
    };
    // One case per checked word: word 0 zero, word 4 not 3, word 64 not the object's address.
    const Case spoiled[] = {{0x80100000, 0, 0}, {0x80100000, 4, 2}, {0x80100000, 64, 0x80100004}};
    for (const Case& c : spoiled) {
        makeLive(m, c.address);
        m.write32(c.address + c.offset, c.value);
        EXPECT_FALSE(props.isLiveObject(c.address)) << c.offset;
    }
    // An address off a 4-byte boundary, one below 0x80010000, one near the top of RAM and 0 are
    // all refused.
    EXPECT_FALSE(props.isLiveObject(0x80100002));
    EXPECT_FALSE(props.isLiveObject(0x8000FFFC));
    EXPECT_FALSE(props.isLiveObject(0x801FFD80));
    EXPECT_FALSE(props.isLiveObject(0));
}

TEST(PropSet, FindsThePlayer) {
    psx::Platform m;
    psx::setCurrentRelease(&psx::kReleaseNtscU);
    PropSet props(m);
    m.write32(psx::kReleaseNtscU.playerPointer, 0x80120000);
    // The player pointer is set but the object is not live yet, so findPlayer gives 0.
    EXPECT_EQ(props.findPlayer(), 0u);
    makeLive(m, 0x80120000);
    EXPECT_EQ(props.findPlayer(), 0x80120000u);
    EXPECT_EQ(props.player, 0x80120000u);
    psx::setCurrentRelease(nullptr);
}

TEST(PropSet, DisplayListKeepsTheEarlierStep) {
    psx::Platform m;
    psx::setCurrentRelease(&psx::kReleaseNtscU);
    int earlier = 0;
    // installHooks must chain to this earlier callback, not replace it.
    m.onDisplayList = [&] { ++earlier; };
    {
        PropSet props(m);
        props.installHooks();
        ASSERT_TRUE(m.onDisplayList);
        m.onDisplayList();
        EXPECT_EQ(earlier, 1);
        EXPECT_EQ(m.cpu.watchedVertex, &props.cameraCapture);
        EXPECT_EQ(m.cpu.watchedVertexPcs[0], psx::kReleaseNtscU.sceneryProjection[0]);
        m.onDisplayList = nullptr;
    }
    // Once the PropSet is destroyed the CPU no longer watches its camera capture.
    EXPECT_EQ(m.cpu.watchedVertex, nullptr);
    psx::setCurrentRelease(nullptr);
}

TEST(PropSet, ModelSlotsFillThePropPixels) {
    psx::Platform m;
    PropSet props(m);
    std::vector<u16> atlas(256 * 256);
    for (size_t i = 0; i < atlas.size(); ++i) atlas[i] = static_cast<u16>(i);
    const u32 version = m.gpu.propPixelsVersion;
    // Slot 2 places the 256x256 atlas at column 512 of the 1024-wide prop pixels: atlas row 5,
    // column 7 lands at 5 * 1024 + 512 + 7.
    props.modelSlot(m.gpu, 2, atlas);
    ASSERT_EQ(m.gpu.propPixels.size(), 1024u * 256u);
    EXPECT_EQ(m.gpu.propPixels[512], 0);
    EXPECT_EQ(m.gpu.propPixels[5 * 1024 + 512 + 7], atlas[5 * 256 + 7]);
    EXPECT_EQ(m.gpu.propPixels[0], 0);
    EXPECT_EQ(m.gpu.propPixelsVersion, version + 1);
    props.modelSlot(m.gpu, 4, atlas);
    // Slot 4 leaves the version unchanged.
    EXPECT_EQ(m.gpu.propPixelsVersion, version + 1);
}

TEST(PropSet, WithoutTheLevelFileNoModelIsTried) {
    psx::Platform m;
    PropSet props(m);
    testing::internal::CaptureStdout();
    EXPECT_EQ(props.modelSlot("Bp10"), -1);
    EXPECT_EQ(props.modelSlot("Cq10"), -1);
    EXPECT_EQ(props.modelSlot("Bp10"), -1);
    // Three calls, one message: the missing file is reported once.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "props: the level file S1\\S000001E.KPX is not on the disc\n");
    // Each name tried keeps an entry with the .V suffix, so a repeat gives -1 at once.
    EXPECT_EQ(props.models.size(), 2u);
    EXPECT_EQ(props.models[1].name, "Cq10.V");
}

TEST(PropSet, ModelsFromTheLevelFileOnTheDisc) {
    testsupport::TempFolder folder;
    std::filesystem::create_directories(folder.path("S1"));
    const u32 id = testsupport::nameId("Bp10.M");
    const testsupport::Bytes file = testsupport::levelFile(
        {testsupport::entryPage({testsupport::cubeAnimation(id), testsupport::cubeModel(testsupport::outwardCube(), id)})});
    // Level 0x1E's file name on the disc, the same one the previous test reports missing.
    std::ofstream(folder.str("S1/S000001E.KPX"), std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    psx::Platform m;
    ASSERT_TRUE(m.disc.buildFromFolder(folder.str(), {}, "ZORBO2"));
    PropSet props(m);
    const u32 version = m.gpu.propPixelsVersion;
    testing::internal::CaptureStdout();
    EXPECT_EQ(props.modelSlot("Bp10"), 0);
    EXPECT_EQ(props.modelSlot("Xx10"), -1);
    EXPECT_EQ(props.modelSlot("Bp10"), 0);
    EXPECT_EQ(props.modelSlot("Xx10"), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "props: the Bp10.V crate (Bp10.M, 12 polygons) read from the game's Mossy Hollow file\n"
              "props: Xx10 is not available: no animation Xx10.V in the level; entries: Bp10.V/t1 Bp10.M/t2\n");
    EXPECT_EQ(m.gpu.propPixels.size(), 1024u * 256u);
    // Loading the model fills the prop pixels and bumps the version once.
    EXPECT_EQ(m.gpu.propPixelsVersion, version + 1);
}

TEST(PropSet, GuestWordsAreClampedAndNeverNaN) {
    const struct {
        double scaled;
        u32 word;
    } cases[] = {{256, 256},           {-256, 0xFFFFFF00},  {1e12, 0x7FFFFFFF},
                 {-1e12, 0x80000000}, {std::nan(""), 0},   {2147483647.0, 0x7FFFFFFF}};
    for (const auto& c : cases) EXPECT_EQ(guestWord(c.scaled), c.word) << c.scaled;
}

}  // namespace
