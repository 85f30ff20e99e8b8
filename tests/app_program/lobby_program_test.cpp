// The start menu of the game program driven by its script, checked on its pictures.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "tests/gpu/gpu_png.h"
#include "tests/online/http_stand_in.h"
#include "tests/support/program_copy.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_folder.h"
#include "ui/ui_renderer.h"

namespace {

using testsupport::runProgram;

class LobbyRun : public ::testing::Test {
protected:
    void SetUp() override { testsupport::copyProgramWithGame(folder); }
    testsupport::ProgramResult run(const std::string& arguments, const std::string& environment = "") {
        return runProgram("cd " + folder.str("cwd") + " && env -u USERNAME " + environment +
                              " USER=tester ZT2_NOSTUN=1 " + folder.str("bin/Zorbo2") + " --hidden --lobby " + arguments,
                          folder.str("run"));
    }
    gputest::Picture picture(const std::string& name) {
        gputest::Picture p;
        EXPECT_TRUE(gputest::readPng(folder.str("cwd/" + name), p)) << name;
        return p;
    }
    testsupport::TempFolder folder{"zt-lobby"};
};

bool isColour(const unsigned char* p, int r, int g, int b) { return p[0] == r && p[1] == g && p[2] == b; }

// Rows of the six-row layout (RELEASE offered, no UPDATE) whose inner pointer is drawn.
std::vector<int> pointedRows(const gputest::Picture& p, int left, float scale) {
    std::vector<int> rows;
    for (int row = 0; row < 6; ++row) {
        const int y = static_cast<int>((134 + 44 * row + 18) * scale);
        if (isColour(p.at(left + static_cast<int>(107 * scale), y), 255, 120, 20)) rows.push_back(row);
    }
    return rows;
}

TEST_F(LobbyRun, ScriptMovesTheSelectionFromPlayOnlineToNameAndSavesPictures) {
    const auto r = run("--window 640x480 --lobby-script wait:2,shot,down,shot,exit --lobby-shot out");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("lobby picture saved to out_0.png\nlobby picture saved to out_1.png\n"), std::string::npos)
        << r.out;
    const gputest::Picture first = picture("out_0.png");
    const gputest::Picture second = picture("out_1.png");
    ASSERT_EQ(first.width, 640);
    ASSERT_EQ(first.height, 480);
    EXPECT_EQ(pointedRows(first, 0, 1), std::vector<int>{2});
    EXPECT_EQ(pointedRows(second, 0, 1), std::vector<int>{3});
}

TEST_F(LobbyRun, WideWindowKeepsFourByThreeBetweenBlackBars) {
    const auto r = run("--window 800x480 --lobby-script shot,exit --lobby-shot wide");
    ASSERT_NE(r.out.find("lobby picture saved to wide_0.png\n"), std::string::npos) << r.out << r.err;
    const gputest::Picture p = picture("wide_0.png");
    ASSERT_EQ(p.width, 800);
    for (int y = 0; y < 480; y += 7) {
        for (int x : {0, 40, 79, 720, 760, 799}) EXPECT_TRUE(isColour(p.at(x, y), 0, 0, 0)) << x << "," << y;
    }
    EXPECT_EQ(pointedRows(p, 80, 1), std::vector<int>{2});
    // The rivet head of the top band, 80 pixels in.
    EXPECT_TRUE(isColour(p.at(80 + 28, 15), 40, 22, 8));
}

TEST_F(LobbyRun, EscapeQuitsAndShotWithoutPrefixWritesNothing) {
    const auto r = run("--window 640x480 --lobby-script shot,esc");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out.find("lobby picture saved"), std::string::npos) << r.out;
    EXPECT_TRUE(std::filesystem::is_empty(folder.path("cwd")));
}

TEST_F(LobbyRun, PictureThatCannotBeWrittenIsReportedAndTheCounterMovesOn) {
    std::filesystem::create_directories(folder.path("cwd/pics"));
    const auto r = run("--window 640x480 --lobby-script shot,exit --lobby-shot missing/out");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out.find("lobby picture saved"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("lobby picture missing/out_0.png not written"), std::string::npos) << r.err;
    const auto next = run("--window 640x480 --lobby-script shot,shot,exit --lobby-shot pics/p");
    EXPECT_NE(next.out.find("lobby picture saved to pics/p_1.png\n"), std::string::npos) << next.out;
}

// A fresh folder (no zt2.cfg): PLAY ONLINE, where the cursor starts, shows the rooms this PC
// and the local network can see, says that no lobby service is built in, and asks no
// directory: every HTTP request goes through the stand-in proxy, and only the update check's
// arrives there.
TEST_F(LobbyRun, FreshFolderAsksNoDirectoryAndSaysSo) {
    onlinetest::HttpStandIn proxy;
    const std::string environment = "-u no_proxy -u NO_PROXY -u all_proxy -u ALL_PROXY http_proxy=" + proxy.base() +
                                    " https_proxy=" + proxy.base() + " ZT2_UPDATE_API=https://updates.test";
    const auto r = run("--window 640x480 --lobby-script enter,wait:90,shot,exit --lobby-shot list", environment);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ASSERT_NE(r.out.find("lobby picture saved to list_0.png\n"), std::string::npos) << r.out;
    for (const onlinetest::SeenRequest& request : proxy.seen()) {
        EXPECT_NE(request.target.find("updates.test"), std::string::npos) << request.method << " " << request.target;
    }
    EXPECT_FALSE(std::filesystem::exists(folder.path("bin/zt2.cfg")));

    // The status line in red at y 134, as wide as the no-lobby-service text: well beyond the
    // width of "CONNECTING...", which is drawn in the same place and colour.
    UiRenderer ui;
    ASSERT_TRUE(ui.bakeGlyphs());
    const gputest::Picture p = picture("list_0.png");
    const float wide = ui.textWidth("NO LOBBY SERVICE IN THIS BUILD - SHOWING LOCAL ROOMS ONLY", 16) / 2;
    const float narrow = ui.textWidth("CONNECTING...", 16) / 2;
    int red = 0;
    for (int y = 134; y < 152; ++y) {
        for (int x = static_cast<int>(320 - wide); x < static_cast<int>(320 - narrow - 8); ++x) {
            const unsigned char* c = p.at(x, y);
            red += std::abs(c[0] - 255) <= 3 && std::abs(c[1] - 120) <= 3 && std::abs(c[2] - 96) <= 3 ? 1 : 0;
        }
    }
    EXPECT_GT(red, 40);
}

}  // namespace
