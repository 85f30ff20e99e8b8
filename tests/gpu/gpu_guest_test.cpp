// A guest program draws through the GPU ports; VRAM, GPUREAD and psxrun's pictures are checked.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "console/machine/platform.h"
#include "tests/gpu/gpu_png.h"
#include "tests/support/temp_folder.h"

namespace {

// Shared by the first two tests, so the emulator's VRAM and psxrun's pictures are checked against
// the same table.
const std::string kProgram = std::string(ZT_GUEST_DIR) + "/gpu_draw.exe";

// One probe: a VRAM position, the 15-bit value expected there, and a label printed on failure. The
// value keeps red in bits 0-4, green in 5-9 and blue in 10-14, as the second test reads it. For
// example, the fill colour (0, 0, 0x40) cuts to blue 8, which gives 8 << 10 = 0x2000.
struct Expected {
    u32 x, y;
    u16 pixel;
    const char* what;
};

// Worked out from the program's words: 8-bit colours cut to 5 bits, top-left edge rule.
const Expected kPixels[] = {
    {300, 200, 0x2000, "background fill (0, 0, 0x40)"},
    {11, 11, 0x001F, "flat red triangle"},
    {49, 10, 0x001F, "top edge of the flat triangle"},
    {50, 10, 0x2000, "right corner left out"},
    {60, 10, 0x001F, "shaded triangle at its red corner"},
    {70, 20, 0x1CEF, "shaded triangle: 255*800/1600, 255*400/1600, 255*400/1600"},
    {110, 10, 0x03FF, "sprite texel (0, 0): yellow"},
    {114, 10, 0x7FFF, "sprite texel (4, 0): white"},
    {125, 25, 0x03FF, "sprite texel (15, 15)"},
    {126, 10, 0x2000, "right of the sprite"},
    {10, 60, 0x03E0, "green line start"},
    {100, 60, 0x03E0, "green line end"},
};

// Runs the guest inside the emulator, then checks three things: VRAM directly, the text the guest
// printed through the ttyOutput callback, and the display state it left. The guest's own GPUSTAT
// and GPUREAD results are checked by searching the printed text.
TEST(GpuGuest, DrawsThroughThePorts) {
    psx::Platform machine;
    std::string tty;
    machine.ttyOutput = [&tty](const std::string& text) { tty += text; };
    ASSERT_TRUE(machine.loadExecutableFile(kProgram)) << kProgram;
    const std::string stop = machine.run(5000000);
    // rfind with position 0 can only match at the start, so this passes only when the stop reason
    // begins with "break"; any other stop reason fails.
    EXPECT_EQ(stop.rfind("break", 0), 0u) << stop;
    // Pixels are read from emulated VRAM, not from a rendered picture, so no colour widening
    // applies here.
    for (const Expected& e : kPixels) EXPECT_EQ(machine.gpu.pixel(e.x, e.y), e.pixel) << e.what;
    EXPECT_NE(tty.find("status 1c000000"), std::string::npos) << tty;
    EXPECT_NE(tty.find("pixel 001f"), std::string::npos) << tty;
    EXPECT_TRUE(machine.gpu.displayEnabled);
    EXPECT_EQ(machine.gpu.displayWidth, 320u);
}

// Runs psxrun as a child process, then reads back the displayed-area and whole-VRAM pictures it
// wrote into a temporary folder. Paths are single-quoted for the shell and all output is
// discarded, so a failure shows only as a nonzero status.
TEST(GpuGuest, PsxrunWritesTheDisplayedPicture) {
    const testsupport::TempFolder folder("zt-gpu-psxrun");
    const std::string display = folder.str("display.png");
    const std::string vram = folder.str("vram.png");
    const std::string command = std::string(ZT_BUILD_DIR) + "/psxrun --frames 10 --display '" + display +
                                "' --vram '" + vram + "' '" + kProgram + "' > /dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;

    gputest::Picture picture;
    ASSERT_TRUE(gputest::readPng(display, picture));
    EXPECT_EQ(picture.width, 320);
    EXPECT_EQ(picture.height, 240);
    // The picture has 8-bit channels, so each 5-bit field is widened by repeating its top bits: 31
    // gives 248 | 7 = 255, and 8 gives 64 | 2 = 66. The table's positions must lie inside the 320
    // x 240 picture, because at() does no range check.
    for (const Expected& e : kPixels) {
        const unsigned char* p = picture.at(static_cast<int>(e.x), static_cast<int>(e.y));
        auto widen = [](u32 c) { return static_cast<int>((c << 3) | (c >> 2)); };
        EXPECT_EQ(p[0], widen(e.pixel & 0x1F)) << e.what;
        EXPECT_EQ(p[1], widen(e.pixel >> 5 & 0x1F)) << e.what;
        // Shift binds tighter than &, so this is (pixel >> 10) & 0x1F, the blue field.
        EXPECT_EQ(p[2], widen(e.pixel >> 10 & 0x1F)) << e.what;
    }
    gputest::Picture whole;
    ASSERT_TRUE(gputest::readPng(vram, whole));
    EXPECT_EQ(whole.width, 1024);
    EXPECT_EQ(whole.at(320, 0)[0], 255);  // the texture beside the displayed area
    EXPECT_EQ(whole.at(320, 0)[2], 0);
}

// The same scene sent through the ports and by DMA (block-mode upload, linked list).
TEST(GpuGuest, PortsAndDmaDrawTheSame) {
    // Loads and runs one scene in the given machine with the same settings. ASSERT_TRUE inside the
    // lambda returns from the lambda, not from the test.
    auto draw = [](const std::string& name, psx::Platform& machine) {
        std::string tty;
        machine.ttyOutput = [&tty](const std::string& text) { tty += text; };
        machine.gpu.hostRenderer = true;
        ASSERT_TRUE(machine.loadExecutableFile(std::string(ZT_GUEST_DIR) + "/" + name));
        const std::string stop = machine.run(5000000);
        EXPECT_EQ(stop.rfind("break", 0), 0u) << name << ": " << stop;
        EXPECT_NE(tty.find("done"), std::string::npos) << name;
    };
    psx::Platform ports, dma;
    draw("gpu_scene_ports.exe", ports);
    draw("gpu_scene_dma.exe", dma);
    // Fill (0x10, 0x20, 0x30) cuts to 2, 4 and 6, packed as 2 | 4 << 5 | 6 << 10 = 0x1882.
    EXPECT_EQ(ports.gpu.pixel(300, 200), 0x1882) << "fill (0x10, 0x20, 0x30)";
    EXPECT_EQ(ports.gpu.pixel(11, 11), 0x001F) << "flat red triangle";
    EXPECT_EQ(ports.gpu.pixel(320, 0), 0x03FF) << "texture uploaded";
    // Both machines must leave identical VRAM, compared as whole vectors.
    EXPECT_TRUE(ports.gpu.vram == dma.gpu.vram) << "VRAM differs between ports and DMA";
    ASSERT_EQ(ports.gpu.drawList.size(), dma.gpu.drawList.size());
    for (size_t i = 0; i < ports.gpu.drawList.size(); ++i) {
        // Each recorded command is compared byte for byte, so every field and the order of the
        // records must match.
        EXPECT_EQ(std::memcmp(&ports.gpu.drawList[i], &dma.gpu.drawList[i], sizeof(psx::GpuCmd)), 0) << "record " << i;
    }
    // A floor on the record count keeps two empty lists from passing the comparison above.
    EXPECT_GE(ports.gpu.drawList.size(), 6u);
}

}  // namespace
