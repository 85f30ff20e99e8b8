// A guest program projects scenes through COP2 instructions; the same registers and
// commands run directly on a host CPU must give the same printed results.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "console/machine/platform.h"

namespace {

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string row(const char* name, std::initializer_list<u32> values) {
    std::string line = name;
    char text[16];
    for (u32 v : values) {
        std::snprintf(text, sizeof text, " %08x", v);
        line += text;
    }
    return line;
}

// The guest's steps for one scene ("in" words: RT, TR, OFX, OFY, H, DQA, DQB, ZSF3, V0-V2).
std::vector<std::string> hostSteps(r3000::Cpu& cpu, const std::vector<u32>& in) {
    static const u32 kControl[] = {0, 1, 2, 3, 4, 5, 6, 7, 24, 25, 26, 27, 28, 29};
    for (size_t i = 0; i < 14; ++i) cpu.gteWriteControl(kControl[i], in[i]);
    for (u32 i = 0; i < 6; ++i) cpu.gteWriteData(i, in[14 + i]);
    auto data = [&](u32 r) { return cpu.gteReadData(r); };
    const auto flag = [&] { return cpu.gteReadControl(31); };

    std::vector<std::string> out;
    cpu.gteCommand(0x0180001);
    out.push_back(row("rtps", {data(14), data(19), data(24), data(8), data(9), data(10), data(11), data(25), data(26),
                               data(27), flag()}));
    cpu.gteCommand(0x0280030);
    out.push_back(row("rtpt", {data(12), data(13), data(14), data(15), data(16), data(17), data(18), data(19),
                               data(8), data(24), flag()}));
    cpu.gteCommand(0x158002D);
    out.push_back(row("avsz3", {data(7), data(24), flag()}));
    cpu.gteCommand(0x1400006);
    out.push_back(row("nclip", {data(24), flag()}));
    return out;
}

TEST(GteGuest, ProjectionThroughCop2MatchesTheHost) {
    psx::Platform machine;
    std::string tty;
    machine.ttyOutput = [&](const std::string& text) { tty += text; };
    ASSERT_TRUE(machine.loadExecutableFile(std::string(ZT_GUEST_DIR) + "/gte_rtp.exe"));
    const std::string stop = machine.run(2000000);
    EXPECT_NE(stop.find("break"), std::string::npos) << stop;

    const std::vector<std::string> lines = splitLines(tty);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "done");

    auto host = std::make_unique<r3000::Cpu>();
    int scenes = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].rfind("in ", 0) != 0) continue;
        std::istringstream words(lines[i].substr(3));
        std::vector<u32> in;
        for (std::string w; words >> w;) in.push_back(static_cast<u32>(std::stoul(w, nullptr, 16)));
        ASSERT_EQ(in.size(), 20u) << lines[i];
        const std::vector<std::string> expected = hostSteps(*host, in);
        ASSERT_LE(i + expected.size(), lines.size() - 1);
        for (size_t k = 0; k < expected.size(); ++k) EXPECT_EQ(lines[i + 1 + k], expected[k]) << "scene " << scenes;
        ++scenes;
    }
    EXPECT_EQ(scenes, 3);
    // Scene 0: V0 = (-100, -50, 0), identity, TRZ 1000, H 300, offset (160, 120): h = 19661,
    // so SX2 = 129, SY2 = 104 (both just below the exact 130 and 105) and SZ3 = 1000.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[1].substr(0, 22), "rtps 00680081 000003e8");
}

}  // namespace
